#include "midi/port_match.h"

#include <algorithm>

namespace kelvorn::midi {

namespace {

// ASCII letters only: port names are UTF-8, whose other bytes stay as they are.
char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return folded(c); });
    return out;
}

}  // namespace

PortMatch match_port(const std::vector<std::string>& names, std::string_view wanted) {
    const std::string key = folded(wanted);
    PortMatch containing;
    PortMatch whole;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = folded(names[i]);
        if (name.find(key) != std::string::npos) {
            containing.indices.push_back(i);
        }
        if (name == key) {
            whole.indices.push_back(i);
        }
    }
    // The whole name, as --list shows it, picks one port among those whose
    // names contain it.
    return whole.unique() ? whole : containing;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return folded(a) == folded(b);
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " and " : ", ";
        }
        text += "'" + names[i] + "'";
    }
    return text;
}

}  // namespace kelvorn::midi
