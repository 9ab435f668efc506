/*
 * Builds a patterned SysEx message for a cabled loop, compares it with the bytes heard back, and
 * turns the resulting Echo into one sentence for the user.
 */
#include "dump/loopback_message.h"

#include <algorithm>
#include <iterator>

#include "dump/format.h"
#include "dump/regions.h"

namespace kelvorn::dump {

namespace {

// MIDI real-time status bytes run from 0xF8 to 0xFF; the closing F7 lies just below and is kept.
constexpr std::uint8_t first_real_time = 0xF8;

}  // namespace

std::vector<std::uint8_t> loopback_message() {
    std::vector<std::uint8_t> message(dump_size);
    message.front() = sysex_start;
    message[1] = loopback_id;
    for (std::size_t i = 2; i + 1 < message.size(); ++i) {
        // The remainder keeps data bytes below 0x80: offset 0x85 holds 0x05.
        message[i] = static_cast<std::uint8_t>(i % 0x80);
    }
    message.back() = sysex_end;
    return message;
}

Echo judge_echo(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received) {
    std::vector<std::uint8_t> kept;
    std::copy_if(received.begin(), received.end(), std::back_inserter(kept),
                 [](std::uint8_t byte) { return byte < first_real_time; });
    Echo echo{sent.size(), kept.size(), std::nullopt};
    const auto [wrong, unused] = std::mismatch(sent.begin(), sent.end(), kept.begin(), kept.end());
    // Extra bytes after a full copy leave `wrong` at the end, so the sizes are compared too;
    // first_wrong is then sent.size().
    if (wrong != sent.end() || kept.size() != sent.size()) {
        echo.first_wrong = static_cast<std::size_t>(wrong - sent.begin());
    }
    return echo;
}

std::string echo_words(const Echo& echo) {
    if (echo.whole()) {
        return "came back whole";
    }
    if (echo.nothing()) {
        return "nothing came back";
    }
    // first_wrong holds a value here, since whole() has returned already.
    const std::string at = hex_offset(*echo.first_wrong);
    if (echo.received < echo.sent) {
        return "broke at offset " + at + ": " + std::to_string(echo.sent - echo.received) + " of " +
               std::to_string(echo.sent) + " bytes lost";
    }
    return "came back changed from offset " + at + ": " + std::to_string(echo.received) +
           " bytes for " + std::to_string(echo.sent);
}

}  // namespace kelvorn::dump
