// The message queue: order, post versus send, the pump primitive, threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tools/testing/wait_until.h"

namespace platform {
namespace {

// Turns each handler call into a line of text, so a test can compare a whole run with one vector.
// Position in the log is the order in which things ran.
class LogWindow : public Window {
 public:
  std::vector<std::string> log;
  std::function<void()> onPress;

 protected:
  void OnLButtonDown(unsigned flags, Point p) override {
    log.push_back("down " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
                  std::to_string(p.y));
    // Runs between the two log lines: what a nested send logs lands between "down" and "down end",
    // while a post made here shows up only after "down end".
    if (onPress) onPress();
    log.push_back("down end");
  }
  void OnTimer(uint32_t id) override { log.push_back("timer " + std::to_string(id)); }
  LResult OnWidgetNotify(WParam w, LParam l) override {
    log.push_back("notify " + std::to_string(w) + " " + std::to_string(l));
    // A fixed result, so a sender can check that the value it got back came from this handler.
    return 77;
  }
  LResult OnMessage(uint32_t m, WParam, LParam l) override {
    log.push_back("msg " + std::to_string(m) + " " + std::to_string(l));
    return l * 2;
  }
};

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue is not part of the fixture, so messages left by an earlier test are drained before
    // this window exists and can log anything.
    ProcessPendingMessages();
    ASSERT_TRUE(window.CreateTopLevel(nullptr, {}, Rect{0, 0, 50, 50}, kWsPopup));
  }
  void TearDown() override {
    window.DestroyWindow();
    ProcessPendingMessages();
  }
  LogWindow window;
};

TEST_F(MessagesTest, PostedNotificationsArriveInOrderAfterTheCurrentHandler) {
  window.onPress = [this] {
    // These posts are made while the press handler is still running. The code travels in lParam,
    // so the log shows it as the second number of each notify line.
    for (int code : {513, 514, 768}) window.PostMessage(WidgetNotifyMessage, 9, code);
  };
  window.SendMessage(kWmLButtonDown, kMkLButton, MakeLParam(4, 5));
  // Still only the press lines: posting three messages ran no handler. The flags come from wParam,
  // and 4,5 is unpacked from the lParam.
  EXPECT_EQ(window.log, (std::vector<std::string>{"down 1 4,5", "down end"}));
  ProcessPendingMessages();
  EXPECT_EQ(window.log, (std::vector<std::string>{"down 1 4,5", "down end", "notify 9 513",
                                                  "notify 9 514", "notify 9 768"}));
}

TEST_F(MessagesTest, SendRunsTheHandlerAtOnceAndReturnsItsResult) {
  window.onPress = [this] {
    // A send from inside a handler nests: OnWidgetNotify has logged and returned 77 before this
    // line goes on.
    EXPECT_EQ(window.SendMessage(WidgetNotifyMessage, 3, 12), 77);
    EXPECT_EQ(window.log.back(), "notify 3 12");  // before the press handler goes on
  };
  window.SendMessage(kWmLButtonDown, 0, 0);
  EXPECT_EQ(window.log.back(), "down end");
  // This number has no handler of its own, so it reaches OnMessage, which doubles lParam: 21 gives
  // 42.
  EXPECT_EQ(window.SendMessage(kWmUser + 7, 0, 21), 42);
}

TEST_F(MessagesTest, PumpDispatchesOneMessageOfTheRangeAndKeepsTheRestInOrder) {
  window.PostMessage(WidgetNotifyMessage, 1, 513);
  window.PostMessage(kWmLButtonDown, 0, MakeLParam(1, 1));
  window.PostMessage(kWmTimer, 5, 0);
  window.PostMessage(WidgetNotifyMessage, 2, 514);

  // The oldest message is a notification, whose number lies outside the range, so the pump passes
  // over it and takes the press. The second call takes the timer, and the third finds nothing in
  // range although two notifications still wait.
  EXPECT_TRUE(PumpOneMessage(0, 526));
  EXPECT_EQ(window.log, (std::vector<std::string>{"down 0 1,1", "down end"}));
  EXPECT_TRUE(PumpOneMessage(0, 526));
  EXPECT_EQ(window.log.back(), "timer 5");
  EXPECT_FALSE(PumpOneMessage(0, 526));
  EXPECT_EQ(CountQueuedMessages(&window, WidgetNotifyMessage, WidgetNotifyMessage), 2u);

  ProcessPendingMessages();
  // The press left two entries and the timer one, so the notifications land at indexes 3 and 4, in
  // the order they were posted.
  ASSERT_EQ(window.log.size(), 5u);
  EXPECT_EQ(window.log[3], "notify 1 513");
  EXPECT_EQ(window.log[4], "notify 2 514");
}

TEST_F(MessagesTest, PeekTakesTheOldestMessageOfTheRangeForTheWindow) {
  LogWindow other;
  ASSERT_TRUE(other.CreateTopLevel(nullptr, {}, Rect{0, 0, 10, 10}, kWsPopup));
  other.PostMessage(kWmTimer, 1, 0);
  window.PostMessage(kWmUser + 50, 0, 1);
  window.PostMessage(WidgetNotifyMessage, 0, 2);
  window.PostMessage(WidgetNotifyMessage, 0, 3);

  Message m;
  // The message kWmUser + 50 (1074) is older but above 1025, so the first notification is found
  // instead. kPmNoRemove leaves it queued, which is why the removing peek below sees lParam 2
  // again.
  ASSERT_TRUE(PeekMessage(&m, &window, 0, 1025, kPmNoRemove));
  EXPECT_EQ(m.message, WidgetNotifyMessage);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_TRUE(PeekMessage(&m, &window, 0, 1025, kPmRemove));
  EXPECT_EQ(m.lParam, 2);
  EXPECT_FALSE(PeekMessage(&m, &window, 0, 300, kPmRemove));  // the timer is the other's
  ProcessPendingMessages();
  // Taking the notification with lParam 2 out of the middle leaves its neighbours in posting
  // order.
  EXPECT_EQ(window.log, (std::vector<std::string>{"msg 1074 1", "notify 0 3"}));
  EXPECT_EQ(other.log, (std::vector<std::string>{"timer 1"}));
}

