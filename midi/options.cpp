#include "midi/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace kelvorn::midi {

namespace {

struct Parser {
    Options options;
    std::optional<Action> action;
    std::string_view action_name;         // --list, --send, ...
    std::vector<std::string_view> given;  // the options seen, to refuse repeats
    std::string error;

    bool fail(std::string line) {
        if (error.empty()) {
            error = std::move(line);
        }
        return false;
    }
};

std::optional<long> whole_number(std::string_view text) {
    long value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool read_number(Parser& p, std::string_view option, std::string_view text, long low, long high,
                 std::string_view unit, long& out) {
    const auto value = whole_number(text);
    if (!value || *value < low || *value > high) {
        return p.fail(std::string(option) + " takes a whole number of " + std::string(unit) +
                      " from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                      std::string(text) + "'");
    }
    out = *value;
    return true;
}

bool set_action(Parser& p, Action action, std::string_view name, std::string_view file) {
    if (p.action) {
        return p.fail("choose one of --list, --send, --receive and --verify");
    }
    p.action = action;
    p.action_name = name;
    p.options.file = std::string(file);
    return true;
}

// The option `name` with its value `value` (empty for a flag).
bool take(Parser& p, std::string_view name, std::string_view value) {
    Options& o = p.options;
    long number = 0;
    if (name == "--list") {
        return set_action(p, Action::list, name, {});
    }
    if (name == "--send") {
        return set_action(p, Action::send, name, value);
    }
    if (name == "--receive") {
        return set_action(p, Action::receive, name, value);
    }
    if (name == "--verify") {
        return set_action(p, Action::verify, name, value);
    }
    if (name == "--port") {
        o.port = std::string(value);
        return true;
    }
    if (name == "--api") {
        o.api = std::string(value);
        return true;
    }
    if (name == "--force") {
        o.force = true;
        return true;
    }
    if (name == "--chunk") {
        const long most = static_cast<long>(max_block_size);
        return read_number(p, name, value, 1, most, "bytes", number) &&
               ((o.pacing.block_size = static_cast<std::size_t>(number)), true);
    }
    if (name == "--delay") {
        return read_number(p, name, value, 0, max_pause_ms, "milliseconds", number) &&
               ((o.pacing.pause = Milliseconds(number)), true);
    }
    // --timeout
    return read_number(p, name, value, 1, max_timeout_s, "seconds", number) &&
           ((o.timeout = std::chrono::seconds(number)), true);
}

struct OptionInfo {
    std::string_view name;
    std::string_view value;  // what the value names; empty for a flag
};

constexpr std::array<OptionInfo, 10> known_options = {{
    {"--list", ""},
    {"--send", "the dump to send"},
    {"--receive", "the file for the received dump"},
    {"--verify", "the dump to compare with"},
    {"--port", "part of the port's name, as --list shows it"},
    {"--api", "a MIDI system"},
    {"--force", ""},
    {"--chunk", "the bytes in each block"},
    {"--delay", "the pause after each block in milliseconds"},
    {"--timeout", "the seconds to wait for the dump"},
}};

const OptionInfo* find_option(std::string_view name) {
    for (const OptionInfo& info : known_options) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

// Reads the option at args[i], and its value, which is either joined to it
// by '=' or the next argument; moves i past what it read.
bool read_option(Parser& p, std::span<const std::string_view> args, std::size_t& i) {
    std::string_view name = args[i];
    std::optional<std::string_view> value;
    if (const auto eq = name.find('='); eq != std::string_view::npos && name.starts_with("--")) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
    }
    const OptionInfo* info = find_option(name);
    if (info == nullptr) {
        if (!name.starts_with("-")) {
            return p.fail("unexpected argument '" + std::string(args[i]) +
                          "'; the file goes right after --send, --receive or --verify");
        }
        return p.fail("unknown option '" + std::string(name) + "'; see kelvorn-midi --help");
    }
    if (std::find(p.given.begin(), p.given.end(), name) != p.given.end()) {
        return p.fail(std::string(name) + " is given twice; give it once");
    }
    p.given.push_back(name);
    if (info->value.empty()) {
        if (value) {
            return p.fail(std::string(name) + " takes no value");
        }
        return take(p, name, {});
    }
    if (!value) {
        // A forgotten value: the next argument is the next option.
        if (i + 1 >= args.size() || find_option(args[i + 1].substr(0, args[i + 1].find('=')))) {
            return p.fail(std::string(name) + " needs a value: " + std::string(info->value));
        }
        value = args[++i];
    }
    if (value->empty()) {
        return p.fail(std::string(name) + " needs a value: " + std::string(info->value));
    }
    return take(p, name, *value);
}

bool given(const Parser& p, std::string_view name) {
    return std::find(p.given.begin(), p.given.end(), name) != p.given.end();
}

// Refuses options that the chosen action does not use, and asks for the port
// that a transfer needs.
bool check_combination(Parser& p) {
    if (!p.action) {
        return p.fail("say what to do: --list, --send, --receive or --verify (see --help)");
    }
    const Action action = *p.action;
    const bool sending = action == Action::send;
    const bool waiting = action == Action::receive || action == Action::verify;
    const std::array<std::pair<std::string_view, bool>, 5> applies = {{
        {"--port", sending || waiting},
        {"--chunk", sending},
        {"--delay", sending},
        {"--timeout", waiting},
        {"--force", action == Action::receive},
    }};
    for (const auto& [name, ok] : applies) {
        if (given(p, name) && !ok) {
            return p.fail(std::string(name) + " does not go with " + std::string(p.action_name) +
                          "; see kelvorn-midi --help");
        }
    }
    if ((sending || waiting) && p.options.port.empty()) {
        return p.fail("name the port with --port NAME; kelvorn-midi --list shows the ports");
    }
    p.options.action = action;
    return true;
}

Options only(Action action) {
    Options options;
    options.action = action;
    return options;
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string_view> args) {
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            return ParsedCommandLine{only(Action::help), {}};
        }
    }
    for (const std::string_view arg : args) {
        if (arg == "--version" || arg == "-V") {
            return ParsedCommandLine{only(Action::version), {}};
        }
    }
    Parser p;
    for (std::size_t i = 0; i < args.size() && read_option(p, args, i); ++i) {
    }
    if (p.error.empty()) {
        check_combination(p);
    }
    return ParsedCommandLine{p.error.empty() ? p.options : Options{}, p.error};
}

}  // namespace kelvorn::midi
