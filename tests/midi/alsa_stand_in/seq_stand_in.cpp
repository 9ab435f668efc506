// A stand-in for ALSA's sequencer (the kernel's /dev/snd/seq behind
// alsa-lib's snd_seq_* calls) for kelvorn-midi's tests, which run on machines
// without one. Preloaded into the program (LD_PRELOAD), it defines the
// snd_seq_* calls RtMidi makes; alsa-lib's own MIDI event encoder and decoder
// (snd_midi_event_*) stay in place. What the kernel would do (clients, ports,
// subscriptions, routing, the devices) is done by the test's sequencer model
// (alsa_sequencer.cpp), reached through the Unix socket that
// KELVORN_ALSA_SEQUENCER names; without it, snd_seq_open fails as it does
// where /dev/snd/seq is missing.
//
// As strict as alsa-lib where the program can tell: an event handed to
// snd_seq_event_output is copied into an output buffer of 16 KiB and reaches
// the sequencer only when the buffer is drained (snd_seq_drain_output, or an
// output that finds the buffer full), each drain stamped with the time it
// happened; input comes through one poll descriptor and snd_seq_event_input,
// the event valid until the next call; a handle opened for one direction
// refuses the other; subscriptions are checked by the sequencer against the
// ports' capabilities.
//
// The wire between the two is text, one line a request or an event:
// "open STREAMS", "name HEX", "next_client AFTER", "next_port CLIENT AFTER",
// "client N", "port CLIENT PORT", "create_port CAPS TYPE HEX",
// "delete_port PORT", "subscribe SC SP DC DP", "unsubscribe SC SP DC DP",
// "output NANOSECONDS HEADER-HEX DATA-HEX...", each answered by "ok ..." or
// "error ERRNO"; events for the program come on a second connection as
// "event HEADER-HEX DATA-HEX".
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "wire.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t output_buffer_size = 16 * 1024;  // alsa-lib's default

using kelvorn::alsa_wire::from_hex;
using kelvorn::alsa_wire::hex;
using kelvorn::alsa_wire::write_all;

int connect_to_sequencer() {
    // "@NAME": a socket in the abstract namespace.
    const char* path = std::getenv("KELVORN_ALSA_SEQUENCER");
    if (path == nullptr || path[0] != '@' || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t size = std::strlen(path);
    std::memcpy(address.sun_path + 1, path + 1, size - 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

long long monotonic_nanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Received {
    snd_seq_event_t event;
    Bytes data;
};

}  // namespace

struct _snd_seq {
    int control = -1;
    int events = -1;
    int client = -1;
    int streams = 0;
    bool nonblocking = false;
    std::mutex mutex;  // one request at a time on the control connection
    std::string control_pending;
    // The output buffer: events as alsa-lib expands them, and its fill.
    std::vector<std::pair<snd_seq_event_t, Bytes>> output;
    std::size_t output_used = 0;
    // Input: text read but not yet a whole line, events read but not taken,
    // and the one the program holds.
    std::string input_text;
    std::deque<Received> input;
    Received current{};
    int queues = 0;

    // Sends one request and reads its answer's words; empty on a broken line.
    std::vector<std::string> request(const std::string& line) {
        const std::lock_guard lock(mutex);
        if (!write_all(control, line + "\n")) {
            return {};
        }
        std::size_t end;
        while ((end = control_pending.find('\n')) == std::string::npos) {
            char chunk[4096];
            const ssize_t n = ::read(control, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return {};
            }
            control_pending.append(chunk, static_cast<std::size_t>(n));
        }
        std::istringstream words(control_pending.substr(0, end));
        control_pending.erase(0, end + 1);
        std::vector<std::string> answer;
        for (std::string word; words >> word;) {
            answer.push_back(word);
        }
        return answer;
    }

    // The answer's status: 0 for "ok", the negative errno it names, or -EIO.
    static int status(const std::vector<std::string>& answer) {
        if (answer.empty()) {
            return -EIO;
        }
        if (answer[0] == "ok") {
            return 0;
        }
        return answer.size() > 1 && answer[0] == "error" ? -std::stoi(answer[1]) : -EIO;
    }

    // Reads what the sequencer has sent into `input`, waiting for it when
    // `wait`; false when the connection is gone.
    bool read_input(bool wait) {
        char chunk[65536];
        const ssize_t n = ::recv(events, chunk, sizeof chunk, wait ? 0 : MSG_DONTWAIT);
        if (n <= 0) {
            return n < 0 && (errno == EAGAIN || errno == EINTR);
        }
        input_text.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = input_text.find('\n')) != std::string::npos) {
            std::istringstream words(input_text.substr(0, end));
            input_text.erase(0, end + 1);
            std::string kind, header, data;
            words >> kind >> header >> data;
            Received r{};
            const Bytes head = from_hex(header);
            if (kind != "event" || head.size() != sizeof r.event) {
                continue;
            }
            std::memcpy(&r.event, head.data(), sizeof r.event);
            r.data = from_hex(data);
            input.push_back(std::move(r));
        }
        return true;
    }
};

