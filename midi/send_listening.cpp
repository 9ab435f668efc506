/*
 * Judges what comes back while a dump goes out and words it for the user. Each batch of bytes goes
 * two ways: byte by byte against the sent message, to find an echo, and through the assembler,
 * whose events become the empty-SysEx flag or an entry in the list of kinds. Both keep their state
 * between batches, so an echo may be split over several of them. The echo flag is never cleared,
 * and once set it silences the answer lines.
 */
#include "midi/send_listening.h"

#include <algorithm>

#include "dump/format.h"

namespace kelvorn::midi {

namespace {

constexpr std::uint8_t first_real_time = 0xF8;
// Enough of an answer to tell an empty SysEx message from any other.
constexpr std::size_t answer_kept_bytes = 2;

}  // namespace

SendListener::SendListener(std::span<const std::uint8_t> message)
    : message_(message.begin(), message.end()), assembler_(answer_kept_bytes) {}

void SendListener::take(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        look_for_echo(byte);
    }
    for (const StreamEvent& event : assembler_.feed(bytes)) {
        note_answer(event);
    }
}

// The echo is the message from its first byte, in order; real-time bytes
// may come between its bytes on the way back.
void SendListener::look_for_echo(std::uint8_t byte) {
    // Stopping once the echo is found also keeps `matched_` inside the message: one of 16 bytes or
    // fewer matches in full, and the next index would lie past its end. An empty message has no
    // first byte to compare with.
    if (echoed_ || byte >= first_real_time || message_.empty()) {
        return;
    }
    if (byte == message_[matched_]) {
        ++matched_;
    } else {
        // The byte that breaks a match may itself begin the echo: when the message starts with F0
        // and a stray F0 comes before it, the second F0 restarts the count at 1, not 0.
        matched_ = byte == message_.front() ? 1 : 0;
    }
    echoed_ = matched_ >= std::min(echo_evidence, message_.size());
}

void SendListener::note_answer(const StreamEvent& event) {
    if (event.kind == StreamEvent::sysex && event.length == 2) {
        empty_sysex_ = true;
        return;
    }
    // The name of a SysEx message includes its length, so answers of 12 and 20 bytes get a line
    // each, while Note Ons of different keys share one.
    const std::string kind = message_kind_name(event.bytes, event.length);
    if (std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end()) {
        kinds_.push_back(kind);
    }
}

std::vector<std::string> SendListener::answer_lines(const std::string& port,
                                                    const std::string& verify) const {
    std::vector<std::string> lines;
    if (echoed_) {
        return lines;  // the echo is said on its own
    }
    if (empty_sysex_) {
        lines.push_back(
            "The FCB1010 answered on '" + port +
            "' with an empty SysEx message (F0 F7). Owners report this answer each time the "
            "device did not take a dump; that is their experience, not the maker's word. Check "
            "that SYSEX RCV was chosen, that MIDI merge is off, that the device's MIDI IN was "
            "connected only once it was in its configuration mode, and that you leave the "
            "configuration mode with DOWN; then send again and check with " +
            verify + ".");
    }
    for (const std::string& kind : kinds_) {
        lines.push_back(kind + " came back on '" + port + "' after the dump.");
    }
    return lines;
}

std::string echo_line(const std::string& port, std::size_t sent, std::size_t total) {
    const std::string stopped = sent < total ? "; sending stopped after " + std::to_string(sent) +
                                                   " of " + std::to_string(total) + " bytes"
                                             : "";
    return "the dump came back on '" + port + "' as it went out" + stopped +
           ": MIDI merge is on in the FCB1010's global setup, or a MIDI thru or a cable loop "
           "sends it back. Switch merge off in the global setup (switch the FCB1010 on holding "
           "DOWN, then CONFIG), take out any loop, and send again: the FCB1010 may hold a "
           "garbled dump";
}

std::string message_kind_name(std::span<const std::uint8_t> message, std::size_t length) {
    if (message.empty()) {
        return "A message";
    }
    // Tested before the mask below, which would leave F0 to the default case. For channel messages
    // the mask drops the channel in the low four bits: 0x93 becomes 0x90, a Note On.
    if (message.front() == dump::sysex_start) {
        return "A SysEx message of " + std::to_string(length) + " bytes";
    }
    switch (message.front() & 0xF0) {
        case 0x80:
            return "A Note Off";
        case 0x90:
            return "A Note On";
        case 0xA0:
            return "A Poly Pressure message";
        case 0xB0:
            return "A Control Change";
        case 0xC0:
            return "A Program Change";
        case 0xD0:
            return "A Channel Pressure message";
        case 0xE0:
            return "A Pitch Bend message";
        default:
            return "A System Common message";
    }
}

}  // namespace kelvorn::midi
