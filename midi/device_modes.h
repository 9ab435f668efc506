// What the owner does on the FCB1010 for a transfer, word for word as
// kelvorn-midi says it and the page shows it: the mode in which the device
// sends its dump (Receive, Verify), and the one in which it takes a dump
// (Send).
#pragma once

namespace kelvorn::midi {

// Part of a sentence: "Waiting up to 60 s for the dump on 'PORT': " before it.
inline constexpr const char* sysex_send_mode =
    "press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6)";

inline constexpr const char* sysex_rcv_mode =
    "The FCB1010 must be in SYSEX RCV mode: switch it on holding DOWN, then CONFIG, then switch 7.";

}  // namespace kelvorn::midi
