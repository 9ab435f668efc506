// Finding the port a user means by part of its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn::midi {

struct PortMatch {
    // The port whose number (from 1, as --list shows it) is the wanted text;
    // else the ports whose names contain it, ignoring case, and when one of
    // several is that text exactly, it alone. Two interfaces of the same
    // model have the same name: only the number tells them apart.
    std::vector<std::size_t> indices;

    bool unique() const { return indices.size() == 1; }
};

PortMatch match_port(const std::vector<std::string>& names, std::string_view wanted);

// True when `a` and `b` are the same but for the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);

// 'A', 'B' and 'C'
std::string quoted_list(const std::vector<std::string>& names);

// A port's line in --list: "in   1  UM-ONE", "out 12  FCB".
std::string port_line(const char* direction, std::size_t index, const std::string& name);

}  // namespace kelvorn::midi
