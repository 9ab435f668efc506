/*
 * Plays the kernel's part for the tests with two threads over one set of tables, guarded by
 * mutex_. The serve() thread reads request lines and passes each to answer(); drained events go on
 * through output() to deliver(), which stores them for a device or writes them to a program's
 * event connection. The run_devices() thread paces queued device bytes through from_device() into
 * the same deliver(). The private helpers expect mutex_ to be held already, so they must not call
 * the public methods, which lock it. Both threads notify changed_, on which wait_for_bytes()
 * sleeps.
 */
#include "alsa_sequencer.h"
#include "alsa_stand_in/wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace kelvorn::midi::test {

namespace {

using std::chrono::microseconds;

// Holds all the bits of both readable and writable, so a device's single port shows up in both
// lists of port_names() and passes subscribe() in either direction.
constexpr unsigned device_caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE |
                                 SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE |
                                 SND_SEQ_PORT_CAP_DUPLEX;
// The checks want both bits together. The system's Timer port has the plain write bit without the
// subscription one, so it does not count as writable.
constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
// The kernel's MIDI event encoder for what comes in from an interface.
constexpr std::size_t kernel_encoder_size = 256;
// What a device sends goes out at the wire's speed: a tick's worth at a time.
constexpr auto tick = std::chrono::milliseconds(2);

using alsa_wire::from_hex;
using alsa_wire::hex;
using alsa_wire::write_all;

// Reads the same clock with which the preloaded library stamps its drains, so drain times, device
// times and weak-buffer times can be compared with each other. 3 s and 5,000 ns give 3,000,005.
microseconds monotonic_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return microseconds(static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000);
}

// Errno goes out positive, as in "error 2" for ENOENT on Linux; the library at the other end turns
// the sign round.
std::string error(int number) {
    return "error " + std::to_string(number);
}

}  // namespace

// Fills the client table before either thread exists, which is why it needs no lock here. Throws
// if the name is unusable or the socket cannot be set up.
AlsaSequencer::AlsaSequencer(const std::string& socket_path, bool midi_through)
    : socket_path_(socket_path) {
    clients_[0].name = "System";
    clients_[0].ports[0] = {"Timer", readable | SND_SEQ_PORT_CAP_WRITE, 0};
    clients_[0].ports[1] = {"Announce", readable, 0};
    if (midi_through) {
        clients_[14].name = "Midi Through";
        clients_[14].ports[0] = {
            "Midi Through Port-0", readable | writable,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT};
    }
    // A name in the abstract namespace ("@NAME"): no file to leave behind.
    sockaddr_un address{};
    // The library applies the same limits to the name it connects to, so keep the two in step.
    if (socket_path.size() >= sizeof address.sun_path || socket_path.empty() ||
        socket_path[0] != '@') {
        throw std::runtime_error("no name for the sequencer's socket: " + socket_path);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, socket_path.data() + 1, socket_path.size() - 1);
    // The first byte of sun_path stays zero, which marks an abstract name. The length must count
    // the name's bytes exactly, since further zeros would be part of the name: "@ab" gives the
    // offset of sun_path plus 3.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_path.size());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0) {
        throw std::runtime_error("the sequencer cannot listen on " + socket_path + ": " +
                                 std::strerror(errno));
    }
    // The threads start last because they use the listener, the pipe and the client table at once.
    server_ = std::thread([this] { serve(); });
    devices_ = std::thread([this] { run_devices(); });
}

