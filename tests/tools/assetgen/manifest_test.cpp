// `make assets` and an artist's edits: what the generator wrote is recorded with its hash; a file
// edited since is kept, reported and recorded so the reproduction check accepts it; FORCE
// regenerates everything.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "assetgen/output.hpp"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;

class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora-manifest-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The generator's output: two models whose content depends on version.
  Output generate(int version) const {
    Output out;
    out.addText("Models/a.vox", "model a v" + std::to_string(version));
    out.addText("Models/b.vox", "model b v" + std::to_string(version));
    return out;
  }
  std::string run(int version, bool force = false) {
    std::ostringstream log;
    writeAll(generate(version), root_.string(), log, force);
    return log.str();
  }
  int check(int version, std::string* log = nullptr) {
    std::ostringstream out;
    const int differences = checkAll(generate(version), root_.string(), out);
    if (log) *log = out.str();
    return differences;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(ManifestTest, AHandEditSurvivesRegenerationIsReportedAndAcceptedUntilForced) {
  run(1);
  EXPECT_EQ(check(1), 0);
  write("Models/a.vox", "model a, edited in an editor");

  // The generator changed too: the untouched file follows it, the edited one is kept.
  const std::string log = run(2);
  EXPECT_NE(log.find("hand-edited, kept: Models/a.vox"), std::string::npos) << log;
  EXPECT_EQ(read("Models/a.vox"), "model a, edited in an editor");
  EXPECT_EQ(read("Models/b.vox"), "model b v2");
  EXPECT_NE(read(kManifestFile).find(" hand-edited\n"), std::string::npos);
  std::string checked;
  EXPECT_EQ(check(2, &checked), 0) << checked;
  EXPECT_NE(checked.find("hand-edited: Models/a.vox"), std::string::npos);

  // Still kept on the next run; a second edit is kept as well.
  EXPECT_NE(run(2).find("hand-edited, kept: Models/a.vox"), std::string::npos);
  write("Models/a.vox", "model a, edited twice");
  run(2);
  EXPECT_EQ(read("Models/a.vox"), "model a, edited twice");
  EXPECT_EQ(check(2), 0);

  // FORCE regenerates it, and from then on it is generated again.
  run(2, true);
  EXPECT_EQ(read("Models/a.vox"), "model a v2");
  EXPECT_EQ(read(kManifestFile).find(" hand-edited\n"), std::string::npos);
  EXPECT_EQ(check(2), 0);
}

TEST_F(ManifestTest, AFileTheManifestDoesNotKnowIsNeverOverwrittenOrRemoved) {
  write("Models/a.vox", "an artist's model where a generated one will go");
  write("Models/extra.vox", "an artist's new model");
  const std::string log = run(1);
  EXPECT_NE(log.find("hand-edited, kept: Models/a.vox"), std::string::npos) << log;
  EXPECT_NE(log.find("not generated, kept: Models/extra.vox"), std::string::npos) << log;
  EXPECT_EQ(read("Models/extra.vox"), "an artist's new model");
  // A stale file the generator wrote and nobody touched goes.
  Output one;
  one.addText("Models/b.vox", "model b v1");
  std::ostringstream quiet;
  writeAll(one, root_.string(), quiet);
  EXPECT_FALSE(fs::exists(root_ / "Models/a.vox") && read("Models/a.vox") == "model a v1");
  EXPECT_TRUE(fs::exists(root_ / "Models/extra.vox"));
}

TEST_F(ManifestTest, TheCheckFailsOnAnUnrecordedDifferenceAndAStaleManifest) {
  run(1);
  write("Models/b.vox", "changed behind the manifest's back");
  EXPECT_EQ(check(1), 1);
  run(1, true);
  fs::remove(root_ / kManifestFile);
  std::string log;
  EXPECT_EQ(check(1, &log), 2) << log;
}

}  // namespace
}  // namespace velmora::tools
