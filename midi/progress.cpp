/*
 * Builds the text of a transfer's progress line: a countdown before any byte has arrived, then a
 * bar.
 */
#include "midi/progress.h"

#include <algorithm>

namespace kelvorn::midi {

std::string progress_bar(std::size_t done, std::size_t total, std::size_t width) {
    // Capped so that `width - filled` cannot wrap below zero; the byte count at the end of the
    // line stays uncapped.
    const std::size_t shown = std::min(done, total);
    const std::size_t filled = total == 0 ? width : shown * width / total;
    const std::size_t percent = total == 0 ? 100 : shown * 100 / total;
    std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
    const std::string percent_text = std::to_string(percent) + "%";
    line += std::string(4 - std::min<std::size_t>(4, percent_text.size()), ' ') + percent_text;
    return line + "  " + std::to_string(done) + " of " + std::to_string(total) + " bytes";
}

std::string waiting_line(std::size_t bytes, std::size_t total, Milliseconds left) {
    // Rounds up: 1 ms left still reads 1 s.
    const auto seconds = (left.count() + 999) / 1000;
    if (bytes == 0) {
        return "Waiting for the dump: " + std::to_string(seconds) + " s left";
    }
    return progress_bar(bytes, total);
}

}  // namespace kelvorn::midi
