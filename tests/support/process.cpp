/*
 * Waits for a program's output to end a certain way, and makes whole runs, on top of the Session
 * methods that each system supplies. The waiting loop tests out_ and lets read_some add to it; run
 * goes through start, send and finish in that order, twice at most.
 */
#include "support/process.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace kelvorn::test {

bool Session::wait_for_output_ending(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The size test comes first, as the subtraction would wrap around on shorter output.
        if (out_.size() >= text.size() &&
            out_.compare(out_.size() - text.size(), text.size(), text) == 0) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative wait would make poll block without end, so the loop stops at zero. The ending
        // was tested just above, so text from the last read still counts.
        if (left.count() <= 0 || output_ended_) {
            return false;
        }
        read_some(left);
    }
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input, RunOptions options) {
    const auto once = [&] {
        Session session(program, args, cwd, options);
        session.send(input);
        return session.finish();
    };
    RunResult result = once();
    if (ended_at_its_start(result)) {
        const std::string line = "kelvorn's tests: wine ended " + program +
                                 " at once with status " + std::to_string(result.exit_status) +
                                 " and no output of its own; starting it once more";
        std::cerr << line << '\n';
        if (const char* restarts = std::getenv("KELVORN_WINE_RESTARTS")) {
            std::ofstream(restarts, std::ios::app) << line << '\n';
        }
        result = once();
    }
    return result;
}

}  // namespace kelvorn::test
