/*
 * Feeds byte streams to SysexAssembler and compares the events it returns, and the bytes it still
 * holds pending, with what is expected. A table of short streams sets the rules, and one long
 * message tests the limit on kept bytes. Random streams are then fed twice, whole to one assembler
 * and in pieces to another, so that the first result serves as the reference for the second.
 */
#include "midi/assembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvorn::midi {
namespace {

using Kind = StreamEvent::Kind;

struct Expected {
    Kind kind;
    Bytes bytes;
    // Counts the message's bytes with F0 and F7 but without real-time bytes: F0 F8 01 FE 02 F7
    // gives 4. It is 0 for other_message, and exceeds the size of `bytes` when the limit cut them.
    std::size_t length;
};

struct StreamCase {
    const char* what;
    Bytes stream;
    std::vector<Expected> events;
    // What is left of an unfinished message after the feed: F0 01 02 gives no event and 3 here.
    std::size_t pending;
};

// An other_message event carries the status byte alone. Its data bytes give no event, nor does a
// second pair under the same status: 90 40 7F 40 00 is one event.
const StreamCase stream_cases[] = {
    {"one message", {0xF0, 0x01, 0x02, 0xF7}, {{Kind::sysex, {0xF0, 0x01, 0x02, 0xF7}, 4}}, 0},
    {"real-time bytes inside",
     {0xF0, 0xF8, 0x01, 0xFE, 0x02, 0xF7},
     {{Kind::sysex, {0xF0, 0x01, 0x02, 0xF7}, 4}},
     0},
    {"two messages",
     {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7},
     {{Kind::sysex, {0xF0, 0x01, 0xF7}, 3}, {Kind::sysex, {0xF0, 0x02, 0xF7}, 3}},
     0},
    {"a status byte breaks it off",
     {0xF0, 0x01, 0x02, 0xC0, 0x05},
     {{Kind::broken_sysex, {0xF0, 0x01, 0x02}, 3}, {Kind::other_message, {0xC0}, 0}},
     0},
    {"a new F0 breaks it off",
     {0xF0, 0x01, 0xF0, 0x02, 0xF7},
     {{Kind::broken_sysex, {0xF0, 0x01}, 2}, {Kind::sysex, {0xF0, 0x02, 0xF7}, 3}},
     0},
    {"other messages around it",
     {0x90, 0x40, 0x7F, 0x40, 0x00, 0xF0, 0x01, 0xF7, 0xB0, 0x07, 0x64},
     {{Kind::other_message, {0x90}, 0},
      {Kind::sysex, {0xF0, 0x01, 0xF7}, 3},
      {Kind::other_message, {0xB0}, 0}},
     0},
    {"a lone F7 and stray data", {0xF7, 0x01, 0x02}, {}, 0},
    {"a message under way", {0xF0, 0x01, 0x02}, {}, 3},
};

void expect_events(const std::vector<StreamEvent>& got, const std::vector<Expected>& want,
                   const char* what) {
    // Stops here on a difference, since the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << what << " #" << i;
        EXPECT_EQ(got[i].bytes, want[i].bytes) << what << " #" << i;
        EXPECT_EQ(got[i].length, want[i].length) << what << " #" << i;
    }
}

TEST(Assembler, FollowsTheRulesOfTheMidiStream) {
    for (const StreamCase& c : stream_cases) {
        // A new assembler for each case, as an unfinished message would carry over into the next;
        // 100 is more than any stream here, so nothing is cut.
        SysexAssembler assembler(100);
        expect_events(assembler.feed(c.stream), c.events, c.what);
        EXPECT_EQ(assembler.pending(), c.pending) << c.what;
    }
}

TEST(Assembler, KeepsNoMoreThanItsLimitButCountsEveryByte) {
    SysexAssembler assembler(4);
    Bytes stream(10, 0x11);
    stream.front() = 0xF0;
    stream.back() = 0xF7;
    const auto events = assembler.feed(stream);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, (Bytes{0xF0, 0x11, 0x11, 0x11}));
    EXPECT_EQ(events[0].length, 10u);
}

// However the system cuts the stream, the same messages come out of it.
TEST(Assembler, TheCutsOfTheStreamDoNotMatter) {
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int round = 0; round < 200; ++round) {
        Bytes stream;
        for (int i = 0; i < 400; ++i) {
            // Mostly data, now and then F0, F7, real-time and other status bytes.
            const int k = kind(random);
            // One byte in ten is F0 and one F7; six are masked to data (C5 becomes 45), and two
            // keep their full range.
            stream.push_back(
                k == 0   ? 0xF0
                : k == 1 ? 0xF7
                         : static_cast<std::uint8_t>(any_byte(random) & (k < 8 ? 0x7F : 0xFF)));
        }
        SysexAssembler whole(64);
        const auto expected = whole.feed(stream);
        SysexAssembler cut(64);
        std::vector<StreamEvent> got;
        for (std::size_t begin = 0; begin < stream.size();) {
            // A size of 0 feeds an empty piece and leaves `begin` where it was, so empty feeds are
            // covered too.
            const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 20)(random);
            const std::size_t end = std::min(stream.size(), begin + size);
            for (auto& e : cut.feed(std::span(stream).subspan(begin, end - begin))) {
                got.push_back(std::move(e));
            }
            begin = end;
        }
        ASSERT_EQ(got.size(), expected.size()) << round;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].kind);
            EXPECT_EQ(got[i].bytes, expected[i].bytes);
            EXPECT_EQ(got[i].length, expected[i].length);
            if (got[i].kind == StreamEvent::sysex) {
                EXPECT_EQ(got[i].bytes.front(), 0xF0);
                // A message of more than 64 bytes has lost its F7 to the limit; one of exactly 64
                // still ends with it.
                EXPECT_TRUE(got[i].length > 64 || got[i].bytes.back() == 0xF7);
            }
        }
        // A stream may end inside a message, which no event shows; only this count compares it.
        EXPECT_EQ(cut.pending(), whole.pending());
    }
}

}  // namespace
}  // namespace kelvorn::midi
