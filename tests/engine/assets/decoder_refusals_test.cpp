// Files the PNG and sound decoders refuse before the third-party decoder sees them (each found by
// fuzzing): one load error naming the file, never a hang, a huge allocation or a two-line error.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/image.hpp"
#include "engine/assets/sound.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fileBytes(const char* rel) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + rel, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes operator+(Bytes a, const std::string& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// An IHDR for a 256 x 72 RGBA picture (its CRC is not checked by the decoder).
const std::string kIhdr("\x00\x00\x00\x0dIHDR\x00\x00\x01\x00\x00\x00\x00\x48\x08\x06\x00\x00\x00"
                        "\x00\x00\x00\x00",
                        25);

struct Refusal {
  const char* name;
  bool png;  // else a sound
  Bytes bytes;
  const char* reason;
};

class DecoderRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(DecoderRefusalTest, IsOneLoadErrorNamingTheFile) {
  const Refusal& r = GetParam();
  const std::string file = r.png ? "Images/x.png" : "Sounds/x.wav";
  try {
    if (r.png) {
      decodePng(r.bytes, file);
    } else {
      decodeSound(r.bytes, file);
    }
    ADD_FAILURE() << "no error";
  } catch (const platform::LoadError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_NE(e.reason().find(r.reason), std::string::npos) << e.reason();
    for (char c : std::string(e.what())) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecoderRefusalTest,
    ::testing::Values(
        Refusal{"PngDataChunkClaimingTwoGigabytes", true,
                kPngSignature + kIhdr + std::string("\x7f\xff\xff\xf0IDATx^cd", 12),
                "PNG chunk \"IDAT\" at offset 33 runs past the end of the file"},
        // Found by fuzzing: stb_image's inflater grew its buffer to 2 GB on this 1.8 KB file.
        Refusal{"PngPixelDataThatIsNoZlibStream", true,
                fileBytes("fuzz/corpus/png/regression-inflate-grows-without-bound"),
                "PNG pixel data is not a valid zlib stream"},
        Refusal{"PngChunkTypeOfControlBytes", true,
                kPngSignature + kIhdr + std::string("\x00\x00\x00\x00X\n\x80\xb6\x00\x00\x00\x00", 12) +
                    std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12),
                "cannot decode PNG: X\\x0a\\x80\\xb6"},
        Refusal{"WavListChunkClaimingMoreThanTheFile", false,
                Bytes{} + std::string("RIFF\x44\x03\x02\x00WAVELIST\xff\xff\xff\xff", 20) +
                    std::string(100, '\xff'),
                "WAV chunk \"LIST\" at offset 12 runs past its end"},
        Refusal{"WavSubchunkRunningPastItsList", false,
                Bytes{} + std::string("RIFF\x30\x00\x00\x00WAVELIST\x10\x00\x00\x00INFOINAM\xf0\x00\x00\x00", 32) +
                    std::string(8, 'a'),
                "WAV chunk \"INAM\" at offset 24 runs past its end"},
        Refusal{"AiffSound", false, Bytes{} + std::string("FORM\x00\x00\x00\x20" "AIFFCOMM", 16),
                "not an Ogg or WAV sound file"},
        Refusal{"Mp3Sound", false, Bytes{} + std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10),
                "not an Ogg or WAV sound file"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::engine
