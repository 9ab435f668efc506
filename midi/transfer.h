// The transfers of a preset dump over one MIDI port: sending it in paced
// blocks, and waiting for the one SysEx message that is a preset dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/assembler.h"
#include "midi/pacing.h"
#include "midi/port.h"
#include "midi/send_listening.h"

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
    bool echoed = false;  // the message came back on the input listened on
};

// The interface's input, listened on while a message goes out.
struct Listening {
    Port& input;
    SendListener& listener;
};

// Sends `message` in the blocks of `pacing`, pausing after each. A message
// that ends early (a failed block, a stop, its echo) is closed with F7 where
// possible, so the device does not take what comes next for the rest of it.
// With `listening`, the pauses listen on the input, and the send stops as
// soon as the message comes back; an input that fails is no longer heard.
SendReport send_paced(Port& port, Clock& clock, std::span<const std::uint8_t> message,
                      const Pacing& pacing, const Watch& watch = {},
                      Listening* listening = nullptr);

// Listens on the input for `wait` after a send, or until an echo or a stop.
void listen_after_send(Listening& listening, Clock& clock, Milliseconds wait,
                       const Watch& watch = {});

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

// The wait for a preset dump, a step at a time: what receive_dump does on a
// port, for a caller that is handed the bytes as they arrive (the page, on
// Web MIDI) rather than asking for them.
class DumpWait {
public:
    DumpWait(TimePoint start, Milliseconds timeout);

    // Takes bytes that arrived at `now`: the dump when they complete one.
    // Each message passed over before it adds its line to `passed_over`.
    std::optional<Bytes> take(std::span<const std::uint8_t> bytes, TimePoint now,
                              std::vector<std::string>& passed_over);

    // Whether a SysEx message is under way at `now`: its bytes still coming,
    // none more than message_gap_limit apart.
    bool message_under_way(TimePoint now) const;
    // Whether the wait is over at `now` with no dump: the time is up and no
    // message is under way.
    bool timed_out(TimePoint now) const;
    // The bytes of the SysEx message under way; 0 when none is.
    std::size_t pending() const;
    TimePoint deadline() const { return deadline_; }

private:
    SysexAssembler assembler_;
    TimePoint deadline_;
    TimePoint last_arrival_;
    bool other_reported_ = false;
};

// The lines said around a wait for the device's dump, by kelvorn-midi and
// by the page alike. `waiter` is who waits ("kelvorn-midi", "the page");
// `longer`, how to wait longer, or empty.
struct DumpWaitWords {
    std::string waiter;
    std::string longer;
};

// "Waiting up to 60 s for the dump on 'PORT': press SYSEX SEND on the ..."
std::string waiting_for_dump_line(const std::string& port, std::chrono::seconds timeout);
// A message passed over, and that the wait goes on.
std::string still_waiting_line(const std::string& passed_over);
// Why a wait that ended with no dump (timed out or interrupted) found none,
// without its line end and beginning in lower case; `nothing` says what it
// leaves undone ("nothing written").
std::string no_dump_line(const ReceiveReport& report, const std::string& port,
                         std::chrono::seconds timeout, const std::string& nothing,
                         const DumpWaitWords& words);

// The line that says why a complete SysEx message is no preset dump: the
// decoder's reason, as said of a message rather than a file. Empty for a dump.
std::string message_refusal(std::span<const std::uint8_t> message);

// Whether a complete SysEx message is a preset dump.
bool is_preset_dump(std::span<const std::uint8_t> message);

}  // namespace kelvorn::midi
