// The MIDI system of the computer, through RtMidi: which systems this build
// has, their ports, and a Port on one of them. All RtMidi code is here and
// in midi_system.cpp; the transfers see only the Port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/port.h"

namespace kelvorn::midi {

enum class Direction : std::uint8_t { input, output };

// The names RtMidi gives the MIDI systems built in: "alsa", "jack", ...
std::vector<std::string> system_names();

// RtMidi's version, for --version.
std::string rtmidi_version();

class MidiSystem {
public:
    // Opens the system `name` (one of system_names()), or, when `name` is
    // empty, the first of them that opens and has ports, else the first that
    // opens. Throws PortError with what failed and what to do.
    static std::unique_ptr<MidiSystem> open(const std::string& name);

    ~MidiSystem();
    MidiSystem(const MidiSystem&) = delete;
    MidiSystem& operator=(const MidiSystem&) = delete;

    // "JACK", "ALSA", ...
    std::string display_name() const;

    std::vector<std::string> port_names(Direction direction);

    // Connects to port `index` of `direction`; the port must not outlive
    // this system. Throws PortError.
    std::unique_ptr<Port> open_port(Direction direction, unsigned index,
                                    const std::string& port_name);

    struct Parts;

private:
    explicit MidiSystem(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace kelvorn::midi
