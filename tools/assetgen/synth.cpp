/*
 * Turns lines of note text into mono sample buffers and those into OGG Vorbis bytes. parseLine
 * appends notes to a list, render mixes them one by one through playNote into a single buffer, and
 * the effect functions then change that buffer in place. Mixing does not limit the sum, so level
 * is the step that brings loud passages under a ceiling. encodeOgg runs libsndfile on a memory
 * buffer through callbacks, rewrites the page serials, then decodes the result and tries again
 * more quietly if its peak is too high.
 */
#include "assetgen/synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <sndfile.h>

#include "assetgen/voxel_grid.hpp"

namespace velmora::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Deterministic white noise in [-1, 1].
double noise(std::uint32_t i, std::uint32_t seed) {
  // The low 24 bits give 0 to 16777215; dividing by half of that and subtracting 1 maps them onto
  // -1 to 1, both ends included.
  return (hash3(static_cast<int>(i), 0, 0, seed) & 0xFFFFFF) / 8388607.5 - 1.0;
}

// PolyBLEP correction for a discontinuity at phase 0 (t in [0, 1), dt = phase step).
double blep(double t, double dt) {
  // Just after the jump the correction runs from -1 up to 0; just before it, from 0 up to 1.
  // Elsewhere it is 0, so only samples within one step of the jump change.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// The raw ramp falls from 1 to -1 at the wrap. Subtracting the correction makes both sides meet at
// 0, which softens the step and reduces aliasing.
double saw(double phase, double dt) { return 2 * phase - 1 - blep(phase, dt); }

// The wave rises at phase 0 and falls at phase `width`, so one correction is added and a second,
// with its phase shifted to the falling edge, is subtracted.
double pulse(double phase, double dt, double width) {
  double v = phase < width ? 1 : -1;
  v += blep(phase, dt);
  double shifted = phase - width;
  if (shifted < 0) shifted += 1;
  v -= blep(shifted, dt);
  return v;
}

// Attack, decay, sustain level, release envelope at time t of a note held for `hold` seconds.
double adsr(double t, double hold, double a, double d, double s, double r) {
  double level;
  if (t < a)
    level = t / a;
  else if (t < a + d)
    level = 1 - (1 - s) * (t - a) / d;
  else
    level = s;
  if (t > hold) {
    // The release starts from the level reached when the note ended, not from the sustain level,
    // so short notes do not jump. With a = 0.05 and hold = 0.025, held is 0.5 and falls in a
    // straight line to 0 over r seconds.
    const double held = hold < a ? hold / a : (hold < a + d ? 1 - (1 - s) * (hold - a) / d : s);
    level = std::max(0.0, held * (1 - (t - hold) / r));
  }
  return level;
}

// A one-pole low-pass filter.
struct LowPass {
  // `state` carries the last output from sample to sample, so each signal needs its own filter.
  // With k = 1 the input passes unchanged until a cutoff is set.
  double state = 0, k = 1;
  void cutoff(double hz) { k = 1 - std::exp(-2 * kPi * hz / kSampleRate); }
  double operator()(double x) { return state += k * (x - state); }
};

// Adds one note to `out`. Phases count cycles and are kept in [0, 1), as the oscillators expect;
// dt is the cycles per sample, about 0.01995 for 440 Hz.
void playNote(const Note& n, std::vector<float>& out, std::uint32_t seed) {
  const double f = midiFrequency(n.pitch), dt = f / kSampleRate;
  const auto first = static_cast<std::size_t>(std::lround(n.start * kSampleRate));
  // Seconds rendered past the note's length. It must cover the instrument's release or the sound
  // is cut off: the pad releases over 0.8 s and gets 0.9, while the lead's 0.09 s fits in the
  // default 0.3.
  double ring = 0.3;
  switch (n.instrument) {
    case Instrument::Pad:
      ring = 0.9;
      break;
    case Instrument::Bell:
      ring = 2.5;
      break;
    case Instrument::Pluck:
      ring = 1.2;
      break;
    case Instrument::Kick:
    case Instrument::Snare:
    case Instrument::Hat:
      ring = 0.4;
      break;
    default:
      break;
  }
  const auto count = static_cast<std::size_t>((n.length + ring) * kSampleRate);
  LowPass lp, lp2;
  // The pad's three oscillators start a third of a cycle apart so that their jumps do not coincide
  // at the onset.
  double phase = 0, phase2 = 0.33, phase3 = 0.66, mod = 0;
  // Karplus-Strong string for the pluck.
  std::vector<double> string;
  std::size_t stringAt = 0;
  if (n.instrument == Instrument::Pluck) {
    // The string holds one period of the pitch, 50 samples for 440 Hz. The minimum of 2 keeps the
    // modulo below valid and gives the averaging two different samples.
    string.resize(std::max<std::size_t>(2, static_cast<std::size_t>(kSampleRate / f)));
    for (std::size_t i = 0; i < string.size(); ++i)
      string[i] = noise(static_cast<std::uint32_t>(i), seed);
  }
  // Sound beyond the end of the buffer is dropped, so the caller's tail decides how much ring-out
  // survives.
  for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double v = 0;
    switch (n.instrument) {
      case Instrument::Lead: {
        // The vibrato bends the pitch by 0.4 percent and waits 0.15 s, so short notes stay steady.
        const double vib = t > 0.15 ? 1 + 0.004 * std::sin(2 * kPi * 5.5 * t) : 1;
        phase += dt * vib;
        phase -= std::floor(phase);
        lp.cutoff(5200);
        v = lp(0.55 * pulse(phase, dt, 0.3) + 0.25 * saw(phase, dt)) *
            adsr(t, n.length, 0.008, 0.12, 0.65, 0.09);
        break;
      }
      case Instrument::Flute: {
        // The vibrato depth grows from nothing to full over the first third of a second.
        const double vib = 1 + 0.005 * std::sin(2 * kPi * 4.8 * t) * std::min(1.0, t * 3);
        phase += dt * vib;
        phase -= std::floor(phase);
        const double tri = 1 - 4 * std::abs(phase - 0.5);
        lp.cutoff(3000);
        v = (0.7 * tri + 0.35 * std::sin(2 * kPi * phase) +
             0.04 * lp(noise(static_cast<std::uint32_t>(i), seed))) *
            adsr(t, n.length, 0.05, 0.2, 0.8, 0.18);
        break;
      }
      case Instrument::Pluck: {
        const std::size_t next = (stringAt + 1) % string.size();
        v = string[stringAt];
        // Averaging neighbours on every pass dulls the noise burst into a tone, and 0.996 makes it
        // die away. Short strings are passed more often per second, so high notes fade sooner.
        string[stringAt] = 0.5 * (string[stringAt] + string[next]) * 0.996;
        stringAt = next;
        lp.cutoff(6000);
        v = lp(v) * 0.8 * (t > n.length ? std::max(0.0, 1 - (t - n.length) / 0.4) : 1);
        break;
      }
      case Instrument::Bass: {
        phase += dt;
        phase -= std::floor(phase);
        const double env = adsr(t, n.length, 0.005, 0.18, 0.55, 0.06);
        // The filter closes from 1700 Hz towards 300 Hz, about 815 Hz after 0.1 s, which gives a
        // bright attack and a dark body.
        lp.cutoff(300 + 1400 * std::exp(-t * 10));
        lp2.cutoff(900);
        v = lp2(lp(0.7 * saw(phase, dt) + 0.5 * std::sin(2 * kPi * phase))) * env;
        break;
      }
      case Instrument::Pad: {
        // Two voices are detuned by 0.4 percent up and down, so they drift against the first and
        // the sound slowly beats. Each needs its own step for its own edge correction.
        const double d2 = dt * 1.004, d3 = dt * 0.996;
        phase += dt, phase2 += d2, phase3 += d3;
        phase -= std::floor(phase), phase2 -= std::floor(phase2), phase3 -= std::floor(phase3);
        lp.cutoff(1400);
        lp2.cutoff(1400);
        v = lp2(lp((saw(phase, dt) + saw(phase2, d2) + saw(phase3, d3)) / 3)) *
            adsr(t, n.length, 0.35, 0.3, 0.8, 0.8) * 0.8;
        break;
      }
      case Instrument::Bell: {
        // The modulator runs at 3.5 times the note's frequency; a ratio that is not whole gives
        // the partials a metallic sound. Its index decays, so the strike is bright and the ring
        // purer.
        mod += 3.5 * dt;
        mod -= std::floor(mod);
        phase += dt;
        phase -= std::floor(phase);
        const double index = 2.2 * std::exp(-t * 3);
        // The decay ignores the note's length; the factor t * 400 ramps the start over 2.5 ms to
        // avoid a click.
        v = std::sin(2 * kPi * phase + index * std::sin(2 * kPi * mod)) * std::exp(-t * 1.6) *
            std::min(1.0, t * 400) * 0.7;
        break;
      }
      case Instrument::Kick: {
        // The pitch drops from 158 Hz towards 48 Hz. The drums take no account of the note's
        // pitch.
        const double pf = 48 + 110 * std::exp(-t * 28);
        phase += pf / kSampleRate;
        phase -= std::floor(phase);
        v = std::sin(2 * kPi * phase) * std::exp(-t * 12) * 0.9;
        break;
      }
      case Instrument::Snare: {
        phase += 190.0 / kSampleRate;
        phase -= std::floor(phase);
        lp.cutoff(5200);
        v = (0.55 * lp(noise(static_cast<std::uint32_t>(i), seed)) * std::exp(-t * 16) +
             0.4 * std::sin(2 * kPi * phase) * std::exp(-t * 24)) *
            1.1;
        break;
      }
      case Instrument::Hat: {
        lp.cutoff(7000);
        const double x = noise(static_cast<std::uint32_t>(i), seed);
        // Subtracting the low-passed noise from the noise itself leaves the high part.
        v = (x - lp(x)) * std::exp(-t * 55) * 0.6;
        break;
      }
    }
    out[first + i] += static_cast<float>(v * n.velocity);
  }
}

}  // namespace

