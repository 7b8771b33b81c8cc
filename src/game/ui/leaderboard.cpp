/*
 * Drives the top list panel from afterUpdate: it turns the screen state and the open flag into
 * visibility, asks for a download when one is due, then fills and places the rows. The button and
 * Escape change flags that the next update acts on. Downloads are coroutines that write into a
 * per-world cache, and drawing reads that cache, so a slow reply leaves the frame loop running.
 * Without a controller and a panel found in start, updates do nothing.
 */
#include "game/ui/leaderboard.hpp"

#include <algorithm>
#include <string>

#include "game/controller/game_controller.hpp"
#include "game/state/game_state.hpp"
#include "game/state/stored_keys.hpp"
#include "game/ui/ui_tree.hpp"
#include "platform/app.hpp"
#include "platform/clock.hpp"
#include "platform/http.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::game {

namespace {

// Panel geometry in the panel's own (unscaled) pixels.
constexpr float kPanelWidth = 420;
constexpr float kTitleHeight = 52;
constexpr float kRowHeight = 34;
constexpr float kPadding = 14;
// Rows: the ten, and the player's own below them when outside.
constexpr int kMaxRows = 11;

// Compares before writing, so calling it on every update leaves an unchanged element alone; an
// empty element is skipped.
void show(platform::Object element, bool shown) {
  if (element && element.isActive() != shown) element.setActive(shown);
}

void setText(platform::Object element, const std::string& text) {
  if (element && element.ui().text() != text) element.ui().setText(text);
}

}  // namespace

void Leaderboard::start() {
  controller_ = object().behaviour<GameController>();
  if (!controller_) {
    if (platform::Object holder = platform::scene::find("GameController"))
      controller_ = holder.behaviour<GameController>();
  }
  panel_ = canvasElement("TopPanel");
  title_ = childNamed(panel_, "Title");
  status_line_ = childNamed(panel_, "Status");
  ownMark_ = childNamed(panel_, "OwnMark");
  // The scene's single row becomes rows_[0], the template that ensureRows clones.
  if (platform::Object row = childNamed(panel_, "Row")) rows_.push_back(row);
  button_ = canvasElement("BtnTop");
  buttonText_ = childNamed(button_, "Text");
  if (button_) button_.ui().onClick([this] { toggle(); });
}

void Leaderboard::toggle() {
  if (open_) {
    close();
  } else {
    open_ = true;
    openedByButton_ = true;
    closedOnThisScreen_ = false;
  }
}

void Leaderboard::close() {
  open_ = false;
  openedByButton_ = false;
  closedOnThisScreen_ = true;
}

// The row list only grows: rows beyond the current count stay for reuse, and draw hides them.
void Leaderboard::ensureRows(int count) {
  if (rows_.empty()) return;
  while (static_cast<int>(rows_.size()) < count) {
    platform::Object row = platform::scene::clone(rows_.front(), {}, platform::Quat::identity());
    row.setName("Row");
    row.setParent(panel_);
    rows_.push_back(row);
  }
}

platform::Task Leaderboard::fetch(int world) {
  // Marking the entry before the wait keeps later updates from starting a second download for this
  // world. The old list is left in place, so a refresh keeps showing it until the reply arrives.
  Cached& entry = cache_[world];
  entry.inFlight = true;
  entry.fetchedAt = platform::gameTime();
  // Taken at the start, not at the reply: an upload that finishes during the download makes this
  // list count as stale.
  entry.uploadsSeen = controller_->scoreUploadsDone;
  ++fetches_;
  const std::string url = topListUrl(platform::highscoreBaseUrl(),
                                     platform::settings::getString(keys::kUniqueId), world);
  const platform::HttpResponse reply = co_await platform::http::get(url);
  Cached& done = cache_[world];
  done.inFlight = false;
  if (reply.failed()) {
    platform::log("Top list not loaded: " + reply.error);
    // Dropping the list makes draw report offline and fetchIfDue see a stale entry, so a visible
    // panel tries again once the waiting time has passed.
    done.list.reset();
  } else if (std::optional<TopList> list = parseTopList(reply.body)) {
    done.list = std::move(list);
  } else {
    // Something answered, but not with a top list (a proxy's page, another service).
    platform::log("Top list not loaded: the reply is not a top list");
    done.list.reset();
  }
}

