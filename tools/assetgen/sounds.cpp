// Sound effects and the four music loops, composed here and rendered by the synthesiser. Every
// loop is folded (its ring-out continues at the start) so it goes round without a click, and all
// loops are levelled to the same loudness with peaks kept under -1 dBFS.

#include <cmath>
#include <string>
#include <vector>

#include "assetgen/content.hpp"
#include "assetgen/synth.hpp"

namespace velmora::tools {

namespace {

// Loudness of every music loop (RMS, full scale 1) and the peak ceiling before encoding.
constexpr double kMusicRms = 0.12;               // about -18.4 dBFS
constexpr double kKnee = 0.55, kCeiling = 0.78;  // about -2.2 dBFS

// Pitches of a chord from a root name like "c4" and a shape.
std::vector<int> chord(int root, const std::string& shape) {
  if (shape == "m") return {root, root + 3, root + 7};
  if (shape == "maj7") return {root, root + 4, root + 7, root + 11};
  if (shape == "m7") return {root, root + 3, root + 7, root + 10};
  if (shape == "add9") return {root, root + 4, root + 7, root + 14};
  return {root, root + 4, root + 7};
}

struct Bar {
  int root;           // MIDI pitch of the chord's root in the bass octave
  std::string shape;  // "", "m", "maj7", ...
};

// A song being put together: one bar is 16 steps.
struct Song {
  double step;  // seconds per sixteenth
  std::vector<Note> notes;

  double bar(int i) const { return i * 16 * step; }

