// kelvorn-midi on Linux, run as a user runs it: what only this system has
// (its MIDI systems, a terminal, signals, a limit on file sizes), against a
// stand-in for the FCB1010 on a JACK server. The cases that both systems
// share are in device_test.cpp. Standard error is kept apart to show that
// nothing goes there.
//
// They use only a JACK server of their own, the one .ci/with-jack starts and
// names; without it they skip and say why, and with KELVORN_REQUIRE_JACK=1
// (.ci/with-jack sets it) they fail instead.
#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jack_stand_in.h"
#include "owner_words.h"
#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi {
namespace {

using test::dump_text;
using test::no_backup_today;
using test::rcv_mode;
using test::send_mode;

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
const std::string stderr_file = ".stderr";
// The program keeps its settings and data in the test's folder, never the
// user's.
const std::string own_config =
    "export XDG_CONFIG_HOME=\"$PWD/.config\" XDG_DATA_HOME=\"$PWD/.data\"; ";

bool jack_required() {
    const char* required = std::getenv("KELVORN_REQUIRE_JACK");
    return required != nullptr && std::string(required) == "1";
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
    std::vector<std::string> shell = {
        "-c", own_config + environment + " exec \"$0\" \"$@\" 2>" + stderr_file, program};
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

// Standard error without the lines of a build for coverage (--coverage),
// whose counts are written as the program ends into files that a limit on
// file sizes holds to as well: libgcov says so ("profiling: ..."), not the
// program.
std::string without_coverage_notes(const std::string& text) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::string line = text.substr(begin, end + 1 - begin);
        if (line.rfind("profiling:", 0) != 0) {
            kept += line;
        }
        begin = end + 1;
    }
    return kept;
}

// ---- without the stand-in --------------------------------------------------

TEST(MidiCommandLine, HelpAndVersion) {
    TempDir dir;
    const MidiRun version = run_midi(dir, {"--version"});
    EXPECT_EQ(version.out, std::string("kelvorn-midi ") + KELVORN_VERSION + " (RtMidi " +
                               KELVORN_RTMIDI_VERSION + ")\n" + kelvorn::test::licence_lines);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.exit_status, 0);
    const MidiRun help = run_midi(dir, {"--help"});
    EXPECT_EQ(help.out.rfind("Usage: kelvorn-midi --list\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--chunk BYTES        send in blocks of 3 to 2352 bytes, a multiple of "
                            "3 (default 30 or as tested)"),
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

// The history is kept in the data folder by the XDG rules: $XDG_DATA_HOME
// when it names a folder from the root, else ~/.local/share. It needs no
// MIDI system.
TEST(MidiCommandLine, TheHistoryIsInTheDataFolder) {
    TempDir dir;
    struct Case {
        std::string environment;
        std::string folder;  // in the test's folder
    };
    const Case cases[] = {
        {"XDG_DATA_HOME=\"$PWD/data\"", "/data/kelvorn"},
        {"XDG_DATA_HOME=relative HOME=\"$PWD\"", "/.local/share/kelvorn"},
        {"unset XDG_DATA_HOME; HOME=\"$PWD\"", "/.local/share/kelvorn"},
    };
    for (const Case& c : cases) {
        const MidiRun r = run_midi(dir, {"--history"}, c.environment);
        EXPECT_EQ(r.out, "No dump of the FCB1010 is kept in '" + dir.path() + c.folder +
                             "' yet: --receive and --verify keep each dump the device sends.\n")
            << c.environment;
        EXPECT_EQ(r.err, "") << c.environment;
        EXPECT_EQ(r.exit_status, 0) << c.environment;
    }
    const MidiRun none = run_midi(dir, {"--history"}, "unset XDG_DATA_HOME HOME;");
    EXPECT_EQ(none.out,
              "kelvorn-midi: no history is kept: the environment names no data folder (HOME, "
              "XDG_DATA_HOME or LOCALAPPDATA)\n");
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{".stderr"}));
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

// With a JACK server but no MIDI port on it: the list and a transfer say so
// in one line and what to do.
TEST(MidiSystems, NoPortAtAllIsOneLineThatSaysWhatToDo) {
    if (!JackStandIn("kelvorn probe").reachable()) {
        if (jack_required()) {
            FAIL() << test::no_own_server << ", and KELVORN_REQUIRE_JACK=1 requires it";
        }
        GTEST_SKIP() << test::no_own_server;
    }
    TempDir dir;
    const MidiRun list = run_midi(dir, {"--api", "jack", "--list"});
    EXPECT_EQ(list.out,
              "kelvorn-midi: JACK has no MIDI ports; connect the MIDI interface, or choose "
              "another MIDI system with --api\n");
    EXPECT_EQ(list.exit_status, 0);
    write_file(dir / "presets.syx", dump_text());
    const MidiRun send = run_midi(dir, {"--api", "jack", "--port", "1", "--send", "presets.syx"});
    EXPECT_EQ(send.out,
              "kelvorn-midi: no MIDI output port matches '1': JACK has no output ports; connect "
              "the MIDI interface and try again\n");
    EXPECT_EQ(send.err, "");
    EXPECT_EQ(send.exit_status, 2);
}

