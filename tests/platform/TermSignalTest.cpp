#include "TestSupport.h"

#include "platform/TermSignal.h"

#include <csignal>

#include <gtest/gtest.h>

namespace {

// SIGTERM reaches the handler on the GUI thread, through the event loop,
// as often as it comes; with the handler taken away the signal has its
// default effect again (checked without dying: the disposition is read).
TEST(TermSignal, ReachesTheHandlerThroughTheEventLoopUntilTakenAway) {
  int calls = 0;
  OnTermSignal([&] { ++calls; });
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(calls, 0);  // not inside the signal
  QTRY_COMPARE(calls, 1);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  QTRY_COMPARE(calls, 2);

  OnTermSignal({});
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
