// What kelvorn-midi's tests share: the lines that tell the owner which mode
// the FCB1010 must be in, word for word, and the dump they send (the valid
// sheet's, as kelvorn writes it).
#pragma once

#include <string>

#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi::test {

inline const std::string rcv_mode =
    "The FCB1010 must be in SYSEX RCV mode: switch it on holding DOWN, then CONFIG, then switch 7.";
inline const std::string send_mode =
    "press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6)";

// What a send says first while the device's history holds no dump from
// today, as in a test's own data folder; `port` as --port names it.
inline std::string no_backup_today(const std::string& port) {
    return "The FCB1010's history holds no dump from today: to keep what the device holds "
           "before a send replaces it, receive its dump first (kelvorn-midi --port " +
           port + " --receive backup.syx), then send.\n";
}

// What a receive or a verify says once the device's dump is in.
inline const std::string kept_in_history =
    "Kept the FCB1010's dump in its history (kelvorn-midi --history lists it).\n";

// How to calibrate a pedal, after what the sweep showed.
inline const std::string how_to_calibrate =
    " Back up the FCB1010 first (kelvorn-midi --receive, or the page's Receive), then use its "
    "full self-test calibration: switch it on holding switches 1 and 3, and follow its steps; "
    "not the shortcut (switches 1 and 5 held), which owners report clears the global settings.";

// Why a dump came back as it went out, after "...as it went out".
inline const std::string merge_on =
    ": MIDI merge is on in the FCB1010's global setup, or a MIDI thru or a cable loop sends it "
    "back. Switch merge off in the global setup (switch the FCB1010 on holding DOWN, then "
    "CONFIG), take out any loop, and send again: the FCB1010 may hold a garbled dump\n";

// The line for the device's empty SysEx message after a dump.
inline std::string empty_answer(const std::string& port, const std::string& verify) {
    return "The FCB1010 answered on '" + port +
           "' with an empty SysEx message (F0 F7). Owners report this answer each time the "
           "device did not take a dump; that is their experience, not the maker's word. Check "
           "that SYSEX RCV was chosen, that MIDI merge is off, that the device's MIDI IN was "
           "connected only once it was in its configuration mode, and that you leave the "
           "configuration mode with DOWN; then send again and check with " +
           verify + ".\n";
}

inline std::string dump_text() {
    return kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
}

}  // namespace kelvorn::midi::test
