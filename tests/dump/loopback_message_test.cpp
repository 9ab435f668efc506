/*
 * Checks the message sent round a MIDI loop and the verdict on what returns. The first test fixes
 * the message's length, frame and seven-bit body; the second damages copies of it, passes them to
 * judge_echo and compares the words echo_words makes of the result.
 */
#include "dump/loopback_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvorn::dump {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LoopbackMessage, IsADumpLongSysExThatNoDeviceActsOn) {
    const Bytes message = loopback_message();
    ASSERT_EQ(message.size(), 2352u);
    EXPECT_EQ(message[0], 0xF0);
    // 0x7D is the manufacturer ID that MIDI reserves for non-commercial use.
    EXPECT_EQ(message[1], 0x7D);
    EXPECT_EQ(message[2], 0x02);
    EXPECT_EQ(message[0x80], 0x00);
    EXPECT_EQ(message.back(), 0xF7);
    EXPECT_TRUE(std::all_of(message.begin() + 1, message.end() - 1,
                            [](std::uint8_t byte) { return byte < 0x80; }));
}

struct JudgeCase {
    const char* what;
    Bytes received;
    std::string words;
};

TEST(LoopbackEcho, SaysWhetherTheMessageCameBackWholeOrWhereItBroke) {
    const Bytes sent = loopback_message();
    Bytes with_clock = sent;
    with_clock.insert(with_clock.begin() + 100, 0xF8);  // a clock byte on the way
    Bytes gap = sent;
    gap.erase(gap.begin() + 0x400, gap.begin() + 0x410);
    Bytes changed = sent;
    // This counts as a change only because the message holds something other than 0x00 at this
    // offset.
    changed[0x123] = 0x00;
    // Real-time bytes may occur inside a SysEx message, so the extra 0xF8 is not damage. For a cut
    // the offset is the first missing byte: 64 bytes received break at 0x040 with 2352 - 64 = 2288
    // lost.
    const std::vector<JudgeCase> cases = {
        {"whole", sent, "came back whole"},
        {"real-time bytes among it", with_clock, "came back whole"},
        {"nothing", {}, "nothing came back"},
        {"16 bytes missing", gap, "broke at offset 0x400: 16 of 2352 bytes lost"},
        {"the first 64 bytes only", Bytes(sent.begin(), sent.begin() + 64),
         "broke at offset 0x040: 2288 of 2352 bytes lost"},
        {"no F7", Bytes(sent.begin(), sent.end() - 1),
         "broke at offset 0x92F: 1 of 2352 bytes lost"},
        {"a byte changed", changed, "came back changed from offset 0x123: 2352 bytes for 2352"},
    };
    for (const JudgeCase& c : cases) {
        const Echo echo = judge_echo(sent, c.received);
        EXPECT_EQ(echo_words(echo), c.words) << c.what;
        EXPECT_EQ(echo.whole(), c.words == "came back whole") << c.what;
    }
}

}  // namespace
}  // namespace kelvorn::dump
