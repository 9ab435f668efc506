#include "driver/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/platform.h"
#include "driver/version.h"

namespace kelvorn::driver {

namespace {

constexpr const char* contact_address = "team@kelvorn.org";
constexpr int banner_blank_lines = 47;

// The last character printed: notices after a line without its line end
// (the check's message for the global row) begin on a line of their own.
char last_printed = '\n';
// The system's reason for the first failed write to standard output.
int output_error = 0;

// Everything printed so far must be on the screen before a read waits.
int read_char() {
    std::fflush(stdout);
    return std::getchar();
}

// Reads up to and with the end of the current line.
void skip_rest_of_line() {
    for (int c = read_char(); c != EOF && c != '\n'; c = read_char()) {
    }
}

// The answer to the overwrite question. Its first character that is not a
// blank or a tab decides: y or Y replaces, and what follows it stays unread
// for the closing prompt, as after n or N, which keeps the file. A line with
// nothing before its line end (a bare Enter) replaces. Anything else keeps
// the file, a word such as "keep my file" or "okay" as well as a line of
// blanks alone, and the rest of its line is taken with it, so the closing
// prompt waits for a line of its own. A carriage return belongs to the line
// end. Input that ends unanswered keeps the file: nobody is there.
bool read_answer() {
    bool blanks = false;
    for (;;) {
        const int c = read_char();
        if (c == EOF) {
            return false;
        }
        switch (static_cast<char>(c & 0xFF)) {
            case 'y':
            case 'Y':
                return true;
            case 'n':
            case 'N':
                return false;
            case '\n':
                return !blanks;
            case '\r':
                break;
            case ' ':
            case '\t':
                blanks = true;
                break;
            default:
                skip_rest_of_line();
                return false;
        }
    }
}

}  // namespace

void print(std::string_view text) {
    if (text.empty()) {
        return;
    }
    errno = 0;
    platform::write_standard_output(text);
    if (output_error == 0 && std::ferror(stdout) != 0) {
        output_error = errno != 0 ? errno : EIO;
    }
    last_printed = text.back();
}

void print_rule_line() {
    print(std::string(79, '-') + "\n");
}

std::string banner_text() {
    const std::string rules = [] {
        std::string four;
        for (int i = 0; i < 4; ++i) {
            four += std::string(79, '-') + "\n";
        }
        return four;
    }();
    return std::string(banner_blank_lines, '\n') + rules + "Kelvorn v" + std::string(version) +
           " - " + contact_address + "\n" + rules + "\n";
}

void print_banner() {
    print(banner_text());
}

bool confirm_overwrite(const std::string& path) {
    print("File " + path + " already exists. Confirm overwrite? [Y/n] ");
    const bool consent = read_answer();
    print_rule_line();
    return consent;
}

int press_enter_to_quit(int status) {
    print(closing_prompt_text);
    read_char();
    return status;
}

int run_to_closing_prompt(const std::function<int(Notices&)>& run, std::string_view out_of_memory) {
    int status = exit_failed;
    try {
        Notices notices;
        status = run(notices);
        if (!notices.empty() && last_printed != '\n') {
            print("\n");
        }
        for (const std::string& notice : notices) {
            print(notice);
        }
    } catch (const std::bad_alloc&) {
        print(out_of_memory);
        status = exit_failed;
    }
    return press_enter_to_quit(status);
}

int run_to_closing_prompt(const std::function<int()>& run, std::string_view out_of_memory) {
    return run_to_closing_prompt([&run](Notices&) { return run(); }, out_of_memory);
}

int end_of_report(std::string_view program, int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 && output_error == 0) {
        output_error = errno != 0 ? errno : EIO;
    }
    if (output_error == 0) {
        return status;
    }
    const std::string line = std::string(program) +
                             ": cannot write to standard output: " + std::strerror(output_error) +
                             "\n";
    std::fputs(line.c_str(), stderr);
    return exit_failed;
}

}  // namespace kelvorn::driver
