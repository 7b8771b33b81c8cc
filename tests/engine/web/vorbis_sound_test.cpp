// The browser build's Ogg Vorbis decoder against the desktop's (libsndfile) on the game's own
// clips: same header, same length, the same sound within rounding.

#include "engine/web/vorbis_sound.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/assets/sound.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {
namespace {

// Gives the file's raw bytes; binary mode keeps them unchanged on platforms that translate line
// ends. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Searches the asset tree under the source directory set at build time. The clips come in whatever
// order the directory walk yields, so no test may count on a certain clip being first.
std::vector<std::filesystem::path> gameClips() {
  std::vector<std::filesystem::path> out;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/assets"))
    if (e.path().extension() == ".ogg") out.push_back(e.path());
  return out;
}

class VorbisClipTest : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(VorbisClipTest, DecodesAsTheDesktopDecoderDoes) {
  const auto bytes = readAll(GetParam());
  const std::string name = GetParam().string();
  const SoundInfo probe = probeVorbis(bytes, name);
  const SoundInfo desktopProbe = probeSound(bytes, name);
  EXPECT_EQ(probe.channels, desktopProbe.channels);
  EXPECT_EQ(probe.sampleRate, desktopProbe.sampleRate);
  EXPECT_EQ(probe.frames, desktopProbe.frames);

  const Sound web = decodeVorbis(bytes, name);
  const Sound desktop = decodeSound(bytes, name);
  // These stop the test on a mismatch, since the loop below indexes both sample arrays with one i.
  ASSERT_EQ(web.channels, desktop.channels);
  ASSERT_EQ(web.sampleRate, desktop.sampleRate);
  ASSERT_EQ(web.samples.size(), desktop.samples.size());
  ASSERT_FALSE(web.samples.empty());
  double diff = 0, level = 0;
  for (std::size_t i = 0; i < web.samples.size(); ++i) {
    // The sums are kept in double, as the squares of a clip's 16-bit samples would soon overflow
    // an int.
    const double d = static_cast<double>(web.samples[i]) - desktop.samples[i];
    diff += d * d;
    level += static_cast<double>(desktop.samples[i]) * desktop.samples[i];
  }
  // Two decoders of one stream differ by rounding only: far below the clip's own level.
  EXPECT_LT(std::sqrt(diff / web.samples.size()), 4.0 + 1e-3 * std::sqrt(level / web.samples.size()))
      << name;
}

// Read a piece at a time (pieces of an odd size, as a player asks for them), each decoder's stream
// gives exactly its whole decode, and again from the start after a rewind.
TEST_P(VorbisClipTest, StreamsGiveTheWholeDecodesSamples) {
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(readAll(GetParam()));
  const std::string name = GetParam().string();
  struct Decoder {
    const char* what;
    Sound whole;
    std::unique_ptr<SoundStream> stream;
  };
  Decoder decoders[] = {{"browser", decodeVorbis(*bytes, name), openVorbisStream(bytes, name)},
                        {"desktop", decodeSound(*bytes, name), openSoundStream(bytes, name)}};
  for (Decoder& d : decoders) {
    ASSERT_EQ(d.stream->channels(), d.whole.channels) << d.what;
    ASSERT_EQ(d.stream->sampleRate(), d.whole.sampleRate) << d.what;
    const auto channels = static_cast<std::size_t>(d.whole.channels);
    // The stream's read counts frames, not samples, so the buffer needs 1001 times the channels:
    // 2002 samples for stereo.
    std::vector<std::int16_t> streamed, piece(1001 * channels);
    // A piece may come back short, so only its first n frames are kept; 0 marks the end.
    for (std::size_t n; (n = d.stream->read(piece.data(), 1001)) > 0;)
      streamed.insert(streamed.end(), piece.begin(), piece.begin() + n * channels);
    EXPECT_EQ(d.stream->read(piece.data(), 1001), 0u) << d.what << ": more after the end";
    // Compared with == inside EXPECT_TRUE so that a failure prints the two sizes rather than the
    // samples.
    EXPECT_TRUE(streamed == d.whole.samples)
        << d.what << " " << name << ": " << streamed.size() << " samples streamed, "
        << d.whole.samples.size() << " decoded whole";
    d.stream->rewind();
    // This needs a clip of at least 1001 frames and a first read that fills the whole piece,
    // because the comparison below covers all of it.
    ASSERT_EQ(d.stream->read(piece.data(), 1001), 1001u) << d.what;
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), d.whole.samples.begin()))
        << d.what << ": a rewound stream starts where the sound does";
  }
}

INSTANTIATE_TEST_SUITE_P(GameClips, VorbisClipTest, ::testing::ValuesIn(gameClips()),
                         [](const auto& info) {
                           std::string n = info.param.stem().string();
                           // The test is named after the file's stem, with everything but letters
                           // and digits turned into underscores. Two clips with one stem in
                           // different folders would get the same name, which googletest refuses.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(VorbisSoundTest, BrokenStreamsAreLoadErrorsNamingTheFile) {
  const std::vector<std::vector<std::uint8_t>> broken = {
      {}, {'O', 'g', 'g', 'S'}, std::vector<std::uint8_t>(4096, 0x5a)};
  for (const auto& bytes : broken) {
    try {
      decodeVorbis(bytes, "Sounds/broken.ogg");
      // Reached only when nothing was thrown; an exception of another type leaves the loop and
      // fails the test as well.
      ADD_FAILURE() << "decoded " << bytes.size() << " broken bytes";
    } catch (const platform::LoadError& e) {
      EXPECT_EQ(e.file(), "Sounds/broken.ogg");
    }
  }
  // A stream cut short decodes what is there or fails cleanly, never more than the header says.
  const auto clips = gameClips();
  ASSERT_FALSE(clips.empty());
  auto bytes = readAll(clips.front());
  bytes.resize(bytes.size() / 2);
  // Either outcome passes: a sound no longer than the uncut clip's header says, or a LoadError.
  // Any other exception fails the test.
  try {
    const Sound half = decodeVorbis(bytes, "cut.ogg");
    EXPECT_LE(half.frames(), static_cast<std::size_t>(probeVorbis(readAll(clips.front()), "x").frames));
  } catch (const platform::LoadError&) {
  }
}

}  // namespace
}  // namespace velmora::engine
