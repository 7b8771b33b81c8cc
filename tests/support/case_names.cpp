/*
 * Makes test names in one pass, holding back a separator until another kept character follows, so
 * none leads or trails.
 */
#include "support/case_names.hpp"

#include <cctype>

namespace velmora::tests {

std::string caseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  // GoogleTest takes no empty name, so text such as "--" becomes "_".
  if (name.empty()) name = "_";
  return name;
}

}  // namespace velmora::tests
