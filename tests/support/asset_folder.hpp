#pragma once
// A temporary asset root for tests that need a few assets of their own, or want one missing:
// small valid sounds, pictures and text files written by asset path.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::tests {

// A fresh folder under the system's temporary folder, removed when this goes.
class AssetFolder {
 public:
  AssetFolder();
  ~AssetFolder();
  AssetFolder(const AssetFolder&) = delete;
  AssetFolder& operator=(const AssetFolder&) = delete;

  // The folder (give it as the runtime's asset root).
  const std::filesystem::path& root() const { return root_; }
  // Writes a short silent sound at asset path ("Sounds/jump" → Sounds/jump.wav).
  void sound(std::string_view assetPath, int samples = 4410) const;
  // Writes a 1 x 1 picture at asset path ("Skybox/Sky5" → Skybox/Sky5.png).
  void picture(std::string_view assetPath) const;
  // Writes a text file at a path relative to the root (with its ending).
  void text(std::string_view file, std::string_view content) const;

 private:
  std::filesystem::path root_;
};

}  // namespace velmora::tests
