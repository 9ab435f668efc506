#include "jack_stand_in.h"

#include <jack/midiport.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace kelvorn::midi::test {

namespace {

constexpr std::size_t ring_size = 1 << 20;

void ignore_jack(const char*) {}

// The one JACK server the tests may use: their own, which .ci/with-jack
// starts and names in JACK_DEFAULT_SERVER; never a musician's own server,
// whose ports may lead to a real device.
const char* tests_own_server() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    // Without such a name the result is null and no client is opened, so libjack cannot fall back
    // on its default server.
    return name != nullptr && std::string_view(name).starts_with(own_server_prefix) ? name
                                                                                    : nullptr;
}

struct ArrivalHeader {
    std::uint64_t microseconds;
    std::uint32_t size;
};

}  // namespace

JackStandIn::JackStandIn(const std::string& client_name, bool weak, bool cabled_back, bool answers)
    : weak_(weak), cabled_back_(cabled_back), answers_(answers) {
    // libjack's own lines for a server that is not there say nothing the
    // test's skip does not.
    jack_set_error_function(ignore_jack);
    jack_set_info_function(ignore_jack);
    const char* server = tests_own_server();
    if (server == nullptr) {
        return;
    }
    jack_status_t status{};
    // JackServerName makes libjack read the server argument, which it would ignore without that
    // flag. JackNoStartServer makes a missing server a failure instead of starting one.
    client_ = jack_client_open(client_name.c_str(),
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, server);
    if (client_ == nullptr) {
        return;
    }
    in_ = jack_port_register(client_, "MIDI in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_, "MIDI out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    arrived_ = jack_ringbuffer_create(ring_size);
    to_send_ = jack_ringbuffer_create(ring_size);
    // The order matters: process() may run as soon as the client is active, so ports, rings and
    // callback must be there first.
    if (in_ == nullptr || out_ == nullptr || arrived_ == nullptr || to_send_ == nullptr ||
        jack_set_process_callback(client_, process, this) != 0 || jack_activate(client_) != 0) {
        throw std::runtime_error("the stand-in cannot set up its JACK client");
    }
}

JackStandIn::~JackStandIn() {
    // The client goes first, because its callback uses both rings until it is deactivated.
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    if (arrived_ != nullptr) {
        jack_ringbuffer_free(arrived_);
    }
    if (to_send_ != nullptr) {
        jack_ringbuffer_free(to_send_);
    }
}

std::string JackStandIn::midi_in() const {
    return jack_port_name(in_);
}

std::string JackStandIn::midi_out() const {
    return jack_port_name(out_);
}

// JACK calls this on its own thread with the pointer given at set-up. Input comes before output,
// so a weak interface's buffer is offered this cycle's bytes before it is advanced to the cycle's
// end. A result other than 0 would take the client out of the server's processing.
int JackStandIn::process(jack_nframes_t frames, void* self) {
    auto& stand_in = *static_cast<JackStandIn*>(self);
    stand_in.take_input(frames);
    if (stand_in.weak_) {
        stand_in.give_what_got_through(frames);
    } else {
        stand_in.give_output(frames);
    }
    return 0;
}

void JackStandIn::take_input(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(in_, frames);
    const jack_nframes_t cycle_start = jack_last_frame_time(client_);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) {
            continue;
        }
        // USB MIDI carries SysEx in packets of three bytes, and only a
        // message's last may hold fewer.
        if (event.size % 3 != 0 && event.buffer[event.size - 1] != 0xF7) {
            std::uint32_t none = 0;
            split_block_.compare_exchange_strong(none, static_cast<std::uint32_t>(event.size));
        }
        // event.time counts frames from the cycle's start: 128 at 48 kHz is about 2.7 ms later.
        ArrivalHeader header{jack_frames_to_time(client_, cycle_start + event.time),
                             static_cast<std::uint32_t>(event.size)};
        if (weak_) {
            // Only what fits the buffer reaches the wire, and is kept.
            header.size = static_cast<std::uint32_t>(
                buffer_.take(std::span<const std::uint8_t>(event.buffer, event.size),
                             static_cast<std::int64_t>(header.microseconds)));
        }
        // Header and block must fit together, or neither is written. The rest of the cycle is then
        // dropped, and received() throws from then on.
        if (jack_ringbuffer_write_space(arrived_) < sizeof header + header.size) {
            overflowed_ = true;
            return;
        }
        jack_ringbuffer_write(arrived_, reinterpret_cast<const char*>(&header), sizeof header);
        jack_ringbuffer_write(arrived_, reinterpret_cast<const char*>(event.buffer), header.size);
        if (answers_ && event.buffer[event.size - 1] == 0xF7) {
            // One write for size and bytes, as send() does.
            const std::uint32_t size = 2;
            std::array<char, sizeof size + 2> answer{};
            std::memcpy(answer.data(), &size, sizeof size);
            answer[sizeof size] = static_cast<char>(0xF0);
            answer[sizeof size + 1] = static_cast<char>(0xF7);
            jack_ringbuffer_write(to_send_, answer.data(), answer.size());
        }
    }
}

