// The whole run of each console program from its arguments (without the
// program's own path), as its thin front end starts it: the same console
// dialogue, files and exit status from any front end that calls it.
#pragma once

#include <string>
#include <vector>

namespace kelvorn::driver {

using Arguments = std::vector<std::string>;

int kelvorn_program(const Arguments& args);
int kelvorn_decode_program(const Arguments& args);
int kelvorn_overview_program(const Arguments& args);

// The arguments after the program's own path.
Arguments arguments_of(int argc, char** argv);

}  // namespace kelvorn::driver
