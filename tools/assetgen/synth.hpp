#pragma once
// A small synthesiser and sequencer for the game's sound: band-limited oscillators, plucked
// strings, FM bells, drums, an echo, loop folding, level matching and OGG Vorbis output.

#include <cstdint>
#include <string>
#include <vector>

#include "assetgen/output.hpp"

namespace velmora::tools {

inline constexpr int kSampleRate = 22050;  // mono; light to decode at start-up

// The instruments a note can be played on.
enum class Instrument { Lead, Flute, Pluck, Bass, Pad, Bell, Kick, Snare, Hat };

// One note: start and length in seconds, MIDI pitch, loudness 0..1.
struct Note {
  double start = 0, length = 0;
  int pitch = 60;
  double velocity = 0.8;
  Instrument instrument = Instrument::Lead;
};

// Frequency of a MIDI pitch.
double midiFrequency(double pitch);

// Parses a line of notes: tokens "c5:2", "f#4:4", "r:2" (a rest), bar lines "|" ignored; a
// duration counts steps of `stepSeconds` (default 2 steps). Adds the notes from `start` seconds
// and returns where the line ends.
double parseLine(const std::string& line, double start, double stepSeconds, Instrument instrument,
                 double velocity, int transpose, std::vector<Note>& notes);

// Renders notes into a mono buffer of `seconds` plus the ring-out of the last notes.
std::vector<float> render(const std::vector<Note>& notes, double seconds, double tail);

// Adds an echo (delay in seconds, feedback, wet level) in place.
void echo(std::vector<float>& samples, double delay, double feedback, double wet);

// Folds everything past `length` samples back onto the start, so that the loop plays on as if the
// music went round for ever (no click, no cut-off ring-out at the loop point).
void foldLoop(std::vector<float>& samples, std::size_t length);

// Root-mean-square level and peak of a buffer.
double rms(const std::vector<float>& samples);
double peak(const std::vector<float>& samples);

// Scales to a target RMS, then rounds off peaks above `knee` so that nothing passes `ceiling`.
void level(std::vector<float>& samples, double targetRms, double knee, double ceiling);

// Short fades at both ends (for one-shot effects).
void fadeEnds(std::vector<float>& samples, double fadeIn, double fadeOut);

// Encodes mono samples as OGG Vorbis at the given quality (0..1); the stream's serial number is
// derived from `name` so that the bytes are the same every time.
Bytes encodeOgg(const std::vector<float>& samples, double quality, const std::string& name);

}  // namespace velmora::tools
