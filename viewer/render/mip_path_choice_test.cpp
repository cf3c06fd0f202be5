#include "viewer/render/mip_path_choice.h"

#include <gtest/gtest.h>

#include <functional>

namespace volmira {
namespace {

// Renders of one kind fed with made-up times until a path is kept: `ms` gives the time of the
// n-th timed render on a path. Returns the kept path and counts the renders handed out. No path
// runs, so the candidates need not be ones this processor has.
MipPath ChooseWith(MipPathChooser& chooser, const std::function<double(MipPath, int)>& ms, int* renders) {
  chooser.Forget();
  const MipPathKey key{8, 1, 96, 96, 64, 1};
  int timed[kMipPathCount] = {};
  *renders = 0;
  while (chooser.Chosen(key) == MipPath::kAuto && *renders < 1000) {
    const MipPath path = chooser.Next(key);
    chooser.Record(key, path, ms(path, timed[static_cast<int>(path)]++));
    ++*renders;
  }
  return chooser.Chosen(key);
}

// The choice goes by each path's typical time over several renders, never by one lucky or one
// unlucky render: a quick render's times wander with the wake-up of the workers, and a path
// kept on such a draw is kept for the run.
TEST(MipPathChoice, KeepsThePathTypicallyFastestNotTheOneOfALuckyRender) {
  const MipPath standard = MipPath::kAvx2, other = MipPath::kAvx512Gather;
  MipPathChooser chooser({MipPath::kAvx2, MipPath::kAvx512, MipPath::kAvx512Gather}, standard);
  int renders = 0;

  struct Case {
    const char* what;
    std::function<double(MipPath, int)> ms;
    MipPath kept;
  };
  const Case cases[] = {
      {"another path once much faster, else slower: the default stays",
       [&](MipPath p, int n) { return p == other ? (n == 0 ? 0.5 : 1.1) : 1.0; }, standard},
      {"the default's first render slowed by a wake-up: it is still timed and stays",
       [&](MipPath p, int n) { return p == standard ? (n == 0 ? 3.0 : 1.0) : 1.02; }, standard},
      {"another path barely faster: the default stays",
       [&](MipPath p, int) { return p == other ? 0.97 : 1.0; }, standard},
      {"another path clearly faster every time: it is kept",
       [&](MipPath p, int) { return p == other ? 0.8 : 1.0; }, other},
      {"a clearly faster path's first render slowed by its own first pages: it is still timed and kept",
       [&](MipPath p, int n) { return p == other ? (n == 0 ? 3.0 : 0.7) : 1.0; }, other},
      {"every path slow through the first round (the workers waking), one clearly faster: it is kept",
       [handed = 0](MipPath p, int) mutable { return (handed++ < 4 ? 2.0 : 1.0) * (p == other ? 0.7 : 1.0); },
       other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseWith(chooser, c.ms, &renders), c.kept);
  }

  // Quick renders are timed over more rounds than slow ones, but never without end.
  int quick = 0, slow = 0;
  ChooseWith(chooser, [](MipPath, int) { return 0.5; }, &quick);
  ChooseWith(chooser, [](MipPath, int) { return 30.0; }, &slow);
  EXPECT_GT(quick, slow);
  EXPECT_LT(quick, 200);
}

}  // namespace
}  // namespace volmira