AlsaSequencer::~AlsaSequencer() {
    // Set before the byte is written. The device thread sees the flag within about a tick, but
    // serve() may be in a poll without a timeout and needs the pipe to wake it.
    stopping_ = true;
    const char stop = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
    // Both joins come before the closing and freeing below, which touches the threads' descriptors
    // and encoders without the lock.
    server_.join();
    devices_.join();
    for (const Connection& c : connections_) {
        ::close(c.fd);
    }
    for (auto& [number, client] : clients_) {
        if (client.encoder != nullptr) {
            snd_midi_event_free(client.encoder);
        }
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

int AlsaSequencer::add_device(const std::string& name, bool weak, bool cabled_back, bool answers) {
    const std::lock_guard lock(mutex_);
    const int number = next_device_;
    // Devices become clients 20, 24, 28 and so on. A removed device's number is not handed out
    // again.
    next_device_ += 4;
    Client& device = clients_[number];
    device.name = name;
    device.ports[0] = {
        name + " MIDI 1", device_caps,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT};
    // This flag decides the client's treatment: deliver() stores its events instead of writing
    // them to a socket, and run_devices() looks after its wire.
    device.device = true;
    device.weak = weak;
    device.cabled_back = cabled_back;
    device.answers = answers;
    // Each device needs its own encoder, which holds a half-received message between bytes. The
    // client owns it through a plain pointer; drop_client() or the destructor frees it.
    if (snd_midi_event_new(kernel_encoder_size, &device.encoder) != 0) {
        throw std::runtime_error("no MIDI event encoder for the device");
    }
    return number;
}

// An unknown number changes nothing. The device's recorded events go with it, so received() hands
// back an empty list afterwards.
void AlsaSequencer::remove_device(int client) {
    const std::lock_guard lock(mutex_);
    drop_client(client);
}

// Uses the client's lowest port and throws std::out_of_range for an unknown client. A first device
// added as "X" gives "X:X MIDI 1 20:0".
std::string AlsaSequencer::port_name(int client) const {
    const std::lock_guard lock(mutex_);
    const Client& c = clients_.at(client);
    return c.name + ":" + c.ports.begin()->second.name + " " + std::to_string(client) + ":" +
           std::to_string(c.ports.begin()->first);
}

// RtMidi's order and its filter: every client but the system's, each port
// of a MIDI type with the capabilities asked for.
std::vector<std::string> AlsaSequencer::port_names(bool writable_ports) const {
    const std::lock_guard lock(mutex_);
    const unsigned wanted = writable_ports ? writable : readable;
    std::vector<std::string> names;
    for (const auto& [number, client] : clients_) {
        if (number == 0) {
            continue;
        }
        for (const auto& [port_number, port] : client.ports) {
            // One matching type bit is enough, but both capability bits must be there. Ports the
            // program made itself are listed too if they qualify.
            if ((port.type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH |
                              SND_SEQ_PORT_TYPE_APPLICATION)) != 0 &&
                (port.caps & wanted) == wanted) {
                names.push_back(client.name + ":" + port.name + " " + std::to_string(number) + ":" +
                                std::to_string(port_number));
            }
        }
    }
    return names;
}

std::vector<AlsaSequencer::Event> AlsaSequencer::received(int client) const {
    const std::lock_guard lock(mutex_);
    const auto found = clients_.find(client);
    return found == clients_.end() ? std::vector<Event>{} : found->second.arrived;
}

// Hands back whatever has arrived, whether the count was reached or the time ran out, so the
// caller must check the size. Zero bytes are satisfied at once.
std::vector<AlsaSequencer::Event> AlsaSequencer::wait_for_bytes(
    int client, std::size_t bytes, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Looks the client up afresh on each check, because the wait releases the mutex and the client
    // may be removed meanwhile; it then counts as zero bytes.
    const auto total = [&] {
        const auto found = clients_.find(client);
        std::size_t sum = 0;
        if (found != clients_.end()) {
            for (const Event& event : found->second.arrived) {
                sum += event.bytes.size();
            }
        }
        return sum;
    };
    changed_.wait_for(lock, timeout, [&] { return total() >= bytes; });
    const auto found = clients_.find(client);
    return found == clients_.end() ? std::vector<Event>{} : found->second.arrived;
}

// Only queues the bytes and returns; run_devices() pays them out later. Successive calls join into
// one stream. Throws std::out_of_range for an unknown client.
void AlsaSequencer::send(int client, const Bytes& bytes) {
    const std::lock_guard lock(mutex_);
    Client& device = clients_.at(client);
    device.to_send.insert(device.to_send.end(), bytes.begin(), bytes.end());
}

std::string AlsaSequencer::misuse() const {
    const std::lock_guard lock(mutex_);
    return misuse_;
}

std::string AlsaSequencer::other_sends() const {
    const std::lock_guard lock(mutex_);
    return other_sends_;
}

// ---- the program's requests ------------------------------------------------

void AlsaSequencer::serve() {
    while (!stopping_) {
        // Rebuilt each round: entry 0 is the wake pipe, 1 the listener, and connections start at
        // 2. The lock is let go during the poll so that tests and devices can go on; connections_
        // cannot change meanwhile, as only this thread alters it while running.
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        {
            const std::lock_guard lock(mutex_);
            for (const Connection& c : connections_) {
                fds.push_back({c.fd, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            return;
        }
        const std::lock_guard lock(mutex_);
        // Accepting comes before the loop that closes descriptors, so a new connection cannot get
        // the number of one still listed in fds. It is first read in the next round.
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                connections_.push_back({fd, "", -1});
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            // Found by descriptor, not by index, because an erase earlier in this loop shifts the
            // entries behind it.
            auto c = std::find_if(connections_.begin(), connections_.end(),
                                  [&](const Connection& k) { return k.fd == fds[i].fd; });
            char chunk[65536];
            const ssize_t n = ::read(c->fd, chunk, sizeof chunk);
            if (n <= 0) {
                // A program's control connection closing is its client closing.
                if (c->client >= 0 && clients_.count(c->client) != 0 &&
                    clients_[c->client].control == c->fd) {
                    drop_client(c->client);
                }
                ::close(c->fd);
                connections_.erase(c);
                continue;
            }
            // A read may hold several lines or end inside one. After "open 3\nna", the open is
            // answered and "na" waits for its rest.
            c->pending.append(chunk, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = c->pending.find('\n')) != std::string::npos) {
                const std::string line = c->pending.substr(0, end);
                c->pending.erase(0, end + 1);
                const std::string reply = answer(*c, line);
                // Only "events" has no reply: the library reads that connection for events alone
                // and does not wait for an answer.
                if (!reply.empty()) {
                    write_all(c->fd, reply + "\n");
                }
            }
        }
        changed_.notify_all();
    }
}

// Turns one request line into one reply without its newline. "open" and "events" come first since
// they are what ties a connection to a client; the requests after them need a client that still
// exists.
std::string AlsaSequencer::answer(Connection& connection, const std::string& line) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op == "open") {
        // Programs count up from 128, so the first gets "ok 128". The connection kept as control
        // decides the client's life: when it closes, serve() drops the client.
        const int number = next_program_++;
        clients_[number].name = "Client-" + std::to_string(number);
        clients_[number].control = connection.fd;
        connection.client = number;
        return "ok " + std::to_string(number);
    }
    if (op == "events") {
        words >> connection.client;
        if (clients_.count(connection.client) != 0) {
            clients_[connection.client].events = connection.fd;
        }
        return "";
    }
    const int me = connection.client;
    if (clients_.count(me) == 0) {
        return error(ENODEV);
    }
    if (op == "name") {
        std::string name;
        words >> name;
        // Names travel as hex because the line is split at spaces, and a name such as "Midi
        // Through" has one.
        const Bytes bytes = from_hex(name);
        clients_[me].name.assign(bytes.begin(), bytes.end());
        return "ok";
    }
    if (op == "next_client") {
        int after = -1;
        words >> after;
        // Takes the next higher number present, so starting from -1 gives client 0, then 14 if
        // "Midi Through" is there. ENOENT ends the listing.
        const auto next = clients_.upper_bound(after);
        if (next == clients_.end()) {
            return error(ENOENT);
        }
        return "ok " + std::to_string(next->first) + " " +
               hex(next->second.name.data(), next->second.name.size());
    }
    if (op == "client") {
        int number = -1;
        words >> number;
        const auto found = clients_.find(number);
        return found == clients_.end()
                   ? error(ENOENT)
                   : "ok " + hex(found->second.name.data(), found->second.name.size());
    }
    if (op == "next_port" || op == "port") {
        int number = -1;
        int port = -1;
        words >> number >> port;
        const auto client = clients_.find(number);
        if (client == clients_.end()) {
            return error(ENOENT);
        }
        // "port" needs an exact match; "next_port" takes the first above the one given, so -1
        // starts at the lowest.
        const auto found =
            op == "port" ? client->second.ports.find(port) : client->second.ports.upper_bound(port);
        if (found == client->second.ports.end()) {
            return error(ENOENT);
        }
        const Port& p = found->second;
        // The library's fill_port() reads these words by position, so their order must stay
        // client, port, capabilities, type, name.
        return "ok " + std::to_string(number) + " " + std::to_string(found->first) + " " +
               std::to_string(p.caps) + " " + std::to_string(p.type) + " " +
               hex(p.name.data(), p.name.size());
    }
    if (op == "create_port") {
        Port port;
        std::string name;
        words >> port.caps >> port.type >> name;
        const Bytes bytes = from_hex(name);
        port.name.assign(bytes.begin(), bytes.end());
        auto& ports = clients_[me].ports;
        // One above the highest in use: with ports 0 and 2, the next is 3. Deleting the highest
        // port frees its number for the next one.
        const int number = ports.empty() ? 0 : ports.rbegin()->first + 1;
        ports[number] = port;
        return "ok " + std::to_string(number);
    }
    if (op == "rename_port") {
        int number = -1;
        std::string name;
        words >> number >> name;
        auto& ports = clients_[me].ports;
        if (ports.count(number) == 0) {
            return error(ENOENT);
        }
        const Bytes bytes = from_hex(name);
        ports[number].name.assign(bytes.begin(), bytes.end());
        return "ok";
    }
    if (op == "delete_port") {
        int number = -1;
        words >> number;
        if (clients_[me].ports.erase(number) == 0) {
            return error(ENOENT);
        }
        // Removes subscriptions in both directions. Left behind, they would attach themselves to a
        // later port that gets the same number.
        std::erase_if(subscriptions_, [&](const auto& s) {
            return s.first == Address{me, number} || s.second == Address{me, number};
        });
        return "ok";
    }
    if (op == "subscribe" || op == "unsubscribe") {
        Address sender;
        Address dest;
        words >> sender.first >> sender.second >> dest.first >> dest.second;
        if (op == "subscribe") {
            const int status = subscribe(me, sender, dest);
            return status == 0 ? "ok" : error(status);
        }
        return subscriptions_.erase({sender, dest}) == 0 ? error(ENOENT) : "ok";
    }
    if (op == "output") {
        return output(me, words);
    }
    misuse_ += "a request the sequencer does not know: " + op + "\n";
    return error(EINVAL);
}

