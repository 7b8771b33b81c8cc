#pragma once
// The game's hub: the behaviour on the "GameController" scene object. It owns the content tables,
// the interface element references, the audio sources and the bookkeeping of the current run; it
// runs the start-up once and the frame routine every frame. Its operations are spread over the
// folders of their subsystems (track, ui, presentation, online); this header declares them all.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/track/content_records.hpp"
#include "game/ui/center_text.hpp"
#include "platform/assets.hpp"
#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/object.hpp"
#include "platform/task.hpp"

namespace velmora::game {

// The main controller of the game.
class GameController : public platform::BehaviourOf<GameController> {
 public:
  using Object = platform::Object;
  using Template = platform::Template;
  using Vec3 = platform::Vec3;

  // ---- Fields, in declared order ----

  // The scene's main light "Directional Light".
  Object worldLight;
  // Terrain block sets: slot 0 the base block, slot k the top block of level k - 1.
  std::array<Template, 5> Terrain_default{};
  // Terrain block set of the marathon world (level 0 only).
  std::array<Template, 2> Terrain_marathon{};
  // Terrain block set of the moon world.
  std::array<Template, 5> Terrain_moon{};
  // Terrain block set of the candy world.
  std::array<Template, 5> Terrain_candy{};
  // The scene object "GroundPlane", whose material is the world's ground.
  Object groundPlane;
  // Number of the block position laid last.
  std::int32_t currentTerrainNumber = 0;
  // Terrain generation state (kept for completeness).
  std::int32_t prevTerrainNumber = 0;
  // Terrain level (0 to 3) of the positions being laid.
  std::int32_t currentTerrainLevel = 0;
  // Terrain generation state (kept for completeness).
  std::int32_t prevTerrainLevel = 0;
  // Position number at which the level changes next.
  std::int32_t nextTerrainLevelChange = 0;
  // Base of the shortest level-change interval.
  std::int32_t nextTerrainLevelChangeMin = 4;
  // Base of the longest level-change interval.
  std::int32_t nextTerrainLevelChangeMax = 12;
  // Lower bound of the last level-change draw.
  std::int32_t minTer = 0;
  // Upper bound of the last level-change draw.
  std::int32_t maxTer = 0;
  // Lower bound of the last obstacle interval draw.
  std::int32_t minObs = 0;
  // Upper bound of the last obstacle interval draw.
  std::int32_t maxObs = 0;
  // Placement of terrain blocks (kept for completeness).
  Vec3 currentTerrainPosition;
  // Reference position of the pair laid last.
  Vec3 prevTerrainPosition;
  // The top block laid last; none on a fresh track.
  Object prevTerrainObject;
  // Terrain constant (kept for completeness).
  std::int32_t terrainLevelChangeInterval = 10;
  // Number of block positions of a fresh track.
  std::int32_t maxTerrainBlocks = 80;
  // Distance between neighbouring block positions.
  std::int32_t terrainBlockSize = 2;
  // The scene object "TerrainObjectsFolder", parent of the blocks.
  Object terrainObjects;
  // Position of the first obstacle of a fresh track.
  std::int32_t firstObstacle = 8;
  // Base of the shortest obstacle interval.
  std::int32_t obstacleInsertIntervalMin = 4;
  // Base of the longest obstacle interval.
  std::int32_t obstacleInsertIntervalMax = 6;
  // Block position that receives the next obstacle.
  std::int32_t nextObstacle = 0;
  // Obstacles placed in this run.
  std::int32_t obstacleCount = 0;
  // Level reached with the current character in the current world.
  std::int32_t currentLevel = 1;
  // Obstacle catalogue, in table order.
  std::vector<Obstacles> Obstacle;
  // Material that retry paints defused obstacles with.
  platform::Material hiddenObstacle;
  // Character table, in table order.
  std::vector<Characters> Character;
  // The running player character; none before the first run.
  Object Player;
  // List position of the character last placed or shown.
  std::int32_t currentPlayer = 0;
  // The scene object "PlayerObjectsFolder", parent of the menu clones.
  Object playerObjects;
  // Distance between neighbouring menu clones (the scene may set it).
  float playerGap = 5;
  // Minus the step of the running carousel slide; 0 when none runs.
  std::int32_t swipeValue = 0;
  // Position of clone 0 at the start of the slide.
  Vec3 swipeSource;
  // Position of clone 0 at the end of the slide.
  Vec3 swipeDestination;
  // z of the chosen menu clone.
  float playerSelectionZoomIn = -1;
  // z of every other menu clone.
  float playerSelectionZoomOut = 3;
  // The frame routine's own copy of the ground flag (take-off and landing).
  bool isGrounded = true;
  // Set by retry so that the next play set-up keeps the score text.
  bool isRetry = false;
  // Collectable templates: slot 1 is the coin.
  std::array<Template, 2> Collectables{};
  // Scenery templates.
  std::array<Template, 8> Swag{};
  // The running-dust effect clone "DustParticles".
  Object dustParticles;
  // The death sequence of the current death has run.
  bool deathMove = false;
  // Game time at which the death sequence ran.
  float deathTime = 0;
  // Start of the current speed easing.
  float sourceSpeed = 0;
  // End of the current speed easing.
  float destinationSpeed = 0;
  // World table, in menu order.
  std::vector<Worlds> World;
  // The element "Canvas/WorldObjects", parent of the world tiles.
  Object worldObjects;
  // Title bar background of the menus.
  Object worldTitleBackground;
  // Title text of the menus.
  Object worldTitleText;
  // Effects source (the first audio source of the object).
  platform::AudioSource audioSource;
  // Score tick source.
  platform::AudioSource audioSourceScore;
  // Looping ambience source.
  platform::AudioSource audioSourceAmbient;
  // Looping title song source.
  platform::AudioSource audioSourceMusic;
  // Looping game-over song source.
  platform::AudioSource audioSourceGameOver;
  // "Sounds/score".
  platform::AudioClip soundScore;
  // "Sounds/ambient_general".
  platform::AudioClip soundAmbientGeneral;
  // "Sounds/ambient_moon".
  platform::AudioClip soundAmbientMoon;
  // "Sounds/title".
  platform::AudioClip soundTitleSong;
  // "Sounds/gameover".
  platform::AudioClip soundGameOverSong;
  // Name of the cross-fade in progress; empty when none.
  std::string audioCrossFade;
  // Progress of the cross-fade in progress, 0 to 1.
  float audioTime = 0;
  // Score last shown; the value uploaded at death.
  std::int32_t scoreCount = 0;
  // Base pitch of the score sound.
  float audioSourceScorePitch = 0;
  // One score change has already played the raised sound.
  bool audioSourceScorePitchDone = false;
  // The score element "Canvas/Score".
  Object scoreObj;
  // The score text (same element as scoreObj).
  Object score;
  // The score's top-of-screen place.
  Vec3 scorePosition;
  // The coin bar "Canvas/CoinBar".
  Object coinBar;
  // The coin text "Canvas/CoinBar/CoinText".
  Object coinText;
  // The best-score bar "Canvas/HighScore".
  Object highscoreBar;
  // The best-score text "Canvas/HighScore/HighScoreText".
  Object highscoreText;
  // Coin total last shown (wallet plus level coins).
  std::int32_t coins = 0;
  // The hidden highscore list text "Canvas/HighscoreList".
  Object highscoreListText;
  // The message text "Canvas/CenterTextContainer".
  Object centerTextContainer;
  // The message queue, first in first out.
  std::vector<CenterText> ctext;
  // Animation parameter of the message being shown.
  float centerTextTime = 0;
  // The debug text "Canvas/TopBar/DebugText" (emptied and hidden).
  Object debugText;
  // The version line "Canvas/VersionInfo".
  Object versionInfo;
  // The logo "Canvas/Logo".
  Object logo;
  // Width of a bottom-row button.
  float button2Width = 0;
  // Height of a bottom-row button.
  float buttonHeight = 0;
  // "New Highscore" already announced in this run.
  bool highscoreAnnouncement = false;
  // The scene object "ObstacleObjectsFolder", parent of every obstacle clone.
  Object obstacleObjects;
  // Blue button sprite "Images/button5".
  platform::Sprite btnBlue;
  // Red button sprite "Images/button_red".
  platform::Sprite btnRed;
  // "Canvas/BottomBar/BtnFriend".
  Object btnFriend;
  // "Canvas/NameInput/BtnConfirm".
  Object btnConfirm;
  // "Canvas/BottomBar/BtnRestart".
  Object btnRestart;
  // "Canvas/BottomBar/BtnRestart/Text".
  Object btnRestartText;
  // "Canvas/BottomBar/BtnRetry".
  Object btnRetry;
  // "Canvas/BottomBar/BtnRetry/Text".
  Object btnRetryText;
  // "Canvas/BottomBar/BtnRetry/Text2".
  Object btnRetryText2;
  // "Canvas/BottomBar/BtnRetry/Image".
  Object btnRetryImage;
  // "Canvas/BottomBar/BtnMenu".
  Object btnMenu;
  // "Canvas/BtnDelete".
  Object btnDelete;
  // "Canvas/BtnPrivacy".
  Object btnPrivacy;
  // "Canvas/BottomBar/BtnBuyCoin".
  Object btnBuyCoin;
  // "Canvas/BottomBar/BtnBuyCoin/Image".
  Object btnBuyCoinImage;
  // "Canvas/BottomBar/BtnBuyCoin/Text".
  Object btnBuyText;
  // "Canvas/BottomBar/RestartForce".
  Object btnForce;
  // "Canvas/BottomBar/BtnLeft".
  Object btnLeft;
  // "Canvas/BottomBar/BtnRight".
  Object btnRight;
  // "Canvas/BottomBar/BtnNext".
  Object btnNext;
  // "Canvas/BottomBar/BtnBack".
  Object btnBack;
  // "Canvas/BottomBar/BtnBack/Text".
  Object btnBackText;
  // "Canvas/TipImage".
  Object tipImage;
  // "Canvas/BlackBG", the dimming background.
  Object blackBG;
  // "Canvas/NameInput", the name input panel.
  Object nameInput;
  // Shared animation parameter: easing, walk-in, tip fade, carousels.
  float t = 0;
  // Number of parallax scenery slots.
  std::int32_t parallaxCount = 20;
  // Width of a parallax scenery slot.
  float parallaxWidth = 12;
  // First touch position of the current swipe.
  Vec3 fp;
  // Last touch position of the current swipe.
  Vec3 lp;
  // World gravity set at start-up.
  float defaultGravity = -9.8f;
  // Score uploads sent since launch, and those answered (or failed): the top list is fetched
  // again once an upload is in.
  int scoreUploadsStarted = 0;
  int scoreUploadsDone = 0;

