#include "midi/port_match.h"

#include <algorithm>
#include <charconv>
#include <optional>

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

// The port numbered `wanted`, counted from 1, if it is a number of one.
std::optional<std::size_t> numbered(const std::vector<std::string>& names,
                                    std::string_view wanted) {
    std::size_t number = 0;
    const auto [end, status] =
        std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
    if (status != std::errc() || end != wanted.data() + wanted.size() || number == 0 ||
        number > names.size()) {
        return std::nullopt;
    }
    return number - 1;
}

}  // namespace

PortMatch match_port(const std::vector<std::string>& names, std::string_view wanted) {
    if (const auto index = numbered(names, wanted)) {
        return PortMatch{{*index}};
    }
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

std::string port_line(const char* direction, std::size_t index, const std::string& name) {
    std::string number = std::to_string(index + 1);
    std::string head = direction;
    head.resize(std::max<std::size_t>(head.size() + 1, 6 - number.size()), ' ');
    return head + number + "  " + name;
}

}  // namespace kelvorn::midi