// The kernel's checks: both ports there, and, where the subscribing client
// is not the port's own, the capabilities to read from the sender and write
// to the destination.
int AlsaSequencer::subscribe(int client, Address sender, Address dest) {
    const auto port_of = [&](const Address& a) -> const Port* {
        const auto c = clients_.find(a.first);
        if (c == clients_.end()) {
            return nullptr;
        }
        const auto p = c->second.ports.find(a.second);
        return p == c->second.ports.end() ? nullptr : &p->second;
    };
    const Port* from = port_of(sender);
    const Port* to = port_of(dest);
    if (from == nullptr || to == nullptr) {
        return EINVAL;
    }
    // A client's own port is exempt. When client 128 subscribes its port to device 20, only the
    // device's readable bits are checked. Of the refusals here, this one alone counts as misuse; a
    // missing port or a duplicate just returns its errno.
    if ((client != sender.first && (from->caps & readable) != readable) ||
        (client != dest.first && (to->caps & writable) != writable)) {
        misuse_ += "a subscription the ports' capabilities forbid\n";
        return EPERM;
    }
    // The set refuses an identical pair, so a repeated subscription gives EBUSY and events are not
    // delivered twice.
    if (!subscriptions_.insert({sender, dest}).second) {
        return EBUSY;
    }
    return 0;
}

