#include "midi/loopback.h"

#include <algorithm>

#include "dump/format.h"
#include "dump/regions.h"

namespace kelvorn::midi {

namespace {

using dump::sysex_end;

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

LoopbackResult judge_loopback(const Pacing& pacing, std::span<const std::uint8_t> sent,
                              std::span<const std::uint8_t> received) {
    return LoopbackResult{pacing, dump::judge_echo(sent, received)};
}

std::string nothing_came_back_line(const std::string& in) {
    return "nothing came back on '" + in + "' within " +
           std::to_string(loopback_first_byte_wait.count() / 1000) +
           " s: cable the interface's MIDI OUT to its own MIDI IN, with no device between, and "
           "test again";
}

std::string setting_name(const Pacing& pacing) {
    return "--chunk " + std::to_string(pacing.block_size) + " --delay " +
           std::to_string(pacing.pause.count());
}

std::string result_line(const LoopbackResult& result) {
    std::string name = setting_name(result.pacing);
    name.resize(std::max<std::size_t>(name.size() + 2, 26), ' ');
    return name + dump::echo_words(result.echo);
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
        // Nothing back up to the default: no cable. The first setting alone
        // does not tell: on ALSA's sequencer a SysEx message that lost its
        // F7 never reaches the program (the kernel and RtMidi hold its bytes
        // until an F7 comes, and RtMidi cannot send a lone one), so through
        // a weak interface every setting that breaks brings nothing back.
        anything_back = anything_back || !report.results.back().nothing();
        if (!anything_back && pacing.block_size == default_pacing.block_size &&
            pacing.pause == default_pacing.pause) {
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

bool came_back_whole(const std::vector<LoopbackResult>& results, const Pacing& pacing) {
    return std::any_of(results.begin(), results.end(), [&](const LoopbackResult& result) {
        return result.pacing.block_size == pacing.block_size &&
               result.pacing.pause == pacing.pause && result.whole();
    });
}

std::string default_works_line(const Pacing& recommended) {
    const std::string works = "The default works with this interface";
    if (paced_duration(dump::dump_size, recommended) >=
        paced_duration(dump::dump_size, default_pacing)) {
        return works + ".";
    }
    return works + "; " + setting_name(recommended) + " is faster and came back whole.";
}

}  // namespace kelvorn::midi
