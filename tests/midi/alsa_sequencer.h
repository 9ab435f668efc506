// The test's side of the stand-in for ALSA's sequencer: what the kernel does
// for the program that the stand-in library (alsa_stand_in/) is preloaded
// into. It keeps the clients and their ports (the system's, "Midi Through",
// the devices, the program's own), checks subscriptions against the ports'
// capabilities, routes each event the program drains to the ports subscribed
// to its source, and models the devices behind their USB MIDI interfaces:
//
// - a device's MIDI IN keeps every event that reaches it, with its size and
//   the moment the program drained it;
// - what a device sends comes through the kernel's MIDI event encoder as the
//   kernel makes it (alsa-lib's own, with the kernel's 256-byte buffer): at
//   the wire's speed, in SysEx events of 256 bytes, or fewer at F7;
// - a weak interface takes each event into the 64-byte buffer of
//   weak_interface.h; cabled back to itself, it sends back what reaches the
//   wire.
//
// Programs find it through KELVORN_ALSA_SEQUENCER, the path of its socket.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "weak_interface.h"

namespace kelvorn::midi::test {

using Bytes = std::vector<std::uint8_t>;

class AlsaSequencer {
public:
    struct Event {
        Bytes bytes;
        std::chrono::microseconds at;  // when the program drained it
    };

    // Listens on `socket_path`; with `midi_through`, the "Midi Through"
    // client that snd-seq-dummy adds on most systems is there too.
    explicit AlsaSequencer(const std::string& socket_path, bool midi_through = true);
    ~AlsaSequencer();
    AlsaSequencer(const AlsaSequencer&) = delete;
    AlsaSequencer& operator=(const AlsaSequencer&) = delete;

    // A device of that name on a USB MIDI interface: one port for both
    // directions, as ALSA's USB MIDI driver makes it. Hands back its client.
    // An answering device sends an empty SysEx message (F0 F7) after each
    // whole one it takes.
    // A weak device's interface takes what comes into the 64-byte buffer of
    // weak_interface.h; cabled back, what reaches its wire comes back.
    int add_device(const std::string& name, bool weak = false, bool cabled_back = false,
                   bool answers = false);
    // The device's client goes away, as when its interface is unplugged.
    void remove_device(int client);

    // The port's name as RtMidi gives it: "CLIENT:PORT C:P".
    std::string port_name(int client) const;
    // The names of every port that a program may send to (`writable`) or
    // read from, as RtMidi lists them.
    std::vector<std::string> port_names(bool writable) const;

    // The events that reached the device's MIDI IN; as a weak interface,
    // what of each got into its buffer.
    std::vector<Event> received(int client) const;
    std::vector<Event> wait_for_bytes(int client, std::size_t bytes,
                                      std::chrono::milliseconds timeout) const;
    // The device sends `bytes` at the wire's speed.
    void send(int client, const Bytes& bytes);

    // What the program did that the sequencer refuses or that no device
    // should get, one line each.
    std::string misuse() const;
    std::string other_sends() const;

private:
    struct Port {
        std::string name;
        unsigned caps = 0;
        unsigned type = 0;
    };
    struct Client {
        std::string name;
        std::map<int, Port> ports;
        int control = -1;  // a program's connections
        int events = -1;
        // A device's state.
        bool device = false;
        bool weak = false;
        bool cabled_back = false;
        bool answers = false;
        WeakInterface weak_buffer;
        std::deque<std::uint8_t> to_send;
        snd_midi_event_t* encoder = nullptr;
        std::vector<Event> arrived;
    };
    using Address = std::pair<int, int>;
    struct Connection {
        int fd;
        std::string pending;
        int client = -1;  // once it said which
    };

    void serve();
    void run_devices();
    std::string answer(Connection& connection, const std::string& line);
    std::string output(int client, std::istringstream& words);
    void deliver(const Address& from, snd_seq_event_t event, const Bytes& data,
                 std::chrono::microseconds at);
    void from_device(Client& device, int client, std::uint8_t byte);
    void drop_client(int client);
    int subscribe(int client, Address sender, Address dest);

    std::string socket_path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<int, Client> clients_;
    std::set<std::pair<Address, Address>> subscriptions_;
    std::vector<Connection> connections_;
    std::string misuse_;
    std::string other_sends_;
    int next_device_ = 20;
    int next_program_ = 128;
    std::atomic<bool> stopping_{false};
    std::thread server_;
    std::thread devices_;
};

}  // namespace kelvorn::midi::test
