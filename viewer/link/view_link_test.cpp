#include "viewer/link/view_link.h"

#include <gtest/gtest.h>

#include "controls/clipboard_text.h"
#include "viewer/link/link_test_support.h"

namespace volmira {
namespace {

using ViewLinkTest = testing::LinkSessionTest;

ViewTransform TurnedView(float alpha) {
  ViewTransform v;
  v.alpha = alpha;
  v.ComposeRotation(SpinInput{});
  v.pivot = {10, 20, 30};
  return v;
}

TEST_F(ViewLinkTest, FollowsThePartnerOnceARecord) {
  ViewLink leader, third, follower;
  const ViewTransform view = TurnedView(0.25f);
  ASSERT_TRUE(leader.Publish(12345678, view, 12));
  auto r = follower.Receive();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->linkId, 12345678);
  EXPECT_EQ(r->counter, 1);
  EXPECT_EQ(r->matrix, view.current);
  EXPECT_EQ(r->pivot, (std::array<int32_t, 3>{10, 20, 30}));
  EXPECT_EQ(r->zoomLevel, 12);
  EXPECT_FALSE(follower.Receive().has_value());  // the same counter again

  third.Publish(22222222, view, 3);
  EXPECT_FALSE(follower.Receive().has_value());  // not the partner
  leader.Publish(12345678, view, 13);
  EXPECT_EQ(follower.Receive()->zoomLevel, 13);

  // A record shorter than 96 bytes, and the cleared record, are no records.
  const uint8_t shortRecord[50] = {1};
  ASSERT_TRUE(WriteClipboardRecord(kViewLinkFormat, shortRecord, sizeof shortRecord));
  follower.TakeAgain();
  EXPECT_FALSE(follower.Receive().has_value());
  ASSERT_TRUE(ViewLink::ClearRecord());
  EXPECT_FALSE(follower.Receive().has_value());

  // Switched on again, the next viewer heard is the partner.
  follower.Forget();
  third.Publish(22222222, view, 4);
  EXPECT_EQ(follower.Receive()->linkId, 22222222);
}

// A render's record is written while its projection runs: a peer still reads every record, and
// the writes and reads of this process keep the order of their calls.
TEST_F(ViewLinkTest, ARecordWrittenDuringTheRenderKeepsTheOrderOfTheCalls) {
  ViewLink leader, follower;
  const ViewTransform view = TurnedView(0.25f);
  for (int i = 1; i <= 20; ++i) {
    leader.PublishInBackground(12345678, view, i);
    const auto r = follower.Receive();
    ASSERT_TRUE(r.has_value()) << i;
    EXPECT_EQ(r->counter, i);
    EXPECT_EQ(r->zoomLevel, i);
    EXPECT_EQ(r->matrix, view.current);
  }
  struct Case {
    const char* what;
    bool clear, publish;  // after the record of the render: the link lamp's clear, a publication
    int zoom;             // what a peer reads then; 0 none
  } cases[] = {{"the lamp's clear", true, false, 0},
               {"a wheel zoom's publication", false, true, 99},
               {"nothing", false, false, 30}};
  for (const Case& c : cases) {
    leader.PublishInBackground(12345678, view, 30);
    if (c.clear) {
      ASSERT_TRUE(ViewLink::ClearRecord());
    }
    if (c.publish) {
      ASSERT_TRUE(leader.Publish(12345678, view, 99));
    }
    ViewLink::FinishPublishing();
    // As another process reads it: the store itself.
    std::array<uint8_t, kViewLinkBytes> bytes{};
    ASSERT_TRUE(ReadClipboardRecord(kViewLinkFormat, bytes.data(), kViewLinkBytes, false)) << c.what;
    const ViewLinkRecord r = DecodeViewLinkRecord(bytes);
    EXPECT_EQ(r.linkId, c.zoom ? 12345678 : 0) << c.what;
    EXPECT_EQ(r.zoomLevel, c.zoom) << c.what;
  }
}

TEST_F(ViewLinkTest, OptionsSelectWhatIsTaken) {
  ViewLinkRecord r;
  r.matrix = TurnedView(0.5f).current;
  r.cube = r.matrix;
  r.pivot = {1, 2, 3};
  ViewTransform v;
  ViewLinkOptions o;
  o.turn = false;
  ViewLink::Apply(r, o, v);
  EXPECT_EQ(v.current, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(v.pivot, (std::array<int, 3>{1, 2, 3}));
  o.turn = true;
  o.move = false;
  o.angleDegrees = 90;
  v.pivot = {0, 0, 0};
  ViewLink::Apply(r, o, v);
  EXPECT_EQ(v.pivot, (std::array<int, 3>{0, 0, 0}));
  // A quarter turn about the vertical screen axis: each row's first and third entries swap
  // with a sign, the middle one stays.
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(v.current[3 * row], -r.matrix[3 * row + 2], 1e-6);
    EXPECT_FLOAT_EQ(v.current[3 * row + 1], r.matrix[3 * row + 1]);
    EXPECT_NEAR(v.current[3 * row + 2], r.matrix[3 * row], 1e-6);
  }
  EXPECT_EQ(v.base, v.current);  // the next composition keeps it
}

}  // namespace
}  // namespace volmira
