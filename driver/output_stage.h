// The output stage that both programs share: the question before an existing
// file is replaced, the announcement, and a file that is complete at its path
// or not there at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"
#include "driver/output_file.h"

namespace kelvorn::driver {

// A file the run reads, which its output must never replace.
struct Input {
    std::string path;
    std::string_view what;  // "the sheet", "the dump", ...
};

// Refuses an output path that names one of `inputs`, however it is spelled;
// asks before anything else at `path` is replaced, prints `announcement` with
// the path and a rule line, writes the file through `produce` and commits it.
// Hands back the exit status; every failure has printed its one line.
int write_output(const std::string& path, std::string_view announcement,
                 const std::vector<Input>& inputs, const std::function<void(OutputFile&)>& produce);

}  // namespace kelvorn::driver
