// The command lines of kelvorn, kelvorn-decode and kelvorn-overview. A few options may stand
// before the first file; the first other argument (or whatever follows `--`)
// is that file, and every argument from there on is taken by its position
// alone, so a run without options reads its arguments exactly as it always
// has.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvorn::driver {

struct Options {
    bool help = false;
    bool version = false;
    bool check = false;                        // kelvorn only
    std::optional<std::string> settings_from;  // kelvorn only
    std::vector<std::string> positional;       // the files, from the first on
    std::string error;                         // empty for a usable command line
};

enum class Program { kelvorn, kelvorn_decode, kelvorn_overview };

// `args` without the program's own path.
Options parse_options(Program program, const std::vector<std::string>& args);

// What --help prints: the options and the files of `program`.
std::string usage(Program program);

// Prints the usage or the version when `options` ask for either: true when
// the run is done with that.
bool print_help_or_version(Program program, const Options& options);

}  // namespace kelvorn::driver
