// The console dialogue: everything goes to standard output, everything read
// comes from standard input one character at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn::driver {

// The exit status: 0 only when the complete output file is written and closed.
inline constexpr int exit_written = 0;
inline constexpr int exit_failed = 1;

// Writes ASCII text without allocating, so it can still report running out
// of memory.
void print(std::string_view text);
void print_rule_line();
void print_banner();
// What print_banner prints: blank lines, then the program's name and version
// between two blocks of four rule lines.
std::string banner_text();

inline constexpr std::string_view closing_prompt_text = "Press ENTER to quit\n";

// Asks before an existing output file is replaced. True for consent (the
// first of the letters N, n, Y, y in the line is y or Y, or the line is a
// bare Enter); false for a refusal (n or N first, a line that holds none of
// those letters but anything else, or input that ends unanswered).
bool confirm_overwrite(const std::string& path);

// The closing prompt, the last thing every run does: hands back `status`.
int press_enter_to_quit(int status);

// Lines, each beginning "Notice: " and ending in a line feed, that a run
// adds for the user just before the closing prompt's text, on every path.
using Notices = std::vector<std::string>;

// Runs a program's stages and ends through the closing prompt whatever they
// do: the notices they gathered first, then the prompt. Running out of
// memory prints `out_of_memory` and fails the run.
int run_to_closing_prompt(const std::function<int(Notices&)>& run, std::string_view out_of_memory);
int run_to_closing_prompt(const std::function<int()>& run, std::string_view out_of_memory);

// For the runs that end without the closing prompt (a report, the help, the
// version): a report that could not be written is no success. Hands back
// `status`, or, when anything printed failed to reach standard output, 1
// after one line on standard error.
int end_of_report(std::string_view program, int status);

// Each program's own entry, called by the system's entry point
// (driver/entry_posix.cpp, driver/entry_windows.cpp) with the arguments in
// UTF-8 and wildcard patterns expanded.
int program_main(int argc, char** argv);

}  // namespace kelvorn::driver
