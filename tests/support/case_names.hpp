#pragma once
// Names for the cases of parameterised suites, so that a failing case says which one broke and
// ctest lists every case by a readable name instead of the bytes of its parameter.
//
//   struct FadeCase {
//     const char* name; ...
//     friend void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }
//   };
//   INSTANTIATE_TEST_SUITE_P(Fades, SoundCrossFade, ::testing::Values(...), tests::CaseNames());
//
// The case type describes itself once (its PrintTo, also used by GoogleTest in messages and in
// the test list) and the name is made from that description.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmora::tests {

// A test name made from free text: letters and digits are kept, every run of other characters
// between two kept ones becomes one '_' ("tilt exactly 70" gives "tilt_exactly_70").
std::string caseName(std::string_view text);

// The name generator of a suite: each case is named after its printed description.
struct CaseNames {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(::testing::PrintToString(info.param));
  }
};

}  // namespace velmora::tests