// Pitch 69 is 440 Hz and 12 steps make an octave, so 57 gives 220 Hz.
double midiFrequency(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

double parseLine(const std::string& line, double start, double stepSeconds, Instrument instrument,
                 double velocity, int transpose, std::vector<Note>& notes) {
  std::istringstream in(line);
  std::string token;
  double at = start;
  while (in >> token) {
    // Tokens are split at white space only, so a bar line must stand apart from the notes.
    if (token == "|") continue;
    int steps = 2;
    std::string name = token;
    if (const auto colon = token.find(':'); colon != std::string::npos) {
      name = token.substr(0, colon);
      // std::stoi throws if no number follows the colon.
      steps = std::stoi(token.substr(colon + 1));
    }
    const double length = steps * stepSeconds;
    if (name != "r") {
      static const char* names[] = {"c",  "c#", "d",  "d#", "e",  "f",
                                    "f#", "g",  "g#", "a",  "a#", "b"};
      // The last character is the octave, a single digit, and the rest is the letter: "f#4" splits
      // into "f#" and 4. Only lower-case names and sharps match; a flat ends in the exception
      // below.
      const std::string letter = name.substr(0, name.size() - 1);
      const int octave = name.back() - '0';
      int semitone = -1;
      for (int i = 0; i < 12; ++i)
        if (letter == names[i]) semitone = i;
      if (semitone < 0 || octave < 0 || octave > 9)
        throw std::invalid_argument("bad note " + token);
      // The note sounds for 92 percent of its slot, leaving a small gap before the next. "c5"
      // becomes 12 * 6 + 0 = 72 before transposing.
      notes.push_back(
          {at, length * 0.92, 12 * (octave + 1) + semitone + transpose, velocity, instrument});
    }
    // Rests advance the time as well; the full slot is added, so the gap does not shift later
    // notes.
    at += length;
  }
  return at;
}

std::vector<float> render(const std::vector<Note>& notes, double seconds, double tail) {
  std::vector<float> out(static_cast<std::size_t>(std::lround((seconds + tail) * kSampleRate)),
                         0.0f);
  // Seeds follow the order of the list, so the noise differs from note to note but reordering the
  // notes changes it.
  std::uint32_t seed = 1;
  for (const Note& n : notes) playNote(n, out, seed++);
  return out;
}

void echo(std::vector<float>& s, double delay, double feedback, double wet) {
  const auto d = static_cast<std::size_t>(std::lround(delay * kSampleRate));
  std::vector<float> line(s.size(), 0.0f);
  LowPass lp;
  lp.cutoff(2500);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The delay line holds the input plus its filtered feedback. The first repeat is therefore
    // unfiltered and each later one is duller. The buffer does not grow, so repeats past its end
    // are lost.
    const double back = i >= d ? line[i - d] : 0.0;
    line[i] = static_cast<float>(s[i] + feedback * lp(back));
    s[i] = static_cast<float>(s[i] + wet * back);
  }
}