// Handles one drained buffer, with a single time for all its events. They are delivered as they
// are read, so an error stops the batch but those before it have already gone out.
std::string AlsaSequencer::output(int client, std::istringstream& words) {
    long long nanoseconds = 0;
    words >> nanoseconds;
    const microseconds at(nanoseconds / 1000);
    // Words are taken in pairs, so an event without data still needs a word in the data's place,
    // or the following pairs would slip by one.
    for (std::string header, data; words >> header >> data;) {
        snd_seq_event_t event{};
        const Bytes head = from_hex(header);
        // The header is the raw bytes of the struct, so both sides must be built with the same
        // layout. The size is checked before the copy below.
        if (head.size() != sizeof event) {
            misuse_ += "an event of the wrong size\n";
            return error(EINVAL);
        }
        std::memcpy(&event, head.data(), sizeof event);
        const Bytes bytes = from_hex(data);
        if (clients_[client].ports.count(event.source.port) == 0) {
            misuse_ += "an event from port " + std::to_string(event.source.port) +
                       ", which is not the program's\n";
            return error(EINVAL);
        }
        // SysEx must be variable and no other type may be. Its stated length must also equal the
        // bytes received, so a length of 10 with 9 bytes is refused.
        if (snd_seq_ev_is_variable(&event) != (event.type == SND_SEQ_EVENT_SYSEX) ||
            (snd_seq_ev_is_variable(&event) && bytes.size() != event.data.ext.len)) {
            misuse_ += "an event whose data does not fit its type\n";
            return error(EINVAL);
        }
        if (event.dest.client != SND_SEQ_ADDRESS_SUBSCRIBERS) {
            const auto found = clients_.find(event.dest.client);
            if (found == clients_.end() || found->second.ports.count(event.dest.port) == 0) {
                return error(ENOENT);
            }
        }
        deliver({client, event.source.port}, event, bytes, at);
    }
    return "ok";
}

