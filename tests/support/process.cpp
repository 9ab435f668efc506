#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kelvorn::test {

Session::Session(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd, RunOptions options) {
    // A program that has closed its input must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        if (options.no_input) {
            ::close(STDIN_FILENO);
        }
        if (options.memory_limit != 0) {
            const rlimit limit{options.memory_limit, options.memory_limit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (options.file_size_limit != 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.user_id != 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(options.user_id) != 0 ||
             ::setuid(options.user_id) != 0)) {
            ::_exit(125);
        }
        if (::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
}

Session::~Session() {
    if (to_child_ >= 0) {
        ::close(to_child_);
    }
    if (from_child_ >= 0) {
        ::close(from_child_);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Session::read_some(std::chrono::milliseconds timeout) {
    if (output_ended_) {
        return false;
    }
    pollfd p{from_child_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return false;
    }
    char buffer[65536];
    const ssize_t got = ::read(from_child_, buffer, sizeof buffer);
    if (got <= 0) {
        output_ended_ = true;
        return false;
    }
    out_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool Session::wait_for_output_ending(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (out_.size() >= text.size() &&
            out_.compare(out_.size() - text.size(), text.size(), text) == 0) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || output_ended_) {
            return false;
        }
        read_some(left);
    }
}

bool Session::still_running_after(std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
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
        const ssize_t put = ::write(to_child_, input.data() + done, input.size() - done);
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
    if (to_child_ >= 0) {
        ::close(to_child_);
        to_child_ = -1;
    }
}

RunResult Session::finish() {
    close_input();
    while (read_some(std::chrono::seconds(60))) {
    }
    RunResult result{out_, exit_status_};
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status)) {
            result.exit_status = WEXITSTATUS(status);
        }
    }
    return result;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input, RunOptions options) {
    Session session(program, args, cwd, options);
    session.send(input);
    return session.finish();
}

}  // namespace kelvorn::test
