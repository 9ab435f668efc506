// The one MIDI port a transfer uses, and the clock that paces it: small
// interfaces, so that the transfers run against RtMidi in the program and
// against fakes in the unit tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kelvorn::midi {

using Bytes = std::vector<std::uint8_t>;
using TimePoint = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// What a port reports when the MIDI system fails it: what failed and why,
// one line without its line end.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Port {
public:
    virtual ~Port() = default;
    // Hands `block` to the MIDI system as it is, whether or not it is a
    // whole MIDI message; throws PortError when the system refuses it.
    virtual void send(std::span<const std::uint8_t> block) = 0;
    // The bytes that arrived since the last call, in order; waits for some
    // until `deadline` and is empty when none came.
    virtual Bytes receive(TimePoint deadline) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleep_for(Milliseconds pause) = 0;
};

// The clock of the running program.
class SteadyClock final : public Clock {
public:
    TimePoint now() const override;
    void sleep_for(Milliseconds pause) override;
};

}  // namespace kelvorn::midi
