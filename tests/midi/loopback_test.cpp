#include "midi/loopback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace kelvorn::midi {
namespace {

using test::FakeClock;
using test::FakePort;
using test::WeakLoopback;

TEST(LoopbackMessage, IsADumpLongSysExThatNoDeviceActsOn) {
    const Bytes message = loopback_message();
    ASSERT_EQ(message.size(), 2352u);
    EXPECT_EQ(message[0], 0xF0);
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
    std::string line;
};

TEST(LoopbackJudge, SaysWhetherTheMessageCameBackWholeOrWhereItBroke) {
    const Bytes sent = loopback_message();
    const Pacing pacing{64, Milliseconds(30)};
    Bytes with_clock = sent;
    with_clock.insert(with_clock.begin() + 100, 0xF8);  // a clock byte on the way
    Bytes gap = sent;
    gap.erase(gap.begin() + 0x400, gap.begin() + 0x410);
    Bytes changed = sent;
    changed[0x123] = 0x00;
    const std::vector<JudgeCase> cases = {
        {"whole", sent, "--chunk 64 --delay 30     came back whole"},
        {"real-time bytes among it", with_clock, "--chunk 64 --delay 30     came back whole"},
        {"nothing", {}, "--chunk 64 --delay 30     nothing came back"},
        {"16 bytes missing", gap,
         "--chunk 64 --delay 30     broke at offset 0x400: 16 of 2352 bytes lost"},
        {"the first 64 bytes only", Bytes(sent.begin(), sent.begin() + 64),
         "--chunk 64 --delay 30     broke at offset 0x040: 2288 of 2352 bytes lost"},
        {"no F7", Bytes(sent.begin(), sent.end() - 1),
         "--chunk 64 --delay 30     broke at offset 0x92F: 1 of 2352 bytes lost"},
        {"a byte changed", changed,
         "--chunk 64 --delay 30     came back changed from offset 0x123: 2352 bytes for 2352"},
    };
    for (const JudgeCase& c : cases) {
        EXPECT_EQ(result_line(judge_loopback(pacing, sent, c.received)), c.line) << c.what;
    }
}

std::vector<LoopbackResult> results_of(const std::vector<bool>& whole) {
    std::vector<LoopbackResult> results;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        LoopbackResult result{loopback_settings[i], 2352, 2352, std::nullopt};
        if (!whole[i]) {
            result.first_wrong = 64;
        }
        results.push_back(result);
    }
    return results;
}

struct RecommendCase {
    std::vector<bool> whole;  // for the settings in their order
    std::optional<std::size_t> recommended;
};

TEST(LoopbackRecommendation, IsOneStepSlowerThanTheFastestFromWhichOnAllCameBackWhole) {
    const std::vector<RecommendCase> cases = {
        {{true, true, true, true, true, true, true}, 1},
        {{false, false, false, false, true, true, true}, 5},
        {{false, true, false, false, true, true, true}, 5},
        {{false, false, false, false, false, false, true}, 6},
        {{false, false, false, false, false, true, false}, std::nullopt},
        {{false, false, false, false, false, false, false}, std::nullopt},
    };
    for (const RecommendCase& c : cases) {
        const std::optional<Pacing> got = recommended_setting(results_of(c.whole));
        ASSERT_EQ(got.has_value(), c.recommended.has_value());
        if (got) {
            EXPECT_EQ(setting_name(*got), setting_name(loopback_settings[*c.recommended]));
        }
    }
}

TEST(LoopbackRun, FindsWhatAWeakInterfaceCarries) {
    FakeClock clock;
    WeakLoopback cable(clock);
    std::vector<std::string> lines;
    LoopbackWatch watch;
    watch.finished = [&](const LoopbackResult& r) { lines.push_back(result_line(r)); };
    const LoopbackReport report =
        run_loopback(cable.out, cable.in, clock, loopback_settings, watch);
    EXPECT_FALSE(report.interrupted);
    EXPECT_EQ(report.failure, "");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "--chunk 2352 --delay 0    broke at offset 0x040: 2288 of 2352 bytes lost",
                         "--chunk 512 --delay 200   broke at offset 0x040: 2032 of 2352 bytes lost",
                         "--chunk 256 --delay 100   broke at offset 0x040: 1728 of 2352 bytes lost",
                         "--chunk 128 --delay 60    broke at offset 0x040: 1152 of 2352 bytes lost",
                         "--chunk 64 --delay 30     came back whole",
                         "--chunk 32 --delay 20     came back whole",
                         "--chunk 16 --delay 20     came back whole",
                     }));
    ASSERT_TRUE(recommended_setting(report.results));
    EXPECT_EQ(setting_name(*recommended_setting(report.results)), "--chunk 32 --delay 20");
}

TEST(LoopbackRun, StopsWhenNothingComesBackAtAll) {
    FakeClock clock;
    FakePort out(clock);
    FakePort in(clock);
    const LoopbackReport report = run_loopback(out, in, clock, loopback_settings);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_TRUE(report.results.front().nothing());
    // The message, and an F7 that would bring out what a MIDI system holds
    // back of a message without its end.
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(out.sent.back().bytes, Bytes{0xF7});
    EXPECT_EQ(clock.since_start(), loopback_first_byte_wait + loopback_quiet);
}

TEST(LoopbackRun, APortFailureOrAStopEndsIt) {
    FakeClock clock;
    FakePort out(clock);
    FakePort in(clock);
    in.failing_receive = 3;
    EXPECT_EQ(run_loopback(out, in, clock, loopback_settings).failure, "the interface went away");

    FakePort out_again(clock);
    FakePort in_again(clock);
    LoopbackWatch watch;
    watch.transfer.stop_requested = [&] { return out_again.sent.size() == 2; };
    const LoopbackReport stopped =
        run_loopback(out_again, in_again, clock, std::span(loopback_settings).subspan(4), watch);
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_TRUE(stopped.results.empty());
    EXPECT_EQ(out_again.sent.back().bytes, Bytes{0xF7});
}

}  // namespace
}  // namespace kelvorn::midi
