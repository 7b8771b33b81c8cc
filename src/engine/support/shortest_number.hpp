#pragma once
// The shortest decimal text that reads back as the same number, as std::to_chars writes it
// (fixed or scientific, whichever is shorter, fixed on a tie), and reading such text back. Where
// the standard library lacks the floating-point forms (the WebAssembly toolchain's), the same
// text is found by trying precisions with the C library's conversions.

namespace velmora::engine {

// Writes value into [first, last); returns the end of the text, or nullptr when it does not fit.
char* writeShortest(char* first, char* last, float value);
// Writes value into [first, last); returns the end of the text, or nullptr when it does not fit.
char* writeShortest(char* first, char* last, double value);
// Reads a decimal number from [first, last) as a whole; false when it is not one.
bool readDouble(const char* first, const char* last, double& out);

// The C library form of writeShortest (used where the standard one is missing; tested against
// the standard one).
char* writeShortestByPrecision(char* first, char* last, double value, bool asFloat);

}  // namespace velmora::engine
