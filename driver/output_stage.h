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

// What a program's rule says of the file at an output path, where the run
// would otherwise go on to ask before replacing it.
struct OutputVerdict {
    // Why nothing may be written there: one line, line feed included, or
    // empty to go on.
    std::string refusal;
    // What replacing the file there would change, said just before the
    // question: "Notice: " lines, line feeds included.
    Notices before_question;
};
using OutputRule = std::function<OutputVerdict(const std::string& path)>;

// The refusal of an output path that names a device of the system (AUX,
// NUL, COM1 on Windows), where no file would be written, without a line
// end: empty for a file.
std::string device_as_output(const std::string& path);

// The refusal of an output path that names a folder, line feed included:
// empty for any other path.
std::string folder_as_output(const std::string& path);

// Refuses an output path that names a device of the system, one of
// `inputs` however it is spelled, or a folder, or that `rule` refuses; says
// what `rule` tells of the file there and asks before anything at `path` is
// replaced, prints `announcement` with the path and a rule line, writes the
// file through `produce` and commits it. Hands back the exit status; every
// failure has printed its one line.
int write_output(const std::string& path, std::string_view announcement,
                 const std::vector<Input>& inputs, const std::function<void(OutputFile&)>& produce,
                 const OutputRule& rule = {});

// The refusal of an output path that is one of the programs' options, typed
// after the file it should precede (`input`: "sheet", "dump"), where it is
// taken as a file name: empty for any other path. kelvorn's own options
// (--check, --settings-from) typed to another program are named as kelvorn's.
std::string option_as_output(const std::string& path, std::string_view program,
                             std::string_view input);

}  // namespace kelvorn::driver
