/*
 * Turns floats and doubles into their shortest round-trip text and parses such text back, choosing
 * at compile time between <charconv> and the C library's conversions. Under Emscripten both
 * writeShortest overloads pass through writeShortestByPrecision, which finds the digits, lays them
 * out as fixed and as scientific text, and hands the chosen one to copyOut. No terminating zero is
 * written, so callers must use the returned end pointer.
 */
#include "engine/support/shortest_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velmora::engine {

namespace {

// The size is checked before the copy, so a range that is too small is left untouched.
char* copyOut(char* first, char* last, const std::string& text) {
  if (static_cast<std::size_t>(last - first) < text.size()) return nullptr;
  std::memcpy(first, text.data(), text.size());
  return first + text.size();
}

}  // namespace

// A float arrives here widened to double, and asFloat makes the read-back test run at float
// precision. Without it 0.1f would be written with the many digits of its widened value instead of
// as "0.1".
char* writeShortestByPrecision(char* first, char* last, double value, bool asFloat) {
  if (std::isnan(value)) return copyOut(first, last, std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value)) return copyOut(first, last, value < 0 ? "-inf" : "inf");
  // signbit, unlike a comparison with zero, also sees the sign of negative zero, which is written
  // "-0".
  std::string sign = std::signbit(value) ? "-" : "";
  double magnitude = std::fabs(value);
  if (magnitude == 0) return copyOut(first, last, sign + "0");

  // The fewest significant digits that read back as the same value.
  char buf[64];
  std::string digits;
  int exponent = 0;
  // Seventeen significant digits identify any finite double, so the last pass is accepted without
  // a match and digits is filled in every case.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, magnitude);
    const bool same = asFloat ? std::strtof(buf, nullptr) == static_cast<float>(magnitude)
                              : std::strtod(buf, nullptr) == magnitude;
    if (!same && precision < 17) continue;
    const char* e = std::strchr(buf, 'e');
    for (const char* p = buf; p < e; ++p)
      if (*p != '.') digits += *p;
    // This is the power of ten of the first digit. For 1500 the loop stops at "1.5e+03": digits is
    // "15", exponent 3 and n 2, so the fixed form adds two zeros.
    exponent = std::atoi(e + 1);
    break;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  // Scientific: d[.ddd]e±XX (at least two exponent digits).
  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific += "." + digits.substr(1);
  std::snprintf(buf, sizeof buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += buf;

  // Fixed: every digit up to the units, no exponent.
  std::string fixed;
  if (exponent >= n - 1) {
    fixed = digits + std::string(static_cast<std::size_t>(exponent - (n - 1)), '0');
  } else if (exponent >= 0) {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  // The strict comparison keeps fixed on a tie: 10000 and "1e+04" both take five characters, so
  // 10000 stays, while 100000 becomes "1e+05". The sign is left out because it lengthens both
  // forms equally.
  if (scientific.size() < fixed.size()) return copyOut(first, last, sign + scientific);
  // A whole number past its shortest digits is written with its exact digits, as to_chars does
  // (123456792, not 123456790).
  if (exponent >= n - 1) {
    std::snprintf(buf, sizeof buf, "%.0f", magnitude);
    fixed = buf;
  }
  return copyOut(first, last, sign + fixed);
}

char* writeShortest(char* first, char* last, float value) {
#if !defined(__EMSCRIPTEN__)
  auto [end, ec] = std::to_chars(first, last, value);
  return ec == std::errc() ? end : nullptr;
#else
  return writeShortestByPrecision(first, last, value, true);
#endif
}

char* writeShortest(char* first, char* last, double value) {
#if !defined(__EMSCRIPTEN__)
  auto [end, ec] = std::to_chars(first, last, value);
  return ec == std::errc() ? end : nullptr;
#else
  return writeShortestByPrecision(first, last, value, false);
#endif
}

// Use out only after a true result: from_chars may already have stored the number at the start of
// text such as "12x" before the end check fails.
bool readDouble(const char* first, const char* last, double& out) {
#if !defined(__EMSCRIPTEN__)
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last;
#else
  std::string text(first, last);
  // strtod skips leading spaces and takes a plus sign, which from_chars refuses, so both are
  // turned away first.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+')
    return false;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  out = value;
  return true;
#endif
}

}  // namespace velmora::engine