// Routes an event from `from` to its destination, or to every port
// subscribed to `from`.
void AlsaSequencer::deliver(const Address& from, snd_seq_event_t event, const Bytes& data,
                            microseconds at) {
    std::vector<Address> to;
    if (event.dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS) {
        for (const auto& [sender, dest] : subscriptions_) {
            if (sender == from) {
                to.push_back(dest);
            }
        }
    } else {
        to.emplace_back(event.dest.client, event.dest.port);
    }
    for (const Address& dest : to) {
        // The lookup does not create a client: output() has checked direct destinations, and
        // subscriptions go when their client or port does. That matters because run_devices()
        // calls in here while walking clients_.
        Client& receiver = clients_[dest.first];
        if (receiver.device) {
            if (event.type != SND_SEQ_EVENT_SYSEX) {
                other_sends_ += "an event of type " + std::to_string(event.type) + "\n";
                continue;
            }
            Bytes got = data;
            if (receiver.weak) {
                // Keeps the front part that the buffer accepted. If it takes 40 bytes of a 60-byte
                // event, the last 20 are missing from arrived.
                got.resize(receiver.weak_buffer.take(data, at.count()));
            }
            // Long messages come as several events, and only the one ending in F7 completes the
            // message, so it gets one answer. If the weak buffer cut off the F7, there is none.
            // The answer waits behind bytes already queued.
            if (receiver.answers && !got.empty() && got.back() == 0xF7) {
                receiver.to_send.insert(receiver.to_send.end(), {0xF0, 0xF7});
            }
            receiver.arrived.push_back({std::move(got), at});
        } else if (receiver.events >= 0) {
            // The routed copy carries the real addresses, since the original may name only
            // "subscribers" as its destination. A program that has not yet opened its event
            // connection gets nothing.
            snd_seq_event_t copy = event;
            copy.source = {static_cast<unsigned char>(from.first),
                           static_cast<unsigned char>(from.second)};
            copy.dest = {static_cast<unsigned char>(dest.first),
                         static_cast<unsigned char>(dest.second)};
            const auto now = monotonic_now();
            // Seconds and nanoseconds: 2,500,000 microseconds become 2 and 500,000,000.
            copy.time.time = {static_cast<unsigned>(now.count() / 1'000'000),
                              static_cast<unsigned>(now.count() % 1'000'000 * 1000)};
            // A pointer means nothing in another process; only a variable
            // event has one, and in a fixed event the same bytes hold its
            // data (a controller's number and value).
            if (snd_seq_ev_is_variable(&copy)) {
                copy.data.ext.ptr = nullptr;
            }
            write_all(receiver.events, "event " + hex(&copy, sizeof copy) + " " +
                                           hex(data.data(), data.size()) + "\n");
        }
    }
}

