// The command lines of kelvorn, kelvorn-decode and kelvorn-overview. A few
// options may stand before the first file; the first other argument (or
// whatever follows `--`) is that file, and every argument from there on is
// taken by its position alone, so a run without options reads its arguments
// exactly as it always has.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"

namespace kelvorn::driver {

struct Options {
    bool help = false;
    bool version = false;
    bool check = false;                        // kelvorn only
    std::optional<std::string> settings_from;  // kelvorn only
    std::optional<std::string> names_from;     // kelvorn-decode and kelvorn-overview
    std::vector<std::string> positional;       // the files, from the first on
    std::string error;                         // empty for a usable command line
};

enum class Program { kelvorn, kelvorn_decode, kelvorn_overview };

// `args` without the program's own path.
Options parse_options(Program program, const std::vector<std::string>& args);

// What --help prints: the options and the files of `program`.
std::string usage(Program program);

// The name the program goes by, as its --version and its reports say it.
std::string_view program_name(Program program);

// Prints the usage or the version when `options` ask for either: true when
// the run is done with that.
bool print_help_or_version(Program program, const Options& options);

// A console program's whole run from its arguments: the usage or the
// version, or else `run` ended through the closing prompt, its notices
// just before it.
int run_dialogue(Program program, const std::vector<std::string>& args,
                 const std::function<int(const Options&, Notices&)>& run,
                 std::string_view out_of_memory);

}  // namespace kelvorn::driver
