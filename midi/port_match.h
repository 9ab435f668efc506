// Finding the port a user means by part of its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn::midi {

struct PortMatch {
    // The ports whose names contain the wanted text, ignoring case; when one
    // of several is that text exactly, it alone.
    std::vector<std::size_t> indices;

    bool unique() const { return indices.size() == 1; }
};

PortMatch match_port(const std::vector<std::string>& names, std::string_view wanted);

// True when `a` and `b` are the same but for the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);

// 'A', 'B' and 'C'
std::string quoted_list(const std::vector<std::string>& names);

}  // namespace kelvorn::midi
