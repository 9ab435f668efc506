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

inline std::string dump_text() {
    return kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
}

}  // namespace kelvorn::midi::test