void Leaderboard::fetchIfDue(int world) {
  if (platform::highscoreBaseUrl().empty()) return;
  GameController& gc = *controller_;
  // The run just ended is uploaded first; the list is asked for once that is in.
  if (gc.scoreUploadsStarted > gc.scoreUploadsDone) return;
  auto it = cache_.find(world);
  if (it == cache_.end()) {
    fetch(world);
    return;
  }
  const Cached& entry = it->second;
  if (entry.inFlight) return;
  // Staleness lasts until a new download, but opening counts for one update only. With a download
  // started at 100 s and an upload finished at 110 s, the next fetch comes at 130 s; with no new
  // upload, reopening at 110 s keeps the cached list even past 130 s.
  const bool stale = !entry.list || entry.uploadsSeen != gc.scoreUploadsDone;
  const bool allowed = platform::gameTime() - entry.fetchedAt >= kRefetchSeconds;
  if (allowed && (stale || openedAnew_)) fetch(world);
}

void Leaderboard::layout(int rows) {
  GameController& gc = *controller_;
  const float W = static_cast<float>(platform::input::screenWidth());
  const float H = static_cast<float>(platform::input::screenHeight());
  const float k = GameController::interfaceFit();
  // At least one row's height is kept for the status line. Eleven rows give 52 + 374 + 28 = 454;
  // the extra 8.5 gap before the last row is not counted and comes out of the bottom padding,
  // leaving 5.5 of its 14.
  const float panelHeight = kTitleHeight + kRowHeight * static_cast<float>(std::max(rows, 1)) + 2 * kPadding;
  // Right side, under the best-score bar and its hint, above the bottom row.
  const float barBottom = gc.highscoreBar.position().y - 0.5f * gc.highscoreBar.ui().size().y * k;
  const float top = barBottom - 44 * k;
  // Down to just above the bottom row; a longer list is drawn smaller to fit.
  const float bottom = H / 10 + 0.5f * gc.buttonHeight + 10;
  // The scale shrinks to fit but never exceeds k: 227 free pixels for a height of 454 give 0.5.
  // The floor of 0.2 keeps it positive even when top lies below bottom.
  const float s = std::max(0.2f, std::min(k, (top - bottom) / panelHeight));
  // The centre uses k, not s, so a panel shrunk for height stays centred in its full-width place,
  // the same width afterUpdate reserves when it moves the score.
  const float x = W - W / 24 - 0.5f * kPanelWidth * k;
  panel_.setLocalScale({s, s, 1});
  panel_.ui().setSize({kPanelWidth, panelHeight});
  panel_.setPosition({x, top - 0.5f * panelHeight * s, 0});
  const float localTop = 0.5f * panelHeight - kPadding;
  title_.setLocalPosition({0, localTop - 0.5f * kTitleHeight, 0});
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const float gap = i == 10 ? 0.25f * kRowHeight : 0;  // the own row outside the ten stands apart
    rows_[static_cast<std::size_t>(i)].setLocalPosition(
        {0, localTop - kTitleHeight - kRowHeight * (static_cast<float>(i) + 0.5f) - gap, 0});
  }
  status_line_.setLocalPosition({0, localTop - kTitleHeight - 0.5f * kRowHeight, 0});
}

