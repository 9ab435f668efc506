// kelvorn-midi on Windows, run as a user runs it, for what only this system
// has: a stop asked for from the console (Ctrl-Break; Ctrl-C goes the same
// way), a driver that fails or keeps what it was given (made on purpose by the
// stand-in winmm.dll beside the program), and two ports of the same name.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/platform_windows.h"
#include "owner_words.h"
#include "stand_in.h"
#include "support/files.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi::test {
namespace {

using driver::platform::wide;
using kelvorn::test::TempDir;

using std::chrono::milliseconds;

const std::string send_mode =
    "press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6)";
const std::string rcv_mode =
    "The FCB1010 must be in SYSEX RCV mode: switch it on holding DOWN, then CONFIG, then switch 7.";

std::string dump_text() {
    return kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
}

HANDLE inheritable_file(const std::string& path) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string text_of(const std::string& path) {
    std::string text = kelvorn::test::read_file(path);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// A program in a process group of its own on the test's console, as a command
// prompt starts it, its output in files of the folder. wine (8) gives a test
// run without a terminal a console that takes no events: there the case is
// skipped, saying so.
class ConsoleProgram {
public:
    ConsoleProgram(const TempDir& dir, const std::string& arguments) : dir_(dir) {
        // The tests' console, which the program shares; the tests get one if
        // they have none, as when the programs run through Session.
        DWORD processes[1] = {};
        if (::GetConsoleProcessList(processes, 1) == 0) {
            ::AllocConsole();
        }
        const HANDLE out = inheritable_file(dir / "out.txt");
        const HANDLE err = inheritable_file(dir / ".stderr");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = INVALID_HANDLE_VALUE;
        startup.hStdOutput = out;
        startup.hStdError = err;
        std::wstring line = L"kelvorn-midi.exe " + wide(arguments);
        PROCESS_INFORMATION started{};
        started_ = ::CreateProcessW(wide(dir / "kelvorn-midi.exe").c_str(), line.data(), nullptr,
                                    nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                                    wide(dir.path()).c_str(), &startup, &started) != 0;
        ::CloseHandle(out);
        ::CloseHandle(err);
        if (started_) {
            ::CloseHandle(started.hThread);
            process_ = started.hProcess;
            id_ = started.dwProcessId;
        }
    }

    ~ConsoleProgram() {
        if (process_ != nullptr) {
            ::TerminateProcess(process_, 1);
            ::WaitForSingleObject(process_, INFINITE);
            ::CloseHandle(process_);
        }
    }

    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;

    bool started() const { return started_; }

    bool wait_for_output(const std::string& text) const {
        for (int i = 0; i < 2000; ++i) {
            if (text_of(dir_ / "out.txt") == text) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool break_it() const { return ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id_) != 0; }

    // The exit status, or -1 when it does not end within 20 s.
    int exit_status() const {
        if (::WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

private:
    const TempDir& dir_;
    bool started_ = false;
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

TEST(MidiConsole, AStopWhileWaitingLeavesNoFile) {
    TempDir dir;
    const auto stand_in = make_stand_in(Interface::device, dir);
    if (const std::string why = stand_in->unavailable(); !why.empty()) {
        FAIL() << why;
    }
    const std::string waiting =
        "Waiting up to 20 s for the dump on 'FCB1010 stand-in': " + send_mode + ".\n";
    ConsoleProgram program(dir, "--api winmm --port stand-in --receive got.syx --timeout 20");
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.wait_for_output(waiting)) << text_of(dir / "out.txt");
    if (!program.break_it()) {
        GTEST_SKIP() << "no console event can be sent here (Windows error " << ::GetLastError()
                     << ")";
    }
    EXPECT_EQ(program.exit_status(), 1);
    EXPECT_EQ(text_of(dir / "out.txt"),
              waiting + "kelvorn-midi: interrupted while waiting for the dump; nothing written\n");
    EXPECT_EQ(kelvorn::test::read_file(dir / ".stderr"), "");
    EXPECT_FALSE(kelvorn::test::exists(dir / "got.syx"));
    for (const std::string& name : kelvorn::test::folder_contents(dir.path())) {
        EXPECT_NE(name.rfind(".kelvorn-", 0), 0u) << name;
    }
    EXPECT_EQ(stand_in->misuse(), "");
}

// A stop from the console ends the watch of the device with its summary, and
// exit status 0.
TEST(MidiConsole, AStopEndsTheWatchWithItsSummary) {
    TempDir dir;
    const auto stand_in = make_stand_in(Interface::device, dir);
    if (const std::string why = stand_in->unavailable(); !why.empty()) {
        FAIL() << why;
    }
    const std::string watching =
        "Watching 'FCB1010 stand-in': press the switches and sweep each pedal from heel to toe "
        "and back; Ctrl-C ends it with a summary.\n";
    ConsoleProgram program(dir, "--api winmm --port stand-in --monitor");
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.wait_for_output(watching)) << text_of(dir / "out.txt");
    stand_in->send(Bytes{0xB0, 27, 0, 0xB0, 27, 64, 0xB0, 27, 127});
    const std::string judged = "Controller 27 on channel 1: [#" + std::string(15, '=') + "#" +
                               std::string(14, '=') +
                               "#]  0 to 127, 3 values\n"
                               "Only 3 values arrive: the pedal needs calibrating." +
                               how_to_calibrate + "\n";
    const std::string live = watching + "Controller 27 on channel 1: 0\n" + judged;
    ASSERT_TRUE(program.wait_for_output(live)) << text_of(dir / "out.txt");
    if (!program.break_it()) {
        GTEST_SKIP() << "no console event can be sent here (Windows error " << ::GetLastError()
                     << ")";
    }
    EXPECT_EQ(program.exit_status(), 0);
    EXPECT_EQ(text_of(dir / "out.txt"),
              live + "Watched 'FCB1010 stand-in': 3 control changes.\n" + judged);
    EXPECT_EQ(kelvorn::test::read_file(dir / ".stderr"), "");
    EXPECT_EQ(stand_in->misuse(), "");
}

// Most Windows MIDI drivers serve one program at a time: a port in use is
// refused in the system's words, and nothing is sent or written.
TEST(MidiWinmm, APortInUseIsRefusedInTheSystemsWords) {
    TempDir dir;
    const auto stand_in = make_stand_in(Interface::device, dir);
    if (const std::string why = stand_in->unavailable(); !why.empty()) {
        FAIL() << why;
    }
    const std::string settings = dir / "winmm-stand-in.txt";
    kelvorn::test::write_file(settings,
                              kelvorn::test::read_file(settings) + "busy=FCB1010 stand-in\n");
    kelvorn::test::write_file(dir / "presets.syx",
                              kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv()));
    const std::string in_use =
        "': The specified device is already in use.  Wait until it is free, and then try again; "
        "close any other program that uses it (a DAW, a librarian) and check that it is still "
        "there (kelvorn-midi --list)\n";
    const MidiRun sent = stand_in->run({"--port", "stand-in", "--send", "presets.syx"});
    EXPECT_EQ(sent.out, "kelvorn-midi: cannot open the output port 'FCB1010 stand-in" + in_use);
    EXPECT_EQ(sent.exit_status, 1);
    const MidiRun received = stand_in->run({"--port", "stand-in", "--receive", "got.syx"});
    EXPECT_EQ(received.out, "kelvorn-midi: cannot open the input port 'FCB1010 stand-in" + in_use);
    EXPECT_EQ(received.err, "");
    EXPECT_EQ(received.exit_status, 1);
    EXPECT_FALSE(kelvorn::test::exists(dir / "got.syx"));
    EXPECT_TRUE(stand_in->received(1, std::chrono::milliseconds(0)).empty());
    EXPECT_EQ(stand_in->misuse(), "");
}

// ---- a driver that fails -----------------------------------------------------

const std::string no_memory =
    "There is not enough memory available for this task.  Quit one or more applications to "
    "increase available memory, and then try again";

// A stand-in of `kind` in `dir` with the faults `faults` ("key=value" lines)
// and presets.syx beside it; null, after a failure, when it cannot be had.
std::unique_ptr<StandIn> faulty_stand_in(Interface kind, const TempDir& dir,
                                         const std::string& faults) {
    auto stand_in = make_stand_in(kind, dir);
    if (const std::string why = stand_in->unavailable(); !why.empty()) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    const std::string settings = dir / "winmm-stand-in.txt";
    kelvorn::test::write_file(settings, kelvorn::test::read_file(settings) + faults);
    kelvorn::test::write_file(dir / "presets.syx", dump_text());
    return stand_in;
}

std::string text_of(const std::vector<ArrivedBlock>& blocks) {
    std::string text;
    for (const auto& block : blocks) {
        text.append(block.bytes.begin(), block.bytes.end());
    }
    return text;
}

struct SendFault {
    const char* faults;
    std::string why;          // what the program says failed
    std::string device_got;   // the bytes that reached the device, of the dump's first
    std::string other_sends;  // resets the program had to send
};

// A send that the driver fails, or a block that it keeps past its deadline:
// the send ends with how far it got, the message is closed with F7 where the
// driver still takes blocks, and nothing the driver holds is freed or closed
// under it.
TEST(MidiWinmmFaults, ASendTheDriverFailsSaysHowFarItGot) {
    const std::string dump = dump_text();
    const std::string within = "its driver did not finish a 30-byte block within 2 s";
    const std::vector<SendFault> cases = {
        {"fail_long=3\n", no_memory + " after 60 of 2352 bytes", dump.substr(0, 60) + "\xF7", ""},
        {"keep_block=2\n", within + " after 30 of 2352 bytes", dump.substr(0, 60) + "\xF7",
         "reset 1\n"},
        {"keep_block=2\nkeep_through_reset=yes\n", within + " after 30 of 2352 bytes",
         dump.substr(0, 60), "reset 1\n"},
    };
    for (const SendFault& c : cases) {
        TempDir dir;
        const auto stand_in = faulty_stand_in(Interface::device, dir, c.faults);
        ASSERT_TRUE(stand_in);
        const MidiRun r = stand_in->run({"--port", "stand-in", "--send", "presets.syx"});
        EXPECT_EQ(r.out,
                  no_backup_today("stand-in") +
                      "Sending 'presets.syx' to 'FCB1010 stand-in' in 79 blocks of 30 bytes, "
                      "19 ms apart.\n" +
                      rcv_mode + "\nkelvorn-midi: sending to 'FCB1010 stand-in' failed: " + c.why +
                      ": the FCB1010 got an incomplete dump; check the connection and send "
                      "it again\n")
            << c.faults;
        EXPECT_EQ(r.err, "") << c.faults;
        EXPECT_EQ(r.exit_status, 1) << c.faults;
        EXPECT_EQ(text_of(stand_in->received(c.device_got.size(), milliseconds(500))), c.device_got)
            << c.faults;
        EXPECT_EQ(stand_in->other_sends(), c.other_sends) << c.faults;
        EXPECT_EQ(stand_in->misuse(), "") << c.faults;
    }
}

// The loopback test through a port that fails on the way: what it found out
// so far, and the failure, with exit status 1.
TEST(MidiWinmmFaults, ALoopbackTestThroughAPortThatFailsSaysSo) {
    TempDir dir;
    // The whole message, the F7 that brings out what came back of it, then
    // the first block of the next setting.
    const auto stand_in = faulty_stand_in(Interface::weak_loopback, dir, "fail_long=3\n");
    ASSERT_TRUE(stand_in);
    const MidiRun r = stand_in->run({"--port", "stand-in", "--loopback-test"});
    EXPECT_EQ(r.out,
              "Testing 'Weak interface stand-in' to 'Weak interface stand-in', the interface's "
              "MIDI OUT cabled to its MIDI IN with no device on it: a 2352-byte SysEx message "
              "that no device acts on, at 7 settings.\n"
              "--chunk 2352 --delay 0    broke at offset 0x040: 2288 of 2352 bytes lost\n"
              "kelvorn-midi: sending to 'Weak interface stand-in' failed: " +
                  no_memory + "; check the interface and test again\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(stand_in->misuse(), "");
}

// A buffer the driver will not take, as the input opens or once it is
// running: nothing is written, and every buffer is taken back before the
// input closes.
TEST(MidiWinmmFaults, AReceiveWhoseBufferTheDriverRefusesWritesNothing) {
    {
        TempDir dir;
        const auto stand_in = faulty_stand_in(Interface::device, dir, "fail_add_buffer=2\n");
        ASSERT_TRUE(stand_in);
        const MidiRun r = stand_in->run({"--port", "stand-in", "--receive", "got.syx"});
        EXPECT_EQ(r.out,
                  "kelvorn-midi: cannot open the input port 'FCB1010 stand-in': " + no_memory +
                      "; close any other program that uses it (a DAW, a librarian) and "
                      "check that it is still there (kelvorn-midi --list)\n");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(kelvorn::test::exists(dir / "got.syx"));
        EXPECT_EQ(stand_in->misuse(), "");
    }
    TempDir dir;
    // The eight buffers queued as the input opens, then the first queued again.
    const auto stand_in = faulty_stand_in(Interface::device, dir, "fail_add_buffer=9\n");
    ASSERT_TRUE(stand_in);
    const auto session =
        stand_in->start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    const std::string waiting =
        "Waiting up to 20 s for the dump on 'FCB1010 stand-in': " + send_mode + ".\n";
    ASSERT_TRUE(session->wait_for_output_ending(waiting)) << session->out();
    const std::string dump = dump_text();
    stand_in->send(Bytes(dump.begin(), dump.end()));
    const auto r = session->finish();
    EXPECT_EQ(r.out, waiting + "kelvorn-midi: reading from 'FCB1010 stand-in' failed: " +
                         no_memory + "; nothing written\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(kelvorn::test::exists(dir / "got.syx"));
    EXPECT_EQ(stand_in->misuse(), "");
}

// The numbers N of the stand-in's log lines "WHAT N".
std::vector<std::size_t> logged_counts(const TempDir& dir, const std::string& what) {
    std::vector<std::size_t> counts;
    std::istringstream log(kelvorn::test::read_file(dir / "winmm-stand-in.log"));
    for (std::string line; std::getline(log, line);) {
        if (line.rfind(what + " ", 0) == 0) {
            counts.push_back(std::stoul(line.substr(what.size() + 1)));
        }
    }
    return counts;
}

// A reader that does not read for a while, as the device sends its dump in
// pieces (a buffer's worth each): the driver is never short of buffers, as
// Windows 11's MIDI service loses incoming SysEx while none is queued. At
// least four stay queued all the while, and not a byte is lost.
TEST(MidiWinmm, ASlowReaderLeavesFourBuffersQueuedAndLosesNothing) {
    TempDir dir;
    // The dump takes 750 ms on the wire; the reader stops for longer.
    const auto stand_in = faulty_stand_in(Interface::device, dir, "slow_reader=1500\n");
    ASSERT_TRUE(stand_in);
    const auto session =
        stand_in->start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    const std::string waiting =
        "Waiting up to 20 s for the dump on 'FCB1010 stand-in': " + send_mode + ".\n";
    ASSERT_TRUE(session->wait_for_output_ending(waiting)) << session->out();
    const std::string dump = dump_text();
    stand_in->send(Bytes(dump.begin(), dump.end()));
    const auto r = session->finish();
    EXPECT_EQ(r.out, waiting + kept_in_history +
                         "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it into a "
                         "sheet with: kelvorn-decode got.syx\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(kelvorn::test::read_file(dir / "got.syx"), dump);
    EXPECT_EQ(logged_counts(dir, "lost"), std::vector<std::size_t>{});
    const std::vector<std::size_t> fewest = logged_counts(dir, "fewest queued");
    ASSERT_EQ(fewest.size(), 1u);
    EXPECT_GE(fewest.front(), 4u);
    EXPECT_EQ(stand_in->misuse(), "");
}

// A device that plays while the program waits, and a SysEx message that
// another message breaks off (the driver hands its buffer back with
// MIM_LONGERROR): each is passed over with what it was, and the dump after
// them is written.
TEST(MidiWinmm, ReceivePassesOverShortMessagesAndABrokenMessage) {
    TempDir dir;
    const auto stand_in = faulty_stand_in(Interface::device, dir, "");
    ASSERT_TRUE(stand_in);
    const auto session =
        stand_in->start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    const std::string waiting =
        "Waiting up to 20 s for the dump on 'FCB1010 stand-in': " + send_mode + ".\n";
    ASSERT_TRUE(session->wait_for_output_ending(waiting)) << session->out();
    const std::string dump = dump_text();
    Bytes sent = {0xF8, 0xC0, 0x05};
    sent.insert(sent.end(), dump.begin(), dump.begin() + 100);
    sent.insert(sent.end(), {0xB0, 0x07, 0x64, 0xFE});
    sent.insert(sent.end(), dump.begin(), dump.end());
    stand_in->send(sent);
    const auto r = session->finish();
    const std::string still = ". Still waiting: press SYSEX SEND on the FCB1010.\n";
    EXPECT_EQ(r.out, waiting +
                         "A Program Change arrived instead of a SysEx message: the device is "
                         "playing, not sending its dump" +
                         still +
                         "A SysEx message broke off after 100 bytes: another message began "
                         "before its F7" +
                         still + kept_in_history +
                         "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it into a "
                         "sheet with: kelvorn-decode got.syx\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(kelvorn::test::read_file(dir / "got.syx"), dump);
    EXPECT_EQ(stand_in->misuse(), "");
}

// Two interfaces of the same model have the same name: the number --list
// shows tells them apart.
TEST(MidiWinmm, TwoPortsOfTheSameNameAreToldApartByTheirNumbers) {
    TempDir dir;
    const auto stand_in = faulty_stand_in(Interface::device, dir,
                                          "outputs=Microsoft GS Wavetable Synth|FCB1010|FCB1010\n");
    ASSERT_TRUE(stand_in);
    const MidiRun list = stand_in->run({"--list"});
    EXPECT_EQ(list.out,
              "in   1  FCB1010 stand-in\n"
              "in   2  MIDI ケーブル\n"
              "out  1  Microsoft GS Wavetable Synth\n"
              "out  2  FCB1010\n"
              "out  3  FCB1010\n");
    const MidiRun both = stand_in->run({"--port", "fcb1010", "--send", "presets.syx"});
    EXPECT_EQ(both.out,
              "kelvorn-midi: 'fcb1010' matches 2 output ports, 'FCB1010' and 'FCB1010': name one "
              "of them with more of its name, or by its number in kelvorn-midi --list\n");
    EXPECT_EQ(both.exit_status, 2);
    const MidiRun sent = stand_in->run({"--port", "3", "--send", "presets.syx"});
    EXPECT_EQ(sent.exit_status, 0) << sent.out;
    // The log's "out DEVICE ..." lines: every block went to the third output.
    const std::string log = kelvorn::test::read_file(dir / "winmm-stand-in.log");
    EXPECT_NE(log.find("out 2 "), std::string::npos);
    EXPECT_EQ(log.find("out 1 "), std::string::npos);
    EXPECT_EQ(stand_in->misuse(), "");
}

}  // namespace
}  // namespace kelvorn::midi::test
