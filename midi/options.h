// The command line of kelvorn-midi.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "midi/pacing.h"

namespace kelvorn::midi {

enum class Action : std::uint8_t {
    list,
    send,
    receive,
    verify,
    loopback_test,
    monitor,
    forget,
    history,
    help,
    version
};

struct Options {
    Action action = Action::help;
    std::string file;   // send, receive, verify: the dump
    std::string port;   // every action but list: part of the port's name
    std::string api;    // empty for the system's own
    std::string sheet;  // monitor: the sheet whose channels and controllers it names; or empty
    Pacing pacing = default_pacing;
    // send: --chunk or --delay given, which set aside the setting the
    // loopback test kept for the interface.
    bool pacing_given = false;
    std::chrono::seconds timeout{60};
    bool force = false;
};

inline constexpr std::size_t max_block_size = 2352;
inline constexpr long max_pause_ms = 1000;
inline constexpr long max_timeout_s = 3600;

struct ParsedCommandLine {
    Options options;
    // Why the command line cannot be used and what to do instead, one line
    // without its line end; empty when it can.
    std::string error;
    // How the program took an option other than as given (a --chunk taken
    // down to a multiple of 3), one line to say before the action; or empty.
    std::string note;
};

// Reads the arguments after the program's name. --help and --version win
// over everything else on the line.
ParsedCommandLine parse_command_line(std::span<const std::string_view> args);

// What --help prints; `systems` names the MIDI systems of the build ("alsa
// or jack").
std::string help_text(const std::string& systems);

}  // namespace kelvorn::midi