  // ---- Engine entry points (controller/game_controller.cpp) ----

  // The start-up sequence, once before the first frame.
  void start() override;
  // The frame routine.
  void update() override;
  // Lets the scene set playerGap.
  bool setField(std::string_view name, const platform::FieldValue& value) override;

  // ---- Runs (controller/game_controller_runs.cpp) ----

  // Starts a fresh run with a new player character.
  void gameRestart();
  // Continues the run that just ended with the same character, score and track.
  void gameRetry();
  // Returns to the title menu.
  void gameMenu();
  // Hides the character menu's clones.
  void hideMenu();

  // ---- Content catalogue (track/catalogue.cpp) ----

  // Builds every content table once and fills missing stored defaults.
  void loadVoxels();
  // Stores the default world (index, name, nickname, gravity) where the store has none.
  void fillWorldDefaults();

  // ---- Terrain (track/terrain.cpp) ----

  // Lays a fresh track of 80 block pairs.
  void initTerrain();
  // Lays one block pair at the right end of the track.
  void generateTerrain();
  // Picks the next terrain level and the next change point.
  void newTerrainLevel();
  // Recycles the oldest block pair once it has passed the left end.
  void updateTerrain();

  // ---- Obstacles (track/obstacles.cpp) ----

  // Places an obstacle from the pool on the block just laid.
  void insertObstacle();
  // Returns every obstacle to the pool.
  void clearObstacles();

