/*
 * Checks how a preset dump is sent in paced blocks and how one is picked out of whatever arrives,
 * against a fake port and clock so that times can be compared exactly. The sending cases read the
 * blocks back from the port and compare them with the report. The receiving cases script arrivals,
 * run the whole wait through receive() and look at its outcome, its time and the lines about
 * passed-over messages. The last cases drive the same wait by hand with explicit times, then check
 * the wording for a wait that brought no dump.
 */
#include "midi/transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi {
namespace {

using test::Arrival;
using test::FakeClock;
using test::FakePort;

Bytes valid_dump() {
    const std::string dump = kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
    return Bytes(dump.begin(), dump.end());
}

// Puts the blocks end to end, so that a comparison with the dump shows lost, repeated or reordered
// bytes wherever the cuts fall.
Bytes joined(const std::vector<test::SentBlock>& blocks) {
    Bytes bytes;
    for (const auto& block : blocks) {
        bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
    }
    return bytes;
}

// ---- sending ---------------------------------------------------------------

TEST(SendPaced, SendsEveryByteInBlocksWithAPauseAfterEach) {
    FakeClock clock;
    FakePort port(clock);
    const Bytes dump = valid_dump();
    std::vector<std::size_t> progress;
    Watch watch;
    // Gets the running total of bytes, not the size of the latest block; the test drops the second
    // argument.
    watch.progress = [&](std::size_t bytes, Milliseconds) { progress.push_back(bytes); };
    const SendReport report = send_paced(port, clock, dump, Pacing{30, Milliseconds(19)}, watch);

    EXPECT_EQ(report.bytes_sent, 2352u);
    EXPECT_FALSE(report.interrupted);
    EXPECT_EQ(report.failure, "");
    // 2352 bytes in blocks of 30 make 78 full blocks (2340 bytes) and a last one of 12, so 79 in
    // all.
    ASSERT_EQ(port.sent.size(), 79u);
    EXPECT_EQ(joined(port.sent), dump);
    EXPECT_EQ(port.sent.front().bytes.front(), 0xF0);
    EXPECT_EQ(port.sent.back().bytes.back(), 0xF7);
    for (std::size_t i = 0; i < port.sent.size(); ++i) {
        EXPECT_EQ(port.sent[i].at, Milliseconds(19) * static_cast<long>(i));
        // The total is capped at the dump's length: after block 78 it is 2340, and after block 79
        // it is 2352 rather than 2370.
        EXPECT_EQ(progress[i], std::min<std::size_t>(30 * (i + 1), 2352));
    }
    EXPECT_EQ(port.sent.back().bytes.size(), 12u);
    // The pause follows the last block too: that block goes out at 78 * 19 = 1482 ms, and the send
    // ends at 1501 ms.
    EXPECT_EQ(clock.since_start(), Milliseconds(79 * 19));
}

TEST(SendPaced, AFailedBlockEndsTheSendAndClosesTheMessage) {
    FakeClock clock;
    FakePort port(clock);
    // Counted from 0, so blocks 0, 1 and 2 go out (90 bytes) and the fourth fails.
    port.failing_send = 3;
    const SendReport report = send_paced(port, clock, valid_dump(), Pacing{30, Milliseconds(19)});
    EXPECT_EQ(report.bytes_sent, 90u);
    EXPECT_EQ(report.failure, "the interface went away");
    // Three blocks and a lone F7. The failed block is not among them, and the F7 that ends the
    // open SysEx message is not counted in bytes_sent.
    ASSERT_EQ(port.sent.size(), 4u);
    EXPECT_EQ(port.sent.back().bytes, Bytes{0xF7});
}

TEST(SendPaced, AStopEndsTheSendBetweenBlocksAndClosesTheMessage) {
    FakeClock clock;
    FakePort port(clock);
    Watch watch;
    // Becomes true once ten blocks of 15 bytes are out, which gives the 150 bytes below; the
    // closing F7 is the eleventh entry.
    watch.stop_requested = [&] { return port.sent.size() == 10; };
    const SendReport report =
        send_paced(port, clock, valid_dump(), Pacing{15, Milliseconds(5)}, watch);
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(report.bytes_sent, 150u);
    ASSERT_EQ(port.sent.size(), 11u);
    EXPECT_EQ(port.sent.back().bytes, Bytes{0xF7});
}

TEST(SendPaced, AFailureOnTheFirstBlockSendsNothingMore) {
    FakeClock clock;
    FakePort port(clock);
    port.failing_send = 0;
    const SendReport report = send_paced(port, clock, valid_dump(), Pacing{30, Milliseconds(19)});
    EXPECT_EQ(report.bytes_sent, 0u);
    // No F0 has gone out, so there is no open message to close and no F7 follows, unlike a failure
    // further on.
    EXPECT_TRUE(port.sent.empty());
}

// ---- receiving -------------------------------------------------------------

struct Received {
    ReceiveReport report;
    std::vector<std::string> passed_over;
    Milliseconds took;
};

// Runs one whole wait on a fresh clock and port. Arrival times in the script and `took` both count
// from the start of that clock. Without a `stop`, the watch holds an empty function and the wait
// ends only by a dump or by time.
Received receive(std::vector<Arrival> script, Milliseconds timeout = Milliseconds(5000),
                 std::function<bool()> stop = {}) {
    FakeClock clock;
    FakePort port(clock, std::move(script));
    Received r;
    Watch watch;
    watch.passed_over = [&](const std::string& line) { r.passed_over.push_back(line); };
    watch.stop_requested = std::move(stop);
    r.report = receive_dump(port, clock, timeout, watch);
    r.took = clock.since_start();
    return r;
}

// The dump in blocks of `size`, one every `gap` from `start`.
std::vector<Arrival> in_pieces(const Bytes& dump, std::size_t size, Milliseconds start,
                               Milliseconds gap) {
    std::vector<Arrival> script;
    for (std::size_t begin = 0; begin < dump.size(); begin += size) {
        // The last piece is cut at the dump's end: in pieces of 100 bytes, the 24th holds 52.
        const auto end = dump.begin() + static_cast<long>(std::min(dump.size(), begin + size));
        script.push_back({start, Bytes(dump.begin() + static_cast<long>(begin), end)});
        start += gap;
    }
    return script;
}

TEST(ReceiveDump, JoinsTheDumpFromItsPieces) {
    const Bytes dump = valid_dump();
    const Received r = receive(in_pieces(dump, 100, Milliseconds(300), Milliseconds(30)));
    EXPECT_EQ(r.report.outcome, ReceiveReport::arrived);
    EXPECT_EQ(r.report.dump, dump);
    EXPECT_TRUE(r.passed_over.empty());
}

TEST(ReceiveDump, PassesOverWhatIsNoDumpAndWaitsOn) {
    const Bytes dump = valid_dump();
    Bytes wrong_header = dump;
    // Only the second byte differs, so length and F7 are right and the header alone is the reason
    // for refusal.
    wrong_header[1] = 0x41;
    const Received r = receive({
        {Milliseconds(100), {0xC0, 0x05}},
        {Milliseconds(150), {0xC0, 0x06}},
        {Milliseconds(200), {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
        {Milliseconds(300), wrong_header},
        {Milliseconds(400), {0xF0, 0x01, 0x02, 0x90, 0x40, 0x7F}},
        {Milliseconds(500), dump},
    });
    EXPECT_EQ(r.report.outcome, ReceiveReport::arrived);
    EXPECT_EQ(r.report.dump, dump);
    // Four lines for five things passed over: the two Program Changes in a row share one, and the
    // Note On whose 0x90 cuts off the unfinished SysEx message gets none of its own.
    EXPECT_EQ(r.passed_over,
              (std::vector<std::string>{
                  "A Program Change arrived instead of a SysEx message: the device is playing, "
                  "not sending its dump",
                  "Not a preset dump: wrong length, the message ends at offset 0x006 after 6 "
                  "bytes; a dump has 2352 bytes",
                  "Not a preset dump: wrong header, 0x41 at offset 0x001 where a dump has 0x00",
                  "A SysEx message broke off after 3 bytes: another message began before its F7",
              }));
}

TEST(ReceiveDump, AMessageLongerThanADumpIsNoDump) {
    Bytes longer = valid_dump();
    // The zeros go in before the F7, so the message still ends properly but runs to 7352 bytes.
    // Offset 0x92F is 2351, the place of a dump's last byte, where this message has no F7.
    longer.insert(longer.end() - 1, 5000, 0x00);
    const Received r = receive({{Milliseconds(100), longer}}, Milliseconds(1000));
    EXPECT_EQ(r.report.outcome, ReceiveReport::timed_out);
    EXPECT_EQ(r.passed_over,
              (std::vector<std::string>{"Not a preset dump: wrong length, the message goes on past "
                                        "offset 0x92F; a dump has 2352 bytes"}));
}

TEST(ReceiveDump, TimesOutWhenNothingComes) {
    const Received r = receive({}, Milliseconds(2000));
    EXPECT_EQ(r.report.outcome, ReceiveReport::timed_out);
    EXPECT_EQ(r.report.partial, 0u);
    EXPECT_EQ(r.took, Milliseconds(2000));
}

TEST(ReceiveDump, WaitsPastTheTimeoutForADumpThatIsStillComing) {
    const Bytes dump = valid_dump();
    // 74 pieces, 10 ms apart from 900 ms, end at 1630 ms, well after the 1000 ms timeout; what
    // keeps the wait alive is that bytes go on coming.
    const Received r =
        receive(in_pieces(dump, 32, Milliseconds(900), Milliseconds(10)), Milliseconds(1000));
    EXPECT_EQ(r.report.outcome, ReceiveReport::arrived);
    EXPECT_EQ(r.report.dump, dump);
}

TEST(ReceiveDump, GivesUpOnADumpThatStopsHalfWay) {
    const Bytes dump = valid_dump();
    auto script = in_pieces(dump, 32, Milliseconds(900), Milliseconds(10));
    // Ten pieces of 32 bytes are the 320 of `partial`. The last comes at 990 ms, just before the
    // timeout, so the wait runs on past 1000 ms until the silence is long enough to end it.
    script.resize(10);
    const Received r = receive(script, Milliseconds(1000));
    EXPECT_EQ(r.report.outcome, ReceiveReport::timed_out);
    EXPECT_EQ(r.report.partial, 320u);
    EXPECT_LT(r.took, Milliseconds(2200));
}

TEST(ReceiveDump, AStopEndsTheWait) {
    int asked = 0;
    // False three times and true on the fourth asking, so at most three poll intervals lie between
    // the first asking and the end.
    const Received r = receive({}, Milliseconds(60000), [&] { return ++asked > 3; });
    EXPECT_EQ(r.report.outcome, ReceiveReport::interrupted);
    EXPECT_LE(r.took, poll_interval * 3);
}

TEST(ReceiveDump, SaysOfAMessageWhatTheDecoderSaysOfAFile) {
    const Bytes dump = valid_dump();
    EXPECT_EQ(message_refusal(dump), "");
    // The offset named is the one after the last byte, so it equals the length: 100 is 0x064.
    EXPECT_EQ(message_refusal(Bytes(dump.begin(), dump.begin() + 100)),
              "Not a preset dump: wrong length, the message ends at offset 0x064 after 100 "
              "bytes; a dump has 2352 bytes");
}

// The wait a step at a time, as the page runs it: handed what arrives, and
// asked at times whether it is over.
TEST(DumpWait, TakesWhatArrivesAndEndsAsReceiveDumpDoes) {
    const Bytes dump = valid_dump();
    const TimePoint start{};
    DumpWait wait(start, Milliseconds(1000));
    std::vector<std::string> passed_over;
    // Two Control Changes in one call yield no dump and a single line, as a run of playing does in
    // receive_dump.
    EXPECT_FALSE(wait.take(Bytes{0xB0, 7, 100, 0xB0, 7, 90}, start, passed_over));
    EXPECT_EQ(passed_over,
              (std::vector<std::string>{"A Control Change arrived instead of a SysEx message: the "
                                        "device is playing, not sending its dump"}));
    EXPECT_FALSE(
        wait.take(Bytes(dump.begin(), dump.begin() + 500), start + Milliseconds(900), passed_over));
    // Bytes of an unfinished message are kept between calls, so the second part completes the
    // dump.
    EXPECT_EQ(wait.pending(), 500u);
    // Still coming when the time is up: waited for.
    EXPECT_FALSE(wait.timed_out(start + Milliseconds(1500)));
    const std::optional<Bytes> arrived =
        wait.take(Bytes(dump.begin() + 500, dump.end()), start + Milliseconds(1600), passed_over);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(*arrived, dump);
    // Still the one line from the Control Changes: a dump taken in two parts is not reported as
    // passed over.
    EXPECT_EQ(passed_over.size(), 1u);

    DumpWait stopped_midway(start, Milliseconds(1000));
    EXPECT_FALSE(stopped_midway.take(Bytes(dump.begin(), dump.begin() + 500),
                                     start + Milliseconds(100), passed_over));
    // The time is up at 1000 ms; the message's bytes stopped at 100 ms, and
    // a gap of message_gap_limit ends it.
    EXPECT_FALSE(stopped_midway.timed_out(start + Milliseconds(999)));
    EXPECT_FALSE(
        stopped_midway.timed_out(start + Milliseconds(100) + message_gap_limit - Milliseconds(1)));
    // Two things must hold for a wait with a message under way to end: the timeout is up and the
    // gap since its last bytes has reached the limit. One millisecond less, as above, is not
    // enough.
    EXPECT_TRUE(stopped_midway.timed_out(start + Milliseconds(100) + message_gap_limit));
}

// What kelvorn-midi and the page say when a wait ends with no dump.
TEST(DumpWait, SaysWhyNoDumpCame) {
    const std::chrono::seconds minute(60);
    const DumpWaitWords program{"kelvorn-midi", ", or wait longer with --timeout"};
    const DumpWaitWords page{"the page", ""};
    // The outcome and the count of partial bytes choose the sentence: timed out with 0 bytes means
    // nothing came, with 1000 that a message never ended, and an interruption has a line of its
    // own.
    const ReceiveReport nothing{ReceiveReport::timed_out, {}, 0, {}};
    const ReceiveReport cut{ReceiveReport::timed_out, {}, 1000, {}};
    const ReceiveReport stopped{ReceiveReport::interrupted, {}, 0, {}};
    EXPECT_EQ(waiting_for_dump_line("UM-ONE", minute),
              "Waiting up to 60 s for the dump on 'UM-ONE': press SYSEX SEND on the FCB1010 "
              "(switch it on holding DOWN, then CONFIG, then switch 6).");
    // The caller supplies what was left undone, who was waiting and a closing hint; the page's
    // hint is empty, so its sentence ends at "waits".
    EXPECT_EQ(no_dump_line(nothing, "UM-ONE", minute, "nothing written", program),
              "no preset dump arrived on 'UM-ONE' within 60 s; nothing written: press SYSEX SEND "
              "on the FCB1010 while kelvorn-midi waits, or wait longer with --timeout");
    EXPECT_EQ(no_dump_line(nothing, "UM-ONE", minute, "nothing saved", page),
              "no preset dump arrived on 'UM-ONE' within 60 s; nothing saved: press SYSEX SEND "
              "on the FCB1010 while the page waits");
    EXPECT_EQ(no_dump_line(cut, "UM-ONE", minute, "nothing saved", page),
              "a SysEx message began on 'UM-ONE' but 1000 bytes on it had not ended within 60 s; "
              "nothing saved: check the connection and send the dump again");
    EXPECT_EQ(no_dump_line(stopped, "UM-ONE", minute, "nothing compared", program),
              "interrupted while waiting for the dump; nothing compared");
}

}  // namespace
}  // namespace kelvorn::midi
