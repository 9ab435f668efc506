#include "midi/reported_interfaces.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kelvorn::midi {

namespace {

struct ReportedInterface {
    std::string_view product;  // as a port's name carries it
    std::string_view maker_and_product;
    std::string_view reported;  // what owners report of it
};

// Gathered from owners' reports of interfaces that lost the FCB1010's dump.
constexpr std::array<ReportedInterface, 5> reported_interfaces = {{
    {"BCF2000", "Behringer BCF2000",
     "it damages SysEx messages longer than 1019 bytes when used as a MIDI interface"},
    {"BCR2000", "Behringer BCR2000",
     "it damages SysEx messages longer than 1019 bytes when used as a MIDI interface"},
    {"X-TOUCH COMPACT", "Behringer X-TOUCH COMPACT", "it cannot carry the FCB1010's dump"},
    {"MIDIMATE eX", "ESI MIDIMATE eX", "it cannot carry the FCB1010's dump"},
    {"AXE I/O ONE", "IK Multimedia AXE I/O ONE",
     "on its firmware 1.1.0, it cannot carry the FCB1010's dump"},
}};

// ASCII letters only: port names are UTF-8, whose other bytes stay as they are.
char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return folded(a) == folded(b); }) != text.end();
}

}  // namespace

std::string reported_interface_line(const std::string& port, const std::string& loopback) {
    for (const ReportedInterface& interface : reported_interfaces) {
        if (contains_ignoring_case(port, interface.product)) {
            return "'" + port + "' looks like the " + std::string(interface.maker_and_product) +
                   ": owners report that " + std::string(interface.reported) +
                   ". If the FCB1010 does not take the dump, test the interface with " + loopback +
                   ", or send through another MIDI interface.";
        }
    }
    return {};
}

}  // namespace kelvorn::midi
