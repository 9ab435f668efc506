/*
 * Writes lines to standard output at once and redraws a progress text in place, with drawn_
 * holding the width to blank before the next full line.
 */
#include "midi/console.h"

#include <cstdio>

#include "driver/platform.h"

namespace kelvorn::midi {

namespace {

void write(const std::string& text) {
    driver::platform::write_standard_output(text);
    std::fflush(stdout);
}

}  // namespace

void StandardOutput::say(const std::string& line) {
    clear_progress();
    write(line + "\n");
}

void StandardOutput::progress(const std::string& text) {
    if (!terminal_) {
        return;
    }
    std::string line = "\r" + text;
    // "90%" after "100%" would leave a stray character: one blank covers it, and the second write
    // puts the cursor back behind the text.
    if (text.size() < drawn_) {
        line += std::string(drawn_ - text.size(), ' ') + "\r" + text;
    }
    write(line);
    drawn_ = text.size();
}

void StandardOutput::clear_progress() {
    if (drawn_ > 0) {
        write("\r" + std::string(drawn_, ' ') + "\r");
        drawn_ = 0;
    }
}

}  // namespace kelvorn::midi
