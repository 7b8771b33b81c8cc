// Sound decoding through libsndfile, reading from memory with its virtual I/O.

#include "engine/assets/sound.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <span>
#include <string>

#include "engine/assets/load_guard.hpp"
#include "platform/errors.hpp"

namespace velmora::engine {

namespace {

// A read-only memory stream for libsndfile.
struct MemoryStream {
  std::span<const std::uint8_t> bytes;
  sf_count_t pos = 0;
};

sf_count_t streamLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryStream*>(user)->bytes.size());
}
sf_count_t streamSeek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  sf_count_t size = static_cast<sf_count_t>(s->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? size : 0;
  sf_count_t to = base + offset;
  // As a file would: a seek past the end is allowed (reads there find nothing). Refusing it makes
  // libsndfile read the same chunk header again and again on a file whose chunk sizes lie.
  if (to < 0) return -1;
  s->pos = to;
  return s->pos;
}
sf_count_t streamRead(void* out, sf_count_t count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  sf_count_t size = static_cast<sf_count_t>(s->bytes.size());
  if (s->pos >= size) return 0;
  sf_count_t left = size - s->pos;
  sf_count_t n = count < left ? count : left;
  if (n <= 0) return 0;
  std::memcpy(out, s->bytes.data() + s->pos, static_cast<std::size_t>(n));
  s->pos += n;
  return n;
}
sf_count_t streamWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t streamTell(void* user) { return static_cast<MemoryStream*>(user)->pos; }

}  // namespace

namespace {

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// Checks the chunks of a RIFF list from begin to end: each must fit in it. libsndfile loops for
// good on some chunks that claim more than the file holds, so those never reach it. The sample
// data may be cut short (libsndfile reads what there is).
void checkRiffChunks(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
                     const std::string& file, int depth) {
  for (std::size_t at = begin; at + 8 <= end;) {
    const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
    const std::uint64_t size = le32(bytes, at + 4);
    const std::uint64_t next = at + 8 + size + (size & 1);
    if (id == "data") return;
    if (at + 8 + size > end) {
      std::string name;
      for (char c : id) name += (c >= 0x20 && c < 0x7f) ? c : '?';
      throw platform::LoadError(file, "WAV chunk \"" + name + "\" at offset " +
                                          std::to_string(at) + " runs past its end");
    }
    if (id == "LIST" && depth == 0 && size >= 4) {
      checkRiffChunks(bytes, at + 12, at + 8 + static_cast<std::size_t>(size), file, 1);
    }
    at = static_cast<std::size_t>(next);
  }
}

// The game's sounds are Ogg Vorbis or WAV files: anything else is refused before libsndfile, which
// would try a dozen other formats on it.
void checkContainer(std::span<const std::uint8_t> bytes, const std::string& file) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return;
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
    checkRiffChunks(bytes, 12, bytes.size(), file, 0);
    return;
  }
  throw platform::LoadError(file, "not an Ogg or WAV sound file");
}

// An open sound file over memory; closes itself.
struct OpenSound {
  MemoryStream stream;
  SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, streamWrite, streamTell};
  SF_INFO info{};
  SNDFILE* sf = nullptr;

  OpenSound(std::span<const std::uint8_t> bytes, const std::string& file) : stream{bytes} {
    checkContainer(bytes, file);
    sf = sf_open_virtual(&io, SFM_READ, &info, &stream);
    if (!sf)
      throw platform::LoadError(file, std::string("cannot decode sound: ") + sf_strerror(nullptr));
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
      sf_close(sf);
      throw platform::LoadError(file, "sound has no channels or no sample rate");
    }
    // Decoded size bound: an hour of 8-channel 48 kHz audio is far beyond any game sound.
    if (info.frames > sf_count_t{48000} * 3600 || info.channels > 8) {
      sf_close(sf);
      throw platform::LoadError(file, "sound too long or too many channels");
    }
  }
  ~OpenSound() { sf_close(sf); }
  OpenSound(const OpenSound&) = delete;
  OpenSound& operator=(const OpenSound&) = delete;
};

}  // namespace

SoundInfo probeSound(std::span<const std::uint8_t> bytes, const std::string& file) {
  return guardedLoad(file, [&] {
    OpenSound open(bytes, file);
    return SoundInfo{open.info.channels, open.info.samplerate,
                     static_cast<std::int64_t>(open.info.frames)};
  });
}

Sound decodeSound(std::span<const std::uint8_t> bytes, const std::string& file) {
  return guardedLoad(file, [&] {
    OpenSound open(bytes, file);
    const SF_INFO& info = open.info;
    Sound sound;
    sound.channels = info.channels;
    sound.sampleRate = info.samplerate;
    // Read in blocks rather than trusting the header's frame count for one allocation: a short
    // file that claims an hour of sound costs what it holds, not what it claims.
    constexpr sf_count_t kBlockFrames = 16384;
    const auto channels = static_cast<std::size_t>(info.channels);
    for (sf_count_t left = info.frames; left > 0;) {
      const sf_count_t want = left < kBlockFrames ? left : kBlockFrames;
      const std::size_t at = sound.samples.size();
      sound.samples.resize(at + static_cast<std::size_t>(want) * channels);
      const sf_count_t got = sf_readf_short(open.sf, sound.samples.data() + at, want);
      if (got < 0 || sf_error(open.sf) != SF_ERR_NO_ERROR) {
        throw platform::LoadError(file,
                                  std::string("cannot decode sound: ") + sf_strerror(open.sf));
      }
      sound.samples.resize(at + static_cast<std::size_t>(got) * channels);
      if (got < want) break;
      left -= got;
    }
    return sound;
  });
}

namespace {

class SndfileStream final : public SoundStream {
 public:
  SndfileStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& file)
      : bytes_(std::move(bytes)), file_(file), open_(std::make_unique<OpenSound>(*bytes_, file)) {}
  int channels() const override { return open_->info.channels; }
  int sampleRate() const override { return open_->info.samplerate; }
  std::size_t read(std::int16_t* out, std::size_t frames) override {
    // The header's frame count bounds what is read, as in a whole decode.
    const sf_count_t left = open_->info.frames - position_;
    const sf_count_t want = std::min<sf_count_t>(static_cast<sf_count_t>(frames), left);
    if (want <= 0) return 0;
    const sf_count_t got = sf_readf_short(open_->sf, out, want);
    if (got < 0 || sf_error(open_->sf) != SF_ERR_NO_ERROR)
      throw platform::LoadError(file_,
                                std::string("cannot decode sound: ") + sf_strerror(open_->sf));
    position_ += got;
    if (got < want) position_ = open_->info.frames;  // cut short: nothing more to read
    return static_cast<std::size_t>(got);
  }
  void rewind() override {
    // Opened afresh: the simplest way back to the start that every format libsndfile reads allows.
    open_.reset();
    open_ = std::make_unique<OpenSound>(*bytes_, file_);
    position_ = 0;
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::string file_;
  std::unique_ptr<OpenSound> open_;
  sf_count_t position_ = 0;
};

}  // namespace

std::unique_ptr<SoundStream> openSoundStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                             const std::string& file) {
  if (!bytes) throw platform::LoadError(file, "no sound data");
  return guardedLoad(file, [&]() -> std::unique_ptr<SoundStream> {
    return std::make_unique<SndfileStream>(std::move(bytes), file);
  });
}

}  // namespace velmora::engine
