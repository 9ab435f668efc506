// kelvorn-midi on ALSA's sequencer, run as a user runs it, for what only this
// system has: RtMidi's MIDI event encoder between the blocks kelvorn-midi
// paces and the events that reach the interface, no ports at all, and a
// port that goes away. The cases every system shares are in device_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alsa_device.h"
#include "owner_words.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi::test {
namespace {

using kelvorn::test::read_file;
using kelvorn::test::RunResult;
using kelvorn::test::Session;
using kelvorn::test::TempDir;
using kelvorn::test::write_file;
using std::chrono::milliseconds;

std::string text_of(const std::vector<ArrivedBlock>& events) {
    std::string text;
    for (const auto& event : events) {
        text.append(event.bytes.begin(), event.bytes.end());
    }
    return text;
}

// "32 bytes at 0 ms, 32 bytes at 19 ms, ...", for the failure's message.
std::string table_of(const std::vector<ArrivedBlock>& events) {
    std::ostringstream table;
    for (const auto& event : events) {
        table << event.bytes.size() << " bytes at "
              << std::chrono::duration_cast<milliseconds>(event.at - events.front().at).count()
              << " ms\n";
    }
    return table.str();
}

class MidiAlsa : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "presets.syx", dump); }
    void TearDown() override {
        EXPECT_EQ(device.misuse(), "");
        EXPECT_EQ(device.other_sends(), "");
    }

    MidiRun midi(const std::vector<std::string>& args) { return device.run(args); }

    TempDir dir;
    AlsaDevice device{Interface::device, dir};
    const std::string dump = dump_text();
};

// The events of a send, checked as the wire sees them: the whole dump, in
// events of `size` bytes but the last, each at least `pause` after the one
// before, and spread over about the time the blocks' pauses add up to.
void expect_paced(const std::vector<ArrivedBlock>& events, const std::string& dump,
                  std::size_t size, milliseconds pause, milliseconds pauses) {
    EXPECT_EQ(text_of(events), dump) << table_of(events);
    ASSERT_EQ(events.size(), (dump.size() + size - 1) / size) << table_of(events);
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].bytes.size(), size) << table_of(events);
    }
    for (std::size_t i = 1; i < events.size(); ++i) {
        // The clock's steps: a millisecond at most.
        EXPECT_GE(events[i].at - events[i - 1].at, pause - milliseconds(1)) << table_of(events);
    }
    const auto spread = events.back().at - events.front().at;
    EXPECT_GE(spread, pauses - milliseconds(20)) << table_of(events);
    EXPECT_LT(spread, pauses + milliseconds(1500)) << table_of(events);
}

