// What comes back on the interface's MIDI IN while a dump goes out to the
// device, and in the moment after it.
//
// With MIDI merge on, the FCB1010 passes what arrives at its MIDI IN on to
// its MIDI OUT, so a dump sent to it comes straight back (a MIDI thru or a
// cable from the interface's OUT to its IN does the same): the device
// garbles such a transfer, and the sender stops at once. After the dump
// the device says nothing as a rule; owners report an empty SysEx message
// (F0 F7) each time it did not take one. kelvorn-midi and the page both
// listen through this one class and say what it heard in these words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "midi/assembler.h"
#include "midi/port.h"

namespace kelvorn::midi {

// How long a sender listens after the last block for the device's answer.
inline constexpr Milliseconds answer_wait{1500};

// Bytes of the message's beginning that must come back, in order, before
// they are taken for an echo rather than for chance: the dump's header and
// its first groups, which no other message begins with.
inline constexpr std::size_t echo_evidence = 16;

class SendListener {
public:
    // Listens for `message` coming back; the listener keeps its own copy.
    explicit SendListener(std::span<const std::uint8_t> message);

    // Takes the bytes that arrived on the input.
    void take(std::span<const std::uint8_t> bytes);

    // True once the message's first echo_evidence bytes came back in order.
    bool echoed() const { return echoed_; }

    // What came back besides an echo, one line each, without its line end:
    // the empty SysEx message with its checklist, any other kind once.
    // `verify` says how to check what the device holds ("--verify FILE",
    // "Verify"); `port` is the input's name.
    std::vector<std::string> answer_lines(const std::string& port, const std::string& verify) const;

private:
    void look_for_echo(std::uint8_t byte);
    void note_answer(const StreamEvent& event);

    std::vector<std::uint8_t> message_;
    std::size_t matched_ = 0;
    bool echoed_ = false;
    SysexAssembler assembler_;
    bool empty_sysex_ = false;
    std::vector<std::string> kinds_;  // of the other messages, each once, in order
};

// Why a send stopped (or ended) with its own bytes coming back on `port`,
// without its line end and beginning in lower case: merge, a thru or a
// loop, how to switch merge off, and that the device may hold a garbled
// dump. `sent` of `total` bytes went out.
std::string echo_line(const std::string& port, std::size_t sent, std::size_t total);

// "A Program Change", "A SysEx message of 12 bytes", ...: a message's kind
// by its first byte and length.
std::string message_kind_name(std::span<const std::uint8_t> message, std::size_t length);

}  // namespace kelvorn::midi
