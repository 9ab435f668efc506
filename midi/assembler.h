// Joins the bytes that arrive on a MIDI input into whole SysEx messages.
//
// A MIDI system may hand a long SysEx message over in pieces, and other
// messages may come between them: real-time bytes (clock, active sensing)
// may even come in the middle of a SysEx message, and any other status byte
// ends it. The assembler follows those rules of the MIDI stream byte by byte,
// so it does not matter how the system cuts the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "midi/port.h"

namespace kelvorn::midi {

struct StreamEvent {
    enum Kind : std::uint8_t {
        sysex,          // a complete message, F0 to F7
        broken_sysex,   // a message that another status byte ended before its F7
        other_message,  // the status byte of any message that is not SysEx
    };
    Kind kind;
    Bytes bytes;  // sysex, broken_sysex: the bytes as far as kept; other_message: the status byte
    std::size_t length = 0;  // sysex, broken_sysex: how many bytes the message had
};

class SysexAssembler {
public:
    // Keeps at most `kept_bytes` of each message (the rest is counted, not
    // kept), so an endless message cannot use up memory.
    explicit SysexAssembler(std::size_t kept_bytes) : kept_bytes_(kept_bytes) {}

    // Takes the next bytes of the stream; hands back what they complete.
    std::vector<StreamEvent> feed(std::span<const std::uint8_t> bytes);

    // The bytes of the SysEx message under way; 0 when none is.
    std::size_t pending() const { return in_sysex_ ? length_ : 0; }

private:
    void take(std::uint8_t byte, std::vector<StreamEvent>& events);
    void keep(std::uint8_t byte);
    StreamEvent finish(StreamEvent::Kind kind);

    std::size_t kept_bytes_;
    bool in_sysex_ = false;
    Bytes message_;
    std::size_t length_ = 0;
};

}  // namespace kelvorn::midi
