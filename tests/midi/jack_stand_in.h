// A stand-in for the FCB1010 on a JACK server: one client with the device's
// two sockets, "MIDI in", which takes what kelvorn-midi sends and notes when
// each block arrived, and "MIDI out", on which it sends as the device does,
// one small block each JACK cycle, about as fast as the MIDI wire.
//
// It speaks JACK's own API rather than RtMidi's, which joins the blocks of a
// SysEx message before handing it on: the tests need to see the blocks.
//
// As a weak interface, it takes what arrives on "MIDI in" into the 64-byte
// buffer of weak_interface.h; cabled back to itself, it sends on "MIDI out"
// what empties from it onto the wire. An answering device sends an empty
// SysEx message (F0 F7) after each whole one it takes.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "weak_interface.h"

namespace kelvorn::midi::test {

using Bytes = std::vector<std::uint8_t>;

// The beginning of the names of the JACK servers that .ci/with-jack starts.
inline constexpr const char* own_server_prefix = "kelvorn-ci-";

// Why the tests cannot have their JACK server, for a skip or a failure.
inline constexpr const char* no_own_server =
    "no JACK server of the tests' own (JACK_DEFAULT_SERVER=kelvorn-ci-...) reachable: run the "
    "tests with .ci/with-jack";

class JackStandIn {
public:
    struct Block {
        Bytes bytes;
        std::chrono::microseconds at;  // JACK's time when the block arrived
    };

    // Connects to the JACK server that JACK_DEFAULT_SERVER names, without
    // starting one, and only when its name begins with own_server_prefix,
    // as .ci/with-jack names the tests' own; see reachable().
    explicit JackStandIn(const std::string& client_name = "FCB1010 stand-in", bool weak = false,
                         bool cabled_back = false, bool answers = false);
    ~JackStandIn();
    JackStandIn(const JackStandIn&) = delete;
    JackStandIn& operator=(const JackStandIn&) = delete;

    bool reachable() const { return client_ != nullptr; }

    // The full names of the two sockets, as MIDI ports list them.
    std::string midi_in() const;
    std::string midi_out() const;

    // The blocks that have arrived on MIDI in, in order; as a weak interface,
    // what of each got into its buffer.
    std::vector<Block> received();
    // Waits until the blocks that arrived add up to `bytes`, or `timeout` passes.
    std::vector<Block> wait_for_bytes(std::size_t bytes, std::chrono::milliseconds timeout);

    // Sends `bytes` on MIDI out in blocks of `block_size`, one each cycle, and
    // returns at once; wait_until_sent() waits for the last block.
    void send(const Bytes& bytes, std::size_t block_size = 16);
    bool wait_until_sent(std::chrono::milliseconds timeout);

    // The names of the MIDI ports on the server that take input or give
    // output, in the server's order, as kelvorn-midi should list them.
    std::vector<std::string> midi_ports(unsigned long direction_flag) const;

    // What a USB MIDI interface could not carry whole: a block that is no
    // multiple of 3 bytes and does not end its message, as one line; empty
    // when every block was whole packets.
    std::string split_packets() const;

private:
    static int process(jack_nframes_t frames, void* self);
    void take_input(jack_nframes_t frames);
    void give_output(jack_nframes_t frames);
    void give_what_got_through(jack_nframes_t frames);

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_ringbuffer_t* arrived_ = nullptr;  // [time, size, bytes] per block
    jack_ringbuffer_t* to_send_ = nullptr;  // [size, bytes] per block
    std::atomic<bool> overflowed_{false};
    std::atomic<std::uint32_t> split_block_{0};  // the size of the first such block
    bool weak_ = false;
    bool cabled_back_ = false;  // what reaches the weak interface's wire comes back
    bool answers_ = false;      // the ring to_send_ is then the process callback's alone
    WeakInterface buffer_;      // the process callback's alone
    std::vector<Block> blocks_;
};

}  // namespace kelvorn::midi::test
