// PumpMessages: one message of 0..526 at most, 20 ms apart on a monotonic clock, and control
// notifications left for the end of the long work.
#include "controls/message_pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

namespace volmira {
namespace {

uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

class Recorder : public platform::Window {
 public:
  std::vector<std::string> log;

 protected:
  void OnLButtonDown(unsigned, platform::Point p) override {
    log.push_back("down " + std::to_string(p.x));
  }
  void OnTimer(uint32_t id) override { log.push_back("timer " + std::to_string(id)); }
  platform::LResult OnWidgetNotify(platform::WParam, platform::LParam code) override {
    log.push_back("notify " + std::to_string(code));
    return 0;
  }
};

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ProcessPendingMessages();
    previous_ = SetPumpClock(&FakeClock);
    ResetPumpMessages();
    ASSERT_TRUE(window.CreateTopLevel(nullptr, {}, platform::Rect{0, 0, 20, 20},
                                      platform::kWsPopup));
  }
  void TearDown() override {
    SetPumpClock(previous_);
    ResetPumpMessages();
    window.DestroyWindow();
    platform::ProcessPendingMessages();
  }
  PumpClock previous_ = nullptr;
  Recorder window;
};

TEST_F(PumpTest, OneMessageEveryTwentyMillisecondsAndNotificationsWait) {
  window.PostMessage(platform::WidgetNotifyMessage, 0, 514);
  for (int x : {1, 2, 3}) window.PostMessage(platform::kWmLButtonDown, 0, platform::MakeLParam(x, 0));
  window.PostMessage(platform::kWmTimer, 1, 0);

  struct Step {
    uint64_t now;
    size_t logSize;  // entries after the pump at that time
  } steps[] = {
      {10, 0},    // less than 20 ms after the start
      {20, 1},    // down 1
      {35, 1},    // 15 ms later: nothing
      {39, 1},
      {40, 2},    // down 2
      {60, 3},    // down 3
      {1060, 4},  // a whole second later counts as a second, not as 0 ms
      {2060, 4},  // only the notification is left: it waits
  };
  for (const Step& s : steps) {
    g_now = s.now;
    PumpMessages();
    EXPECT_EQ(window.log.size(), s.logSize) << "at " << s.now;
  }
  EXPECT_EQ(window.log, (std::vector<std::string>{"down 1", "down 2", "down 3", "timer 1"}));
  EXPECT_EQ(platform::CountQueuedMessages(&window, platform::WidgetNotifyMessage,
                                          platform::WidgetNotifyMessage),
            1u);
  platform::ProcessPendingMessages();  // the long work ended: the dialog's loop runs again
  EXPECT_EQ(window.log.back(), "notify 514");
}

TEST_F(PumpTest, IntervalsAcrossASecondBoundaryAreTheirRealLength) {
  struct Case {
    uint64_t previous, now;
    bool pumps;
  } cases[] = {
      {990, 1005, false},  // 15 ms, although the millisecond fields differ by 985
      {990, 1010, true},
      {5000, 6000, true},  // equal millisecond fields, a second apart
      {5000, 5019, false},
  };
  for (const Case& c : cases) {
    ResetPumpMessages();
    g_now = c.previous;
    PumpMessages();
    window.PostMessage(platform::kWmLButtonDown, 0, 0);
    window.log.clear();
    g_now = c.now;
    PumpMessages();
    EXPECT_EQ(!window.log.empty(), c.pumps) << c.previous << " -> " << c.now;
    platform::ProcessPendingMessages();
  }
}

}  // namespace
}  // namespace volmira