void foldLoop(std::vector<float>& s, std::size_t length) {
  // The modulo lets a tail longer than the loop wrap several times: with length 100, sample 230
  // lands on 30. `length` must be above 0 if the buffer has samples.
  for (std::size_t i = length; i < s.size(); ++i) s[(i - length) % length] += s[i];
  s.resize(length);
}

double rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

double peak(const std::vector<float>& s) {
  double p = 0;
  for (float v : s) p = std::max(p, static_cast<double>(std::abs(v)));
  return p;
}

void level(std::vector<float>& s, double targetRms, double knee, double ceiling) {
  // The lower bound avoids dividing by zero, so a silent buffer stays silent.
  const double gain = targetRms / std::max(1e-9, rms(s));
  for (float& v : s) {
    const double x = v * gain, a = std::abs(x);
    // The curve leaves the knee with slope 1, so there is no corner, and flattens towards the
    // ceiling, which must be above the knee. With knee 0.5 and ceiling 0.9, 0.9 becomes about
    // 0.805. Rounding peaks off leaves the RMS a little under the target.
    const double y =
        a <= knee ? a : knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
    v = static_cast<float>(x < 0 ? -y : y);
  }
}

void fadeEnds(std::vector<float>& s, double fadeIn, double fadeOut) {
  const auto in = static_cast<std::size_t>(fadeIn * kSampleRate);
  const auto out = static_cast<std::size_t>(fadeOut * kSampleRate);
  // The first sample becomes 0, as does the last one below. A fade of zero samples skips its loop
  // and so its division.
  for (std::size_t i = 0; i < in && i < s.size(); ++i) s[i] *= static_cast<float>(i) / in;
  for (std::size_t i = 0; i < out && i < s.size(); ++i)
    s[s.size() - 1 - i] *= static_cast<float>(i) / out;
}

