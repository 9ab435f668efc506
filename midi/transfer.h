// The transfers of a preset dump over one MIDI port: sending it in paced
// blocks, and waiting for the one SysEx message that is a preset dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "midi/pacing.h"
#include "midi/port.h"

namespace kelvorn::midi {

// What a transfer tells its caller while it runs. Every member may be empty.
struct Watch {
    // Sending: bytes sent so far. Receiving: bytes of the SysEx message under
    // way, and the time left to wait.
    std::function<void(std::size_t bytes, Milliseconds left)> progress;
    // Receiving: a message that is no preset dump, passed over; one line
    // without its line end that says what it was.
    std::function<void(const std::string& line)> passed_over;
    // Asked between blocks and while waiting: true ends the transfer.
    std::function<bool()> stop_requested;

    bool stopped() const { return stop_requested && stop_requested(); }
};

struct SendReport {
    std::size_t bytes_sent = 0;
    bool interrupted = false;
    std::string failure;  // the MIDI system's reason when it refused a block
};

// Sends `message` in the blocks of `pacing`, pausing after each. A message
// that ends early (a failed block, a stop) is closed with F7 where possible,
// so the device does not take what comes next for the rest of it.
SendReport send_paced(Port& port, Clock& clock, std::span<const std::uint8_t> message,
                      const Pacing& pacing, const Watch& watch = {});

struct ReceiveReport {
    enum Outcome : std::uint8_t { arrived, timed_out, interrupted, failed };
    Outcome outcome = timed_out;
    Bytes dump;               // arrived: the 2352 bytes, checked as the decoder does
    std::size_t partial = 0;  // timed out: the bytes of a SysEx message left unfinished
    std::string failure;      // failed: the MIDI system's reason
};

// How often a wait looks at the clock, the stop request and the progress.
inline constexpr Milliseconds poll_interval{100};
// A message under way when the time is up is waited for while its bytes
// keep coming, no more than this far apart.
inline constexpr Milliseconds message_gap_limit{1000};

// Waits up to `timeout` for a SysEx message that is a preset dump; every
// other message is passed over with its reason through the watch.
ReceiveReport receive_dump(Port& port, Clock& clock, Milliseconds timeout, const Watch& watch = {});

// The line that says why a complete SysEx message is no preset dump: the
// decoder's reason, as said of a message rather than a file. Empty for a dump.
std::string message_refusal(std::span<const std::uint8_t> message);

// Whether a complete SysEx message is a preset dump.
bool is_preset_dump(std::span<const std::uint8_t> message);

}  // namespace kelvorn::midi
