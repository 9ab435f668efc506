// Reading a preset dump that a run takes as its input: kelvorn-decode's dump,
// the device's dump that kelvorn takes the device's settings from, and the
// dump that kelvorn-midi sends or compares with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dump/decoder.h"

namespace kelvorn::driver {

// Why the bytes of a dump file could not be had: the step that failed and
// the system's error number (never 0).
struct DumpFileError {
    enum class Step { open, read };
    Step step;
    int error;
};

// Reads the file at `path` as every program reads a dump: through the
// platform layer (UTF-8 names on every system; a folder fails to open with
// EISDIR), in binary, and never more than one byte past what a file with a
// dump may hold (dump::dump_file_limit), so an endless file is not read to
// its end. Nothing is judged here.
std::optional<DumpFileError> read_dump_file(const std::string& path, std::string& bytes);

// Takes the preset dump found in a file (dump::classify): false, after the
// decoder's one line, when there is none to take. `notices` get what else
// the file holds, which is left out.
bool take_preset_dump(const dump::FoundDump& found, std::string& dump,
                      std::vector<std::string>& notices);

// Reads the file at `path` and finds the preset dump in it. Prints `stage`
// and a rule line once the file is open; false, after one line that says
// why, when it cannot be opened or read or holds no preset dump to take.
// `notices` get what else the file holds, which is left out.
// `open_error`, where given, gets the system's error number when the file
// could not be opened at all.
bool load_dump(const std::string& path, std::string_view stage, std::string& dump,
               std::vector<std::string>& notices, int* open_error = nullptr);

}  // namespace kelvorn::driver
