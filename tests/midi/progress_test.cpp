/*
 * Checks the progress and waiting lines as exact text.
 */
#include "midi/progress.h"

#include <gtest/gtest.h>

namespace kelvorn::midi {
namespace {

TEST(Progress, BarFillsWithTheBytes) {
    EXPECT_EQ(progress_bar(0, 2352, 10), "[----------]   0%  0 of 2352 bytes");
    // 784 of 2352 is a third: 3.33 cells and 33.3 percent, both rounded down.
    EXPECT_EQ(progress_bar(784, 2352, 10), "[###-------]  33%  784 of 2352 bytes");
    EXPECT_EQ(progress_bar(2352, 2352, 10), "[##########] 100%  2352 of 2352 bytes");
    // Too many bytes still fill the bar only to 100%, but the count is shown as it is.
    EXPECT_EQ(progress_bar(3000, 2352, 10), "[##########] 100%  3000 of 2352 bytes");
}

TEST(Progress, WaitingShowsTheSecondsLeftUntilBytesArrive) {
    // Part of a second counts as a whole one, so 59001 ms shows 60.
    EXPECT_EQ(waiting_line(0, 2352, Milliseconds(59001)), "Waiting for the dump: 60 s left");
    EXPECT_EQ(waiting_line(0, 2352, Milliseconds(0)), "Waiting for the dump: 0 s left");
    EXPECT_EQ(waiting_line(1176, 2352, Milliseconds(100)), progress_bar(1176, 2352));
}

}  // namespace
}  // namespace kelvorn::midi
