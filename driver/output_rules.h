// What each program may replace where its output goes: only a file of the
// kind it writes itself, and none whose contents this run would lose. What a
// file holds is judged once, by dump::classify, as the programs judge their
// input. Each rule hands back the one line, line feed included, that refuses
// the path, or else what replacing the file would change, for the notices
// before the overwrite question. Nothing at the path, a device or pipe, and
// an empty file hold nothing to lose.
#pragma once

#include <string>
#include <string_view>

#include "driver/output_stage.h"
#include "dump/settings.h"
#include "sheet/reader.h"

namespace kelvorn::driver {

// kelvorn: a preset dump, and only one whose device settings (global
// options, pedal calibration) are the ones this run writes, `written`:
// anything else is a sheet, a backup or a file of the user's. The notice
// says how many presets `new_dump` changes.
OutputVerdict judge_dump_output(const std::string& path, const dump::DeviceSettings& written,
                                std::string_view new_dump);

// kelvorn-decode: a preset sheet, and only one whose presets' names are
// the ones this run writes, `written` (sheet rows; all empty without
// names); never a file that holds a preset dump. The notice says how many
// cells `new_sheet`, the text to be written, changes, and names the first.
OutputVerdict judge_sheet_output(const std::string& path, const sheet::Names& written,
                                 std::string_view new_sheet);

// kelvorn-overview: a page that kelvorn-overview wrote.
OutputVerdict judge_page_output(const std::string& path);

// kelvorn-midi --receive: a preset dump, the device's or another; the line
// says the file is no dump, without the program's name before it and
// without a line feed.
std::string judge_received_dump_output(const std::string& path);

}  // namespace kelvorn::driver