  // ---- Scrolling and scenery (track/scrolling.cpp, track/parallax.cpp) ----

  // Moves the track and the scenery.
  void scrollScreen();
  // Bobs the coins on the track.
  void moveCollectable();
  // Sets the ground material and lays out the scenery of the stored world.
  void initParallaxScroller();

  // ---- Sound (presentation/game_controller_sound.cpp) ----

  // Adds and sets up the five audio sources.
  void initSound();
  // Starts the named music cross-fade.
  void initAudioCrossFade(std::string audioName);
  // One step of the running cross-fade.
  void setAudioCrossFade();

  // ---- Interface (ui/interface_binding.cpp, ui/interface_update.cpp, ui/displays.cpp) ----

  // Binds, places and wires the interface elements.
  void initGUI();
  // Places and sizes the bound elements for the current screen size (again after a resize).
  void layoutGUI();
  // Lays out the bottom row of the title and game-over menu.
  void layoutMenuRow();
  // Sizes a button's label to the button.
  static void fitLabel(Object button);
  // Scale of the scene's fixed-size elements on this screen: 1 at 1280 x 720 and above.
  static float interfaceFit();
  // The per-state interface work; ends every Init state.
  void updateGUI();
  // Updates the score display, its pop and its sound.
  void updateScore();
  // Updates the coin display to wallet plus level coins.
  void updateCoins();
  // Shows the head of the message queue.
  void showCenterText();
  // Appends a message ending `duration` seconds from now.
  void queueCenterText(std::string text, float duration, int fontSize = 80);

