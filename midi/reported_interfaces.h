// The MIDI interfaces that owners report unable to carry the FCB1010's
// 2352-byte dump, and the line that warns of one before a send. This list is
// the one place that names them: kelvorn-midi and the page both read it.
#pragma once

#include <string>

namespace kelvorn::midi {

// The warning for a port whose name contains one of the reported products'
// names, ignoring case; empty for any other port. `loopback` names the way
// to test the interface ("kelvorn-midi --loopback-test").
std::string reported_interface_line(const std::string& port, const std::string& loopback);

}  // namespace kelvorn::midi
