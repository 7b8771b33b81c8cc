#pragma once
// Values the game publishes for the run report that `velmora --report` writes at exit.

#include <string>
#include <string_view>
#include <variant>

namespace velmora::platform {

// A report value: an integer, a float or a text.
using ReportValue = std::variant<int, float, std::string>;

// Sets the report value under key (a later call replaces it).
void setReportValue(std::string_view key, ReportValue value);

}  // namespace velmora::platform
