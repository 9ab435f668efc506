// The progress line of a transfer, redrawn in place on a terminal.
#pragma once

#include <cstddef>
#include <string>

#include "midi/port.h"

namespace kelvorn::midi {

// "[##########--------------------]  33%  784 of 2352 bytes"
std::string progress_bar(std::size_t done, std::size_t total, std::size_t width = 30);

// While receiving: the time left, and the bar once bytes of a message arrive.
std::string waiting_line(std::size_t bytes, std::size_t total, Milliseconds left);

// Transfers that take at least this long show their progress on a terminal.
inline constexpr Milliseconds progress_threshold{1000};

}  // namespace kelvorn::midi