TEST_F(MessagesTest, PostsFromWorkerThreadsAllArriveInEachThreadsOrder) {
  constexpr int kPerThread = 200;
  // Each thread posts under its own number, 1024 + 1 + 10 = 1035 and 1024 + 1 + 20 = 1045, with a
  // running count in lParam, so the log tells the two sequences apart.
  auto post = [this](int thread) {
    for (int i = 0; i < kPerThread; ++i) window.PostMessage(kWmUser + 1 + thread, 0, i);
  };
  std::thread a(post, 10), b(post, 20);
  a.join();
  b.join();
  ProcessPendingMessages();
  int expectA = 0, expectB = 0;
  for (const std::string& entry : window.log) {
    // rfind with position 0 is a prefix test. How the two threads interleave is left open; only
    // the count within each one must rise by one from 0.
    if (entry.rfind("msg 1035 ", 0) == 0) {
      EXPECT_EQ(entry, "msg 1035 " + std::to_string(expectA++));
    } else if (entry.rfind("msg 1045 ", 0) == 0) {
      EXPECT_EQ(entry, "msg 1045 " + std::to_string(expectB++));
    }
  }
  // The loop alone would not notice messages missing from the end of a sequence; the totals do.
  EXPECT_EQ(expectA, kPerThread);
  EXPECT_EQ(expectB, kPerThread);
}

TEST_F(MessagesTest, SendFromAWorkerWaitsForTheUserInterfaceThread) {
  std::atomic<LResult> result{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = window.SendMessage(kWmUser + 9, 0, 50);
    done = true;
  });
  // The worker's send is answered by this thread, so it has to keep pumping while it waits.
  // Joining the worker first would leave both threads waiting for each other.
  EXPECT_TRUE(volmira::testing::WaitUntil([&] { return done.load(); }, volmira::testing::kStateDeadlineMs, [] { ProcessPendingMessages(); }, 1));
  worker.join();
  // The worker stores the result before it sets done, so the value is complete here: 50 * 2 = 100.
  EXPECT_EQ(result.load(), 100);
  EXPECT_EQ(window.log, (std::vector<std::string>{"msg 1033 50"}));
}

TEST_F(MessagesTest, TimerTicksDoNotPileUp) {
  detail::EnqueueTimer(window.Handle(), 1);
  detail::EnqueueTimer(window.Handle(), 1);
  detail::EnqueueTimer(window.Handle(), 2);
  // The second tick of timer 1 merges with the one still queued, while timer 2 counts separately,
  // hence two messages and not three.
  EXPECT_EQ(CountQueuedMessages(&window, kWmTimer, kWmTimer), 2u);
  ProcessPendingMessages();
  EXPECT_EQ(window.log, (std::vector<std::string>{"timer 1", "timer 2"}));
}

TEST_F(MessagesTest, ATimerTicksWithItsId) {
  ASSERT_TRUE(window.SetTimer(4, 1));
  volmira::testing::WaitUntil([&] { return !window.log.empty(); }, volmira::testing::kStateDeadlineMs, [] { ProcessPendingMessages(); }, 1);
  window.KillTimer(4);
  ASSERT_FALSE(window.log.empty());
  // More than one tick may have been logged before the timer was stopped, so only the first entry
  // is compared.
  EXPECT_EQ(window.log.front(), "timer 4");
}

TEST_F(MessagesTest, MessagesOfADestroyedWindowAreDropped) {
  auto doomed = std::make_unique<LogWindow>();
  ASSERT_TRUE(doomed->CreateTopLevel(nullptr, {}, Rect{0, 0, 10, 10}, kWsPopup));
  // The handle is copied out first because it must outlive the window it names.
  WindowHandle h = doomed->Handle();
  EXPECT_TRUE(PostMessage(h, kWmUser + 1, 0, 0));
  doomed.reset();
  EXPECT_FALSE(PostMessage(h, kWmUser + 1, 0, 0));
  EXPECT_EQ(SendMessage(h, kWmUser + 1, 0, 0), 0);
  // The first post succeeded and was still queued when the window went away; it must not be left
  // behind.
  EXPECT_EQ(CountQueuedMessages(nullptr, kWmUser + 1, kWmUser + 1), 0u);
  ProcessPendingMessages();
}

// Coordinates are packed as 16-bit halves, so 32767 and -32768 are the limits. The negative cases
// would come back as large positive numbers if a half were widened without its sign.
TEST(LParamTest, CoordinatesKeepTheirSign) {
  struct Case {
    int x, y;
  } cases[] = {{0, 0}, {5, 7}, {-3, 12}, {32767, -32768}, {-1, -1}};
  for (const Case& c : cases) {
    LParam l = MakeLParam(c.x, c.y);
    EXPECT_EQ(XOfLParam(l), c.x);
    EXPECT_EQ(YOfLParam(l), c.y);
  }
  EXPECT_EQ(MakeWParam(0x1234, 0xFF88), 0xFF881234u);
  // As an unsigned word, -120 is 0xFF88; reading the high word back as int16_t restores the sign.
  EXPECT_EQ(static_cast<int16_t>(HighWord(MakeWParam(0, static_cast<uint16_t>(-120)))), -120);
}

}  // namespace
}  // namespace platform
