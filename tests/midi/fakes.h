// A clock and a port for the transfers, without any MIDI system: time moves
// only when the transfer sleeps or waits, and the bytes the device sends
// arrive when the script says.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "midi/port.h"

namespace kelvorn::midi::test {

class FakeClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void sleep_for(Milliseconds pause) override { now_ += pause; }
    void advance_to(TimePoint t) { now_ = std::max(now_, t); }
    Milliseconds since_start() const {
        return std::chrono::duration_cast<Milliseconds>(now_ - start);
    }

    const TimePoint start = TimePoint{} + std::chrono::hours(1);

private:
    TimePoint now_ = start;
};

struct Arrival {
    Milliseconds at;  // since the clock's start
    Bytes bytes;
};

struct SentBlock {
    Milliseconds at;
    Bytes bytes;
};

class FakePort final : public Port {
public:
    explicit FakePort(FakeClock& clock, std::vector<Arrival> script = {})
        : clock_(clock), script_(std::move(script)) {}

    // The send with this number (from 0) fails.
    std::optional<std::size_t> failing_send;
    std::vector<SentBlock> sent;

    void send(std::span<const std::uint8_t> block) override {
        if (failing_send && *failing_send == sends_++) {
            throw PortError("the interface went away");
        }
        sent.push_back({clock_.since_start(), Bytes(block.begin(), block.end())});
    }

    Bytes receive(TimePoint deadline) override {
        if (next_ < script_.size() && clock_.start + script_[next_].at <= deadline) {
            clock_.advance_to(clock_.start + script_[next_].at);
            return script_[next_++].bytes;
        }
        clock_.advance_to(deadline);
        return {};
    }

private:
    FakeClock& clock_;
    std::vector<Arrival> script_;
    std::size_t next_ = 0;
    std::size_t sends_ = 0;
};

}  // namespace kelvorn::midi::test
