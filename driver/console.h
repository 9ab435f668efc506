// The console dialogue: everything goes to standard output, everything read
// comes from standard input one character at a time.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn::driver {

// Writes without allocating, so it can still report running out of memory.
void print(std::string_view text);
void print_rule_line();
void print_banner();

// Asks before an existing output file is replaced. True for consent (y, Y or
// a bare Enter), false for a refusal (n, N, or input that ends unanswered).
bool confirm_overwrite(const std::string& path);

// The closing prompt, the last thing every run does: hands back `status`.
int press_enter_to_quit(int status);

}  // namespace kelvorn::driver
