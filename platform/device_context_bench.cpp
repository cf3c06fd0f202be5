// Stretching a display image into a window surface, against copying the same bytes.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/device_context.h"
#include "tools/testing/bench_timing.h"

// Times three ways of filling a square pixel buffer and prints the mean milliseconds of a round
// for each. A plain memcpy gives the baseline, and the 1:1 and 1:2 stretches from a bottom-up
// source are printed as multiples of it.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool quick = volmira::bench::Quick();  // a small image, two rounds
  const int kSide = quick ? 128 : 1024, kRounds = quick ? 2 : 20;
  std::vector<uint32_t> source(kSide * kSide), target(kSide * kSide);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
  using Clock = std::chrono::steady_clock;
  auto time = [kRounds](auto&& f) {
    auto t0 = Clock::now();
    for (int r = 0; r < kRounds; ++r) f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kRounds;
  };
  double copy = time([&] { std::memcpy(target.data(), source.data(), target.size() * 4); });
  double same = time([&] {
    // The context is built and destroyed inside the timed lambda, so both costs count in every
    // round.
    platform::DeviceContext dc(target.data(), kSide, kSide);
    dc.StretchPixels32({0, 0, kSide, kSide}, source.data(), kSide, kSide, {0, 0, kSide, kSide}, true);
  });
  double half = time([&] {
    platform::DeviceContext dc(target.data(), kSide, kSide);
    // Rows are read as kSide / 2 pixels long, so only the first quarter of source is used: 512 x
    // 512 of 1024 x 1024 pixels.
    dc.StretchPixels32({0, 0, kSide, kSide}, source.data(), kSide / 2, kSide / 2,
                       {0, 0, kSide / 2, kSide / 2}, true);
  });
  std::printf("memcpy %.2f ms; stretch 1:1 %.2f ms (x%.1f); stretch 1:2 %.2f ms (x%.1f)\n", copy,
              same, same / copy, half, half / copy);
  return 0;
}
