// The MIDI system of the computer behind one small interface: which systems
// the build has, their ports, and a Port on one of them. Each system has one
// backend file: midi_system_rtmidi.cpp (ALSA and JACK on Linux, CoreMIDI on
// macOS, through RtMidi) and midi_system_winmm.cpp (Windows' own MIDI API);
// the build compiles the one for its target. The actions see only these
// interfaces, so that the tests can put a fake system in their place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/port.h"

namespace kelvorn::midi {

enum class Direction : std::uint8_t { input, output };

// One MIDI system, open: its ports, and a Port on one of them.
class MidiSystem {
public:
    virtual ~MidiSystem() = default;

    // "JACK", "ALSA", "Windows MIDI", ...
    virtual std::string display_name() const = 0;

    // The ports of `direction`, by the names the user sees in --list.
    virtual std::vector<std::string> port_names(Direction direction) = 0;

    // Connects to port `index` of `direction`; the port must not outlive
    // this system. Throws PortError with what failed and what to do.
    virtual std::unique_ptr<Port> open_port(Direction direction, unsigned index,
                                            const std::string& port_name) = 0;

    // False where the system hands on only whole SysEx messages (RtMidi on
    // CoreMIDI): a dump sent in blocks would end after its first block there.
    virtual bool sends_blocks() const = 0;

    // What a wait for the device's dump that timed out adds, where the
    // system is known to keep SysEx from a program (Windows 11's MIDI
    // service): "; ..." without its line end, or empty.
    virtual std::string timed_out_words() const { return {}; }
};

// The MIDI systems this build has.
class MidiSystems {
public:
    virtual ~MidiSystems() = default;

    // Their names for --api: "alsa", "jack", "winmm", ...
    virtual std::vector<std::string> names() const = 0;

    // What the program reaches them through, for --version: "RtMidi 5.0.0".
    virtual std::string library() const = 0;

    // Opens the system `name` (one of names()), or, when `name` is empty, the
    // first of them that opens and has ports, else the first that opens.
    // Throws PortError with what failed and what to do.
    virtual std::unique_ptr<MidiSystem> open(const std::string& name) = 0;
};

// This computer's MIDI systems, through the backend of the build.
std::unique_ptr<MidiSystems> computer_midi();

}  // namespace kelvorn::midi
