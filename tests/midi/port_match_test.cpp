/*
 * Checks how a wanted port name or number is matched against the port names, and how ports are
 * written for the user.
 */
#include "midi/port_match.h"

#include <gtest/gtest.h>

namespace kelvorn::midi {
namespace {

// The third name is also the beginning of the fourth, so a full match has to win over a partial
// one.
const std::vector<std::string> ports = {
    "Midi Through:Midi Through Port-0 14:0",
    "UM-ONE:UM-ONE MIDI 1 20:0",
    "FCB:FCB 24:0",
    "FCB:FCB 24:0 extra",
};

struct MatchCase {
    const char* wanted;
    std::vector<std::size_t> indices;
};

// Numbers count from 1 and indices from 0. A valid number goes before names: 1 gives the first
// port alone, though other names contain a 1. 20 is no port's number, so it is looked for in the
// names.
const MatchCase match_cases[] = {
    {"um-one", {1}},
    {"UM-ONE MIDI", {1}},
    {"midi", {0, 1}},
    {"nothing", {}},
    {"fcb", {2, 3}},
    {"fcb:fcb 24:0", {2}},  // the whole name as --list shows it
    {"FCB:FCB 24:0 EXTRA", {3}},
    {"1", {0}},  // the number --list shows
    {"4", {3}},
    {"5", {}},  // no port has that number, and no name has it
    {"0", {0, 1, 2, 3}},
    {"20", {1}},
};

TEST(PortMatch, PartOfTheNameIgnoringCase) {
    for (const MatchCase& c : match_cases) {
        EXPECT_EQ(match_port(ports, c.wanted).indices, c.indices) << c.wanted;
    }
}

TEST(PortMatch, NumbersThePortsAsTheListShowsThem) {
    EXPECT_EQ(port_line("in", 0, "UM-ONE"), "in   1  UM-ONE");
    EXPECT_EQ(port_line("out", 0, "UM-ONE"), "out  1  UM-ONE");
    EXPECT_EQ(port_line("out", 11, "FCB"), "out 12  FCB");
    EXPECT_EQ(port_line("in", 99, "FCB"), "in 100  FCB");
}

TEST(PortMatch, ListsNamesQuoted) {
    EXPECT_EQ(quoted_list({}), "");
    EXPECT_EQ(quoted_list({"A"}), "'A'");
    EXPECT_EQ(quoted_list({"A", "B", "C"}), "'A', 'B' and 'C'");
}

}  // namespace
}  // namespace kelvorn::midi