// What left the weak interface's buffer for the wire by the end of this
// cycle, as one event when the interface is cabled back to itself.
void JackStandIn::give_what_got_through(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(out_, frames);
    jack_midi_clear_buffer(buffer);
    // The cycle's start plus its frames is its end, on the same clock that stamped the bytes when
    // they were taken.
    buffer_.advance(static_cast<std::int64_t>(
        jack_frames_to_time(client_, jack_last_frame_time(client_) + frames)));
    const std::vector<std::uint8_t> bytes = buffer_.collect();
    if (bytes.empty() || !cabled_back_) {
        return;
    }
    // No room counts as an overflow here, while give_output() only waits for the next cycle,
    // because its block is still in the ring.
    jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, bytes.size());
    if (data == nullptr) {
        overflowed_ = true;
        return;
    }
    std::memcpy(data, bytes.data(), bytes.size());
}

// One block a cycle: at 256 frames and 48 kHz, 16 bytes every 5.3 ms, about
// the 3125 bytes a second of the MIDI wire.
void JackStandIn::give_output(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(out_, frames);
    // Needed in each cycle, also one that sends nothing, or old events could go out again.
    jack_midi_clear_buffer(buffer);
    std::uint32_t size = 0;
    if (jack_ringbuffer_read_space(to_send_) < sizeof size) {
        return;
    }
    // Only peeked at: size and block stay in the ring until the port has room for them. A 16-byte
    // block is a record of 20 bytes.
    jack_ringbuffer_peek(to_send_, reinterpret_cast<char*>(&size), sizeof size);
    if (jack_ringbuffer_read_space(to_send_) < sizeof size + size) {
        return;
    }
    jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, size);
    if (data == nullptr) {
        return;  // no room in this cycle's buffer: the next cycle sends it
    }
    jack_ringbuffer_read_advance(to_send_, sizeof size);
    jack_ringbuffer_read(to_send_, reinterpret_cast<char*>(data), size);
}

// Moves what is in the ring to blocks_, which keeps the blocks of earlier calls, so each call
// returns the old ones too.
std::vector<JackStandIn::Block> JackStandIn::received() {
    if (overflowed_) {
        throw std::runtime_error("the stand-in's buffer overflowed");
    }
    ArrivalHeader header{};
    while (jack_ringbuffer_read_space(arrived_) >= sizeof header) {
        jack_ringbuffer_read(arrived_, reinterpret_cast<char*>(&header), sizeof header);
        Bytes bytes(header.size);
        // The writer puts header and bytes in before the next cycle: wait for them.
        while (jack_ringbuffer_read_space(arrived_) < header.size) {
            std::this_thread::yield();
        }
        jack_ringbuffer_read(arrived_, reinterpret_cast<char*>(bytes.data()), header.size);
        blocks_.push_back({std::move(bytes), std::chrono::microseconds(header.microseconds)});
    }
    return blocks_;
}

// The total counts all blocks since the start, not since this call. The ring is read before the
// clock is looked at, so a timeout of 0 still returns what is there. On a timeout the result falls
// short and nothing is thrown: the caller has to check.
std::vector<JackStandIn::Block> JackStandIn::wait_for_bytes(std::size_t bytes,
                                                            std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto blocks = received();
        std::size_t total = 0;
        for (const Block& block : blocks) {
            total += block.bytes.size();
        }
        if (total >= bytes || std::chrono::steady_clock::now() >= deadline) {
            return blocks;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// 40 bytes in blocks of 16 become records of 16, 16 and 8 bytes. block_size must not be 0, or
// begin would never move. When the ring has no room left, the blocks queued before stay in it and
// are still sent.
void JackStandIn::send(const Bytes& bytes, std::size_t block_size) {
    for (std::size_t begin = 0; begin < bytes.size(); begin += block_size) {
        const auto size = static_cast<std::uint32_t>(std::min(block_size, bytes.size() - begin));
        if (jack_ringbuffer_write_space(to_send_) < sizeof size + size) {
            throw std::runtime_error("the stand-in has too much to send");
        }
        // One write for size and bytes: the reader never sees a size without its bytes.
        Bytes record(sizeof size + size);
        std::memcpy(record.data(), &size, sizeof size);
        std::memcpy(record.data() + sizeof size, bytes.data() + begin, size);
        jack_ringbuffer_write(to_send_, reinterpret_cast<const char*>(record.data()),
                              record.size());
    }
}

// The ring is empty once the callback has copied the last block into its port's buffer; whether a
// receiver has read it is not known here.
bool JackStandIn::wait_until_sent(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (jack_ringbuffer_read_space(to_send_) > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string JackStandIn::split_packets() const {
    const std::uint32_t size = split_block_;
    return size == 0 ? ""
                     : "a block of " + std::to_string(size) +
                           " bytes that is no multiple of 3 and does not end its message\n";
}

std::vector<std::string> JackStandIn::midi_ports(unsigned long direction_flag) const {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, direction_flag);
    // JACK gives a null pointer when no port matches, else a list ended by one. The names are
    // copied before the list is freed.
    for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
        names.emplace_back(*p);
    }
    jack_free(ports);
    return names;
}

}  // namespace kelvorn::midi::test
