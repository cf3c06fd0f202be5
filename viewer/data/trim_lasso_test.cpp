#include "viewer/data/trim_lasso.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kN = 100;

struct Step {
  int x, y;
};

// A drag from the first point through the others, one move a point.
TrimLasso::Outcome Drag(TrimLasso& lasso, const std::vector<Step>& path, Step release, bool invert) {
  lasso.Track(path[0].x, path[0].y, 0, false);
  for (size_t i = 1; i < path.size(); ++i) lasso.Track(path[i].x, path[i].y, 1, false);
  return lasso.Track(release.x, release.y, 2, invert);
}

TEST(TrimLassoTest, ClosingNeedsPointsAndNearness) {
  struct Case {
    const char* name;
    std::vector<Step> path;
    Step release;
    bool invert;
    size_t pointsBeforeRelease;
    bool closes;
  };
  // A square 20..45 gives 3 x 26 points, the last leg down to y adds 46 - y more.
  const std::vector<Step> square = {{20, 20}, {45, 20}, {45, 45}, {20, 45}};
  auto with = [&](Step last) {
    std::vector<Step> p = square;
    p.push_back(last);
    return p;
  };
  const Case cases[] = {
      {"100 points do not close", with({20, 24}), {20, 24}, false, 100, false},
      {"101 points close", with({20, 23}), {20, 23}, false, 101, true},
      {"19 pixels away closes (361)", with({20, 23}), {39, 20}, false, 101, true},
      {"20 pixels away does not (400)", with({20, 23}), {40, 20}, false, 101, false},
      {"Shift closes inverted", with({20, 23}), {20, 23}, true, 101, true},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> image(kN * kN, 7);
    TrimLasso lasso;
    lasso.Bind(image.data(), kN);
    lasso.Track(c.path[0].x, c.path[0].y, 0, false);
    for (size_t i = 1; i < c.path.size(); ++i) lasso.Track(c.path[i].x, c.path[i].y, 1, false);
    EXPECT_EQ(lasso.Points().size(), c.pointsBeforeRelease) << c.name;
    const auto outcome = lasso.Track(c.release.x, c.release.y, 2, c.invert);
    EXPECT_EQ(outcome == TrimLasso::Outcome::kClosed, c.closes) << c.name;
    if (c.closes) {
      EXPECT_TRUE(lasso.Points().empty()) << c.name;
      const uint16_t inside = c.invert ? 0 : 1;
      EXPECT_EQ(image[30 * kN + 30], inside) << c.name;
      EXPECT_EQ(image[20 * kN + 30], inside) << c.name;  // the outline is kept
      EXPECT_EQ(image[0], 1 - inside) << c.name;
      EXPECT_EQ(image[90 * kN + 90], 1 - inside) << c.name;
    } else {
      EXPECT_EQ(lasso.Points().size(), c.pointsBeforeRelease) << c.name;
      EXPECT_EQ(image[30 * kN + 30], 0) << c.name;  // cleared at the start, not filled
    }
  }
}

TEST(TrimLassoTest, PressNearTheStartContinuesFromThere) {
  std::vector<uint16_t> image(kN * kN, 0);
  TrimLasso lasso;
  lasso.Bind(image.data(), kN);
  Drag(lasso, {{20, 20}, {60, 20}}, {60, 20}, false);  // too short to close: stays open
  ASSERT_EQ(lasso.Points().size(), 41u);
  lasso.Track(22, 22, 0, false);  // near the first point
  EXPECT_EQ(lasso.Points().front().first, 60);  // reversed: drawing goes on from (20, 20)
  EXPECT_EQ(lasso.Points().back().first, 20);
  lasso.Track(50, 50, 0, false);  // far from both ends: nothing
  EXPECT_EQ(lasso.Points().back().first, 20);
}