namespace {

// Stands in for a file behind libsndfile's callbacks, which get its address as `user`; it must
// outlive the open handle.
struct MemoryFile {
  Bytes data;
  sf_count_t at = 0;
};

sf_count_t vLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size());
}
sf_count_t vSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? f->at
                                               : static_cast<sf_count_t>(f->data.size());
  // The position may go past the end: a read there returns 0 bytes, and a write first fills the
  // gap with zeros.
  f->at = std::max<sf_count_t>(0, base + offset);
  return f->at;
}
sf_count_t vRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f->data.size());
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->at));
  if (n > 0) std::memcpy(ptr, f->data.data() + f->at, static_cast<std::size_t>(n));
  f->at += n;
  return n;
}
sf_count_t vWrite(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(f->at + count);
  if (f->data.size() < end) f->data.resize(end);
  std::memcpy(f->data.data() + f->at, ptr, static_cast<std::size_t>(count));
  f->at += count;
  return count;
}
sf_count_t vTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

// This CRC works from the highest bit down, starts at 0 and has no final inversion, as Ogg
// requires, so a common zip-style CRC-32 cannot replace it.
std::uint32_t oggCrc(const std::uint8_t* p, std::size_t n) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

// Sets every page's stream serial number (the encoder picks a random one) and fixes its checksum.
void fixSerial(Bytes& ogg, std::uint32_t serial) {
  std::size_t at = 0;
  while (at + 27 <= ogg.size()) {
    if (std::memcmp(ogg.data() + at, "OggS", 4) != 0) throw std::runtime_error("bad Ogg page");
    // Byte 26 counts the segments and the table after the 27-byte header lists their sizes.
    // Segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
    const std::size_t segments = ogg[at + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += ogg[at + 27 + i];
    const std::size_t size = 27 + segments + body;
    if (at + size > ogg.size()) throw std::runtime_error("truncated Ogg page");
    for (int i = 0; i < 4; ++i) ogg[at + 14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    // The checksum is computed with its own field set to zero, and after the serial is written
    // because it covers that too.
    for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = 0;
    const std::uint32_t crc = oggCrc(ogg.data() + at, size);
    for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    at += size;
  }
}

}  // namespace

namespace {

Bytes encodeOnce(const std::vector<float>& samples, double quality, const std::string& name) {
  MemoryFile file;
  SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf)
    throw std::runtime_error(std::string("cannot start OGG encoding: ") + sf_strerror(nullptr));
  double q = quality;
  sf_command(sf, SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
  // In small blocks: the encoder keeps a block's analysis on the stack.
  for (std::size_t at = 0; at < samples.size(); at += 4096) {
    const auto n = static_cast<sf_count_t>(std::min<std::size_t>(4096, samples.size() - at));
    if (sf_writef_float(sf, samples.data() + at, n) != n) {
      sf_close(sf);
      throw std::runtime_error("OGG encoding failed");
    }
  }
  // Closing writes out the remaining pages, so the data is complete only after this and the
  // serials must be changed later.
  sf_close(sf);
  std::uint32_t serial = 0x56454C4Du;  // "VELM"
  // The unsigned cast gives the same serial whether or not char is signed; overflow simply wraps.
  for (char c : name) serial = serial * 31 + static_cast<unsigned char>(c);
  fixSerial(file.data, serial);
  return file.data;
}

// The peak of the decoded stream (lossy coding can overshoot the input's peak).
double decodedPeak(const Bytes& ogg) {
  MemoryFile file{ogg, 0};
  SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) throw std::runtime_error("cannot decode the encoded OGG");
  // One float per frame is enough because encodeOnce writes mono streams.
  std::vector<float> block(4096);
  double p = 0;
  sf_count_t n;
  while ((n = sf_readf_float(sf, block.data(), 4096)) > 0)
    for (sf_count_t i = 0; i < n; ++i)
      p = std::max(p, static_cast<double>(std::abs(block[static_cast<std::size_t>(i)])));
  sf_close(sf);
  return p;
}

}  // namespace

Bytes encodeOgg(const std::vector<float>& samples, double quality, const std::string& name) {
  // Keep the decoded peak under -1.5 dBFS: scale down and encode again while it overshoots.
  constexpr double kLimit = 0.8414;
  std::vector<float> s = samples;
  // Up to seven encodings are made before giving up with an exception.
  for (int attempt = 0;; ++attempt) {
    Bytes ogg = encodeOnce(s, quality, name);
    const double p = decodedPeak(ogg);
    if (p <= kLimit || attempt == 6) {
      if (p > kLimit)
        throw std::runtime_error("cannot keep the peak of " + name + " under the limit");
      return ogg;
    }
    // Aims 2 percent below the limit, since the next encoding may overshoot differently: a peak of
    // 0.95 gives a gain of about 0.868. The gain goes to the samples before encoding, so coding
    // losses do not add up.
    const auto g = static_cast<float>(kLimit / p * 0.98);
    for (float& v : s) v *= g;
  }
}

}  // namespace velmora::tools