  void melody(const std::string& line, int fromBar, Instrument inst, double velocity,
              int transpose = 0) {
    parseLine(line, bar(fromBar), step, inst, velocity, transpose, notes);
  }
  // Drum hits from 16-character patterns ('x' loud, 'o' soft), repeated over bars.
  void drums(const std::string& pattern, Instrument inst, int fromBar, int bars, double velocity) {
    for (int b = 0; b < bars; ++b)
      for (int s = 0; s < 16; ++s) {
        const char c = pattern[static_cast<std::size_t>(s) % pattern.size()];
        if (c == '.') continue;
        notes.push_back(
            {bar(fromBar + b) + s * step, step, 60, velocity * (c == 'x' ? 1.0 : 0.55), inst});
      }
  }
  // Bass from a 16-character pattern per bar: R root, 5 fifth, 8 octave, '-' holds, '.' rest.
  void bass(const std::vector<Bar>& bars, const std::string& pattern, int fromBar,
            double velocity) {
    for (std::size_t b = 0; b < bars.size(); ++b)
      for (int s = 0; s < 16; ++s) {
        const char c = pattern[static_cast<std::size_t>(s)];
        if (c == '.' || c == '-') continue;
        int len = 1;
        while (s + len < 16 && pattern[static_cast<std::size_t>(s + len)] == '-') ++len;
        const int p = bars[b].root + (c == '5' ? 7 : c == '8' ? 12 : 0);
        notes.push_back({bar(fromBar + static_cast<int>(b)) + s * step, len * step * 0.9, p,
                         velocity, Instrument::Bass});
      }
  }
  // Sixteenth-note arpeggios over each bar's chord, up and down, `octave` above the bass root.
  void arpeggio(const std::vector<Bar>& bars, int fromBar, int octave, Instrument inst,
                double velocity, int every = 1) {
    for (std::size_t b = 0; b < bars.size(); ++b) {
      std::vector<int> c = chord(bars[b].root + 12 * octave, bars[b].shape);
      c.push_back(c[0] + 12);
      const int n = static_cast<int>(c.size());
      for (int s = 0; s < 16; s += every) {
        const int k = (s / every) % (2 * n - 2);
        const int idx = k < n ? k : 2 * n - 2 - k;
        notes.push_back({bar(fromBar + static_cast<int>(b)) + s * step, step * every * 0.9,
                         c[static_cast<std::size_t>(idx)], velocity, inst});
      }
    }
  }
  // A held chord per bar.
  void pads(const std::vector<Bar>& bars, int fromBar, int octave, double velocity) {
    for (std::size_t b = 0; b < bars.size(); ++b)
      for (int p : chord(bars[b].root + 12 * octave, bars[b].shape))
        notes.push_back(
            {bar(fromBar + static_cast<int>(b)), 16 * step * 0.95, p, velocity, Instrument::Pad});
  }
};

// Renders a song of `bars` bars as a seamless loop.
std::vector<float> loop(const Song& song, int bars, double echoBeats, double feedback, double wet) {
  const double seconds = song.bar(bars);
  std::vector<float> s = render(song.notes, seconds, 4.0);
  echo(s, echoBeats * 4 * song.step, feedback, wet);
  foldLoop(s, static_cast<std::size_t>(std::lround(seconds * kSampleRate)));
  level(s, kMusicRms, kKnee, kCeiling);
  return s;
}

constexpr int C2 = 36, D2 = 38, E2 = 40, F2 = 41, G2 = 43, A2 = 45, B2 = 47;

std::vector<float> titleSong() {
  // Bright and bouncy, C major, 132 beats a minute: A B A B' of eight bars each.
  Song s{60.0 / 132 / 4, {}};
  const std::vector<Bar> a = {{C2, ""}, {G2, ""}, {A2, "m"}, {F2, ""},
                              {C2, ""}, {G2, ""}, {F2, ""},  {G2, ""}};
  const std::vector<Bar> b = {{F2, ""}, {G2, ""}, {E2, "m"}, {A2, "m"},
                              {F2, ""}, {G2, ""}, {C2, ""},  {C2, ""}};
  const std::string melodyA =
      "e5:2 g5:2 c6:2 g5:2 e5:2 g5:2 c6:4 | d6:2 b5:2 g5:2 b5:2 d6:4 r:4 | "
      "c6:2 a5:2 e5:2 a5:2 c6:2 e6:2 d6:2 c6:2 | a5:4 f5:2 a5:2 g5:8 | "
      "e5:2 g5:2 c6:2 e6:2 d6:2 c6:2 g5:4 | b5:2 d6:2 g6:4 f6:2 e6:2 d6:4 | "
      "c6:2 e6:2 a5:4 f6:2 e6:2 c6:4 | d6:4 b5:4 c6:8";
  const std::string melodyB =
      "a5:4 c6:4 f6:4 e6:2 d6:2 | d6:4 b5:4 g5:8 | g5:2 b5:2 e6:4 d6:2 b5:2 g5:4 | "
      "a5:2 c6:2 e6:4 a6:4 g6:4 | f6:2 e6:2 d6:2 c6:2 a5:4 c6:4 | b5:2 c6:2 d6:4 g6:4 f6:4 | "
      "e6:4 c6:2 g5:2 e5:4 g5:4 | c6:12 r:4";
  for (int part = 0; part < 4; ++part) {
    const int at = part * 8;
    const auto& bars = part % 2 ? b : a;
    s.melody(part % 2 ? melodyB : melodyA, at, Instrument::Lead, part == 3 ? 0.5 : 0.42);
    if (part == 3) s.melody(melodyB, at, Instrument::Bell, 0.22, 12);
    if (part == 2) s.melody(melodyA, at, Instrument::Flute, 0.16, -12);
    s.bass(bars, "R-.RR-.5R-.R8-5.", at, 0.5);
    s.arpeggio(bars, at, 2, Instrument::Pluck, 0.16, 2);
    s.pads(bars, at, 1, 0.08);
    s.drums("x.......x.......", Instrument::Kick, at, 8, 0.75);
    s.drums("....x.......x...", Instrument::Snare, at, 8, 0.45);
    s.drums("x.o.x.o.x.o.x.oo", Instrument::Hat, at, 8, 0.28);
  }
  return loop(s, 32, 0.75, 0.28, 0.22);
}

std::vector<float> gameOverSong() {
  // Wistful but friendly, A minor, 96 beats a minute: two eight-bar halves.
  Song s{60.0 / 96 / 4, {}};
  const std::vector<Bar> bars = {{A2, "m"}, {F2, ""}, {C2, ""}, {G2, ""},
                                 {A2, "m"}, {F2, ""}, {C2, ""}, {G2, ""}};
  const std::string first =
      "e5:4 a5:4 c6:4 b5:4 | a5:8 f5:4 a5:4 | g5:4 e5:4 g5:4 c6:4 | b5:8 d6:4 b5:4 | "
      "c6:4 b5:4 a5:4 e5:4 | f5:4 a5:4 c6:4 a5:4 | g5:4 e5:4 d5:4 g5:4 | a5:8 e5:8";
  const std::string second =
      "e5:4 a5:4 c6:4 e6:4 | d6:8 c6:4 a5:4 | g5:4 c6:4 e6:4 g6:4 | f6:8 d6:4 b5:4 | "
      "c6:4 e6:4 a6:4 e6:4 | f6:4 e6:4 c6:4 a5:4 | b5:4 d6:4 g6:4 b5:4 | c6:8 b5:8";
  s.melody(first, 0, Instrument::Flute, 0.5);
  s.melody(second, 8, Instrument::Flute, 0.5);
  s.melody(second, 8, Instrument::Bell, 0.12, -12);
  for (int half = 0; half < 2; ++half) {
    const int at = half * 8;
    s.bass(bars, "R-------5---R---", at, 0.5);
    s.pads(bars, at, 1, 0.16);
    s.arpeggio(bars, at, 2, Instrument::Pluck, 0.14, 2);
    s.drums("x.......x..x....", Instrument::Kick, at, 8, 0.5);
    s.drums("....o.......o...", Instrument::Snare, at, 8, 0.3);
    s.drums("..o...o...o...o.", Instrument::Hat, at, 8, 0.2);
  }
  return loop(s, 16, 0.5, 0.35, 0.28);
}

std::vector<float> ambientGeneral() {
  // Driving run music, E minor, 140 beats a minute: lead, lead with harmony, a break, lead.
  Song s{60.0 / 140 / 4, {}};
  const std::vector<Bar> bars = {{E2, "m"}, {C2, ""}, {G2, ""}, {D2, ""},
                                 {E2, "m"}, {C2, ""}, {G2, ""}, {D2, ""}};
  const std::string hook =
      "b5:4 e6:2 b5:2 g5:4 e5:4 | g5:2 a5:2 b5:4 c6:4 b5:4 | d6:4 b5:2 g5:2 d6:4 g6:4 | "
      "f#6:4 e6:2 d6:2 a5:8 | b5:4 e6:2 b5:2 g5:4 b5:4 | c6:4 e6:4 g6:4 e6:4 | "
      "d6:2 e6:2 d6:2 b5:2 g5:4 b5:4 | a5:4 f#5:4 d5:8";
  const std::string harmony =
      "g5:4 b5:2 g5:2 e5:4 b4:4 | e5:2 f#5:2 g5:4 a5:4 g5:4 | b5:4 g5:2 d5:2 b5:4 d6:4 | "
      "d6:4 c6:2 a5:2 f#5:8 | g5:4 b5:2 g5:2 e5:4 g5:4 | a5:4 c6:4 e6:4 c6:4 | "
      "b5:2 c6:2 b5:2 g5:2 d5:4 g5:4 | f#5:4 d5:4 a4:8";
  for (int part = 0; part < 4; ++part) {
    const int at = part * 8;
    if (part != 2) s.melody(hook, at, Instrument::Lead, 0.4);
    if (part == 1) s.melody(harmony, at, Instrument::Lead, 0.22);
    if (part == 2) s.melody(hook, at, Instrument::Bell, 0.3, -12);
    s.bass(bars, part == 2 ? "R---R---R---R-5-" : "R.RR.RR.R.RR.R8.", at, 0.5);
    s.arpeggio(bars, at, 2, Instrument::Pluck, part == 2 ? 0.22 : 0.14, 1);
    if (part == 2) s.pads(bars, at, 1, 0.12);
    s.drums(part == 2 ? "x..............." : "x...x...x...x...", Instrument::Kick, at, 8, 0.75);
    if (part != 2) s.drums("....x.......x..o", Instrument::Snare, at, 8, 0.45);
    s.drums("o.x.o.x.o.x.o.xx", Instrument::Hat, at, 8, 0.26);
  }
  return loop(s, 32, 0.75, 0.25, 0.18);
}

std::vector<float> ambientMoon() {
  // Floating in low gravity: D major sevenths, 84 beats a minute, bells over a slow pad.
  Song s{60.0 / 84 / 4, {}};
  const std::vector<Bar> bars = {{D2, "maj7"}, {G2, "maj7"}, {B2, "m7"}, {A2, "add9"},
                                 {D2, "maj7"}, {G2, "maj7"}, {B2, "m7"}, {A2, "add9"}};
  const std::string tune =
      "a5:4 c#6:4 f#6:8 | d6:4 b5:4 f#5:8 | d6:4 f#6:4 a6:4 f#6:4 | e6:8 c#6:8 | "
      "a5:4 c#6:4 e6:4 f#6:4 | g6:8 f#6:4 d6:4 | b5:4 d6:4 f#6:8 | e6:16";
  s.melody(tune, 0, Instrument::Bell, 0.42);
  s.melody(tune, 8, Instrument::Flute, 0.3, -12);
  s.melody(tune, 8, Instrument::Bell, 0.16, 12);
  for (int half = 0; half < 2; ++half) {
    const int at = half * 8;
    s.pads(bars, at, 1, 0.2);
    s.bass(bars, "R-------R---5---", at, 0.42);
    s.arpeggio(bars, at, 3, Instrument::Bell, 0.07, 2);
    s.drums("x.........x.....", Instrument::Kick, at, 8, 0.35);
    s.drums("......o.......o.", Instrument::Hat, at, 8, 0.16);
  }
  return loop(s, 16, 1.5, 0.45, 0.35);
}

// Effects ------------------------------------------------------------------------------------

std::vector<float> jumpSound() {
  // A rising "boing": a pulse sweeping up an octave and a half, quick decay.
  std::vector<float> s(static_cast<std::size_t>(0.24 * kSampleRate));
  double phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double f = 320 * std::pow(2.0, 1.6 * std::min(1.0, t / 0.16));
    phase += f / kSampleRate;
    phase -= std::floor(phase);
    const double v =
        (phase < 0.4 ? 0.6 : -0.6) * 0.5 + 0.5 * std::sin(2 * 3.14159265358979 * phase);
    s[i] = static_cast<float>(v * std::exp(-t * 9) * std::min(1.0, t * 300));
  }
  return s;
}

std::vector<float> splashSound() {
  // A cartoon splat: a wet noise burst sweeping down, then two little bubbles.
  std::vector<Note> notes = {{0.05, 0.05, 84, 0.35, Instrument::Pluck},
                             {0.12, 0.05, 88, 0.3, Instrument::Pluck}};
  std::vector<float> s = render(notes, 0.5, 0.0);
  double lp = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double k =
        1 - std::exp(-2 * 3.14159265358979 * (4000 * std::exp(-t * 9) + 200) / kSampleRate);
    const double n = (hash3(static_cast<int>(i), 0, 0, 99) & 0xFFFF) / 32767.5 - 1;
    lp += k * (n - lp);
    const double thump = std::sin(2 * 3.14159265358979 * (90 * t - 60 * t * t)) * std::exp(-t * 14);
    s[i] +=
        static_cast<float>((lp * 1.4 * std::exp(-t * 7) + 0.8 * thump) * std::min(1.0, t * 500));
  }
  return s;
}

