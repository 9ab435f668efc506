#include "driver/console.h"

#include <cstdio>
#include <new>

#include "driver/platform.h"
#include "driver/version.h"

namespace kelvorn::driver {

namespace {

constexpr const char* contact_address = "team@kelvorn.org";
constexpr int banner_blank_lines = 47;

// Everything printed so far must be on the screen before a read waits.
int read_char() {
    std::fflush(stdout);
    return std::getchar();
}

}  // namespace

void print(std::string_view text) {
    platform::write_standard_output(text);
}

void print_rule_line() {
    print(std::string(79, '-') + "\n");
}

void print_banner() {
    print(std::string(banner_blank_lines, '\n'));
    for (int i = 0; i < 4; ++i) {
        print_rule_line();
    }
    print("Kelvorn v" + std::string(version) + " - " + contact_address + "\n");
    for (int i = 0; i < 4; ++i) {
        print_rule_line();
    }
    print("\n");
}

bool confirm_overwrite(const std::string& path) {
    print("File " + path + " already exists. Confirm overwrite? [Y/n] ");
    bool consent = false;
    for (;;) {
        const int c = read_char();
        if (c == EOF) {
            // Nobody is there to answer: keep the existing file.
            consent = false;
            break;
        }
        const char answer = static_cast<char>(c & 0xFF);
        if (answer == 'n' || answer == 'N') {
            consent = false;
            break;
        }
        if (answer == 'y' || answer == 'Y' || answer == '\n') {
            consent = true;
            break;
        }
    }
    print_rule_line();
    return consent;
}

int press_enter_to_quit(int status) {
    print("Press ENTER to quit\n");
    read_char();
    return status;
}

int run_to_closing_prompt(const std::function<int()>& run, std::string_view out_of_memory) {
    int status = exit_failed;
    try {
        status = run();
    } catch (const std::bad_alloc&) {
        print(out_of_memory);
        status = exit_failed;
    }
    return press_enter_to_quit(status);
}

}  // namespace kelvorn::driver
