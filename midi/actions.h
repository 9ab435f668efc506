// What kelvorn-midi does for each action of its command line, on any MIDI
// system behind the MidiSystems interface: the program hands it the
// computer's, the tests a fake one.
#pragma once

#include <functional>
#include <string>

#include "midi/console.h"
#include "midi/midi_system.h"
#include "midi/options.h"
#include "midi/port.h"

namespace kelvorn::midi {

inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

// What an action works with.
struct Surroundings {
    MidiSystems& midi;
    Console& console;
    Clock& clock;
    // True once the user asked the program to stop (Ctrl-C).
    std::function<bool()> stop_requested;
    // The file that keeps the setting the loopback test found for each
    // interface (interface_settings.h); empty to keep none and use none.
    std::string settings_file = {};
    // Today's date, "2026-12-16", for a setting kept.
    std::function<std::string()> today = {};
    // The folder of the device's history (history.h); empty to keep none.
    std::string history_folder = {};
    // The date and time, "2026-12-17 14:03:22", for a dump kept.
    std::function<std::string()> now = {};
};

// Carries out `options.action` and hands back the exit status; a failure has
// said its one line ("kelvorn-midi: what failed: what to do").
int act(const Options& options, const Surroundings& with);

}  // namespace kelvorn::midi
