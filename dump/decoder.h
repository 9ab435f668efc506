// Preset dump decoder: the way back from a dump to the preset table and the
// sheet, with a notice for everything in the dump that the sheet cannot carry,
// so that nothing is lost without the user being told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/preset_table.h"

namespace kelvorn::dump {

// Why bytes are not a preset dump, as data: the kind, and the offsets and
// values that the line names. The wording is made in one place, below, so
// that every program and the browser page say the same.
struct Refusal {
    enum class Kind : std::uint8_t {
        too_short,      // the bytes end after `size` bytes
        too_long,       // the bytes go on past a dump's last offset
        wrong_header,   // `found` at `offset` where a dump has `expected`
        no_end,         // `found` at `offset`, the last, where a dump has F7
        high_byte,      // `found` at `offset`, between F0 and F7, is 0x80 or more
        several_dumps,  // a file holds preset dumps at `offsets`
        a_sheet,        // a file is a preset sheet (as dump/file_contents.h judges)
        other_format,   // a file is of the `format` that its first bytes name
    };
    Kind kind = Kind::too_short;
    std::size_t size = 0;
    std::size_t offset = 0;
    std::uint8_t found = 0;
    std::uint8_t expected = 0;
    std::vector<std::size_t> offsets;
    std::string_view format = {};  // "a PNG picture" (dump/file_contents.h format_of)

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Why `bytes` are not a preset dump; none when they are one. Only the
// framing and the 7-bit rule are judged: whatever else the bytes hold, the
// dump decodes.
std::optional<Refusal> judge_dump(std::string_view bytes);

// The refusal in words, as the programs print it after "Not a preset dump: ",
// without a line end: "wrong length, the file ends at offset 0x3E8 after
// 1000 bytes; a dump has 2352 bytes". `what` names the bytes: a "file", or a
// "message" that arrived.
std::string refusal_reason(const Refusal& refusal, std::string_view what = "file");

// "Not a preset dump: " and the reason, without a line end.
std::string refusal_sentence(const Refusal& refusal, std::string_view what = "file");

// The one line, line feed included, that says why `dump` is not a preset dump
// and at which offset; empty when it is one.
std::string refusal(std::string_view dump, std::string_view what = "file");

// A notice as the programs print it: "Notice: " + `text` + line feed.
std::string notice_line(std::string_view text);

// How many bytes of a file the programs read when they look for a dump in
// it: room for the dump and the messages a SysEx librarian saves around it.
inline constexpr std::size_t dump_file_limit = 64 * 1024;

// What a file holds besides the one preset dump in it, which is left out.
struct LeftOut {
    std::size_t dump_offset = 0;
    std::vector<std::size_t> other_messages;  // the offsets of other SysEx messages
    std::size_t blanks = 0;                   // blanks and line ends

    friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

// "besides the preset dump at offset 0x006, the file holds 1 other SysEx
// message (at 0x000) and 1 blank or line end, which are left out"
std::string left_out_text(const LeftOut& left_out);

// What a file that begins with a SysEx message holds, other than one preset
// dump alone, in a musician's words: "2 preset dumps", "3 SysEx messages,
// one of them a preset dump", "a SysEx message cut short". Empty for a file
// past `dump_file_limit`, whose messages are not counted.
std::string sysex_messages_in_words(std::string_view file);

// The preset dump in a file as a SysEx librarian may save a received stream:
// the file may hold other SysEx messages beside exactly one preset dump, and
// blanks or line ends between and after them.
// This is the dump's part of what dump/file_contents.h tells of a file; ask
// there what a file holds.
struct FoundDump {
    std::string_view dump;  // the dump's 2352 bytes, in the file; empty when refused
    std::string refusal;    // one line, line feed included, when the file has no dump to take
    // One "Notice: " line about what else the file holds, which is left out.
    std::vector<std::string> notices;
    std::optional<Refusal> refused;   // the refusal as data
    std::optional<LeftOut> left_out;  // the notice as data
};
FoundDump find_preset_dump(std::string_view file);

// Fills the cells of `ifields` that the integrity check fills (columns 2..29
// of the preset rows, columns 0..9 of the global row) from a dump that has no
// refusal. Encoding the table gives the dump back, up to what the notices name.
void decode_table(std::string_view dump, sheet::PresetTable& ifields);

// What a dump holds that the sheet cannot carry, by kind, in the order of
// the notices.
enum class BeyondSheet : std::uint8_t { global_options, calibration, range_flags, other };

// One kind of content that encoding the decoded table would replace with
// Kelvorn's fixed values, where it first is, and for the device's settings
// what the device holds, one line each.
struct ContentBeyondSheet {
    BeyondSheet kind = BeyondSheet::other;
    std::size_t first_offset = 0;
    std::vector<std::string> details;

    friend bool operator==(const ContentBeyondSheet&, const ContentBeyondSheet&) = default;
};

// A decoded preset that the check refuses, with the check's result.
struct RefusedPreset {
    std::size_t bank = 0;  // 0..9
    std::size_t pst = 0;   // 0..9
    sheet::CheckResult check;
};

// Everything the decoder notices about a dump, as data.
struct DecodeFindings {
    std::vector<ContentBeyondSheet> beyond_sheet;  // in the order of BeyondSheet
    std::vector<RefusedPreset> refused_presets;    // in sheet order
    // A global value that the check refuses: a MIDI channel beyond 16.
    bool global_values_refused = false;
};

DecodeFindings decode_findings(std::string_view dump, const sheet::PresetTable& ifields);

// "the device's global options (first at offset 0x919) are not in the sheet;
// converting the sheet back replaces them with Kelvorn's fixed values"
std::string beyond_sheet_text(const ContentBeyondSheet& content);

// "kelvorn refuses this preset until it is changed: " and the check's message,
// without a line end.
std::string refused_preset_text(const RefusedPreset& preset);

// "kelvorn refuses the global values until they are changed: " and the
// check's message, without a line end.
std::string refused_global_values_text();

// The findings as the programs print them: a notice for each kind of content
// beyond the sheet, followed by indented lines that say what the device
// holds; then a notice for each refused preset, and one for refused global
// values.
std::vector<std::string> notice_lines(const DecodeFindings& findings);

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
    DecodeFindings findings;  // the notices as data
    // True when the dump holds global options or a pedal calibration other
    // than Kelvorn's fixed values: converting the sheet keeps them only when
    // it takes them from the dump.
    bool device_settings = false;
};

// The sheet and notices of a dump that has no refusal, with the presets'
// names from `names` (sheet rows, as the reader keeps them), if given.
Decoded decode(std::string_view dump, const sheet::Names* names = nullptr);

}  // namespace kelvorn::dump
