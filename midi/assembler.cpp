/*
 * Runs a state machine whose state outlasts each feed() call, so a message begun in one call can
 * finish in a later one. take() sorts each byte, keep() stores and counts it, and finish() hands
 * the message over and resets the state.
 */
#include "midi/assembler.h"

#include <utility>

#include "dump/format.h"

namespace kelvorn::midi {

namespace {

using dump::sysex_end;
using dump::sysex_start;
constexpr std::uint8_t first_real_time = 0xF8;
constexpr std::uint8_t status_bit = 0x80;

}  // namespace

std::vector<StreamEvent> SysexAssembler::feed(std::span<const std::uint8_t> bytes) {
    std::vector<StreamEvent> events;
    for (const std::uint8_t byte : bytes) {
        take(byte, events);
    }
    return events;
}

void SysexAssembler::take(std::uint8_t byte, std::vector<StreamEvent>& events) {
    if (byte >= first_real_time) {
        return;  // real-time bytes may come anywhere and belong to no message
    }
    if (in_sysex_ && byte == sysex_end) {
        keep(byte);
        events.push_back(finish(StreamEvent::sysex));
        return;
    }
    if ((byte & status_bit) == 0) {
        if (in_sysex_) {
            keep(byte);
        }
        return;  // outside SysEx, data bytes belong to the other messages
    }
    // An F7 inside SysEx has already returned, so this status byte cuts the message short and is
    // still handled below: F0 01 90 gives broken_sysex of length 2, then other_message 90.
    if (in_sysex_) {
        events.push_back(finish(StreamEvent::broken_sysex));
    }
    if (byte == sysex_start) {
        in_sysex_ = true;
        // A stray F7 outside SysEx gives no event.
        keep(byte);
    } else if (byte != sysex_end) {
        events.push_back(StreamEvent{StreamEvent::other_message, Bytes{byte}});
    }
}

void SysexAssembler::keep(std::uint8_t byte) {
    // Counts past the limit too: with kept_bytes_ at 2, F0 01 02 F7 keeps F0 01 but reports length
    // 4.
    ++length_;
    if (message_.size() < kept_bytes_) {
        message_.push_back(byte);
    }
}

StreamEvent SysexAssembler::finish(StreamEvent::Kind kind) {
    StreamEvent event{kind, std::exchange(message_, {}), length_};
    in_sysex_ = false;
    length_ = 0;
    return event;
}

}  // namespace kelvorn::midi
