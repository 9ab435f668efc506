/*
 * Turns a preset dump back into a sheet and tells the user what the sheet cannot carry.
 * find_preset_dump picks the dump out of a file or gives the reason for refusing it, with
 * judge_dump as the one test of what a dump is. decode then fills a table, encodes it again and
 * compares the result with the dump: whatever does not come back is content beyond the sheet. The
 * written sheet is also read again and checked for presets and global values that kelvorn would
 * refuse. decode does not judge its input, so callers do that first; the other functions turn
 * refusals and findings into text.
 */
#include "dump/decoder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "dump/encoder.h"
#include "dump/format.h"
#include "dump/regions.h"
#include "dump/settings.h"
#include "sheet/reader.h"
#include "sheet/writer.h"

namespace kelvorn::dump {

namespace {

using sheet::PresetTable;

// Inside a SysEx message the data bytes stay below 0x80, so this bit marks a byte that cannot
// belong there.
constexpr std::uint8_t top_bit = 0x80;
constexpr const char* details_indent = "    ";

// Past the end of a file too short to be a dump, as if it went on in zeros:
// decoding such a file is pointless, but never undefined.
std::uint8_t byte_at(std::string_view dump, std::size_t offset) {
    return offset < dump.size() ? static_cast<std::uint8_t>(dump[offset]) : 0;
}

std::string number(std::size_t n) {
    return std::to_string(n);
}

// The decoded cell of a flag column from the flag bit of record position j.
void decode_flag(const FlagBit& source, unsigned bit, sheet::TableRow& row) {
    // The inverse of the encoder's flag rule: an inverted flag with bit 0 decodes to 1, a direct
    // one keeps its bit. For `zero` there is no column to fill and the row stays as it was.
    switch (source.kind) {
        case FlagBit::inverted:
            row[source.column] = static_cast<std::uint8_t>(1 - bit);
            break;
        case FlagBit::direct:
            row[source.column] = static_cast<std::uint8_t>(bit);
            break;
        case FlagBit::zero:
            break;
    }
}

// The top bit of data byte d is not in the byte itself but in the flag byte of its group; the
// shift brings it down to bit 0.
unsigned flag_bit_value(std::string_view dump, std::size_t d) {
    return (byte_at(dump, flag_offset_of(d)) >> flag_bit_of(d)) & 1u;
}

// Indexed by the value of BeyondSheet, so the order here must follow the enum. The size of
// FirstOffsets comes from this array too.
constexpr std::array<const char*, 4> beyond_sheet_names = {
    "the device's global options",
    "the expression pedals' calibration values",
    "flag bits set on ExpA/ExpB min or max",
    "other values in the filler and fixed bytes",
};

// The kind of content at data index `d`, by the dump's map; `flag` tells
// whether it is the top bit (from the flag byte) or the data byte itself
// that differs.
BeyondSheet beyond_sheet_at(std::size_t d, bool flag) {
    // A preset place outside the range flags falls under `other`, as does everything that is
    // neither options nor calibration, such as filler.
    const Place place = place_of_data(d, flag);
    switch (place.part) {
        case Part::global_options:
            return BeyondSheet::global_options;
        case Part::calibration:
            return BeyondSheet::calibration;
        case Part::preset:
            return place.range_flag ? BeyondSheet::range_flags : BeyondSheet::other;
        default:
            return BeyondSheet::other;
    }
}

using FirstOffsets = std::array<std::optional<std::size_t>, beyond_sheet_names.size()>;

void note(FirstOffsets& first, BeyondSheet kind, std::size_t offset) {
    auto& slot = first[static_cast<std::size_t>(kind)];
    // Offsets arrive in rising order, so keeping the first one noted keeps the lowest.
    if (!slot) {
        slot = offset;
    }
}

// Classifies every byte in which `dump` and the encoding of its table differ.
// Header and F7 never differ in a dump without refusal; every other byte up
// to F7 lies in a group of seven data bytes and a flag byte.
FirstOffsets differences(std::string_view dump, std::string_view encoded) {
    FirstOffsets first;
    // Starts after the header and stops before the last byte, the F7.
    for (std::size_t offset = body_begin; offset + 1 < dump_size; ++offset) {
        // The table was decoded from this dump, so a bit that differs after encoding again is one
        // that the table has no room for.
        const unsigned diff = byte_at(dump, offset) ^ byte_at(encoded, offset);
        if (diff == 0) {
            continue;
        }
        // A data byte has one place, so the whole byte is classified at once, whichever of its
        // bits differ.
        if (!is_flag_offset(offset)) {
            note(first, beyond_sheet_at(data_index_at(offset), false), offset);
            continue;
        }
        // The seven bits of a flag byte can belong to different kinds, so each one is classified
        // by itself. A byte may thus be the first offset of more than one kind.
        for (unsigned bit = 0; bit < data_per_group; ++bit) {
            if ((diff >> bit) & 1u) {
                note(first, beyond_sheet_at(data_index_at(offset, bit), true), offset);
            }
        }
    }
    return first;
}

std::string encode_to_string(const PresetTable& ifields) {
    std::string out;
    out.reserve(dump_size);
    // The first callback collects the bytes in order; the text handed to the second is dropped,
    // because here the encoding serves for comparison alone.
    encode_dump(
        ifields, [&out](std::uint8_t byte) { out.push_back(static_cast<char>(byte)); },
        [](std::string_view) {});
    return out;
}

// What the device holds, for the notice of its kind, so that the user sees
// what converting the sheet without them would change.
std::vector<std::string> settings_details(BeyondSheet kind, std::string_view dump) {
    // Read from the dump and not from the table, since the table is what lacks these values. Kinds
    // other than options and calibration get no details.
    const DeviceSettings settings = read_device_settings(dump);
    if (kind == BeyondSheet::global_options) {
        return describe_global_options(settings);
    }
    if (kind == BeyondSheet::calibration) {
        return {describe_calibration(settings)};
    }
    return {};
}

// The presets and global values of the written sheet that the check refuses.
void add_refusals(const PresetTable& ifields, DecodeFindings& findings) {
    auto written = std::make_unique<sheet::Sheet>();
    // The table goes out as sheet text and is read back, so that the checks see the cells as they
    // would when the user converts the sheet, not the raw bytes.
    sheet::read_sheet(sheet::write_sheet(ifields), *written);
    for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
        for (std::size_t pst = 0; pst < sheet::presets_per_bank; ++pst) {
            // The check needs somewhere to store the converted row; only its verdict is used, so
            // the row is thrown away.
            sheet::TableRow stored{};
            sheet::CheckResult result = sheet::check_preset(
                written->fields[sheet::preset_row(bank, pst)], bank, pst, stored);
            if (!result.passed) {
                findings.refused_presets.push_back({bank, pst, std::move(result)});
            }
        }
    }
    // A channel that MIDI does not have, which no dump of kelvorn's holds.
    for (std::size_t column = 0; column < sheet::global_value_count; ++column) {
        std::uint8_t stored = 0;
        // One bad cell is enough, and |= never clears the mark again. The finding says that some
        // global value is refused, not which one.
        findings.global_values_refused |= !sheet::convert_cell(
            written->fields[sheet::global_row][column], sheet::global_columns[column].kind, stored);
    }
}

std::string without_line_end(std::string text) {
    // Takes off a single line end, so that notice_line, which adds its own, leaves no empty line
    // after the message.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Returns nothing for a dump that can be decoded, otherwise the first fault found. The length
// comes first, so the later tests can rely on every offset being there.
std::optional<Refusal> judge_dump(std::string_view dump) {
    if (dump.size() < dump_size) {
        // The offset is that of the first missing byte, which is the file's size: an empty file is
        // reported as ending at offset 0.
        return Refusal{Refusal::Kind::too_short, dump.size(), dump.size(), 0, 0, {}};
    }
    if (dump.size() > dump_size) {
        // Names the last offset a dump has; the excess begins right after it.
        return Refusal{Refusal::Kind::too_long, dump.size(), dump_size - 1, 0, 0, {}};
    }
    for (std::size_t offset = 0; offset < header.size(); ++offset) {
        if (byte_at(dump, offset) != header[offset]) {
            return Refusal{Refusal::Kind::wrong_header, dump.size(),    offset,
                           byte_at(dump, offset),       header[offset], {}};
        }
    }
    const std::size_t last = dump_size - 1;
    if (byte_at(dump, last) != trailer.back()) {
        return Refusal{Refusal::Kind::no_end, dump.size(), last,
                       byte_at(dump, last),   sysex_end,   {}};
    }
    // Starts at 1 and ends before the last byte because F0 and F7 have the top bit set themselves.
    // Between them 0x7F passes and 0x80 is refused.
    for (std::size_t offset = 1; offset < last; ++offset) {
        if (byte_at(dump, offset) & top_bit) {
            return Refusal{Refusal::Kind::high_byte, dump.size(), offset,
                           byte_at(dump, offset),    0,           {}};
        }
    }
    return std::nullopt;
}

namespace {

std::string offsets_in_words(const std::vector<std::size_t>& offsets) {
    std::string words;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // Three offsets read "a, b and c", two read "a and b", and a single one stands alone.
        words += (i == 0 ? "" : i + 1 == offsets.size() ? " and " : ", ") + hex_offset(offsets[i]);
    }
    return words;
}

}  // namespace

std::string refusal_reason(const Refusal& refusal, std::string_view what) {
    // `what` is a bare noun such as "file"; the article is added here, so a caller must not bring
    // its own.
    const std::string the = "the " + std::string(what);
    const std::string a_dump_has = "a dump has " + number(dump_size) + " bytes";
    switch (refusal.kind) {
        case Refusal::Kind::too_short:
            return "wrong length, " + the + " ends at offset " + hex_offset(refusal.offset) +
                   " after " + number(refusal.size) + " bytes; " + a_dump_has;
        case Refusal::Kind::too_long:
            return "wrong length, " + the + " goes on past offset " + hex_offset(refusal.offset) +
                   "; " + a_dump_has;
        case Refusal::Kind::wrong_header:
            return "wrong header, " + hex_byte(refusal.found) + " at offset " +
                   hex_offset(refusal.offset) + " where a dump has " + hex_byte(refusal.expected);
        case Refusal::Kind::no_end:
            return "no F7 at the end, " + hex_byte(refusal.found) + " at offset " +
                   hex_offset(refusal.offset);
        case Refusal::Kind::high_byte:
            return "byte " + hex_byte(refusal.found) + " at offset " + hex_offset(refusal.offset) +
                   " between F0 and F7, where every byte is below 0x80";
        // The one kind that reads the list of offsets; the others point to a single offset or, for
        // the last two, to none.
        case Refusal::Kind::several_dumps:
            return the + " holds " + number(refusal.offsets.size()) + " preset dumps, at offsets " +
                   offsets_in_words(refusal.offsets) +
                   "; keep the one you want in a file of its own";
        case Refusal::Kind::other_format:
            return the + " is " + std::string(refusal.format);
        case Refusal::Kind::a_sheet:
            return the +
                   " is a preset sheet (comma-separated text); kelvorn turns a sheet into a dump";
    }
    return {};
}

std::string refusal_sentence(const Refusal& refusal, std::string_view what) {
    return "Not a preset dump: " + refusal_reason(refusal, what);
}

std::string refusal(std::string_view dump, std::string_view what) {
    // An empty text means that the dump is accepted; a refusal comes as a full line with its line
    // end.
    const std::optional<Refusal> refused = judge_dump(dump);
    return refused ? refusal_sentence(*refused, what) + "\n" : std::string();
}

std::string notice_line(std::string_view text) {
    return "Notice: " + std::string(text) + "\n";
}

namespace {

bool is_blank_byte(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// What a file holds, piece by piece: SysEx messages, blanks between them,
// and whatever else.
struct Pieces {
    std::vector<std::size_t> preset_dumps;    // offsets
    std::vector<std::size_t> other_messages;  // offsets
    std::size_t blanks = 0;
    bool other_bytes = false;
};

Pieces pieces_of(std::string_view file) {
    Pieces pieces;
    std::size_t offset = 0;
    while (offset < file.size()) {
        const auto byte = static_cast<std::uint8_t>(file[offset]);
        // Bytes outside a message are taken one at a time: blanks are counted, while anything else
        // just sets a mark that later keeps the file from being accepted.
        if (byte != sysex_start) {
            if (is_blank_byte(byte)) {
                ++pieces.blanks;
            } else {
                pieces.other_bytes = true;
            }
            ++offset;
            continue;
        }
        // A message ends at its F7, or is cut short where another begins.
        std::size_t end = offset + 1;
        while (end < file.size() && static_cast<std::uint8_t>(file[end]) != sysex_end &&
               static_cast<std::uint8_t>(file[end]) != sysex_start) {
            ++end;
        }
        // A message without its F7 counts as other bytes, and the scan goes on at `end`, not after
        // it, so that an F0 found there opens the next message. In F0 01 F0 02 F7 the first two
        // bytes are other bytes and a message starts at offset 2.
        if (end == file.size() || static_cast<std::uint8_t>(file[end]) != sysex_end) {
            pieces.other_bytes = true;
            offset = end;
            continue;
        }
        // The length takes in the F7: a start at 2 and an end at 4 give 3 bytes. A refusal from
        // judge_dump sorts the message under the others, no refusal under the preset dumps.
        const std::string_view message = file.substr(offset, end + 1 - offset);
        (judge_dump(message) ? pieces.other_messages : pieces.preset_dumps).push_back(offset);
        offset = end + 1;
    }
    return pieces;
}

}  // namespace

// Expects at least one message or blank left out, or the sentence would have nothing to name.
// find_preset_dump meets this: it comes here when the file as a whole is not a dump but consists
// of one dump, other messages and blanks.
std::string left_out_text(const LeftOut& left_out) {
    std::string what;
    if (!left_out.other_messages.empty()) {
        const std::size_t count = left_out.other_messages.size();
        what = number(count) + " other SysEx message" + (count == 1 ? "" : "s") + " (at " +
               offsets_in_words(left_out.other_messages) + ")";
    }
    if (left_out.blanks != 0) {
        what += std::string(what.empty() ? "" : " and ") + number(left_out.blanks) +
                (left_out.blanks == 1 ? " blank or line end" : " blanks or line ends");
    }
    // The verb follows the total of messages and blanks: one message and no blanks gives "is", one
    // of each gives "are".
    return "besides the preset dump at offset " + hex_offset(left_out.dump_offset) +
           ", the file holds " + what + ", which " +
           (left_out.other_messages.size() + left_out.blanks == 1 ? "is" : "are") + " left out";
}

std::string sysex_messages_in_words(std::string_view file) {
    // A file above the limit is not scanned, and the empty answer tells the caller that there is
    // nothing to say about its messages.
    if (file.size() > dump_file_limit) {
        return {};
    }
    const Pieces pieces = pieces_of(file);
    const std::size_t dumps = pieces.preset_dumps.size();
    const std::size_t messages = dumps + pieces.other_messages.size();
    // Also reached when the file has no F0 at all, so the words fit a file in which the caller has
    // seen one.
    if (messages == 0) {
        return "a SysEx message cut short";
    }
    if (messages == 1) {
        if (dumps == 0) {
            return "a SysEx message but no preset dump";
        }
        return pieces.other_bytes ? "a preset dump and other bytes"
                                  : "a preset dump and blanks or line ends";
    }
    if (dumps == messages) {
        return number(dumps) + " preset dumps";
    }
    return number(messages) + " SysEx messages, " +
           (dumps == 0   ? std::string("none of them a preset dump")
            : dumps == 1 ? std::string("one of them a preset dump")
                         : number(dumps) + " of them preset dumps");
}

namespace {

FoundDump refused_file(Refusal refusal) {
    FoundDump found;
    // The sentence is made before the refusal is moved into the result; the other way round it
    // would be built from an emptied object.
    found.refusal = refusal_sentence(refusal) + "\n";
    found.refused = std::move(refusal);
    return found;
}

}  // namespace

FoundDump find_preset_dump(std::string_view file) {
    // Tried on the whole file first, so a plain dump is accepted without a search. If the search
    // below finds no single dump to take, this refusal is the one reported.
    std::optional<Refusal> whole = judge_dump(file);
    if (!whole) {
        return FoundDump{file, {}, {}, {}, {}};
    }
    // Too large to search: the file keeps its length refusal, without a look at the messages
    // inside.
    if (file.size() > dump_file_limit) {
        return refused_file(std::move(*whole));
    }
    const Pieces pieces = pieces_of(file);
    // With several dumps none is chosen for the user; the refusal lists the offsets of all of
    // them.
    if (pieces.preset_dumps.size() > 1) {
        Refusal several{Refusal::Kind::several_dumps, file.size(), 0, 0, 0, pieces.preset_dumps};
        return refused_file(std::move(several));
    }
    // Other complete messages and blanks may stand beside the dump and are reported as left out. A
    // stray byte or a message cut short makes the file refused.
    if (pieces.preset_dumps.size() == 1 && !pieces.other_bytes) {
        const std::size_t offset = pieces.preset_dumps.front();
        LeftOut left_out{offset, pieces.other_messages, pieces.blanks};
        // The initializers in braces run from left to right, so the notice is written from
        // left_out before the last one moves it away.
        FoundDump found{file.substr(offset, dump_size),
                        {},
                        {notice_line(left_out_text(left_out))},
                        {},
                        std::move(left_out)};
        return found;
    }
    return refused_file(std::move(*whole));
}

void decode_table(std::string_view dump, PresetTable& ifields) {
    for (std::size_t n = 0; n < record_count; ++n) {
        sheet::TableRow& row = ifields[record_row(n)];
        for (std::size_t j = 0; j < record_size; ++j) {
            // The index of value j of record n among the data bytes alone; data_offset turns it
            // into a file offset that allows for the flag bytes.
            const std::size_t d = n * record_size + j;
            // Only the data byte goes into the value column. Its top bit goes to a flag column
            // below or, for a `zero` source, nowhere; a set bit of that sort then shows up as a
            // difference in decode_findings.
            row[sheet::first_value_column + j] = byte_at(dump, data_offset(d));
            decode_flag(flag_bit_by_record_position[j], flag_bit_value(dump, d), row);
        }
    }
    // Top bits of the global values are not decoded, so the sheet does not show them.
    for (std::size_t column = 0; column < sheet::global_value_count; ++column) {
        ifields[sheet::global_row][column] = byte_at(dump, data_offset(globals_begin + column));
    }
}

DecodeFindings decode_findings(std::string_view dump, const PresetTable& ifields) {
    DecodeFindings findings;
    // `ifields` must be the table decoded from this same dump; with any other, ordinary preset
    // values would be reported as content beyond the sheet.
    const FirstOffsets first = differences(dump, encode_to_string(ifields));
    for (std::size_t kind = 0; kind < first.size(); ++kind) {
        if (first[kind]) {
            const auto beyond = static_cast<BeyondSheet>(kind);
            findings.beyond_sheet.push_back({beyond, *first[kind], settings_details(beyond, dump)});
        }
    }
    // Works from the table alone, so a preset can be refused even when the dump holds nothing
    // beyond the sheet.
    add_refusals(ifields, findings);
    return findings;
}

std::string beyond_sheet_text(const ContentBeyondSheet& content) {
    return std::string(beyond_sheet_names.at(static_cast<std::size_t>(content.kind))) +
           " (first at offset " + hex_offset(content.first_offset) +
           ") are not in the sheet; converting the sheet back replaces them with Kelvorn's fixed "
           "values";
}

std::string refused_preset_text(const RefusedPreset& preset) {
    // The check's message may end its own line; that end is removed because notice_line closes the
    // line.
    return "kelvorn refuses this preset until it is changed: " +
           without_line_end(preset.check.message);
}

std::string refused_global_values_text() {
    return "kelvorn refuses the global values until they are changed: Invalid Global value found";
}

std::vector<std::string> notice_lines(const DecodeFindings& findings) {
    std::vector<std::string> lines;
    for (const ContentBeyondSheet& content : findings.beyond_sheet) {
        lines.push_back(notice_line(beyond_sheet_text(content)));
        // Details follow the notice they belong to, indented and without the word "Notice", so the
        // order of the lines carries their meaning.
        for (const std::string& detail : content.details) {
            lines.push_back(details_indent + detail + "\n");
        }
    }
    for (const RefusedPreset& preset : findings.refused_presets) {
        lines.push_back(notice_line(refused_preset_text(preset)));
    }
    if (findings.global_values_refused) {
        lines.push_back(notice_line(refused_global_values_text()));
    }
    return lines;
}

std::vector<std::string> notices(std::string_view dump, const PresetTable& ifields) {
    return notice_lines(decode_findings(dump, ifields));
}

namespace {

bool holds_device_settings(const DecodeFindings& findings) {
    // Range flags and filler do not count here: the answer concerns what the owner can set on the
    // device itself.
    return std::any_of(findings.beyond_sheet.begin(), findings.beyond_sheet.end(),
                       [](const ContentBeyondSheet& content) {
                           return content.kind == BeyondSheet::global_options ||
                                  content.kind == BeyondSheet::calibration;
                       });
}

}  // namespace

// The dump should have passed judge_dump. A shorter one does not fail but reads as zeros past its
// end.
Decoded decode(std::string_view dump, const sheet::Names* names) {
    // Starts at zero, because decoding does not write every cell and the table is then encoded and
    // written whole.
    PresetTable ifields{};
    decode_table(dump, ifields);
    DecodeFindings findings = decode_findings(dump, ifields);
    // This and the lines are taken from the findings before they are moved into the result.
    const bool device_settings = holds_device_settings(findings);
    std::vector<std::string> lines = notice_lines(findings);
    return Decoded{sheet::write_sheet(ifields, names), std::move(lines), std::move(findings),
                   device_settings};
}

}  // namespace kelvorn::dump
