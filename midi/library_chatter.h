// The libraries under RtMidi (alsa-lib, libjack) write their own diagnostics
// to standard error, several lines for one failure that kelvorn-midi reports
// in one line of its own. The build picks the implementation that silences
// the libraries it links; elsewhere there is nothing to silence.
#pragma once

namespace kelvorn::midi {

void silence_library_chatter();

}  // namespace kelvorn::midi
