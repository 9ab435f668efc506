// The console dialogue: everything goes to standard output, everything read
// comes from standard input one character at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvorn::driver {

// The exit status: 0 only when the complete output file is written and closed.
inline constexpr int exit_written = 0;
inline constexpr int exit_failed = 1;

// Writes ASCII text without allocating, so it can still report running out
// of memory.
void print(std::string_view text);
void print_rule_line();
void print_banner();

// Asks before an existing output file is replaced. True for consent (y, Y or
// a bare Enter), false for a refusal (n, N, or input that ends unanswered).
bool confirm_overwrite(const std::string& path);

// The closing prompt, the last thing every run does: hands back `status`.
int press_enter_to_quit(int status);

// Runs a program's stages and ends through the closing prompt whatever they
// do: running out of memory prints `out_of_memory` and fails the run.
int run_to_closing_prompt(const std::function<int()>& run, std::string_view out_of_memory);

// Each program's own entry, called by the system's entry point
// (driver/entry_posix.cpp, driver/entry_windows.cpp) with the arguments in
// UTF-8 and wildcard patterns expanded.
int program_main(int argc, char** argv);

}  // namespace kelvorn::driver
