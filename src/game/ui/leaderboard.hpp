#pragma once
// The top list players can see: the top ten of the current world, each row rank, name and score,
// the player's own row marked and the player's rank added below when outside the ten. It shows
// on its own on the game-over screen, and on the title from the "Top" button (which also hides
// it again). Opening it fetches the list again (at most once per 30 seconds per world, after the
// run's upload is in, never blocking a frame); a service that cannot be reached, or a reply that
// is not a top list, shows the one line "Scores offline".

#include <map>
#include <vector>
#include <optional>

#include "game/online/top_list.hpp"
#include "platform/behaviour.hpp"
#include "platform/object.hpp"
#include "platform/task.hpp"

namespace velmora::game {

class GameController;

// The leaderboard behaviour ("Leaderboard"), attached beside the GameController.
class Leaderboard : public platform::BehaviourOf<Leaderboard> {
 public:
  // What the list shows.
  enum class Status { Loading, Shown, Offline };

  // Shortest time between two downloads of one world's list, in seconds of game time.
  static constexpr float kRefetchSeconds = 30;

  // Finds the controller and the list's elements.
  void start() override;
  // Opens and closes the list by screen, fetches when due, draws it.
  void afterUpdate() override;

  // The "Top" button: shows the list, or hides it when it is shown.
  void toggle();
  // Hides the list (Escape on a screen showing it).
  void close();
  // Whether the list is on screen.
  bool isOpen() const { return open_; }
  // What it shows.
  Status status() const { return status_; }
  // Downloads started since launch (tests read it).
  int fetches() const { return fetches_; }

 private:
  struct Cached {
    std::optional<TopList> list;  // none: the last download failed
    float fetchedAt = -1;         // game time the download was started
    int uploadsSeen = 0;          // score uploads that were in when it was started
    bool inFlight = false;
  };

  platform::Task fetch(int world);
  void fetchIfDue(int world);
  void draw(int world);
  void layout(int rows);
  void ensureRows(int count);

  GameController* controller_ = nullptr;
  platform::Object panel_, title_, status_line_, ownMark_, button_, buttonText_;
  std::vector<platform::Object> rows_;
  std::map<int, Cached> cache_;
  bool open_ = false;
  bool openedByButton_ = false;
  bool closedOnThisScreen_ = false;
  bool wasGameOver_ = false;
  bool openedAnew_ = false;  // the list has just come on screen: a fetch may be due
  Status status_ = Status::Loading;
  int fetches_ = 0;
};

}  // namespace velmora::game
