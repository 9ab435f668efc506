// kelvorn-midi on Windows, run as a user runs it, for what only this system
// has: a stop asked for from the console (Ctrl-Break; Ctrl-C goes the same
// way), with the stand-in winmm.dll beside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "driver/platform_windows.h"
#include "stand_in.h"
#include "support/files.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi::test {
namespace {

using driver::platform::wide;
using kelvorn::test::TempDir;

const std::string send_mode =
    "press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6)";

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

}  // namespace
}  // namespace kelvorn::midi::test
