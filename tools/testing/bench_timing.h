// Timing of the benchmark programs: the median of repeated runs, so that one slow run (a
// page fault, another process) does not move the figure. Ratios against a baseline measured
// in the same run are what the benchmarks print.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace volmira::bench {

template <typename F>
double TimeMs(F&& run) {
  const auto a = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

inline double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

template <typename F>
double MedianMs(int repeats, F&& run) {
  std::vector<double> t;
  for (int i = 0; i < repeats; ++i) t.push_back(TimeMs(run));
  return Median(std::move(t));
}

// The quick run of a benchmark (VOLMIRA_BENCH_QUICK set, as the test suite runs each one):
// small sizes and few rounds, so that it only shows the benchmark runs through and stays in
// its own folder. Its figures mean nothing.
inline bool Quick() {
  const char* quick = std::getenv("VOLMIRA_BENCH_QUICK");
  return quick && *quick && std::string(quick) != "0";
}

// The first figure of /proc/loadavg: the machine may be shared, so every figure carries it.
inline std::string LoadAverage() {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  return load.substr(0, load.find(' '));
}

}  // namespace volmira::bench
