/*
 * Runs the whole game for a test on top of a headless runtime. Construction builds the runtime and
 * resets the game's shared state; settings are then seeded, and start loads the scene and runs the
 * first frames. Only after that can the controller be found. Stored values are checked by reading
 * the database file directly, past the settings code that wrote them.
 */
#include "support/game_fixture.hpp"

#include <sqlite3.h>

#include <stdexcept>

#include "game/state/game_state.hpp"
#include "game/state/helper.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"

namespace velmora::tests {

GameFixture::GameFixture() : GameFixture(HeadlessRuntime::Options{}) {}

// The runtime is built before the body resets the state, and the scene is loaded only in start, so
// its behaviours never see values from an earlier game.
GameFixture::GameFixture(HeadlessRuntime::Options options) : rt_(std::move(options)) {
  // The shared holders live as long as the process: every game starts from their initial values.
  game::GameState::state = game::gameStates::InitStart;
  game::PlayState::state = game::playStates::None;
  game::Helper::isGrounded = true;
  game::Helper::playerEntrance = false;
  game::Helper::scrollSpeed = 0;
  game::Helper::deathTime = 0;
  game::Helper::relativeVelocity = 0;
  game::Helper::coins = 0;
  game::Helper::score = 0;
  game::Helper::jumpPower = 0;
}

// The settings functions are global and take no runtime, so the value goes to the store of the
// current one.
void GameFixture::store(std::string_view key, std::int32_t value) {
  platform::settings::setInt(key, value);
}

void GameFixture::storeFloat(std::string_view key, float value) {
  platform::settings::setFloat(key, value);
}

void GameFixture::storeString(std::string_view key, std::string_view value) {
  platform::settings::setString(key, value);
}

void GameFixture::start(int frames) {
  rt_.loadMainScene();
  run(frames);
}

void GameFixture::run(int frames) { rt_.run(frames); }

// Looked up on first use and then kept. Call it after start: before the scene is loaded there is
// nothing to find and it throws.
game::GameController& GameFixture::controller() {
  if (!controller_) {
    controller_ = platform::scene::find("GameController").behaviour<game::GameController>();
    if (!controller_) throw std::runtime_error("the scene has no GameController");
  }
  return *controller_;
}

std::vector<platform::Object> GameFixture::children(platform::Object parent) {
  std::vector<platform::Object> out;
  for (int i = 0; i < parent.childCount(); ++i) out.push_back(parent.child(i));
  return out;
}

// Goes through the ids in scene order and skips those that no longer stand for an object. An empty
// fragment matches every name.
std::vector<platform::Object> GameFixture::allNamed(std::string_view fragment) {
  std::vector<platform::Object> out;
  for (std::uint32_t id : rt_.scene().order()) {
    platform::Object object(id);
    if (object && object.name().find(fragment) != std::string::npos) out.push_back(object);
  }
  return out;
}

std::optional<StoredRow> GameFixture::storedRow(std::string_view key) const {
  const std::string file = (rt_.dataDir() / "settings.db").string();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file);
  }
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT type, value FROM settings WHERE key = ?1", -1, &query, nullptr);
  // The key's length is passed because a view need not end in a null byte.
  sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::optional<StoredRow> row;
  if (sqlite3_step(query) == SQLITE_ROW) {
    static const char* kTypes[] = {"int", "float", "text"};
    int type = sqlite3_column_int(query, 0);
    const unsigned char* text = sqlite3_column_text(query, 1);
    // The text belongs to the statement, so it is copied into the row before the statement is
    // finalized. A NULL value reads as empty text.
    row = StoredRow{type >= 0 && type < 3 ? kTypes[type] : "?",
                    text ? reinterpret_cast<const char*>(text) : ""};
  }
  // The statement goes first, as sqlite3_close refuses a connection that still has one open.
  sqlite3_finalize(query);
  sqlite3_close(db);
  return row;
}

}  // namespace velmora::tests