std::vector<float> scoreSound() {
  // A short bright tick: two bell partials and a click, 90 ms, which still reads as a tick 10%
  // higher.
  std::vector<float> s(static_cast<std::size_t>(0.09 * kSampleRate));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double v = 0.6 * std::sin(2 * 3.14159265358979 * 1760 * t) * std::exp(-t * 40) +
                     0.35 * std::sin(2 * 3.14159265358979 * 2637 * t) * std::exp(-t * 60) +
                     0.25 * std::sin(2 * 3.14159265358979 * 5274 * t) * std::exp(-t * 120);
    s[i] = static_cast<float>(v * std::min(1.0, t * 2000));
  }
  return s;
}

std::vector<float> effect(std::vector<float> s, double targetRms) {
  fadeEnds(s, 0.0005, 0.01);
  level(s, targetRms, 0.6, kCeiling);
  return s;
}

}  // namespace

void makeSounds(Output& out) {
  out.add("Sounds/jump.ogg", encodeOgg(effect(jumpSound(), 0.16), 0.4, "jump"));
  out.add("Sounds/splash.ogg", encodeOgg(effect(splashSound(), 0.16), 0.4, "splash"));
  out.add("Sounds/score.ogg", encodeOgg(effect(scoreSound(), 0.14), 0.5, "score"));
  out.add("Sounds/title.ogg", encodeOgg(titleSong(), 0.3, "title"));
  out.add("Sounds/gameover.ogg", encodeOgg(gameOverSong(), 0.3, "gameover"));
  out.add("Sounds/ambient_general.ogg", encodeOgg(ambientGeneral(), 0.3, "ambient_general"));
  out.add("Sounds/ambient_moon.ogg", encodeOgg(ambientMoon(), 0.3, "ambient_moon"));
}

}  // namespace velmora::tools