// Blocks of 30 bytes, smaller than the 32 bytes of RtMidi's encoder: each
// block that completes an event sends it at once, so the interface gets 32
// bytes at most every 19 ms, at the blocks' average rate, and the kernel's
// USB MIDI driver packs them into whole packets.
TEST_F(MidiAlsa, TheDefaultReachesTheInterfaceInEventsOfTheEncoderAtTheBlocksPace) {
    const MidiRun r = midi({"--port", "stand-in", "--send", "presets.syx"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    expect_paced(device.received(dump.size(), milliseconds(3000)), dump, 32, milliseconds(19),
                 78 * milliseconds(19));
}

// Blocks larger than the encoder's buffer grow it to their size: each block
// is one event.
TEST_F(MidiAlsa, BlocksLargerThanTheEncoderReachTheInterfaceAsTheyAre) {
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "63", "--delay", "30"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    expect_paced(device.received(dump.size(), milliseconds(3000)), dump, 63, milliseconds(30),
                 37 * milliseconds(30));
}

// The encoder keeps the size a message grew it to: a later message of
// smaller blocks (the loopback test's next setting) starts on a fresh one.
TEST_F(MidiAlsa, EachMessageStartsOnAnEncoderOfItsOwnBlocks) {
    // Ended (by the session's end) once the second setting's first block came.
    const auto session = device.start({"--port", "stand-in", "--loopback-test"});
    const auto events = device.received(2352 + 510, milliseconds(8000));
    ASSERT_GE(events.size(), 2u) << table_of(events);
    EXPECT_EQ(events[0].bytes.size(), 2352u) << table_of(events);
    // The F7 that would bring out an echo cut short goes nowhere on ALSA;
    // the next setting's 510-byte blocks are events of their own.
    EXPECT_EQ(events[1].bytes.size(), 510u) << table_of(events);
}

// Unplugged while the program waits for the dump: said at once, not when
// the wait is over, and nothing written.
TEST_F(MidiAlsa, APortThatGoesAwayWhileWaitingIsSaid) {
    const std::string port = device.program_reads();
    const std::string waiting = "Waiting up to 20 s for the dump on '" + port +
                                "': press SYSEX SEND on the FCB1010 (switch it on holding DOWN, "
                                "then CONFIG, then switch 6).\n";
    const auto session =
        device.start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting)) << session->out();
    device.sequencer().remove_device(device.device());
    const RunResult r = session->finish();
    EXPECT_EQ(r.out, waiting + "kelvorn-midi: '" + port +
                         "' went away: check that the interface is connected; nothing written\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(kelvorn::test::exists(dir / "got.syx"));
}

TEST(MidiAlsaPorts, NoPortAtAllIsOneLineThatSaysWhatToDo) {
    TempDir dir;
    const std::string name = unique_sequencer_name();
    AlsaSequencer sequencer(name, false);
    const auto run = [&](const std::vector<std::string>& args) {
        return kelvorn::test::run("/bin/sh", alsa_shell_args(name, args), dir.path(), "");
    };
    const RunResult list = run({"--api", "alsa", "--list"});
    EXPECT_EQ(list.out,
              "kelvorn-midi: ALSA has no MIDI ports; connect the MIDI interface, or choose "
              "another MIDI system with --api\n");
    EXPECT_EQ(list.exit_status, 0);
    write_file(dir / "presets.syx", dump_text());
    const RunResult send = run({"--api", "alsa", "--port", "1", "--send", "presets.syx"});
    EXPECT_EQ(send.out,
              "kelvorn-midi: no MIDI output port matches '1': ALSA has no output ports; connect "
              "the MIDI interface and try again\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(send.exit_status, 2);
    EXPECT_EQ(sequencer.misuse(), "");
}

// An interface unplugged in the middle of a send: ALSA drops what goes to a
// port that is gone without a word, so the program must see for itself.
TEST_F(MidiAlsa, APortThatGoesAwayMidSendIsSaid) {
    const std::string port = device.program_sends_to();
    const std::string started = no_backup_today("stand-in") + "Sending 'presets.syx' to '" + port +
                                "' in 157 blocks of 15 bytes, 50 ms apart.\n" + rcv_mode + "\n";
    const auto session = device.start(
        {"--port", "stand-in", "--send", "presets.syx", "--chunk", "15", "--delay", "50"});
    ASSERT_TRUE(session->wait_for_output_ending(started)) << session->out();
    device.received(300, milliseconds(5000));
    device.sequencer().remove_device(device.device());
    const RunResult r = session->finish();
    const std::string said = "kelvorn-midi: '" + port + "' went away after ";
    ASSERT_EQ(r.out.substr(0, started.size() + said.size()), started + said) << r.out;
    const std::size_t sent = std::stoul(r.out.substr(started.size() + said.size()));
    EXPECT_EQ(r.out, started + said + std::to_string(sent) +
                         " of 2352 bytes: the FCB1010 got an incomplete dump; check the "
                         "connection and send it again\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_GE(sent, 300u);
    EXPECT_LT(sent, 2352u);
    EXPECT_EQ(sent % 15, 0u);
}

}  // namespace
}  // namespace kelvorn::midi::test
