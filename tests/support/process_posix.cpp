// Running programs on POSIX systems: fork, pipes and resource limits.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/process.h"

namespace kelvorn::test {

// A descriptor of -1 is closed and a pid of -1 has been waited for, so that nothing is closed or
// waited for twice.
struct Session::Child {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
};

bool running_as_root() {
    return ::geteuid() == 0;
}

bool ended_at_its_start(const RunResult&) {
    return false;
}

void use_line_feeds_on_standard_output() {}

namespace {

// In the child, between fork and exec: only what is safe there.
[[noreturn]] void start_program(const std::string& program, std::vector<char*>& argv,
                                const std::string& cwd, const RunOptions& options, int input,
                                int output) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(input, STDIN_FILENO);
    // dup2 leaves close-on-exec off on the copies, so they survive execv while the pipe ends
    // themselves close. The file is opened before the user and the folder change, so with the
    // test's rights and relative to the test's folder.
    if (options.standard_output_file.empty()) {
        ::dup2(output, STDOUT_FILENO);
    } else {
        const int file = ::open(options.standard_output_file.c_str(), O_WRONLY);
        if (file < 0) {
            ::_exit(124);
        }
        ::dup2(file, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
    }
    if (options.no_input) {
        ::close(STDIN_FILENO);
    }
    if (options.memory_limit != 0) {
        const rlimit limit{options.memory_limit, options.memory_limit};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    // The signal would kill the program at its first write past the limit. Ignoring it, which
    // execv preserves, lets that write return an error instead.
    if (options.file_size_limit != 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{options.file_size_limit, options.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.umask >= 0) {
        ::umask(static_cast<mode_t>(options.umask));
    }
    // The groups go first, since after setuid the process may no longer change them.
    if (options.user_id != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(options.user_id) != 0 ||
                                 ::setuid(options.user_id) != 0)) {
        ::_exit(125);
    }
    // This follows the change of user, so that user needs access to the folder, and precedes
    // execv, so a relative program path is looked up from cwd.
    if (::chdir(cwd.c_str()) != 0) {
        ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

Session::Session(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd, RunOptions options)
    : child_(std::make_unique<Child>()) {
    // A program that has closed its input must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // Without close-on-exec the program would inherit the write end of its own input and never see
    // it end.
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // argv points into argv_text, which must not change from here on. Both are built before fork,
    // because allocating in the child could deadlock on a heap lock that another thread held.
    std::vector<char*> argv;
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    child_->pid = ::fork();
    if (child_->pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child_->pid == 0) {
        start_program(program, argv, cwd, options, in_pipe[0], out_pipe[1]);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    child_->to_child = in_pipe[1];
    child_->from_child = out_pipe[0];
}

Session::~Session() {
    if (child_->to_child >= 0) {
        ::close(child_->to_child);
    }
    if (child_->from_child >= 0) {
        ::close(child_->from_child);
    }
    // The check matters: kill with a pid of -1 would signal every process that the test has the
    // right to signal.
    if (child_->pid > 0) {
        ::kill(child_->pid, SIGKILL);
        ::waitpid(child_->pid, nullptr, 0);
    }
}

// False means that nothing came in time or that the stream is over, and output_ended_ tells which.
// poll also wakes when the writers have gone, and read then gives 0.
bool Session::read_some(std::chrono::milliseconds timeout) {
    if (output_ended_) {
        return false;
    }
    pollfd p{child_->from_child, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return false;
    }
    char buffer[65536];
    const ssize_t got = ::read(child_->from_child, buffer, sizeof buffer);
    if (got <= 0) {
        output_ended_ = true;
        return false;
    }
    out_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Asks every 10 ms. Once waitpid has reported the end, the status can't be fetched again, so it is
// kept in exit_status_ for finish.
bool Session::still_running_after(std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child_->pid, &status, WNOHANG) == child_->pid) {
            child_->pid = -1;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        ::usleep(10000);
    }
    return true;
}

void Session::send(const std::string& input) {
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t put = ::write(child_->to_child, input.data() + done, input.size() - done);
        if (put <= 0) {
            if (put < 0 && errno == EINTR) {
                continue;
            }
            return;  // the program has stopped reading; what it did is checked by the test
        }
        done += static_cast<std::size_t>(put);
    }
}

void Session::close_input() {
    if (child_->to_child >= 0) {
        ::close(child_->to_child);
        child_->to_child = -1;
    }
}

RunResult Session::finish() {
    close_input();
    // Output is drained before the wait, because a program blocked on a full pipe would never
    // exit. The 60 seconds apply to each read, not to the whole run.
    while (read_some(std::chrono::seconds(60))) {
    }
    // Starts from the status that still_running_after may have saved; a program ended by a signal
    // keeps -1.
    RunResult result{out_, exit_status_};
    if (child_->pid > 0) {
        int status = 0;
        ::waitpid(child_->pid, &status, 0);
        child_->pid = -1;
        if (WIFEXITED(status)) {
            result.exit_status = WEXITSTATUS(status);
        }
    }
    return result;
}

}  // namespace kelvorn::test
