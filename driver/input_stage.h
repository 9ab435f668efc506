// What a run takes in, read as every program reads it: a sheet, read and
// checked with kelvorn's stage lines, messages and notices; a dump, found in
// its file as kelvorn-decode finds it; and the names of a sheet's presets.
// kelvorn, kelvorn-decode and kelvorn-overview read their input here, and
// kelvorn-midi its dump, so that each rule is written once.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "driver/console.h"
#include "driver/options.h"
#include "driver/platform.h"
#include "dump/file_contents.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace kelvorn::driver {

// Notices that say why the file named first on the command line could not
// be opened (`error`), and what to do: no file named, a wildcard pattern that
// matched nothing, a mistyped option, or the system's reason. `with_reason`:
// whether the notices give the path and the system's reason, which kelvorn's
// own line leaves out.
void cannot_open_notices(Program program, const Options& options, int error, bool with_reason,
                         Notices& notices);

// The line of a run that names no input, and the notice that says how to
// name one.
void no_input_named(Program program, Notices& notices);

// An input file, open, its first bytes and what they hold: enough to find a
// dump among other messages and to tell a dump from a sheet. `contents`
// refers to `head`, so an opened input stays where it was made.
struct OpenedInput {
    OpenedInput() = default;
    OpenedInput(OpenedInput&&) = delete;
    OpenedInput& operator=(OpenedInput&&) = delete;

    platform::File file;
    std::string head;
    int read_error = 0;  // the system's error number of a failed read of the head
    dump::FileContents contents;
};

// Opens `path`, reads its head and judges what it holds: false, with the
// system's error number, when it cannot be opened. A read that fails is
// said by the stage that reads the input, after its announcement.
bool open_input(const std::string& path, OpenedInput& input, int& error);

// Opens the sheet at `path` without reading anything of it, as kelvorn
// does: it is read once "Parsing file" is on the screen. False, with the
// system's error number, when it cannot be opened.
bool open_sheet(const std::string& path, OpenedInput& input, int& error);

// True when the input is read as a dump: it holds a preset dump, or its
// first byte that is not blank begins a SysEx message, as no sheet does.
bool holds_a_dump(const OpenedInput& input);

// The line that refuses a file that goes on past sheet::sheet_size_limit,
// as the programs print it when they read it; the page says it from the
// file's size alone, before reading it.
std::string too_large_sheet_line(const std::string& path);

// A sheet, read and checked.
struct CheckedSheet {
    std::unique_ptr<sheet::Sheet> sheet = std::make_unique<sheet::Sheet>();
    std::unique_ptr<sheet::PresetTable> table = std::make_unique<sheet::PresetTable>();
};

// "Parsing file 'PATH'", then reads the rest of the opened sheet after its
// head and closes it (Windows replaces no file that is open): false, after
// the line that says why, when a read fails or the file is too large to be
// a sheet.
bool read_sheet_stage(OpenedInput& input, const std::string& path, sheet::Sheet& sheet);

// "Checking for data integrity", then the sheet's judgement: a header line
// that shows a column added or removed refuses the sheet before any value is
// judged; else the check's own message for the first invalid value. False
// on a refusal. `notices` get what --check would say about it, or the
// warnings of a sheet that converts.
// A file whose first bytes name another format (dump::format_of) gets one
// notice that says so.
// "'PATH' is a PNG picture, not a preset sheet: ...", line feed included,
// for a file whose first bytes name another format (dump::format_of).
std::string other_format_line(const std::string& path, std::string_view format);

bool check_sheet_stage(CheckedSheet& checked, const std::string& path, std::string_view format,
                       Notices& notices);

// Reads the sheet at `path` to its end without stage lines, as --check
// does: false, after one line that says why, when it cannot be opened or
// read, or is too large to be a sheet.
bool read_sheet_file(const std::string& path, sheet::Sheet& sheet);

// "Reading names from 'PATH'", then the names of the presets of the sheet
// at `path`, for --names-from: false, after one line that says why, when it
// cannot be read or is no sheet.
bool read_names_stage(const std::string& path, sheet::Names& names);

// "Reading dump 'PATH'", then the preset dump that the head of an opened
// input holds, as load_dump finds it: false after the decoder's one line.
bool dump_stage(const OpenedInput& input, const std::string& path, std::string& dump,
                Notices& left_out);

}  // namespace kelvorn::driver
