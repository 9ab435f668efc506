// The page's Send, listening as kelvorn-midi --send listens: the same
// midi::SendListener fed what the page's MIDI input delivers, the same list
// of interfaces owners report losing the dump, and the same lines. Nothing
// here words anything itself but the capital that begins a failure line.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "midi/pacing.h"
#include "midi/reported_interfaces.h"
#include "midi/send_listening.h"
#include "web/json.h"

namespace {

using namespace kelvorn;
using web::hand_over;
using web::Json;

std::unique_ptr<midi::SendListener> listener;
std::size_t sent_size = 0;

std::string capitalised(std::string line) {
    if (!line.empty() && line.front() >= 'a' && line.front() <= 'z') {
        line.front() = static_cast<char>(line.front() - 'a' + 'A');
    }
    return line;
}

}  // namespace

extern "C" {

// Begins listening for what comes back of the `size` bytes about to be sent
// whole to the output `port`: the line that names an interface owners report
// losing the dump (empty for any other), and how long to listen after the
// send (the wire's time for the message and the wait for the answer).
const char* kelvorn_web_send_listen_start(const std::uint8_t* bytes, int size, const char* port) {
    sent_size = static_cast<std::size_t>(size < 0 ? 0 : size);
    listener =
        std::make_unique<midi::SendListener>(std::span<const std::uint8_t>(bytes, sent_size));
    Json json;
    json.open_object();
    json.field("line", midi::reported_interface_line(port, "the Loopback test"));
    json.field("listen_ms",
               static_cast<std::size_t>((midi::wire_time(sent_size) + midi::answer_wait).count()));
    json.close_object();
    return hand_over(std::move(json));
}

// Takes the bytes of one message that arrived: whether the message sent
// has come back.
const char* kelvorn_web_send_listen_take(const std::uint8_t* bytes, int size) {
    Json json;
    json.open_object();
    if (listener) {
        listener->take({bytes, static_cast<std::size_t>(size < 0 ? 0 : size)});
        json.field("echoed", listener->echoed());
    }
    json.close_object();
    return hand_over(std::move(json));
}

// Ends the listening on the input `port`: the failure line when the message
// came back, else the lines of what else came (the device's answer).
const char* kelvorn_web_send_listen_end(const char* port) {
    Json json;
    json.open_object();
    if (listener) {
        if (listener->echoed()) {
            json.field("echo", capitalised(midi::echo_line(port, sent_size, sent_size)) + ".");
        }
        json.key("lines");
        json.open_array();
        for (const std::string& line : listener->answer_lines(port, "Verify")) {
            json.value(line);
        }
        json.close_array();
        listener.reset();
    }
    json.close_object();
    return hand_over(std::move(json));
}

}  // extern "C"
