/*
 * Sends a message in paced blocks, waits for a dump to arrive, and words the outcome for the user.
 * A send goes block by block: check for a stop, send, report, then pause while listening for an
 * echo; every way out of that loop passes the step that closes a broken message. A receive polls
 * in short waits and feeds each batch to DumpWait, which assembles messages, picks out the dump
 * and keeps the time. A PortError does not leave these loops: it ends up in the report, or is
 * dropped where only listening failed.
 */
#include "midi/transfer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "dump/decoder.h"
#include "dump/format.h"
#include "midi/assembler.h"
#include "midi/device_modes.h"

namespace kelvorn::midi {

namespace {

using dump::sysex_end;

constexpr const char* send_again = "press SYSEX SEND on the FCB1010";

void report_progress(const Watch& watch, std::size_t bytes, Milliseconds left) {
    if (watch.progress) {
        watch.progress(bytes, left);
    }
}

void pass_over(const Watch& watch, const std::string& line) {
    if (watch.passed_over) {
        watch.passed_over(line);
    }
}

// Ends a SysEx message that was cut short; the port may be what failed, so
// a second failure changes nothing.
void close_broken_message(Port& port, std::span<const std::uint8_t> message, std::size_t sent) {
    // There is nothing to end when no byte went out, when the last block already carried the F7,
    // or when the message does not end in F7 at all. `sent == 0` comes first, so an empty message
    // never reaches back().
    if (sent == 0 || sent == message.size() || message.back() != sysex_end) {
        return;
    }
    const std::array<std::uint8_t, 1> end = {sysex_end};
    try {
        port.send(end);
    } catch (const PortError&) {
    }
}

Milliseconds left_until(const Clock& clock, TimePoint deadline) {
    // Rounds up, so that 0.4 ms left counts as 1 ms and a sleep of this length does not end before
    // the deadline; a deadline already past gives 0.
    return std::max(Milliseconds(0), std::chrono::ceil<Milliseconds>(deadline - clock.now()));
}

// The line for a message that is no dump; empty when it is not worth a line.
std::string passed_over_line(const StreamEvent& event, bool& other_reported) {
    switch (event.kind) {
        case StreamEvent::sysex:
            return message_refusal(event.bytes);
        case StreamEvent::broken_sysex:
            return "A SysEx message broke off after " + std::to_string(event.length) +
                   " bytes: another message began before its F7";
        case StreamEvent::other_message:
            // A device that plays sends such messages at every step: say it once.
            if (other_reported) {
                return {};
            }
            // The flag belongs to the caller and lasts across batches, so the line appears once in
            // a whole wait.
            other_reported = true;
            return message_kind_name(event.bytes, 1) +
                   " arrived instead of a SysEx message: the device is playing, not sending its "
                   "dump";
    }
    return {};
}

// The pause after a block, listening on the input when there is one; true
// when the message came back.
bool pause_listening(Clock& clock, Milliseconds pause, Listening*& listening) {
    // `listening` refers to the caller's own pointer: clearing it after an input failure turns the
    // later pauses of the same send into plain sleeps.
    if (listening == nullptr) {
        clock.sleep_for(pause);
        return false;
    }
    const TimePoint end = clock.now() + pause;
    try {
        // The input may hand over bytes before `end`, so one call is not a full pause; without the
        // loop, an early arrival would let the next block out too soon. Only an echo cuts the
        // pause short, as sending stops then anyway.
        do {
            listening->listener.take(listening->input.receive(end));
        } while (!listening->listener.echoed() && clock.now() < end);
    } catch (const PortError&) {
        // The dump goes on without the input: what matters is that it is sent.
        listening = nullptr;
        // Sleeps only the rest: an input that fails 5 ms into a 19 ms pause leaves 14 ms.
        clock.sleep_for(left_until(clock, end));
        return false;
    }
    return listening->listener.echoed();
}

}  // namespace

SendReport send_paced(Port& port, Clock& clock, std::span<const std::uint8_t> message,
                      const Pacing& pacing, const Watch& watch, Listening* listening) {
    SendReport report;
    for (const auto block : split_into_blocks(message, pacing.block_size)) {
        if (watch.stopped()) {
            report.interrupted = true;
            break;
        }
        try {
            port.send(block);
        } catch (const PortError& error) {
            report.failure = error.what();
            break;
        }
        // Counts only blocks the port accepted, so after a failure it is the length known to have
        // gone out, which the closing step relies on.
        report.bytes_sent += block.size();
        report_progress(watch, report.bytes_sent, Milliseconds(0));
        // The pause follows the last block too, so an echo can still be found when all bytes are
        // out.
        if (pause_listening(clock, pacing.pause, listening)) {
            report.echoed = true;
            break;
        }
    }
    close_broken_message(port, message, report.bytes_sent);
    return report;
}

void listen_after_send(Listening& listening, Clock& clock, Milliseconds wait, const Watch& watch) {
    const TimePoint end = clock.now() + wait;
    try {
        // Waits in slices of at most `poll_interval`, so that a stop is noticed between them
        // instead of after the whole wait.
        while (clock.now() < end && !listening.listener.echoed() && !watch.stopped()) {
            listening.listener.take(
                listening.input.receive(std::min(end, clock.now() + poll_interval)));
        }
    } catch (const PortError&) {
        // What the input would have said is lost; the dump itself went out.
    }
}

std::string message_refusal(std::span<const std::uint8_t> message) {
    const std::string_view bytes(reinterpret_cast<const char*>(message.data()), message.size());
    const std::optional<dump::Refusal> refused = dump::judge_dump(bytes);
    return refused ? dump::refusal_sentence(*refused, "message") : std::string();
}

bool is_preset_dump(std::span<const std::uint8_t> message) {
    // judge_dump returns a refusal or nothing; nothing means the message is a dump.
    return !dump::judge_dump(
        std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
}

DumpWait::DumpWait(TimePoint start, Milliseconds timeout)
    // One byte more than a dump is enough to tell a dump's length from any other.
    : assembler_(dump::dump_size + 1), deadline_(start + timeout), last_arrival_(start) {}

std::optional<Bytes> DumpWait::take(std::span<const std::uint8_t> bytes, TimePoint now,
                                    std::vector<std::string>& passed_over) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // Empty batches returned above, so polls that bring nothing do not make a stalled message look
    // alive.
    last_arrival_ = now;
    for (StreamEvent& event : assembler_.feed(bytes)) {
        if (event.kind == StreamEvent::sysex && is_preset_dump(event.bytes)) {
            // Returns at the first dump: later events of the same batch are not looked at, but
            // lines already in `passed_over` remain for the caller.
            return std::move(event.bytes);
        }
        if (std::string line = passed_over_line(event, other_reported_); !line.empty()) {
            passed_over.push_back(std::move(line));
        }
    }
    return std::nullopt;
}

bool DumpWait::message_under_way(TimePoint now) const {
    return assembler_.pending() > 0 && now - last_arrival_ < message_gap_limit;
}

// The deadline does not cut off a message that is still arriving: with a 60 s timeout, a dump that
// begins at 59.8 s may finish after it. Once the bytes stall for `message_gap_limit`, the wait is
// over.
bool DumpWait::timed_out(TimePoint now) const {
    return now >= deadline_ && !message_under_way(now);
}

std::size_t DumpWait::pending() const {
    return assembler_.pending();
}

ReceiveReport receive_dump(Port& port, Clock& clock, Milliseconds timeout, const Watch& watch) {
    DumpWait wait(clock.now(), timeout);
    for (;;) {
        const TimePoint now = clock.now();
        if (wait.timed_out(now)) {
            return ReceiveReport{ReceiveReport::timed_out, {}, wait.pending(), {}};
        }
        if (watch.stopped()) {
            return ReceiveReport{ReceiveReport::interrupted, {}, wait.pending(), {}};
        }
        report_progress(watch, wait.pending(), left_until(clock, wait.deadline()));
        // While a message is under way the deadline may already be past; capping the wait by it
        // would make receive return at once and the loop spin. Otherwise the cap keeps the wait
        // from overrunning the deadline.
        const TimePoint wait_until = wait.message_under_way(now)
                                         ? now + poll_interval
                                         : std::min(now + poll_interval, wait.deadline());
        Bytes bytes;
        try {
            bytes = port.receive(wait_until);
        } catch (const PortError& error) {
            return ReceiveReport{ReceiveReport::failed, {}, wait.pending(), error.what()};
        }
        std::vector<std::string> passed_over;
        std::optional<Bytes> dump = wait.take(bytes, clock.now(), passed_over);
        // Reported before the return below, so that messages ahead of the dump in the same batch
        // still get their lines.
        for (const std::string& line : passed_over) {
            pass_over(watch, line);
        }
        if (dump) {
            return ReceiveReport{ReceiveReport::arrived, std::move(*dump), 0, {}};
        }
    }
}

std::string waiting_for_dump_line(const std::string& port, std::chrono::seconds timeout) {
    return "Waiting up to " + std::to_string(timeout.count()) + " s for the dump on '" + port +
           "': " + sysex_send_mode + ".";
}

std::string still_waiting_line(const std::string& passed_over) {
    return passed_over + ". Still waiting: " + send_again + ".";
}

std::string no_dump_line(const ReceiveReport& report, const std::string& port,
                         std::chrono::seconds timeout, const std::string& nothing,
                         const DumpWaitWords& words) {
    // Tested first, because an interrupted wait may also hold part of a message and would
    // otherwise be worded as a timeout.
    if (report.outcome == ReceiveReport::interrupted) {
        return "interrupted while waiting for the dump; " + nothing;
    }
    const std::string within = " within " + std::to_string(timeout.count()) + " s";
    if (report.partial > 0) {
        return "a SysEx message began on '" + port + "' but " + std::to_string(report.partial) +
               " bytes on it had not ended" + within + "; " + nothing +
               ": check the connection and send the dump again";
    }
    return "no preset dump arrived on '" + port + "'" + within + "; " + nothing + ": " +
           send_again + " while " + words.waiter + " waits" + words.longer;
}

}  // namespace kelvorn::midi