// ---- against the stand-in --------------------------------------------------

class MidiJack : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in = std::make_unique<JackStandIn>();
        if (!stand_in->reachable()) {
            if (jack_required()) {
                FAIL() << test::no_own_server << ", and KELVORN_REQUIRE_JACK=1 requires it";
            }
            GTEST_SKIP() << test::no_own_server;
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

    std::string waiting(int seconds) const {
        return "Waiting up to " + std::to_string(seconds) + " s for the dump on '" +
               stand_in->midi_out() + "': " + send_mode + ".\n";
    }

    TempDir dir;
    std::unique_ptr<JackStandIn> stand_in;
    const std::string dump = dump_text();
};

TEST_F(MidiJack, WithoutApiTheFirstSystemThatWorksIsUsed) {
    if (kelvorn::test::exists("/dev/snd/seq")) {
        GTEST_SKIP() << "this machine has ALSA's sequencer, which comes first";
    }
    EXPECT_EQ(run_midi(dir, {"--list"}).out, midi({"--list"}).out);
}

// On a terminal the send draws its progress in place, up to the whole dump,
// and clears it before the last line.
TEST_F(MidiJack, SendDrawsItsProgressOnATerminal) {
    if (!kelvorn::test::exists("/usr/bin/script")) {
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    }
    const std::string command = own_config + "exec '" + program +
                                "' --api jack --port stand-in --send presets.syx --delay 15";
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

// Stopped while it waits (Ctrl-C, a closed terminal, kill), it says so and
// leaves nothing behind, not even its temporary file.
TEST_F(MidiJack, ReceiveStoppedWhileWaitingLeavesNoFile) {
    const std::string script = own_config + "\"$0\" \"$@\" 2>" + stderr_file +
                               " & pid=$!; read go; kill -TERM $pid; wait $pid";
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

// Started with `args`, and stopped (as Ctrl-C, a closed terminal or kill
// stop it) once its output ends with `before_stop` and `ready` says so.
RunResult stopped_run(
    const TempDir& dir, const std::vector<std::string>& args, const std::string& before_stop,
    const std::function<bool()>& ready = [] { return true; }) {
    const std::string script = own_config + "\"$0\" \"$@\" 2>" + stderr_file +
                               " & pid=$!; read go; kill -TERM $pid; wait $pid";
    std::vector<std::string> shell = {"-c", script, program, "--api", "jack"};
    shell.insert(shell.end(), args.begin(), args.end());
    Session session("/bin/sh", shell, dir.path());
    EXPECT_TRUE(session.wait_for_output_ending(before_stop)) << session.out();
    EXPECT_TRUE(ready()) << "the stand-in never saw what the stop was to wait for";
    session.send("go\n");
    return session.finish();
}

// "15 bytes at 0 ms, ...": what reached the stand-in, for a failure's message.
std::string table_of(const std::vector<JackStandIn::Block>& blocks) {
    std::string table = "the stand-in got:\n";
    for (const auto& block : blocks) {
        table +=
            std::to_string(block.bytes.size()) + " bytes at " +
            std::to_string(
                std::chrono::duration_cast<milliseconds>(block.at - blocks.front().at).count()) +
            " ms\n";
    }
    return table;
}

// Stopped while it sends, it says how far it got, and closes the message
// with F7 so that the device takes nothing after it for the rest of the dump.
// The stop comes once blocks have arrived: the line that starts the send
// comes before the first block, and a busy machine may stop it before then.
TEST_F(MidiJack, SendStoppedMidwaySaysHowFarAndEndsTheMessage) {
    const std::string port = stand_in->midi_in();
    const std::string started = no_backup_today("stand-in") + "Sending 'presets.syx' to '" + port +
                                "' in 157 blocks of 15 bytes, 50 ms apart.\n" + rcv_mode + "\n";
    const RunResult r = stopped_run(
        dir, {"--port", "stand-in", "--send", "presets.syx", "--chunk", "15", "--delay", "50"},
        started, [&] { return !stand_in->wait_for_bytes(30, milliseconds(10000)).empty(); });
    const std::string said = "kelvorn-midi: interrupted after ";
    ASSERT_EQ(r.out.substr(0, started.size() + said.size()), started + said) << r.out;
    const std::size_t sent = std::stoul(r.out.substr(started.size() + said.size()));
    EXPECT_EQ(r.out, started + said + std::to_string(sent) +
                         " of 2352 bytes: the FCB1010 got an incomplete dump; send it again\n");
    EXPECT_EQ(read_file(dir / stderr_file), "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_GE(sent, 30u);
    EXPECT_LT(sent, 2352u);
    EXPECT_EQ(sent % 15, 0u);
    const auto blocks = stand_in->wait_for_bytes(sent + 1, milliseconds(2000));
    EXPECT_EQ(text_of(blocks), dump.substr(0, sent) + "\xF7") << table_of(blocks);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().bytes, Bytes{0xF7});
}

// Stopped while it waits for what comes back of its message, the loopback
// test says it found nothing out. The device sends nothing back: once the
// first setting's message (all of it at once) has reached it, the program
// waits 2 s for an echo, and the stop comes a little into that wait.
TEST_F(MidiJack, LoopbackTestStoppedWhileItWaitsForTheEcho) {
    const std::string heading =
        "Testing '" + stand_in->midi_in() + "' to '" + stand_in->midi_out() +
        "', the interface's MIDI OUT cabled to its MIDI IN with no device on it: a 2352-byte "
        "SysEx message that no device acts on, at 7 settings.\n";
    const auto message_sent = [&] {
        const auto blocks = stand_in->wait_for_bytes(2352, milliseconds(10000));
        std::this_thread::sleep_for(milliseconds(300));
        return text_of(blocks).size() == 2352;
    };
    const RunResult r =
        stopped_run(dir, {"--port", "stand-in", "--loopback-test"}, heading, message_sent);
    EXPECT_EQ(r.out, heading + "kelvorn-midi: interrupted; the loopback test found nothing out\n");
    EXPECT_EQ(read_file(dir / stderr_file), "");
    EXPECT_EQ(r.exit_status, 1);
}

// A full disk, as a limit on the size of any file the program writes: the
// dump arrives, the file cannot take it, and nothing is left behind.
TEST_F(MidiJack, ReceiveThatCannotWriteTheFileLeavesNone) {
    kelvorn::test::RunOptions limited;
    limited.file_size_limit = 1000;
    Session session("/bin/sh",
                    shell_args({"--api", "jack", "--port", "stand-in", "--receive", "got.syx",
                                "--timeout", "20"}),
                    dir.path(), limited);
    ASSERT_TRUE(session.wait_for_output_ending(waiting(20))) << session.out();
    stand_in->send(bytes_of(dump));
    const RunResult r = session.finish();
    // The history cannot keep it either, and says so first.
    EXPECT_EQ(r.out, waiting(20) + "Cannot keep the FCB1010's dump in its history in '" +
                         dir / ".data/kelvorn" +
                         "': File too large; the transfer goes on: check that you may write "
                         "there and that its disk has room.\n"
                         "kelvorn-midi: cannot write 'got.syx': File too large; nothing written: "
                         "make room on the disk, or name a file on another one, and receive the "
                         "dump again\n");
    EXPECT_EQ(without_coverage_notes(read_file(dir / stderr_file)), "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{".data", ".stderr", "presets.syx"}));
    EXPECT_EQ(kelvorn::test::folder_contents(dir / ".data/kelvorn"), std::vector<std::string>{});
}

// On a terminal the loopback test draws each setting's progress in place.
TEST(MidiLoopback, DrawsItsProgressOnATerminal) {
    if (!kelvorn::test::exists("/usr/bin/script")) {
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    }
    JackStandIn weak("Weak interface stand-in", true, true);
    if (!weak.reachable()) {
        if (jack_required()) {
            FAIL() << test::no_own_server << ", and KELVORN_REQUIRE_JACK=1 requires it";
        }
        GTEST_SKIP() << test::no_own_server;
    }
    TempDir dir;
    const std::string command =
        own_config + "exec '" + program + "' --api jack --port weak --loopback-test";
    const RunResult r =
        kelvorn::test::run("/usr/bin/script", {"-qec", command, "/dev/null"}, dir.path(), "");
    // The verdict depends on when the JACK server passes the blocks on (a
    // late cycle passes several at once), so only that there is one counts.
    EXPECT_TRUE(r.out.find("The default works with this interface") != std::string::npos ||
                r.out.find("kelvorn-midi: the interface loses SysEx at ") != std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\r--chunk 30 --delay 19  [##############################] 100%  2352 "
                         "of 2352 bytes"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\r--chunk 15 --delay 19  [##############################] 100%  2352 "
                         "of 2352 bytes"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace kelvorn::midi