// A drag whose press reached no lasso (off the image, or before the lasso mode came on)
// begins where its first move on the image is, not with a line from the image's corner.
TEST(TrimLassoTest, ADragWithoutItsPressBeginsAtItsFirstMove) {
  std::vector<uint16_t> image(kN * kN, 0);
  TrimLasso lasso;
  lasso.Bind(image.data(), kN);
  lasso.Track(-5, 30, 0, false);  // the press off the image
  lasso.Track(30, 30, 1, false);
  lasso.Track(40, 30, 1, false);
  ASSERT_FALSE(lasso.Points().empty());
  EXPECT_EQ(lasso.Points().front(), std::make_pair(30, 30));
  EXPECT_EQ(image[0], 0);  // nothing drawn at the corner
  // After a lasso is discarded the next drag without its press starts afresh too.
  lasso.Discard();
  lasso.Track(70, 70, 1, false);
  lasso.Track(70, 80, 1, false);
  ASSERT_FALSE(lasso.Points().empty());
  EXPECT_EQ(lasso.Points().front(), std::make_pair(70, 70));
}

TEST(TrimLassoTest, PointListNeverOverruns) {
  std::vector<uint16_t> image(kN * kN, 0);
  TrimLasso lasso;
  lasso.Bind(image.data(), kN);
  lasso.Track(0, 0, 0, false);
  for (int i = 0; i < 400; ++i) lasso.Track(i % 2 ? 99 : 0, i % 100, 1, false);
  EXPECT_EQ(lasso.Points().size(), TrimLasso::kMaxPoints);
}

class FakeDriver : public TrimPassDriver {
 public:
  explicit FakeDriver(std::vector<uint8_t>& labels) : labels_(labels) {}
  // Keeps the voxels listed for the step: label counter where label >= counter - 1.
  void RunTrimPass(uint16_t counter) override {
    for (size_t i : keep)
      if (labels_[i] + 1 >= counter) labels_[i] = static_cast<uint8_t>(counter);
  }
  std::vector<size_t> keep;

 private:
  std::vector<uint8_t>& labels_;
};

TEST(TrimStepsTest, StepsStepBackAndStartOver) {
  std::vector<uint8_t> labels(11, 0);
  FakeDriver driver(labels);
  TrimSteps steps;
  driver.keep = {0, 1, 2, 3};
  ASSERT_TRUE(steps.Apply(labels.data(), 10, driver));
  driver.keep = {0, 1, 2};
  steps.Apply(labels.data(), 10, driver);
  driver.keep = {0, 1};
  steps.Apply(labels.data(), 10, driver);
  EXPECT_EQ(steps.counter, 3);
  EXPECT_EQ(steps.level, 3);
  EXPECT_EQ(steps.caption, 3);
  EXPECT_EQ(labels[10], 1);  // unsaved
  EXPECT_EQ((std::vector<uint8_t>(labels.begin(), labels.begin() + 5)),
            (std::vector<uint8_t>{3, 3, 2, 1, 0}));

  steps.StepBack(labels.data(), 10, driver);
  EXPECT_EQ(steps.counter, 2);
  EXPECT_EQ(steps.level, 2);
  EXPECT_TRUE(steps.lampOn);
  EXPECT_EQ((std::vector<uint8_t>(labels.begin(), labels.begin() + 5)),
            (std::vector<uint8_t>{2, 2, 2, 1, 0}));  // the voxels cut in step 3 show again
  driver.keep = {2};
  steps.Apply(labels.data(), 10, driver);  // step 3 anew
  EXPECT_EQ(steps.counter, 3);
  EXPECT_EQ(labels[2], 3);
  EXPECT_EQ(labels[0], 2);

  steps.Toggle();  // trimming off
  EXPECT_EQ(steps.level, 0);
  driver.keep = {4};
  steps.Apply(labels.data(), 10, driver);  // lamp off with counter 3: start over
  EXPECT_EQ(steps.counter, 1);
  EXPECT_EQ((std::vector<uint8_t>(labels.begin(), labels.begin() + 5)),
            (std::vector<uint8_t>{0, 0, 0, 0, 1}));
}

}  // namespace