  // ---- World menu (ui/menu_world.cpp) ----

  // Chooses the world at a list position.
  void selectWorld(int worldIndex);
  // Sets up the world menu.
  void initMenuWorld();
  // Slides the world tiles.
  void MenuWorldUpdate();

  // ---- Character menu (ui/menu_character.cpp) ----

  // Sets up the character carousel.
  void initMenuCharacter();
  // Moves the carousel selection by value (+1 next, -1 previous).
  void MenuCharacterSwiper(int value);
  // Turns the chosen clone and slides the carousel.
  void MenuCharacterUpdate();
  // Buys the chosen character (or takes the coin gift).
  void buyCoin();
  // The next button: world menu to character menu.
  void nextButton();
  // The back button: menu to character menu, character menu to world menu.
  void backButton();
  // The delete button: re-grants and selects the first character.
  void deleteProcess();
  // Opens the privacy page in the browser.
  void privacyUrl();
  // Tags an element "ButtonUp".
  void showButton(Object button);
  // Tags an element "ButtonDown".
  void hideButton(Object button);
  // Name of the last character with that index; empty when none.
  std::string characterNameByIndex(int input);

  // ---- Highscore service (online/highscore_client.cpp) ----

  // Shows the name panel and starts the player lookup.
  void findPlayer(std::string playerName);
  // The confirm button: looks up the typed name when it is not empty.
  void saveName();
  // Starts the score upload.
  void sendHighscore();
  // MD5 digest of the UTF-8 text as 32 lowercase hex digits.
  std::string Md5Sum(std::string strToEncrypt);
  // The friend button; does nothing.
  void addFriend();
  // The current character, the one runs use: see runCharacterPosition.
  const Characters& currentCharacter() const;
  // Whether the entry at this list position is a character the player owns.
  bool ownedCharacter(std::int32_t position) const;
  // The list position runs use: the character shown when owned, else the last owned one shown,
  // else the first character (never a locked one).
  std::int32_t runCharacterPosition() const;
  // The highscore download task.
  platform::Task highscoreDownloadTask();
  // The player lookup task for a name.
  platform::Task playerLookupTask(std::string playerName);
  // The score upload task.
  platform::Task scoreUploadTask();
  // The text element the player types a name into ("InputField/Text" of the name panel).
  Object nameEntry() const;

 private:
  // The one-time death sequence of the frame routine.
  void deathSequence();
  // Frame routine step: speed easing between ground and air.
  void easeSpeed();
  // Frame routine step: carousel swipes by touch.
  void handleSwipes();
  // Publishes the run report values (state, score, wallet, best score, runs, deaths).
  void publishReport();
  // Destroys every active scene object whose name contains the fragment.
  void destroyAllNamed(std::string_view fragment);

  // Storage reused by the per-frame scene searches, so they allocate nothing once warm.
  std::vector<Object> found_;
  // Storage reused by the obstacle pick: list positions of the idle obstacles that may be placed.
  std::vector<int> idleObstacles_;

  // A block of a template at a position, not yet on the track (the caller puts it there): a
  // parked block of that template when there is one (so laying a track makes no objects once
  // the pool is warm), else a new clone.
  Object layBlock(Template source, Vec3 position);
  // Takes a block off the track: parked, inactive, for the next block of its template.
  void parkBlock(Object block);
  // The template each block on the track was laid from, by object id.
  std::unordered_map<std::uint32_t, Template> blockTemplates_;
  // Parked blocks by template, the last parked taken first.
  std::vector<std::pair<Template, std::vector<Object>>> parkedBlocks_;
  // Parent of the parked blocks (made with the first one).
  Object blockPool_;

 public:
  // Death sequences run since launch.
  int deathsReported() const { return deathsReported_; }

 private:
  // Runs started or retried since launch (for the run report).
  int runsReported_ = 0;
  // Death sequences run since launch (for the run report).
  int deathsReported_ = 0;
  // Retries since launch, and the game time of the last one (for the run report).
  int retriesReported_ = 0;
  float lastRetryTime_ = 0;
  // Deaths of a character above the field's top, and deaths within 2 s of a retry.
  int topDeathsReported_ = 0;
  int quickRetryDeathsReported_ = 0;
  // The state last published to the run report.
  int reportedState_ = -1;
  // The finger whose press started the swipe being measured (-1: none).
  int swipeFinger_ = -1;
};

}  // namespace velmora::game
