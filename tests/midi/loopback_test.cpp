/*
 * Checks the loopback test of a MIDI interface, from judging one echoed message to running the
 * whole list of settings. The early tests feed received bytes or hand-made results straight to the
 * judging, recommending and concluding functions and compare their exact wording or choice. The
 * later ones drive run_loopback with fake ports and a fake clock, so sends, waiting time and early
 * ends can be counted. Many expectations are indexes into loopback_settings, ordered from fastest
 * to slowest, so inserting or reordering settings changes them.
 */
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

struct JudgeCase {
    const char* what;
    Bytes received;
    std::string line;
};

TEST(LoopbackJudge, SaysWhetherTheMessageCameBackWholeOrWhereItBroke) {
    const Bytes sent = loopback_message();
    const Pacing pacing{63, Milliseconds(30)};
    Bytes with_clock = sent;
    with_clock.insert(with_clock.begin() + 100, 0xF8);  // a clock byte on the way
    Bytes gap = sent;
    gap.erase(gap.begin() + 0x400, gap.begin() + 0x410);
    Bytes changed = sent;
    // The length stays at 2352, so this must read as changed rather than lost; the case needs a
    // message whose byte here is not already 0.
    changed[0x123] = 0x00;
    // Offsets count from 0: with 64 bytes received the first missing one is 0x040 and 2352 - 64 =
    // 2288 are lost, and without the final F7 it is 2351, or 0x92F.
    const std::vector<JudgeCase> cases = {
        {"whole", sent, "--chunk 63 --delay 30     came back whole"},
        {"real-time bytes among it", with_clock, "--chunk 63 --delay 30     came back whole"},
        {"nothing", {}, "--chunk 63 --delay 30     nothing came back"},
        {"16 bytes missing", gap,
         "--chunk 63 --delay 30     broke at offset 0x400: 16 of 2352 bytes lost"},
        {"the first 64 bytes only", Bytes(sent.begin(), sent.begin() + 64),
         "--chunk 63 --delay 30     broke at offset 0x040: 2288 of 2352 bytes lost"},
        {"no F7", Bytes(sent.begin(), sent.end() - 1),
         "--chunk 63 --delay 30     broke at offset 0x92F: 1 of 2352 bytes lost"},
        {"a byte changed", changed,
         "--chunk 63 --delay 30     came back changed from offset 0x123: 2352 bytes for 2352"},
    };
    for (const JudgeCase& c : cases) {
        EXPECT_EQ(result_line(judge_loopback(pacing, sent, c.received)), c.line) << c.what;
    }
}

// Whole USB MIDI packets in every block, fastest first, and no faster than
// 2.56 bytes a millisecond; a buffer of a block's size empties before the
// next block comes.
TEST(LoopbackSettings, AreWholePacketsFromTheWholeMessageDown) {
    EXPECT_EQ(loopback_settings.front().block_size, 2352u);
    // Starts at 1 because the first setting has no predecessor to compare with, and its pause of 0
    // could not meet the rate limit.
    for (std::size_t i = 1; i < loopback_settings.size(); ++i) {
        const Pacing& setting = loopback_settings[i];
        EXPECT_EQ(setting.block_size % 3, 0u) << setting_name(setting);
        EXPECT_LT(setting.block_size, loopback_settings[i - 1].block_size);
        // Both sides are scaled by 100 to stay in whole numbers: 510 bytes with 200 ms give 51000
        // against 51200.
        EXPECT_LE(setting.block_size * 100, static_cast<std::size_t>(setting.pause.count()) * 256)
            << setting_name(setting);
        // The pause must last at least 1.2 times as long as the block takes on the wire.
        EXPECT_GE(setting.pause * 10, wire_time(setting.block_size) * 12) << setting_name(setting);
    }
}

// Pairs each flag with the setting at the same index, so there may be no more flags than settings;
// fewer stand for a run that ended early. An empty first_wrong is what marks a result as whole.
std::vector<LoopbackResult> results_of(const std::vector<bool>& whole) {
    std::vector<LoopbackResult> results;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        LoopbackResult result{loopback_settings[i], {2352, 2352, std::nullopt}};
        if (!whole[i]) {
            result.echo.first_wrong = 64;
        }
        results.push_back(result);
    }
    return results;
}

struct RecommendCase {
    std::vector<bool> whole;  // for the settings in their order
    std::optional<std::size_t> recommended;
};