void Leaderboard::draw(int world) {
  GameController& gc = *controller_;
  std::string worldName;
  for (const Worlds& w : gc.World)
    if (w.index == world) worldName = w.name;
  setText(title_, worldName.empty() ? "Top 10" : "Top 10: " + worldName);

  const auto it = cache_.find(world);
  const bool haveList = it != cache_.end() && it->second.list;
  // A missing entry means loading, for instance while an upload is awaited. A failed entry reads
  // as offline, then as loading while its retry is in flight.
  if (platform::highscoreBaseUrl().empty() || (it != cache_.end() && !it->second.inFlight && !haveList)) {
    status_ = Status::Offline;
  } else if (haveList) {
    status_ = Status::Shown;
  } else {
    status_ = Status::Loading;
  }

  int shownRows = 0;
  int ownRow = -1;
  if (status_ == Status::Shown) {
    const TopList& list = *it->second.list;
    // Works on a copy, so adding the player's own row leaves the cached list as it was.
    std::vector<TopEntry> rows(list.top.begin(), list.top.begin() + std::min<std::size_t>(10, list.top.size()));
    // The own row is found by rank: rank 4 in a full list marks index 3, while rank 57 matches
    // nothing and is appended at index 10.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (list.own && rows[i].rank == list.own->rank) ownRow = static_cast<int>(i);
    if (list.own && ownRow < 0) {
      rows.push_back(*list.own);
      ownRow = static_cast<int>(rows.size()) - 1;
    }
    ensureRows(static_cast<int>(rows.size()));
    shownRows = static_cast<int>(rows.size());
    for (int i = 0; i < shownRows; ++i) {
      platform::Object row = rows_[static_cast<std::size_t>(i)];
      const TopEntry& e = rows[static_cast<std::size_t>(i)];
      setText(row.findChild("Rank"), std::to_string(e.rank) + ".");
      setText(row.findChild("Name"), e.name);
      setText(row.findChild("Score"), std::to_string(e.score));
      const platform::Color32 face = i == ownRow ? platform::Color32{255, 236, 120, 255}
                                                 : platform::Color32{255, 255, 255, 255};
      row.findChild("Name").ui().setFaceColor(face);
    }
    if (rows.empty()) {
      setText(status_line_, "No scores yet");
    }
  } else {
    setText(status_line_, status_ == Status::Offline ? "Scores offline" : "Loading scores");
  }
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) show(rows_[static_cast<std::size_t>(i)], i < shownRows);
  show(status_line_, shownRows == 0);
  // Has to follow ensureRows, so that new clones are placed too, and precede the mark, which
  // copies its row's position.
  layout(shownRows);
  show(ownMark_, ownRow >= 0);
  if (ownRow >= 0) {
    ownMark_.setLocalPosition(rows_[static_cast<std::size_t>(ownRow)].localPosition());
    ownMark_.ui().setSize({kPanelWidth - 12, kRowHeight});
  }
}

void Leaderboard::afterUpdate() {
  if (!controller_ || !panel_) return;
  GameController& gc = *controller_;
  const bool onMenu = GameState::state == gameStates::Menu;
  // The game-over screen: the menu while the ended run's character still lies there.
  const bool gameOver = onMenu && static_cast<bool>(gc.Player);
  if (gameOver && !wasGameOver_) {
    // A new game-over screen shows the list by itself.
    closedOnThisScreen_ = false;
    open_ = true;
    openedByButton_ = false;
    openedAnew_ = true;
  }
  if (!onMenu) {
    open_ = false;
    openedByButton_ = false;
    closedOnThisScreen_ = false;
  }
  wasGameOver_ = gameOver;
  // Blocking hides the panel without clearing open_, so the list returns when the name panel or
  // question closes.
  const bool blocked = gc.nameInput.isActive() || canvasElement("ConfirmDialog").isActive();
  // The game-over list waits for the start button, as the rest of that screen does.
  const bool visible = open_ && !blocked && gc.btnRestart.isActive();

  // The Top button: the middle of the bottom row, while the retry does not need that place.
  const bool buttonShown = onMenu && !blocked && gc.btnRestart.isActive() && !gc.btnRetry.isActive();
  show(button_, buttonShown);
  if (buttonShown) {
    const float W = static_cast<float>(platform::input::screenWidth());
    button_.setPosition({W / 2, gc.btnRestart.position().y, 0});
    button_.ui().setSize({gc.button2Width, gc.buttonHeight});
    GameController::fitLabel(button_);
    setText(buttonText_, open_ ? "Hide" : "Top");
  }

  // Read before show changes it: the difference tells an opening or a hiding from a steady state.
  const bool wasShown = panel_.isActive();
  show(panel_, visible);
  if (!visible) {
    // The score is centred once, in the update that hides the panel; later updates leave its
    // position alone.
    if (wasShown && gc.scoreObj.isActive() && GameState::isDead()) {
      const float W = static_cast<float>(platform::input::screenWidth());
      gc.scoreObj.setPosition({W / 2, gc.scoreObj.position().y, gc.scoreObj.position().z});
    }
    return;
  }
  const int world = platform::settings::getInt(keys::kWorldIndex);
  if (!wasShown) openedAnew_ = true;
  fetchIfDue(world);
  openedAnew_ = false;
  draw(world);
  // The death score moves into the free part of the screen left of the list.
  if (gc.scoreObj.isActive() && GameState::isDead()) {
    const float k = GameController::interfaceFit();
    const float W = static_cast<float>(platform::input::screenWidth());
    // At W = 1920 and k = 1, 1920 - 80 - 420 leaves 1420, so the score's centre goes to 710
    // instead of 960.
    const float free = W - W / 24 - kPanelWidth * k;
    const float x = std::min(W / 2, free / 2);
    gc.scoreObj.setPosition({x, gc.scoreObj.position().y, gc.scoreObj.position().z});
  }
}

}  // namespace velmora::game
