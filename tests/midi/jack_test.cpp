// kelvorn-midi, run as a user runs it, against a stand-in for the FCB1010 on
// a JACK server: every byte the stand-in receives, every byte written to the
// file, the whole output and the exit status. Standard error is kept apart
// to show that nothing goes there.
//
// Without a reachable JACK server these tests skip and say why; with
// KELVORN_REQUIRE_JACK=1 (.ci/with-jack sets it) they fail instead.
#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jack_stand_in.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi {
namespace {

using kelvorn::test::read_file;
using kelvorn::test::RunResult;
using kelvorn::test::Session;
using kelvorn::test::TempDir;
using kelvorn::test::write_file;
using test::Bytes;
using test::JackStandIn;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string program = KELVORN_MIDI_EXE;
const std::string rcv_mode =
    "The FCB1010 must be in SYSEX RCV mode: switch it on holding DOWN, then CONFIG, then switch 7.";
const std::string send_mode =
    "press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6)";
const std::string stderr_file = ".stderr";

bool jack_required() {
    const char* required = std::getenv("KELVORN_REQUIRE_JACK");
    return required != nullptr && std::string(required) == "1";
}

std::string dump_text() {
    return kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string text_of(const std::vector<JackStandIn::Block>& blocks) {
    std::string text;
    for (const auto& block : blocks) {
        text.append(block.bytes.begin(), block.bytes.end());
    }
    return text;
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::closedir(d);
    }
    return names;
}

// The program with its standard error in a file of the folder, so that the
// tests see it stay empty; `environment` goes before it ("A=1 B=2").
std::vector<std::string> shell_args(const std::vector<std::string>& args,
                                    const std::string& environment = "") {
    std::vector<std::string> shell = {"-c", environment + " exec \"$0\" \"$@\" 2>" + stderr_file,
                                      program};
    shell.insert(shell.end(), args.begin(), args.end());
    return shell;
}

struct MidiRun {
    std::string out;
    std::string err;
    int exit_status;
    Clock::duration took;
};

MidiRun run_midi(const TempDir& dir, const std::vector<std::string>& args,
                 const std::string& environment = "") {
    const auto start = Clock::now();
    const RunResult r =
        kelvorn::test::run("/bin/sh", shell_args(args, environment), dir.path(), "");
    return MidiRun{r.out, read_file(dir / stderr_file), r.exit_status, Clock::now() - start};
}

// ---- without the stand-in --------------------------------------------------

TEST(MidiCommandLine, HelpAndVersion) {
    TempDir dir;
    const MidiRun version = run_midi(dir, {"--version"});
    EXPECT_EQ(version.out, std::string("kelvorn-midi ") + KELVORN_VERSION + " (RtMidi 5.0.0)\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.exit_status, 0);
    const MidiRun help = run_midi(dir, {"--help"});
    EXPECT_EQ(help.out.rfind("Usage: kelvorn-midi --list\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--chunk BYTES        send in blocks of 1 to 2352 bytes (default 32)"),
              std::string::npos);
    EXPECT_EQ(help.exit_status, 0);
}

TEST(MidiCommandLine, ALineItCannotUseEndsWithStatus2AndTouchesNothing) {
    TempDir dir;
    const MidiRun r = run_midi(dir, {"--send", "presets.syx"});
    EXPECT_EQ(
        r.out,
        "kelvorn-midi: name the port with --port NAME; kelvorn-midi --list shows the ports\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 2);
    const MidiRun api = run_midi(dir, {"--api", "winmm", "--list"});
    EXPECT_EQ(api.out,
              "kelvorn-midi: --api takes alsa or jack, the MIDI systems of this build, not "
              "'winmm'\n");
    EXPECT_EQ(api.exit_status, 2);
}

TEST(MidiSystems, NoJackServerIsOneLineThatSaysWhatToDo) {
    TempDir dir;
    const MidiRun r = run_midi(dir, {"--api", "jack", "--list"},
                               "JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=kelvorn-none");
    EXPECT_EQ(r.out,
              "kelvorn-midi: no JACK server is running; start JACK, or choose another MIDI system "
              "with --api\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
}

TEST(MidiSystems, AlsaWithoutItsSequencerIsOneLineThatSaysWhatToDo) {
    if (kelvorn::test::exists("/dev/snd/seq")) {
        GTEST_SKIP() << "this machine has ALSA's sequencer: its failure cannot be shown here";
    }
    TempDir dir;
    const MidiRun r = run_midi(dir, {"--api", "alsa", "--list"});
    EXPECT_EQ(r.out,
              "kelvorn-midi: ALSA's MIDI sequencer cannot be opened (no /dev/snd/seq, or no "
              "permission to use it); load the snd-seq kernel module and make sure you may use "
              "/dev/snd/seq, or choose another MIDI system with --api\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
}

// ---- against the stand-in --------------------------------------------------

class MidiJack : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in = std::make_unique<JackStandIn>();
        if (!stand_in->reachable()) {
            if (jack_required()) {
                FAIL() << "no JACK server reachable, and KELVORN_REQUIRE_JACK=1 requires one";
            }
            GTEST_SKIP() << "no JACK server reachable: run the tests with .ci/with-jack";
        }
        write_file(dir / "presets.syx", dump);
    }

    MidiRun midi(std::vector<std::string> args) {
        args.insert(args.begin(), {"--api", "jack"});
        return run_midi(dir, args);
    }

    std::unique_ptr<Session> start(std::vector<std::string> args) {
        args.insert(args.begin(), {"--api", "jack"});
        return std::make_unique<Session>("/bin/sh", shell_args(args), dir.path());
    }

    RunResult verify_while_the_device_sends(const std::string& device);

    std::string waiting(int seconds) const {
        return "Waiting up to " + std::to_string(seconds) + " s for the dump on '" +
               stand_in->midi_out() + "': " + send_mode + ".\n";
    }

    TempDir dir;
    std::unique_ptr<JackStandIn> stand_in;
    const std::string dump = dump_text();
};

TEST_F(MidiJack, ListShowsTheStandInsPorts) {
    const MidiRun r = midi({"--list"});
    std::string expected;
    for (const std::string& name : stand_in->midi_ports(JackPortIsOutput)) {
        expected += "in   " + name + "\n";
    }
    for (const std::string& name : stand_in->midi_ports(JackPortIsInput)) {
        expected += "out  " + name + "\n";
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.out.find("in   FCB1010 stand-in:MIDI out\n"), std::string::npos);
    EXPECT_NE(r.out.find("out  FCB1010 stand-in:MIDI in\n"), std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
}

TEST_F(MidiJack, WithoutApiTheFirstSystemThatWorksIsUsed) {
    if (kelvorn::test::exists("/dev/snd/seq")) {
        GTEST_SKIP() << "this machine has ALSA's sequencer, which comes first";
    }
    EXPECT_EQ(run_midi(dir, {"--list"}).out, midi({"--list"}).out);
}

std::string sent_lines(const std::string& port, const std::string& how) {
    return "Sending 'presets.syx' to '" + port + "' " + how + ".\n" + rcv_mode + "\n" +
           "Sent 2352 bytes to '" + port +
           "'; check what the FCB1010 holds with --verify presets.syx.\n";
}

TEST_F(MidiJack, SendDeliversTheExactDumpInOneBlock) {
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(r.out, sent_lines(stand_in->midi_in(), "in one block"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->wait_for_bytes(dump.size(), milliseconds(2000));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(text_of(blocks), dump);
}

TEST_F(MidiJack, SendByDefaultGoesInPacedBlocksWithinThreeSeconds) {
    const MidiRun r = midi({"--port", "STAND-IN:midi", "--send", "presets.syx"});
    EXPECT_EQ(r.out, sent_lines(stand_in->midi_in(), "in 74 blocks of 32 bytes, 20 ms apart"));
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->wait_for_bytes(dump.size(), milliseconds(2000));
    EXPECT_EQ(text_of(blocks), dump);
    ASSERT_EQ(blocks.size(), 74u);
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].bytes.size(), 32u);
    }
    const auto spread = blocks.back().at - blocks.front().at;
    EXPECT_GE(spread, milliseconds(73 * 20 - 20));
    EXPECT_LT(spread, milliseconds(3000));
}

TEST_F(MidiJack, SendWithSmallBlocksAndDelaysSpreadsTheDumpOverTime) {
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "16", "--delay", "5"});
    EXPECT_EQ(r.out, sent_lines(stand_in->midi_in(), "in 147 blocks of 16 bytes, 5 ms apart"));
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->wait_for_bytes(dump.size(), milliseconds(2000));
    EXPECT_EQ(text_of(blocks), dump);
    ASSERT_EQ(blocks.size(), 147u);
    EXPECT_EQ(blocks.front().bytes.front(), 0xF0);
    EXPECT_EQ(blocks.back().bytes.back(), 0xF7);
    const auto spread = blocks.back().at - blocks.front().at;
    EXPECT_GE(spread, milliseconds(600));
    EXPECT_LT(spread, milliseconds(5000));
}

// On a terminal the send draws its progress in place, up to the whole dump,
// and clears it before the last line.
TEST_F(MidiJack, SendDrawsItsProgressOnATerminal) {
    if (!kelvorn::test::exists("/usr/bin/script")) {
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    }
    const std::string command =
        "exec '" + program + "' --api jack --port stand-in --send presets.syx --delay 15";
    const RunResult r =
        kelvorn::test::run("/usr/bin/script", {"-qec", command, "/dev/null"}, dir.path(), "");
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_NE(r.out.find("\r[######------------------------]  20%  480 of 2352 bytes"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\r[##############################] 100%  2352 of 2352 bytes"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("bytes\r" + std::string(57, ' ') + "\rSent 2352 bytes"), std::string::npos)
        << r.out;
    EXPECT_EQ(text_of(stand_in->wait_for_bytes(dump.size(), milliseconds(2000))), dump);
}

struct NoDump {
    const char* what;
    std::string bytes;  // written to no-dump.syx; none when the file is missing
    bool missing;
    std::string error;
};

TEST_F(MidiJack, SendsNothingThatIsNoDump) {
    std::string wrong_end = dump;
    wrong_end.back() = 0x00;
    const std::vector<NoDump> cases = {
        {"missing", "", true,
         "kelvorn-midi: cannot open 'no-dump.syx': No such file or directory; nothing sent: "
         "check the path of the dump\n"},
        {"a sheet", kelvorn::test::valid_sheet().csv(), false,
         "kelvorn-midi: 'no-dump.syx': Not a preset dump: wrong length, the file goes on past "
         "offset 0x92F; a dump has 2352 bytes; nothing sent: name a dump that kelvorn wrote or "
         "--receive saved\n"},
        {"cut short", dump.substr(0, 1000), false,
         "kelvorn-midi: 'no-dump.syx': Not a preset dump: wrong length, the file ends at offset "
         "0x3E8 after 1000 bytes; a dump has 2352 bytes; nothing sent: name a dump that kelvorn "
         "wrote or --receive saved\n"},
        {"no F7", wrong_end, false,
         "kelvorn-midi: 'no-dump.syx': Not a preset dump: no F7 at the end, 0x00 at offset "
         "0x92F; nothing sent: name a dump that kelvorn wrote or --receive saved\n"},
    };
    for (const NoDump& c : cases) {
        if (!c.missing) {
            write_file(dir / "no-dump.syx", c.bytes);
        }
        const MidiRun r = midi({"--port", "stand-in", "--send", "no-dump.syx"});
        EXPECT_EQ(r.out, c.error) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.exit_status, 1) << c.what;
    }
    EXPECT_TRUE(stand_in->wait_for_bytes(1, milliseconds(300)).empty());
}

TEST_F(MidiJack, ReceiveWritesTheDumpTheDeviceSent) {
    const auto session = start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    stand_in->send(bytes_of(dump));
    const RunResult r = session->finish();
    EXPECT_EQ(r.out, waiting(20) +
                         "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it into a "
                         "sheet with: kelvorn-decode got.syx\n");
    EXPECT_EQ(read_file(dir / stderr_file), "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "got.syx"), dump);
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{".stderr", "got.syx", "presets.syx"}));
}

TEST_F(MidiJack, ReceivePassesOverWhatIsNoDumpAndGoesOnWaiting) {
    const auto session = start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    const std::string passed_over =
        "Not a preset dump: wrong length, the message ends at offset 0x006 after 6 bytes; a dump "
        "has 2352 bytes. Still waiting: press SYSEX SEND on the FCB1010.\n";
    stand_in->send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    ASSERT_TRUE(session->wait_for_output_ending(passed_over)) << session->out();
    stand_in->send(bytes_of(dump));
    const RunResult r = session->finish();
    EXPECT_EQ(r.out, waiting(20) + passed_over +
                         "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it into a "
                         "sheet with: kelvorn-decode got.syx\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "got.syx"), dump);
}

TEST_F(MidiJack, ReceiveTimesOutWithoutWritingAFile) {
    const MidiRun r = midi({"--port", "stand-in", "--receive", "got.syx", "--timeout", "1"});
    EXPECT_EQ(r.out, waiting(1) + "kelvorn-midi: no preset dump arrived on '" +
                         stand_in->midi_out() +
                         "' within 1 s; nothing written: press SYSEX SEND on the FCB1010 "
                         "while kelvorn-midi waits, or wait longer with --timeout\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_GE(r.took, milliseconds(1000));
    EXPECT_LT(r.took, milliseconds(5000));
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{".stderr", "presets.syx"}));
}

// Stopped while it waits (Ctrl-C, a closed terminal, kill), it says so and
// leaves nothing behind, not even its temporary file.
TEST_F(MidiJack, ReceiveStoppedWhileWaitingLeavesNoFile) {
    const std::string script =
        "\"$0\" \"$@\" 2>" + stderr_file + " & pid=$!; read go; kill -TERM $pid; wait $pid";
    Session session("/bin/sh",
                    {"-c", script, program, "--api", "jack", "--port", "stand-in", "--receive",
                     "got.syx", "--timeout", "20"},
                    dir.path());
    ASSERT_TRUE(session.wait_for_output_ending(waiting(20))) << session.out();
    session.send("go\n");
    const RunResult r = session.finish();
    EXPECT_EQ(r.out, waiting(20) +
                         "kelvorn-midi: interrupted while waiting for the dump; nothing written\n");
    EXPECT_EQ(read_file(dir / stderr_file), "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{".stderr", "presets.syx"}));
}

TEST_F(MidiJack, ReceiveReplacesAnExistingFileOnlyWithForce) {
    write_file(dir / "got.syx", "older");
    const MidiRun kept = midi({"--port", "stand-in", "--receive", "got.syx", "--timeout", "1"});
    EXPECT_EQ(kept.out,
              "kelvorn-midi: 'got.syx' already exists; add --force to replace it, or name "
              "another file\n");
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(kept.exit_status, 1);
    EXPECT_EQ(read_file(dir / "got.syx"), "older");

    const auto session =
        start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20", "--force"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    stand_in->send(bytes_of(dump));
    EXPECT_EQ(session->finish().exit_status, 0);
    EXPECT_EQ(read_file(dir / "got.syx"), dump);
}

// --verify of presets.syx while the stand-in sends `device` as its dump.
RunResult MidiJack::verify_while_the_device_sends(const std::string& device) {
    const auto session =
        start({"--port", "stand-in", "--verify", "presets.syx", "--timeout", "20"});
    EXPECT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    stand_in->send(bytes_of(device));
    return session->finish();
}

TEST_F(MidiJack, VerifyPassesForTheSameDump) {
    const RunResult r = verify_while_the_device_sends(dump);
    EXPECT_EQ(r.out, waiting(20) +
                         "The FCB1010 holds 'presets.syx': its dump is the same, byte "
                         "for byte.\n");
    EXPECT_EQ(read_file(dir / stderr_file), "");
    EXPECT_EQ(r.exit_status, 0);
}

TEST_F(MidiJack, VerifyNamesWhereTheDeviceDiffers) {
    std::string device = dump;
    device[0x400] = 0x05;
    const RunResult r = verify_while_the_device_sends(device);
    EXPECT_EQ(r.out, waiting(20) +
                         "The FCB1010's dump differs from 'presets.syx' in 1 byte, in bank 5, "
                         "preset 6:\n"
                         "0x400  bank 5, preset 6, ExpA min: 0x00 in the file, 0x05 on the "
                         "device\n"
                         "kelvorn-midi: the FCB1010 does not hold 'presets.syx': send it with "
                         "--send, then verify again\n");
    EXPECT_EQ(read_file(dir / stderr_file), "");
    EXPECT_EQ(r.exit_status, 1);
}

TEST_F(MidiJack, VerifySaysWhenOnlyTheDevicesOwnSettingsDiffer) {
    std::string device = dump;
    device[0x919] = 0x14;  // running status and MIDI merge on
    device[0x927] = 0x24;  // ExpA calibrated again
    const RunResult r = verify_while_the_device_sends(device);
    EXPECT_EQ(r.out, waiting(20) +
                         "The FCB1010's dump differs from 'presets.syx' in 2 bytes, in the "
                         "device's global options and the expression pedals' calibration:\n"
                         "0x919  the device's global options: 0x00 in the file, 0x14 on the "
                         "device\n"
                         "0x927  the expression pedals' calibration: 0x10 in the file, 0x24 on "
                         "the device\n"
                         "kelvorn-midi: only the device's own settings differ from 'presets.syx' "
                         "(changed on the device since the dump was sent?); its presets and "
                         "global values are the file's\n");
    EXPECT_EQ(read_file(dir / stderr_file), "");
    EXPECT_EQ(r.exit_status, 1);
}

TEST_F(MidiJack, VerifyRefusesAFileThatIsNoDumpBeforeWaiting) {
    write_file(dir / "short.syx", dump.substr(0, 100));
    const MidiRun r = midi({"--port", "stand-in", "--verify", "short.syx", "--timeout", "20"});
    EXPECT_EQ(r.out,
              "kelvorn-midi: 'short.syx': Not a preset dump: wrong length, the file ends at offset "
              "0x064 after 100 bytes; a dump has 2352 bytes; nothing to compare with: name a dump "
              "that kelvorn wrote or --receive saved\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_LT(r.took, milliseconds(5000));
}

TEST_F(MidiJack, APortNameThatMatchesNoneOrSeveralIsRefusedWithThePorts) {
    const MidiRun none = midi({"--port", "no such port", "--send", "presets.syx"});
    EXPECT_EQ(none.err, "");
    std::string outputs;
    for (const std::string& name : stand_in->midi_ports(JackPortIsInput)) {
        outputs += (outputs.empty() ? "'" : "' and '") + name;
    }
    EXPECT_EQ(none.out,
              "kelvorn-midi: no MIDI output port matches 'no such port'; the output "
              "ports are " +
                  outputs + "': name one of them with --port\n");
    EXPECT_EQ(none.exit_status, 2);

    JackStandIn second("FCB1010 stand-in 2");
    ASSERT_TRUE(second.reachable());
    const MidiRun several = midi({"--port", "stand-in", "--receive", "got.syx"});
    EXPECT_EQ(several.out, "kelvorn-midi: 'stand-in' matches 2 input ports, '" +
                               stand_in->midi_out() + "' and '" + second.midi_out() +
                               "': name one of them with more of its name\n");
    EXPECT_EQ(several.err, "");
    EXPECT_EQ(several.exit_status, 2);
    EXPECT_FALSE(kelvorn::test::exists(dir / "got.syx"));
}

}  // namespace
}  // namespace kelvorn::midi
