#include "support/process.h"

namespace kelvorn::test {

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

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input, RunOptions options) {
    Session session(program, args, cwd, options);
    session.send(input);
    return session.finish();
}

}  // namespace kelvorn::test