// Frees the encoder first, as erasing the client would lose the only pointer to it. Subscriptions
// on either side go too, so deliver() finds none that lead to a client no longer there.
void AlsaSequencer::drop_client(int client) {
    const auto found = clients_.find(client);
    if (found != clients_.end() && found->second.encoder != nullptr) {
        snd_midi_event_free(found->second.encoder);
    }
    clients_.erase(client);
    std::erase_if(subscriptions_, [&](const auto& s) {
        return s.first.first == client || s.second.first == client;
    });
}

// ---- the devices' side -----------------------------------------------------

// A byte from a device's interface through the kernel's encoder: an event
// for the device's subscribers each time it completes one.
void AlsaSequencer::from_device(Client& device, int client, std::uint8_t byte) {
    snd_seq_event_t event{};
    // Any result but 1 means no event is ready, usually because more bytes are needed. A SysEx
    // message of 300 bytes yields events of 256 and 44 bytes.
    if (snd_midi_event_encode_byte(device.encoder, byte, &event) != 1) {
        return;
    }
    // Copied because the event's pointer leads into the encoder's own buffer, which later bytes
    // overwrite.
    Bytes data;
    if (snd_seq_ev_is_variable(&event)) {
        const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
        data.assign(bytes, bytes + event.data.ext.len);
    }
    // Without this the zeroed destination would name client 0. The source is port 0, the only one
    // add_device() makes.
    event.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    deliver({client, 0}, event, data, monotonic_now());
}

void AlsaSequencer::run_devices() {
    auto last = monotonic_now();
    std::int64_t credit = 0;  // byte-microseconds of wire time for what devices send
    while (!stopping_) {
        std::this_thread::sleep_for(tick);
        const std::lock_guard lock(mutex_);
        const auto now = monotonic_now();
        // Uses the time that really passed, so a late wake-up is made good. At 3,125 bytes a
        // second, 2,000 microseconds would earn 6,250,000: 6 bytes now, with 250,000 carried over,
        // which adds a seventh byte on every fourth tick.
        credit += (now - last).count() * WeakInterface::wire_bytes_per_second;
        last = now;
        const auto bytes_due = static_cast<std::size_t>(credit / 1'000'000);
        credit -= static_cast<std::int64_t>(bytes_due) * 1'000'000;
        for (auto& [number, client] : clients_) {
            if (!client.device) {
                continue;
            }
            if (client.weak) {
                // Brought up to the present before collecting, on the same clock as the drain
                // times given to take(). Bytes are collected even without a cable back, and then
                // dropped.
                client.weak_buffer.advance(now.count());
                for (const std::uint8_t byte : client.weak_buffer.collect()) {
                    if (client.cabled_back) {
                        from_device(client, number, byte);
                    }
                }
            }
            // Each device may send the full amount, as each has its own wire. What an idle one
            // leaves unused is not saved up for a later burst.
            for (std::size_t i = 0; i < bytes_due && !client.to_send.empty(); ++i) {
                const std::uint8_t byte = client.to_send.front();
                // Removed before it is encoded, because delivering the event may append to this
                // same queue.
                client.to_send.pop_front();
                from_device(client, number, byte);
            }
        }
        changed_.notify_all();
    }
}

}  // namespace kelvorn::midi::test
