// What each program may replace where its output goes: only a file of the
// kind it writes itself, and none whose contents this run would lose. Each
// rule hands back the one line, line feed included, that refuses the path,
// or nothing where the run goes on (to the overwrite question, when a file
// is there). Nothing at the path, a device or pipe, and an empty file hold
// nothing to lose.
#pragma once

#include <string>

#include "dump/settings.h"
#include "sheet/reader.h"

namespace kelvorn::driver {

// kelvorn: a preset dump, and only one whose device settings (global
// options, pedal calibration) are the ones this run writes, `written`:
// anything else is a sheet, a backup or a file of the user's.
std::string judge_dump_output(const std::string& path, const dump::DeviceSettings& written);

// kelvorn-decode: a preset sheet, and only one whose presets' names are
// the ones this run writes, `written` (sheet rows; all empty without names).
std::string judge_sheet_output(const std::string& path, const sheet::Names& written);

// kelvorn-overview: a page, as any browser opens it.
std::string judge_page_output(const std::string& path);

// kelvorn-midi --receive: a preset dump, the device's or another; the line
// says the file is no dump, without the program's name before it and
// without a line feed.
std::string judge_received_dump_output(const std::string& path);

}  // namespace kelvorn::driver
