#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/asset_library.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {
namespace {

// Every file of the committed asset tree loads: a broken model, template, material, picture,
// sound, font or scene fails here, naming the file, rather than at a player's start-up.
TEST(CommittedAssetsTest, EveryCommittedAssetLoads) {
  std::filesystem::path root = std::filesystem::path(VELMORA_SOURCE_DIR) / "assets";
  ASSERT_TRUE(std::filesystem::is_directory(root));
  AssetLibrary library(root);
  try {
    PreloadReport report = library.preloadAll();
    EXPECT_GE(report.scenes, 1);
    SceneDesc main = library.loadScene("main");
    EXPECT_FALSE(main.objects.empty());
  } catch (const platform::LoadError& e) {
    ADD_FAILURE() << e.what();
  }
}

}  // namespace
}  // namespace velmora::engine
