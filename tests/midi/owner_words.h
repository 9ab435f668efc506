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

inline std::string dump_text() {
    return kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
}

}  // namespace kelvorn::midi::test