// With 0, 2 and 3 broken, the success at 1 does not count: the unbroken run of successes starts at
// 4, so 5 is chosen. If it starts at 6, the slowest, there is nothing slower and 6 itself is
// chosen; if the slowest broke, there is no recommendation.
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
        // Must end the test on a mismatch, since the expected index is dereferenced below whenever
        // a setting was returned.
        ASSERT_EQ(got.has_value(), c.recommended.has_value());
        if (got) {
            EXPECT_EQ(setting_name(*got), setting_name(loopback_settings[*c.recommended]));
        }
    }
}

TEST(LoopbackConclusion, SaysWhetherTheDefaultWorksAndWhatIsFaster) {
    EXPECT_EQ(default_works_line(loopback_settings[1]),
              "The default works with this interface; --chunk 510 --delay 200 is faster and came "
              "back whole.");
    EXPECT_EQ(default_works_line(default_pacing), "The default works with this interface.");
    EXPECT_EQ(default_works_line(loopback_settings.back()),
              "The default works with this interface.");
    const std::vector<LoopbackResult> results = results_of({false, false, false, true, true});
    EXPECT_TRUE(came_back_whole(results, loopback_settings[3]));
    EXPECT_FALSE(came_back_whole(results, loopback_settings[2]));
    // The five results stop short of the default, and a setting that was not tried does not count
    // as whole.
    EXPECT_FALSE(came_back_whole(results, default_pacing));
}

TEST(LoopbackRun, FindsWhatAWeakInterfaceCarries) {
    FakeClock clock;
    // The expected losses fit a cable that keeps the first 64 bytes of a block: at 129, 18 full
    // blocks lose 65 each, 1170 in all, and the last 30 bytes pass. Blocks of 63 fit whole, so the
    // advice is one step slower, 30.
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
                         "--chunk 510 --delay 200   broke at offset 0x040: 2032 of 2352 bytes lost",
                         "--chunk 255 --delay 100   broke at offset 0x040: 1719 of 2352 bytes lost",
                         "--chunk 129 --delay 61    broke at offset 0x040: 1170 of 2352 bytes lost",
                         "--chunk 63 --delay 30     came back whole",
                         "--chunk 30 --delay 19     came back whole",
                         "--chunk 15 --delay 19     came back whole",
                     }));
    ASSERT_TRUE(recommended_setting(report.results));
    EXPECT_EQ(setting_name(*recommended_setting(report.results)), "--chunk 30 --delay 19");
}

TEST(LoopbackRun, StopsWhenNothingComesBackAtAll) {
    FakeClock clock;
    FakePort out(clock);
    FakePort in(clock);
    const LoopbackReport report = run_loopback(out, in, clock, loopback_settings);
    // Up to the default, since on ALSA's sequencer a message that lost its F7
    // brings nothing back even where a cable is.
    ASSERT_EQ(report.results.size(), 6u);
    Milliseconds took{0};
    std::size_t sends = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(report.results[i].nothing());
        // With nothing arriving, both waits run their full length for each setting, so the total
        // can be compared exactly.
        took +=
            paced_duration(2352, loopback_settings[i]) + loopback_first_byte_wait + loopback_quiet;
        // The blocks come to 1 + 5 + 10 + 19 + 38 + 79 = 152, and the six closing F7s make 158
        // sends.
        sends += block_count(2352, loopback_settings[i].block_size) + 1;
    }
    // Each message, and after it an F7 that would bring out what a MIDI
    // system holds back of a message without its end.
    ASSERT_EQ(out.sent.size(), sends);
    EXPECT_EQ(out.sent.back().bytes, Bytes{0xF7});
    EXPECT_EQ(clock.since_start(), took);
}

TEST(LoopbackRun, APortFailureOrAStopEndsIt) {
    FakeClock clock;
    FakePort out(clock);
    FakePort in(clock);
    in.failing_receive = 3;
    EXPECT_EQ(run_loopback(out, in, clock, loopback_settings).failure, "the interface went away");

    // Fresh ports, because the first input is set to fail and the stop condition below counts
    // sends from zero.
    FakePort out_again(clock);
    FakePort in_again(clock);
    LoopbackWatch watch;
    // Starting at the setting of 63 bytes, two sends fall in the middle of a message of 38 blocks.
    // The condition turns false again once the F7 makes it three sends, yet the run must still
    // report the interruption.
    watch.transfer.stop_requested = [&] { return out_again.sent.size() == 2; };
    const LoopbackReport stopped =
        run_loopback(out_again, in_again, clock, std::span(loopback_settings).subspan(4), watch);
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_TRUE(stopped.results.empty());
    // Even a stopped run ends the SysEx it left open, and the setting it broke off gets no result.
    EXPECT_EQ(out_again.sent.back().bytes, Bytes{0xF7});
}

}  // namespace
}  // namespace kelvorn::midi
