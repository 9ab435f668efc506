// Runs the built programs as a user would: in a folder of the test's own,
// with standard input piped in and standard output captured. On Windows the
// console's CR LF line ends are read as LF, and any line feed that comes
// without its carriage return reads as "<LF without CR>", so that whole-output
// comparisons hold on both systems and catch output in the wrong mode.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvorn::test {

// True when the tests run as the superuser, who may write anywhere.
bool running_as_root();

struct RunOptions {
    // POSIX only: limits the program's address space (RLIMIT_AS), in bytes;
    // 0 for none.
    std::size_t memory_limit = 0;
    // POSIX only: limits the size of any file the program writes
    // (RLIMIT_FSIZE), in bytes; 0 for none. A write past it fails with EFBIG.
    std::size_t file_size_limit = 0;
    // POSIX only: runs the program as this user and group when the test runs
    // as root; 0 to keep the test's own.
    unsigned user_id = 0;
    // POSIX only: the program's file mode creation mask; -1 keeps the test's.
    int umask = -1;
    // Starts the program with no standard input at all.
    bool no_input = false;
    // POSIX only: the program's standard output goes to this file (such as
    // /dev/full), and what the run captures is its standard error instead.
    std::string standard_output_file;
    // Windows only: the program gets a console of its own, as Explorer
    // gives a program that a file was dropped on; elsewhere it changes
    // nothing.
    bool own_console = false;
};

struct RunResult {
    std::string out;
    int exit_status = -1;  // -1 when the program did not exit normally
};

// True for a run that wine ended at the program's very start (now and then,
// on a busy machine): a failing status, and nothing printed but, at most,
// wine's own lines of a lost wine server. Every program the tests run
// prints something of its own whenever it runs at all. Never true but on
// Windows.
bool ended_at_its_start(const RunResult& result);

// Runs `program` with `args` in `cwd`, feeds it `input` and then closes its
// standard input, and waits for it to end; a run that ended at its start
// (above) is made once more, after a line on standard error that says so
// (and in the file KELVORN_WINE_RESTARTS names, for CI to show). Options
// that the system has no counterpart for throw std::logic_error: the test
// must skip first.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input, RunOptions options = {});

// A running program whose standard output is read while it waits for input.
class Session {
public:
    Session(const std::string& program, const std::vector<std::string>& args,
            const std::string& cwd, RunOptions options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads standard output until it ends with `text` (true), or until the
    // program ends or `timeout` passes (false). Nothing is written to the
    // program meanwhile, so what is found was printed before it waited.
    bool wait_for_output_ending(const std::string& text,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // True when the program is still running after `grace`: it is waiting.
    bool still_running_after(std::chrono::milliseconds grace);
    void send(const std::string& input);
    void close_input();
    // Reads the rest of the output and waits for the end of the program.
    RunResult finish();

    const std::string& out() const { return out_; }

private:
    struct Child;  // the running program, as the system knows it

    // Reads what output there is within `timeout`: false once it has ended,
    // or when nothing came.
    bool read_some(std::chrono::milliseconds timeout);

    std::unique_ptr<Child> child_;
    bool output_ended_ = false;
    int exit_status_ = -1;
    std::string out_;
};

// The test programs' own standard output in binary mode on Windows, so that
// the test listing that CTest reads ends its lines in LF.
void use_line_feeds_on_standard_output();

}  // namespace kelvorn::test
