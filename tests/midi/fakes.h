// A clock, ports, a MIDI system and a console for the transfers and the
// actions, without any MIDI system: time moves only when the transfer sleeps
// or waits, and the bytes the device sends arrive when the script says.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "midi/console.h"
#include "midi/midi_system.h"
#include "midi/port.h"
#include "weak_interface.h"

namespace kelvorn::midi::test {

// A USB MIDI interface carries SysEx in packets of three bytes, and only a
// message's last packet may hold fewer: every block handed to a MIDI system
// but the one that ends a message (with its F7) is a multiple of 3 bytes.
inline void expect_whole_packets(std::span<const std::uint8_t> block) {
    if (block.size() % 3 != 0 && (block.empty() || block.back() != 0xF7)) {
        ADD_FAILURE() << "a block of " << block.size()
                      << " bytes that is no multiple of 3 and does not end its message";
    }
}

// Polls of a port in a row, each with a deadline already past, that a
// transfer may make before the fakes take it for a wait that spins.
inline constexpr std::size_t most_still_polls = 1000;

class FakeClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void sleep_for(Milliseconds pause) override { now_ += pause; }
    void advance_to(TimePoint t) { now_ = std::max(now_, t); }
    Milliseconds since_start() const {
        return std::chrono::duration_cast<Milliseconds>(now_ - start);
    }
    std::int64_t microseconds() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(now_ - start).count();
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
    // The receive with this number (from 0) fails.
    std::optional<std::size_t> failing_receive;
    std::vector<SentBlock> sent;

    void send(std::span<const std::uint8_t> block) override {
        expect_whole_packets(block);
        if (failing_send && *failing_send == sends_++) {
            throw PortError("the interface went away");
        }
        sent.push_back({clock_.since_start(), Bytes(block.begin(), block.end())});
    }

    Bytes receive(TimePoint deadline) override {
        if (failing_receive && *failing_receive == receives_) {
            throw PortError("the interface went away");
        }
        ++receives_;
        if (next_ < script_.size() && clock_.start + script_[next_].at <= deadline) {
            clock_.advance_to(clock_.start + script_[next_].at);
            still_polls_ = 0;
            return script_[next_++].bytes;
        }
        // A wait that never lets the clock move would spin for ever: it
        // fails the test instead.
        still_polls_ = deadline <= clock_.now() ? still_polls_ + 1 : 0;
        if (still_polls_ > most_still_polls) {
            throw PortError("the fake port was polled " + std::to_string(most_still_polls) +
                            " times without the clock moving");
        }
        clock_.advance_to(deadline);
        return {};
    }

private:
    FakeClock& clock_;
    std::vector<Arrival> script_;
    std::size_t next_ = 0;
    std::size_t sends_ = 0;
    std::size_t receives_ = 0;
    std::size_t still_polls_ = 0;
};

// A weak interface (weak_interface.h) with its MIDI OUT cabled to its own
// MIDI IN, on the fake clock: sending is done at once, and what leaves the
// buffer for the wire comes back on the input.
class WeakLoopback {
public:
    explicit WeakLoopback(FakeClock& clock) : out(*this), in(*this), clock_(clock) {}

    class Out final : public Port {
    public:
        explicit Out(WeakLoopback& cable) : cable_(cable) {}
        void send(std::span<const std::uint8_t> block) override {
            expect_whole_packets(block);
            cable_.interface_.take(block, cable_.clock_.microseconds());
        }
        Bytes receive(TimePoint) override { throw PortError("an output port"); }

    private:
        WeakLoopback& cable_;
    };

    class In final : public Port {
    public:
        explicit In(WeakLoopback& cable) : cable_(cable) {}
        void send(std::span<const std::uint8_t>) override { throw PortError("an input port"); }
        Bytes receive(TimePoint deadline) override {
            // A wait that never lets the clock move would spin for ever: it
            // fails the test instead.
            still_polls_ = deadline <= cable_.clock_.now() ? still_polls_ + 1 : 0;
            if (still_polls_ > most_still_polls) {
                throw PortError("the loopback cable was polled " +
                                std::to_string(most_still_polls) +
                                " times without the clock moving");
            }
            cable_.clock_.advance_to(deadline);
            cable_.interface_.advance(cable_.clock_.microseconds());
            return cable_.interface_.collect();
        }

    private:
        WeakLoopback& cable_;
        std::size_t still_polls_ = 0;
    };

    Out out;
    In in;

private:
    FakeClock& clock_;
    WeakInterface interface_;
};

// A port of the system that is one of the test's own.
class BorrowedPort final : public Port {
public:
    explicit BorrowedPort(Port& port) : port_(port) {}
    void send(std::span<const std::uint8_t> block) override { port_.send(block); }
    Bytes receive(TimePoint deadline) override { return port_.receive(deadline); }

private:
    Port& port_;
};

// A MIDI system with one input and one output of the test's, and names for them.
struct FakeMidi {
    std::vector<std::string> inputs = {"Fake interface"};
    std::vector<std::string> outputs = {"Fake interface"};
    Port* input = nullptr;
    Port* output = nullptr;
    bool sends_blocks = true;
    std::string cannot_open;  // the system's failure, when it cannot be opened
    std::string timed_out_words = {};
};

class FakeSystem final : public MidiSystem {
public:
    explicit FakeSystem(const FakeMidi& midi) : midi_(midi) {}
    std::string display_name() const override { return "Fake MIDI"; }
    std::vector<std::string> port_names(Direction direction) override {
        return direction == Direction::input ? midi_.inputs : midi_.outputs;
    }
    std::unique_ptr<Port> open_port(Direction direction, unsigned, const std::string&) override {
        Port* port = direction == Direction::input ? midi_.input : midi_.output;
        if (port == nullptr) {
            throw PortError("the fake system has no such port");
        }
        return std::make_unique<BorrowedPort>(*port);
    }
    bool sends_blocks() const override { return midi_.sends_blocks; }
    std::string timed_out_words() const override { return midi_.timed_out_words; }

private:
    const FakeMidi& midi_;
};

class FakeSystems final : public MidiSystems {
public:
    explicit FakeSystems(const FakeMidi& midi) : midi_(midi) {}
    std::vector<std::string> names() const override { return {"fake"}; }
    std::string library() const override { return "Fake 1.0"; }
    std::unique_ptr<MidiSystem> open(const std::string&) override {
        if (!midi_.cannot_open.empty()) {
            throw PortError(midi_.cannot_open);
        }
        return std::make_unique<FakeSystem>(midi_);
    }

private:
    const FakeMidi& midi_;
};

// Everything said, line by line; the progress lines apart.
class RecordingConsole final : public Console {
public:
    void say(const std::string& line) override { out += line + "\n"; }
    void progress(const std::string& text) override { progress_lines.push_back(text); }
    void clear_progress() override {}

    std::string out;
    std::vector<std::string> progress_lines;
};

}  // namespace kelvorn::midi::test