struct _snd_seq_client_info {
    int client;
    char name[64];
};

struct _snd_seq_port_info {
    int client;
    int port;
    unsigned int capability;
    unsigned int type;
    int midi_channels;
    int timestamping;
    int timestamp_real;
    int timestamp_queue;
    char name[64];
};

struct _snd_seq_port_subscribe {
    snd_seq_addr_t sender;
    snd_seq_addr_t dest;
    int time_update;
    int time_real;
};

struct _snd_seq_queue_tempo {
    unsigned int tempo;
    int ppq;
};

namespace {

void copy_name(char (&to)[64], const std::string& name) {
    std::strncpy(to, name.c_str(), sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

std::string name_of(const std::string& hex_text) {
    const Bytes bytes = from_hex(hex_text);
    return std::string(bytes.begin(), bytes.end());
}

// Sends the output buffer to the sequencer, stamped with the time.
int drain(snd_seq_t* seq) {
    if (seq->output.empty()) {
        return 0;
    }
    std::string line = "output " + std::to_string(monotonic_nanoseconds());
    for (const auto& [event, data] : seq->output) {
        line += " " + hex(&event, sizeof event) + " " + hex(data.data(), data.size());
    }
    seq->output.clear();
    seq->output_used = 0;
    return _snd_seq::status(seq->request(line));
}

}  // namespace

extern "C" {

int snd_seq_open(snd_seq_t** handle, const char*, int streams, int mode) {
    *handle = nullptr;
    auto seq = std::make_unique<_snd_seq>();
    seq->control = connect_to_sequencer();
    if (seq->control < 0) {
        return -ENOENT;  // as without /dev/snd/seq
    }
    seq->streams = streams;
    seq->nonblocking = (mode & SND_SEQ_NONBLOCK) != 0;
    const auto answer = seq->request("open " + std::to_string(streams));
    if (_snd_seq::status(answer) != 0 || answer.size() < 2) {
        ::close(seq->control);
        return -ENOENT;
    }
    seq->client = std::stoi(answer[1]);
    seq->events = connect_to_sequencer();
    if (seq->events < 0 || !write_all(seq->events, "events " + answer[1] + "\n")) {
        ::close(seq->control);
        return -ENOENT;
    }
    *handle = seq.release();
    return 0;
}

int snd_seq_close(snd_seq_t* seq) {
    ::close(seq->events);
    ::close(seq->control);
    delete seq;
    return 0;
}

int snd_seq_set_client_name(snd_seq_t* seq, const char* name) {
    return _snd_seq::status(seq->request("name " + hex(name, std::strlen(name))));
}

int snd_seq_client_id(snd_seq_t* seq) {
    return seq->client;
}

// ---- clients and ports -------------------------------------------------------

size_t snd_seq_client_info_sizeof(void) {
    return sizeof(snd_seq_client_info_t);
}
int snd_seq_client_info_get_client(const snd_seq_client_info_t* info) {
    return info->client;
}
const char* snd_seq_client_info_get_name(snd_seq_client_info_t* info) {
    return info->name;
}
void snd_seq_client_info_set_client(snd_seq_client_info_t* info, int client) {
    info->client = client;
}

int snd_seq_query_next_client(snd_seq_t* seq, snd_seq_client_info_t* info) {
    const auto answer = seq->request("next_client " + std::to_string(info->client));
    if (const int status = _snd_seq::status(answer); status != 0) {
        return status;
    }
    info->client = std::stoi(answer.at(1));
    copy_name(info->name, name_of(answer.at(2)));
    return 0;
}

int snd_seq_get_any_client_info(snd_seq_t* seq, int client, snd_seq_client_info_t* info) {
    const auto answer = seq->request("client " + std::to_string(client));
    if (const int status = _snd_seq::status(answer); status != 0) {
        return status;
    }
    info->client = client;
    copy_name(info->name, name_of(answer.at(1)));
    return 0;
}

size_t snd_seq_port_info_sizeof(void) {
    return sizeof(snd_seq_port_info_t);
}
unsigned int snd_seq_port_info_get_capability(const snd_seq_port_info_t* info) {
    return info->capability;
}
int snd_seq_port_info_get_client(const snd_seq_port_info_t* info) {
    return info->client;
}
const char* snd_seq_port_info_get_name(const snd_seq_port_info_t* info) {
    return info->name;
}
int snd_seq_port_info_get_port(const snd_seq_port_info_t* info) {
    return info->port;
}
unsigned int snd_seq_port_info_get_type(const snd_seq_port_info_t* info) {
    return info->type;
}
void snd_seq_port_info_set_capability(snd_seq_port_info_t* info, unsigned int capability) {
    info->capability = capability;
}
void snd_seq_port_info_set_client(snd_seq_port_info_t* info, int client) {
    info->client = client;
}
void snd_seq_port_info_set_midi_channels(snd_seq_port_info_t* info, int channels) {
    info->midi_channels = channels;
}
void snd_seq_port_info_set_name(snd_seq_port_info_t* info, const char* name) {
    copy_name(info->name, name);
}
void snd_seq_port_info_set_port(snd_seq_port_info_t* info, int port) {
    info->port = port;
}
void snd_seq_port_info_set_timestamp_queue(snd_seq_port_info_t* info, int queue) {
    info->timestamp_queue = queue;
}
void snd_seq_port_info_set_timestamp_real(snd_seq_port_info_t* info, int realtime) {
    info->timestamp_real = realtime;
}
void snd_seq_port_info_set_timestamping(snd_seq_port_info_t* info, int enable) {
    info->timestamping = enable;
}
void snd_seq_port_info_set_type(snd_seq_port_info_t* info, unsigned int type) {
    info->type = type;
}

namespace {

int fill_port(const std::vector<std::string>& answer, snd_seq_port_info_t* info) {
    if (const int status = _snd_seq::status(answer); status != 0) {
        return status;
    }
    info->client = std::stoi(answer.at(1));
    info->port = std::stoi(answer.at(2));
    info->capability = static_cast<unsigned>(std::stoul(answer.at(3)));
    info->type = static_cast<unsigned>(std::stoul(answer.at(4)));
    copy_name(info->name, name_of(answer.at(5)));
    return 0;
}

}  // namespace

int snd_seq_query_next_port(snd_seq_t* seq, snd_seq_port_info_t* info) {
    return fill_port(seq->request("next_port " + std::to_string(info->client) + " " +
                                  std::to_string(info->port)),
                     info);
}

int snd_seq_get_port_info(snd_seq_t* seq, int port, snd_seq_port_info_t* info) {
    return fill_port(
        seq->request("port " + std::to_string(seq->client) + " " + std::to_string(port)), info);
}

int snd_seq_set_port_info(snd_seq_t* seq, int port, snd_seq_port_info_t* info) {
    return _snd_seq::status(seq->request("rename_port " + std::to_string(port) + " " +
                                         hex(info->name, std::strlen(info->name))));
}

int snd_seq_create_port(snd_seq_t* seq, snd_seq_port_info_t* info) {
    const auto answer =
        seq->request("create_port " + std::to_string(info->capability) + " " +
                     std::to_string(info->type) + " " + hex(info->name, std::strlen(info->name)));
    if (const int status = _snd_seq::status(answer); status != 0) {
        return status;
    }
    info->client = seq->client;
    info->port = std::stoi(answer.at(1));
    return 0;
}

int snd_seq_create_simple_port(snd_seq_t* seq, const char* name, unsigned int caps,
                               unsigned int type) {
    snd_seq_port_info_t info{};
    info.capability = caps;
    info.type = type;
    copy_name(info.name, name);
    const int status = snd_seq_create_port(seq, &info);
    return status < 0 ? status : info.port;
}

int snd_seq_delete_port(snd_seq_t* seq, int port) {
    return _snd_seq::status(seq->request("delete_port " + std::to_string(port)));
}

// ---- subscriptions -----------------------------------------------------------

int snd_seq_port_subscribe_malloc(snd_seq_port_subscribe_t** ptr) {
    *ptr = static_cast<snd_seq_port_subscribe_t*>(std::calloc(1, sizeof(snd_seq_port_subscribe_t)));
    return *ptr == nullptr ? -ENOMEM : 0;
}
void snd_seq_port_subscribe_free(snd_seq_port_subscribe_t* ptr) {
    std::free(ptr);
}
void snd_seq_port_subscribe_set_dest(snd_seq_port_subscribe_t* info, const snd_seq_addr_t* addr) {
    info->dest = *addr;
}
void snd_seq_port_subscribe_set_sender(snd_seq_port_subscribe_t* info, const snd_seq_addr_t* addr) {
    info->sender = *addr;
}
void snd_seq_port_subscribe_set_time_real(snd_seq_port_subscribe_t* info, int val) {
    info->time_real = val;
}
void snd_seq_port_subscribe_set_time_update(snd_seq_port_subscribe_t* info, int val) {
    info->time_update = val;
}

namespace {

std::string addresses(const snd_seq_port_subscribe_t* sub) {
    return std::to_string(sub->sender.client) + " " + std::to_string(sub->sender.port) + " " +
           std::to_string(sub->dest.client) + " " + std::to_string(sub->dest.port);
}

}  // namespace

int snd_seq_subscribe_port(snd_seq_t* seq, snd_seq_port_subscribe_t* sub) {
    return _snd_seq::status(seq->request("subscribe " + addresses(sub)));
}

int snd_seq_unsubscribe_port(snd_seq_t* seq, snd_seq_port_subscribe_t* sub) {
    return _snd_seq::status(seq->request("unsubscribe " + addresses(sub)));
}

// ---- the queue (timestamps for input; nothing else uses it) -----------------

int snd_seq_alloc_named_queue(snd_seq_t* seq, const char*) {
    return seq->queues++;
}
int snd_seq_free_queue(snd_seq_t* seq, int q) {
    return q >= 0 && q < seq->queues ? 0 : -EINVAL;
}
size_t snd_seq_queue_tempo_sizeof(void) {
    return sizeof(snd_seq_queue_tempo_t);
}
void snd_seq_queue_tempo_set_ppq(snd_seq_queue_tempo_t* info, int ppq) {
    info->ppq = ppq;
}
void snd_seq_queue_tempo_set_tempo(snd_seq_queue_tempo_t* info, unsigned int tempo) {
    info->tempo = tempo;
}
int snd_seq_set_queue_tempo(snd_seq_t* seq, int q, snd_seq_queue_tempo_t*) {
    return q >= 0 && q < seq->queues ? 0 : -EINVAL;
}
int snd_seq_control_queue(snd_seq_t* seq, int q, int, int, snd_seq_event_t*) {
    return q >= 0 && q < seq->queues ? 0 : -EINVAL;
}

// ---- output --------------------------------------------------------------------

int snd_seq_event_output(snd_seq_t* seq, snd_seq_event_t* ev) {
    if ((seq->streams & SND_SEQ_OPEN_OUTPUT) == 0) {
        return -EINVAL;
    }
    const bool variable = snd_seq_ev_is_variable(ev);
    const std::size_t length = sizeof *ev + (variable ? ev->data.ext.len : 0);
    if (length >= output_buffer_size) {
        return -EINVAL;
    }
    if (output_buffer_size - seq->output_used < length) {
        if (const int status = drain(seq); status < 0) {
            return status;
        }
    }
    Bytes data;
    if (variable) {
        const auto* bytes = static_cast<const std::uint8_t*>(ev->data.ext.ptr);
        data.assign(bytes, bytes + ev->data.ext.len);
    }
    snd_seq_event_t copy = *ev;
    copy.data.ext.ptr = nullptr;
    seq->output.emplace_back(copy, std::move(data));
    seq->output_used += length;
    return static_cast<int>(seq->output_used);
}

int snd_seq_drain_output(snd_seq_t* seq) {
    if ((seq->streams & SND_SEQ_OPEN_OUTPUT) == 0) {
        return -EINVAL;
    }
    return drain(seq);
}

// ---- input ---------------------------------------------------------------------

int snd_seq_poll_descriptors_count(snd_seq_t* seq, short events) {
    return (events & POLLIN) != 0 && (seq->streams & SND_SEQ_OPEN_INPUT) != 0 ? 1 : 0;
}

int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* pfds, unsigned int space,
                             short events) {
    if (space < 1 || (events & POLLIN) == 0 || (seq->streams & SND_SEQ_OPEN_INPUT) == 0) {
        return 0;
    }
    pfds[0].fd = seq->events;
    pfds[0].events = POLLIN;
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_event_input_pending(snd_seq_t* seq, int fetch_sequencer) {
    if ((seq->streams & SND_SEQ_OPEN_INPUT) == 0) {
        return -EINVAL;
    }
    if (seq->input.empty() && fetch_sequencer != 0) {
        seq->read_input(false);
    }
    return static_cast<int>(seq->input.size());
}

int snd_seq_event_input(snd_seq_t* seq, snd_seq_event_t** ev) {
    *ev = nullptr;
    if ((seq->streams & SND_SEQ_OPEN_INPUT) == 0) {
        return -EINVAL;
    }
    while (seq->input.empty()) {
        if (!seq->read_input(!seq->nonblocking)) {
            return -ENODEV;
        }
        if (seq->input.empty() && seq->nonblocking) {
            return -EAGAIN;
        }
    }
    seq->current = std::move(seq->input.front());
    seq->input.pop_front();
    if (snd_seq_ev_is_variable(&seq->current.event)) {
        seq->current.event.data.ext.len = static_cast<unsigned>(seq->current.data.size());
        seq->current.event.data.ext.ptr = seq->current.data.data();
    }
    *ev = &seq->current.event;
    return 1;
}

int snd_seq_free_event(snd_seq_event_t*) {
    return 0;
}

}  // extern "C"
