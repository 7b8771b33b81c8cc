// main() of every benchmark program. Without flags of ours it is Google Benchmark's own; with
// --table it prints one row per benchmark instead: name, median, p90, unit and goal.
//
// The median and p90 are taken over the repetitions of a benchmark (--benchmark_repetitions),
// unless the benchmark reports counters named "median" and "p90" itself (figures measured per
// frame inside one long run). A benchmark names its unit and goal in its label as
// "unit=<unit>;goal=<goal>" (either may be left out: the unit then is the time unit).
//
// A benchmark that measures several figures in one long run (the render benchmarks) reports
// them as counters instead, and each becomes a row "<benchmark>:<figure>": a family
// "<figure>_median_<unit>" with its "<figure>_p90_<unit>", or a lone "<figure>_<unit>" for the
// units ms and mb (first frame, resident memory). Its goals are "goal.<figure>=<goal>" in the
// label. The benchmark's own wall time is then no figure and gets no row.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
  std::vector<double> times;  // per repetition: the wall time, or the counter's value
  std::vector<double> p90s;   // per repetition, for a row taken from counters
  bool fromCounters = false;
  double median = NAN, p90 = NAN;
  std::string unit, goal;
  bool failed = false;
};

std::string field(const std::string& label, const std::string& key) {
  std::size_t at = label.find(key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  std::size_t end = label.find(';', at);
  return label.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The figures a benchmark reports as counters, keyed by row name; empty when it reports none.
std::map<std::string, Row> counterRows(const benchmark::BenchmarkReporter::Run& run,
                                       const std::string& name) {
  std::map<std::string, Row> rows;
  for (const auto& [key, counter] : run.counters) {
    for (const char* unit : {"ms", "mb", ""}) {
      const std::string suffix = std::string(*unit ? "_" : "") + unit;
      const std::string family = "_median" + suffix;
      if (endsWith(key, family) && key.size() > family.size()) {
        const std::string figure = key.substr(0, key.size() - family.size());
        Row& row = rows[name + ":" + figure];
        row.times.push_back(counter.value);
        if (auto p = run.counters.find(figure + "_p90" + suffix); p != run.counters.end())
          row.p90s.push_back(p->second.value);
        row.unit = *unit ? unit : "-";
        row.goal = field(run.report_label, "goal." + figure);
        break;
      }
      if (*unit && endsWith(key, suffix) && key.find("_median") == std::string::npos &&
          key.find("_p90") == std::string::npos && key.find("_p99") == std::string::npos &&
          key.find("_max") == std::string::npos) {
        const std::string figure = key.substr(0, key.size() - suffix.size());
        Row& row = rows[name + ":" + figure];
        row.times.push_back(counter.value);
        row.unit = unit;
        row.goal = field(run.report_label, "goal." + figure);
        break;
      }
    }
  }
  // Lone figures come with a family or not at all: a benchmark whose own time is its figure keeps
  // its row (its counters are only details then).
  const bool family = std::any_of(run.counters.begin(), run.counters.end(), [](const auto& c) {
    return c.first.find("_median") != std::string::npos;
  });
  if (!family) rows.clear();
  return rows;
}

// The value below which the fraction q of the sorted values lie (nearest rank).
double rank(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::min(v.size() - 1, i == 0 ? 0 : i - 1)];
}

std::string shown(double value) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.3g", value);
  return text;
}

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (!run.error_occurred && !run.counters.contains("median")) {
        if (auto rows = counterRows(run, name); !rows.empty()) {
          // Repetitions of the benchmark add a value to each of its rows.
          for (auto& [rowName, row] : rows) {
            if (!rows_.contains(rowName)) order_.push_back(rowName);
            Row& kept = rows_[rowName];
            kept.fromCounters = true;
            kept.unit = row.unit;
            kept.goal = row.goal;
            kept.times.insert(kept.times.end(), row.times.begin(), row.times.end());
            kept.p90s.insert(kept.p90s.end(), row.p90s.begin(), row.p90s.end());
          }
          continue;
        }
      }
      if (!rows_.contains(name)) order_.push_back(name);
      Row& row = rows_[name];
      if (run.error_occurred) {
        row.failed = true;
        continue;
      }
      row.times.push_back(run.GetAdjustedRealTime());
      std::string unit = field(run.report_label, "unit");
      row.unit = unit.empty() ? benchmark::GetTimeUnitString(run.time_unit) : unit;
      row.goal = field(run.report_label, "goal");
      if (auto m = run.counters.find("median"); m != run.counters.end()) row.median = m->second;
      if (auto p = run.counters.find("p90"); p != run.counters.end()) row.p90 = p->second;
    }
  }

  void Finalize() override {
    for (const std::string& name : order_) {
      Row& row = rows_[name];
      if (row.failed || row.times.empty()) {
        std::printf("%-44s %10s %10s  %-8s %s\n", name.c_str(), "failed", "-", "-", "-");
        continue;
      }
      // A counter row shows the median over repetitions of each figure the run measured.
      if (row.fromCounters) {
        row.median = rank(row.times, 0.5);
        if (!row.p90s.empty()) row.p90 = rank(row.p90s, 0.5);
        else row.p90 = NAN;
      }
      double median = std::isnan(row.median) ? rank(row.times, 0.5) : row.median;
      double p90 = row.fromCounters ? row.p90
                   : std::isnan(row.p90) ? (row.times.size() > 1 ? rank(row.times, 0.9) : NAN)
                                       : row.p90;
      std::printf("%-44s %10s %10s  %-8s %s\n", name.c_str(), shown(median).c_str(),
                  shown(p90).c_str(), row.unit.c_str(), row.goal.empty() ? "-" : row.goal.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  bool table = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0)
      table = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (table) {
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
