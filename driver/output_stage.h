// The output stage that both programs share: the question before an existing
// file is replaced, the announcement, and a file that is complete at its path
// or not there at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "driver/console.h"
#include "driver/output_file.h"

namespace kelvorn::driver {

// Asks before anything at `path` is replaced, prints `announcement` with the
// path and a rule line, writes the file through `produce` and commits it.
// Hands back the exit status; every failure has printed its one line.
int write_output(const std::string& path, std::string_view announcement,
                 const std::function<void(OutputFile&)>& produce);

}  // namespace kelvorn::driver
