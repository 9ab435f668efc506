// Stand-in until the console programs' runs are callable on their own: each
// program's whole run from its arguments (without the program's own path).
#pragma once

#include <string>
#include <vector>

namespace kelvorn::driver {

int kelvorn_program(const std::vector<std::string>& args);
int kelvorn_decode_program(const std::vector<std::string>& args);
int kelvorn_overview_program(const std::vector<std::string>& args);

}  // namespace kelvorn::driver
