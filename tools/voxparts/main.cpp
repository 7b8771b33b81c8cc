// velmora-voxparts: splits a multi-part .vox model into one single-model .vox per part (for
// editors that keep only one model, such as Goxel 0.11) and joins the parts back.
//
//   velmora-voxparts split MODEL.vox FOLDER    one file per part, and FOLDER/parts.json
//   velmora-voxparts join FOLDER MODEL.vox     the parts back into one model
//   velmora-voxparts count MODEL.vox           how many models the file holds
//   velmora-voxparts check MODEL.vox...        split and join each in a temporary folder and
//                                              compare: voxels, names, offsets and palette

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/assets/vox.hpp"
#include "platform/errors.hpp"
#include "voxparts/vox_parts.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::engine::VoxelFile;

VoxelFile readModel(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return velmora::engine::readVox(bytes, file.string());
}

int usage() {
  std::cerr << "usage: velmora-voxparts split MODEL.vox FOLDER | join FOLDER MODEL.vox | count "
               "MODEL.vox | check MODEL.vox...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::tools;
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "split" && argc == 4) {
      for (const auto& file : splitModel(readModel(argv[2]), argv[3])) std::cout << file.string() << "\n";
      return 0;
    }
    if (command == "join" && argc == 4) {
      const auto bytes = velmora::engine::writeVox(joinModel(argv[2]));
      std::ofstream out(argv[3], std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error(std::string(argv[3]) + ": cannot write");
      return 0;
    }
    if (command == "count" && argc == 3) {
      std::cout << readModel(argv[2]).models.size() << "\n";
      return 0;
    }
    if (command == "check") {
      int failed = 0;
      const fs::path work = fs::temp_directory_path() / ("velmora-voxparts-" + std::to_string(::getpid()));
      for (int i = 2; i < argc; ++i) {
        const VoxelFile model = readModel(argv[i]);
        fs::remove_all(work);
        splitModel(model, work);
        const bool same = sameModel(model, joinModel(work));
        std::cout << (same ? "same: " : "DIFFERENT: ") << argv[i] << " (" << model.models.size()
                  << " parts)\n";
        failed += same ? 0 : 1;
      }
      fs::remove_all(work);
      return failed == 0 ? 0 : 1;
    }
  } catch (const velmora::platform::LoadError& e) {
    std::cerr << "velmora-voxparts: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "velmora-voxparts: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
