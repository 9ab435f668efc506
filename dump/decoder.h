// Preset dump decoder: the way back from a dump to the preset table and the
// sheet, with a notice for everything in the dump that the sheet cannot carry,
// so that nothing is lost without the user being told.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sheet/preset_table.h"

namespace kelvorn::dump {

// The one line, line feed included, that says why `dump` is not a preset dump
// and at which offset; empty when it is one. Only the framing and the 7-bit
// rule are judged: whatever else the bytes hold, the dump decodes. `what`
// names the bytes in the line: a "file", or a "message" that arrived.
std::string refusal(std::string_view dump, std::string_view what = "file");

// How many bytes of a file the programs read when they look for a dump in
// it: room for the dump and the messages a SysEx librarian saves around it.
inline constexpr std::size_t dump_file_limit = 64 * 1024;

// The preset dump in a file as a SysEx librarian may save a received stream:
// the file may hold other SysEx messages beside exactly one preset dump, and
// blanks or line ends between and after them.
struct FoundDump {
    std::string_view dump;  // the dump's 2352 bytes, in the file; empty when refused
    std::string refusal;    // one line, line feed included, when the file has no dump to take
    // One "Notice: " line about what else the file holds, which is left out.
    std::vector<std::string> notices;
};
FoundDump find_preset_dump(std::string_view file);

// Fills the cells of `ifields` that the integrity check fills (columns 2..29
// of the preset rows, columns 0..9 of the global row) from a dump that has no
// refusal. Encoding the table gives the dump back, up to what the notices name.
void decode_table(std::string_view dump, sheet::PresetTable& ifields);

// The notice lines for a dump and its decoded table: one for each kind of
// content that encoding the table would replace with fixed values, in the
// order global options, pedal calibration, flag bits on ExpA/ExpB min or max,
// other filler and fixed bytes, the device settings followed by indented
// lines that say what the device holds; then one for each preset the check
// refuses.
std::vector<std::string> notices(std::string_view dump, const sheet::PresetTable& ifields);

struct Decoded {
    std::string sheet;  // the text of the sheet
    std::vector<std::string> notices;
    // True when the dump holds global options or a pedal calibration other
    // than Kelvorn's fixed values: converting the sheet keeps them only when
    // it takes them from the dump.
    bool device_settings = false;
};

// The sheet and notices of a dump that has no refusal, with the presets'
// names from `names` (sheet rows, as the reader keeps them), if given.
Decoded decode(std::string_view dump, const sheet::Names* names = nullptr);

}  // namespace kelvorn::dump
