#include "midi/loopback.h"

#include <algorithm>

#include "dump/format.h"
#include "dump/regions.h"

namespace kelvorn::midi {

namespace {

using dump::sysex_end;
using dump::sysex_start;
constexpr std::uint8_t non_commercial_id = 0x7D;
constexpr std::uint8_t first_real_time = 0xF8;

// Gathers what comes back after a send, until its F7, or a quiet spell once
// bytes have come, or `first_wait` with nothing at all.
Bytes gather_echo(Port& in, Clock& clock, const Watch& watch, Milliseconds first_wait,
                  bool& interrupted) {
    Bytes echo;
    TimePoint last = clock.now();
    for (;;) {
        const Milliseconds wait = echo.empty() ? first_wait : loopback_quiet;
        const TimePoint now = clock.now();
        if (now - last >= wait) {
            return echo;
        }
        if (watch.stopped()) {
            interrupted = true;
            return echo;
        }
        const Bytes bytes = in.receive(std::min(last + wait, now + poll_interval));
        if (bytes.empty()) {
            continue;
        }
        echo.insert(echo.end(), bytes.begin(), bytes.end());
        last = clock.now();
        if (std::find(bytes.begin(), bytes.end(), sysex_end) != bytes.end()) {
            return echo;
        }
    }
}

bool has_end(const Bytes& echo) {
    return std::find(echo.begin(), echo.end(), sysex_end) != echo.end();
}

// What comes back of the message. A MIDI system hands on the bytes of a SysEx
// message that lost its F7 only once one comes (RtMidi) or its buffer is full
// (WinMM): a lone F7 sent after them brings them out, and is no part of what
// came back.
Bytes echo_of_message(Port& out, Port& in, Clock& clock, const Watch& watch, bool& interrupted) {
    Bytes echo = gather_echo(in, clock, watch, loopback_first_byte_wait, interrupted);
    if (has_end(echo) || interrupted) {
        return echo;
    }
    const std::array<std::uint8_t, 1> end = {sysex_end};
    out.send(end);
    Bytes rest = gather_echo(in, clock, watch, loopback_quiet, interrupted);
    if (!rest.empty() && rest.back() == sysex_end) {
        rest.pop_back();
    }
    echo.insert(echo.end(), rest.begin(), rest.end());
    return echo;
}

}  // namespace

Bytes loopback_message() {
    Bytes message(dump::dump_size);
    message.front() = sysex_start;
    message[1] = non_commercial_id;
    for (std::size_t i = 2; i + 1 < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i % 0x80);
    }
    message.back() = sysex_end;
    return message;
}

LoopbackResult judge_loopback(const Pacing& pacing, std::span<const std::uint8_t> sent,
                              std::span<const std::uint8_t> received) {
    Bytes kept;
    std::copy_if(received.begin(), received.end(), std::back_inserter(kept),
                 [](std::uint8_t byte) { return byte < first_real_time; });
    LoopbackResult result{pacing, sent.size(), kept.size(), std::nullopt};
    const auto [wrong, unused] = std::mismatch(sent.begin(), sent.end(), kept.begin(), kept.end());
    if (wrong != sent.end() || kept.size() != sent.size()) {
        result.first_wrong = static_cast<std::size_t>(wrong - sent.begin());
    }
    return result;
}

std::string setting_name(const Pacing& pacing) {
    return "--chunk " + std::to_string(pacing.block_size) + " --delay " +
           std::to_string(pacing.pause.count());
}

std::string result_line(const LoopbackResult& result) {
    std::string name = setting_name(result.pacing);
    name.resize(std::max<std::size_t>(name.size() + 2, 26), ' ');
    if (result.whole()) {
        return name + "came back whole";
    }
    if (result.nothing()) {
        return name + "nothing came back";
    }
    const std::string at = dump::hex_offset(*result.first_wrong);
    if (result.received < result.sent) {
        return name + "broke at offset " + at + ": " +
               std::to_string(result.sent - result.received) + " of " +
               std::to_string(result.sent) + " bytes lost";
    }
    return name + "came back changed from offset " + at + ": " + std::to_string(result.received) +
           " bytes for " + std::to_string(result.sent);
}

LoopbackReport run_loopback(Port& out, Port& in, Clock& clock, std::span<const Pacing> settings,
                            const LoopbackWatch& watch) {
    const Bytes message = loopback_message();
    LoopbackReport report;
    bool anything_back = false;
    for (const Pacing& pacing : settings) {
        if (watch.trying) {
            watch.trying(pacing);
        }
        const SendReport sent = send_paced(out, clock, message, pacing, watch.transfer);
        if (sent.interrupted) {
            report.interrupted = true;
            return report;
        }
        if (!sent.failure.empty()) {
            report.failure = sent.failure;
            return report;
        }
        Bytes echo;
        try {
            echo = echo_of_message(out, in, clock, watch.transfer, report.interrupted);
        } catch (const PortError& error) {
            report.failure = error.what();
            return report;
        }
        if (report.interrupted) {
            return report;
        }
        report.results.push_back(judge_loopback(pacing, message, echo));
        if (watch.finished) {
            watch.finished(report.results.back());
        }
        anything_back = anything_back || !report.results.back().nothing();
        if (!anything_back) {
            return report;
        }
    }
    return report;
}

std::optional<Pacing> recommended_setting(const std::vector<LoopbackResult>& results) {
    if (results.empty() || !results.back().whole()) {
        return std::nullopt;
    }
    std::size_t steady = results.size() - 1;
    while (steady > 0 && results[steady - 1].whole()) {
        --steady;
    }
    return results[std::min(steady + 1, results.size() - 1)].pacing;
}

}  // namespace kelvorn::midi
