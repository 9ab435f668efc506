// Running programs on Windows: CreateProcessW with pipes, and the console's
// CR LF read as LF.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <stdexcept>

#include "driver/platform_windows.h"
#include "support/process.h"

namespace kelvorn::test {

namespace {

using driver::platform::wide;

// One argument as the C runtime splits a command line back into arguments:
// quoted when it holds blanks or quotes or is empty, so that a wildcard
// pattern without them reaches the program as typed in a command prompt.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double before a quote, which is then escaped itself.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::wstring command_line(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line = quoted(wide(program));
    for (const std::string& argument : args) {
        line += L" " + quoted(wide(argument));
    }
    return line;
}

void close(HANDLE& handle) {
    if (handle != nullptr) {
        ::CloseHandle(handle);
        handle = nullptr;
    }
}

// A pipe whose one end the program inherits and whose other end stays here.
void make_pipe(HANDLE& read_end, HANDLE& write_end, bool program_reads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    ::SetHandleInformation(program_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

struct Session::Child {
    HANDLE process = nullptr;
    HANDLE to_child = nullptr;
    HANDLE from_child = nullptr;
    bool carriage_return_held = false;

    // The console's CR LF as LF; a lone LF marked, so no comparison passes.
    void append_output(std::string& out, const char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = bytes[i];
            if (carriage_return_held) {
                carriage_return_held = false;
                if (c == '\n') {
                    out += '\n';
                    continue;
                }
                out += '\r';
            }
            if (c == '\r') {
                carriage_return_held = true;
            } else if (c == '\n') {
                out += "<LF without CR>\n";
            } else {
                out += c;
            }
        }
    }
};

// Windows has no superuser who writes past a read-only attribute.
bool running_as_root() {
    return false;
}

// Nothing printed, or nothing but wine's own lines of a lost wine server
// ("wine client error:..."), which such a start prints too.
bool ended_at_its_start(const RunResult& result) {
    if (result.exit_status == 0) {
        return false;
    }
    std::size_t at = 0;
    while (at < result.out.size()) {
        if (result.out.compare(at, 18, "wine client error:") != 0) {
            return false;
        }
        const std::size_t end = result.out.find('\n', at);
        at = end == std::string::npos ? result.out.size() : end + 1;
    }
    return true;
}

void use_line_feeds_on_standard_output() {
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

namespace {

// The programs run as from a command prompt: in the console of the tests,
// which they share, so that none of them takes itself for a program that
// Explorer started for a dropped file. The tests get one if they have none.
DWORD console_flags(const RunOptions& options) {
    if (options.own_console) {
        return CREATE_NEW_CONSOLE;
    }
    DWORD processes[1] = {};
    if (::GetConsoleProcessList(processes, 1) == 0) {
        ::AllocConsole();
    }
    return 0;
}

}  // namespace

Session::Session(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd, RunOptions options)
    : child_(std::make_unique<Child>()) {
    if (options.memory_limit != 0 || options.file_size_limit != 0 || options.user_id != 0 ||
        options.umask >= 0) {
        throw std::logic_error("resource limits, users and the umask are POSIX only");
    }
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    make_pipe(input, child_->to_child, true);
    make_pipe(child_->from_child, output, false);
    HANDLE errors = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE),
                      ::GetCurrentProcess(), &errors, 0, TRUE, DUPLICATE_SAME_ACCESS);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // No handle at all: a null one would make wine hand over its own input.
    startup.hStdInput = options.no_input ? INVALID_HANDLE_VALUE : input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION started{};
    std::wstring line = command_line(program, args);
    const BOOL ok =
        ::CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                         console_flags(options), nullptr, wide(cwd).c_str(), &startup, &started);
    close(input);
    close(output);
    close(errors);
    if (!ok) {
        throw std::runtime_error("CreateProcessW failed for " + program);
    }
    ::CloseHandle(started.hThread);
    child_->process = started.hProcess;
}

Session::~Session() {
    close(child_->to_child);
    close(child_->from_child);
    if (child_->process != nullptr) {
        ::TerminateProcess(child_->process, 1);
        ::WaitForSingleObject(child_->process, INFINITE);
        close(child_->process);
    }
}

bool Session::read_some(std::chrono::milliseconds timeout) {
    // Anonymous pipes wait for nothing but a read: look before reading.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!output_ended_) {
        DWORD available = 0;
        if (!::PeekNamedPipe(child_->from_child, nullptr, 0, nullptr, &available, nullptr)) {
            output_ended_ = true;  // every writer has gone
            break;
        }
        if (available > 0) {
            char buffer[65536];
            DWORD got = 0;
            if (!::ReadFile(child_->from_child, buffer,
                            available < sizeof buffer ? available : sizeof buffer, &got, nullptr)) {
                output_ended_ = true;
                break;
            }
            child_->append_output(out_, buffer, got);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::Sleep(5);
    }
    if (child_->carriage_return_held) {
        child_->carriage_return_held = false;
        out_ += '\r';
    }
    return false;
}

bool Session::still_running_after(std::chrono::milliseconds grace) {
    if (::WaitForSingleObject(child_->process, static_cast<DWORD>(grace.count())) !=
        WAIT_OBJECT_0) {
        return true;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(child_->process, &code);
    exit_status_ = static_cast<int>(code);
    return false;
}

void Session::send(const std::string& input) {
    std::size_t done = 0;
    while (done < input.size()) {
        DWORD put = 0;
        if (!::WriteFile(child_->to_child, input.data() + done,
                         static_cast<DWORD>(input.size() - done), &put, nullptr) ||
            put == 0) {
            return;  // the program has stopped reading; what it did is checked by the test
        }
        done += put;
    }
}

void Session::close_input() {
    close(child_->to_child);
}

RunResult Session::finish() {
    close_input();
    while (read_some(std::chrono::seconds(60))) {
    }
    ::WaitForSingleObject(child_->process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child_->process, &code);
    close(child_->process);
    // An exception status (0xC0000005 and the like) is no normal exit.
    const bool crashed = (code & 0xC0000000u) == 0xC0000000u;
    return RunResult{out_, crashed ? -1 : static_cast<int>(code)};
}

}  // namespace kelvorn::test
