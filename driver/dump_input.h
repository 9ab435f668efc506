// Reading a preset dump that a run takes as its input: kelvorn-decode's dump,
// and the device's dump that kelvorn takes the device's settings from.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn::driver {

// Reads the dump at `path` and checks that it is a preset dump. Prints
// `stage` and a rule line once the file is open; false, after one line that
// says why, when it cannot be opened or read or is no preset dump.
bool load_dump(const std::string& path, std::string_view stage, std::string& bytes);

}  // namespace kelvorn::driver
