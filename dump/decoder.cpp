#include "dump/decoder.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "dump/encoder.h"
#include "dump/format.h"
#include "dump/settings.h"
#include "sheet/reader.h"
#include "sheet/writer.h"

namespace kelvorn::dump {

namespace {

using sheet::PresetTable;

constexpr std::uint8_t top_bit = 0x80;
constexpr const char* details_indent = "    ";

// Past the end of a file too short to be a dump, as if it went on in zeros:
// decoding such a file is pointless, but never undefined.
std::uint8_t byte_at(std::string_view dump, std::size_t offset) {
    return offset < dump.size() ? static_cast<std::uint8_t>(dump[offset]) : 0;
}

template <typename... Numbers>
std::string not_a_dump(const char* format, Numbers... numbers) {
    char detail[128];
    std::snprintf(detail, sizeof detail, format, static_cast<unsigned>(numbers)...);
    return std::string("Not a preset dump: ") + detail + "\n";
}

std::string length_refusal(std::size_t size, std::string_view what) {
    const std::string the = "wrong length, the " + std::string(what);
    if (size > dump_size) {
        return not_a_dump((the + " goes on past offset 0x%03X; a dump has %u bytes").c_str(),
                          dump_size - 1, dump_size);
    }
    return not_a_dump((the + " ends at offset 0x%03X after %u bytes; a dump has %u bytes").c_str(),
                      size, size, dump_size);
}

// The decoded cell of a flag column from the flag bit of record position j.
void decode_flag(const FlagBit& source, unsigned bit, sheet::TableRow& row) {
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

unsigned flag_bit_value(std::string_view dump, std::size_t d) {
    return (byte_at(dump, flag_offset_of(d)) >> flag_bit_of(d)) & 1u;
}

// What the dump holds beyond the sheet, by kind; the order of the notices.
enum class Extra : std::size_t { global_options, calibration, range_flags, other, count };

constexpr std::array<const char*, static_cast<std::size_t>(Extra::count)> extra_names = {
    "the device's global options",
    "the expression pedals' calibration values",
    "flag bits set on ExpA/ExpB min or max",
    "other values in the filler and fixed bytes",
};

// The kind of content at data index `d`; `flag` tells whether it is the top
// bit (from the flag byte) or the data byte itself that differs.
Extra extra_at(std::size_t d, bool flag) {
    if (d >= global_options_begin && d < global_options_end) {
        return Extra::global_options;
    }
    if (d >= calibration_begin && d < calibration_end) {
        return Extra::calibration;
    }
    if (flag && d < records_end &&
        flag_bit_by_record_position[d % record_size].kind == FlagBit::zero) {
        return Extra::range_flags;
    }
    return Extra::other;
}

using FirstOffsets = std::array<std::optional<std::size_t>, static_cast<std::size_t>(Extra::count)>;

void note(FirstOffsets& first, Extra kind, std::size_t offset) {
    auto& slot = first[static_cast<std::size_t>(kind)];
    if (!slot) {
        slot = offset;
    }
}

// Classifies every byte in which `dump` and the encoding of its table differ.
// Header and F7 never differ in a dump without refusal; every other byte up
// to F7 lies in a group of seven data bytes and a flag byte.
FirstOffsets differences(std::string_view dump, std::string_view encoded) {
    FirstOffsets first;
    for (std::size_t offset = body_begin; offset + 1 < dump_size; ++offset) {
        const unsigned diff = byte_at(dump, offset) ^ byte_at(encoded, offset);
        if (diff == 0) {
            continue;
        }
        if (!is_flag_offset(offset)) {
            note(first, extra_at(data_index_at(offset), false), offset);
            continue;
        }
        for (unsigned bit = 0; bit < data_per_group; ++bit) {
            if ((diff >> bit) & 1u) {
                note(first, extra_at(data_index_at(offset, bit), true), offset);
            }
        }
    }
    return first;
}

std::string encode_to_string(const PresetTable& ifields) {
    std::string out;
    out.reserve(dump_size);
    encode_dump(
        ifields, [&out](std::uint8_t byte) { out.push_back(static_cast<char>(byte)); },
        [](std::string_view) {});
    return out;
}

std::string extra_notice(Extra kind, std::size_t offset) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "Notice: %s (first at offset 0x%03X) are not in the sheet; converting the sheet "
                  "back replaces them with Kelvorn's fixed values\n",
                  extra_names[static_cast<std::size_t>(kind)], static_cast<unsigned>(offset));
    return line;
}

// What the device holds, below the notice of its kind, so that the user
// sees what converting the sheet without them would change.
void add_settings_details(Extra kind, std::string_view dump, std::vector<std::string>& lines) {
    const DeviceSettings settings = read_device_settings(dump);
    if (kind == Extra::global_options) {
        for (const std::string& line : describe_global_options(settings)) {
            lines.push_back(details_indent + line + "\n");
        }
    } else if (kind == Extra::calibration) {
        lines.push_back(details_indent + describe_calibration(settings) + "\n");
    }
}

// The presets and global values of the written sheet that the check
// refuses, named by its own message.
void add_preset_notices(const PresetTable& ifields, std::vector<std::string>& lines) {
    auto written = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(sheet::write_sheet(ifields), *written);
    for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
        for (std::size_t pst = 0; pst < sheet::presets_per_bank; ++pst) {
            sheet::TableRow stored{};
            const sheet::CheckResult result = sheet::check_preset(
                written->fields[sheet::preset_row(bank, pst)], bank, pst, stored);
            if (!result.passed) {
                lines.push_back("Notice: kelvorn refuses this preset until it is changed: " +
                                result.message);
            }
        }
    }
    // A channel that MIDI does not have, which no dump of kelvorn's holds.
    for (std::size_t column = 0; column < sheet::global_value_count; ++column) {
        std::uint8_t stored = 0;
        if (!sheet::convert_cell(written->fields[sheet::global_row][column],
                                 sheet::global_columns[column].kind, stored)) {
            lines.push_back(
                "Notice: kelvorn refuses the global values until they are changed: Invalid Global "
                "value found\n");
            return;
        }
    }
}

}  // namespace

std::string refusal(std::string_view dump, std::string_view what) {
    if (dump.size() != dump_size) {
        return length_refusal(dump.size(), what);
    }
    for (std::size_t offset = 0; offset < header.size(); ++offset) {
        if (byte_at(dump, offset) != header[offset]) {
            return not_a_dump("wrong header, 0x%02X at offset 0x%03X where a dump has 0x%02X",
                              byte_at(dump, offset), offset, header[offset]);
        }
    }
    const std::size_t last = dump_size - 1;
    if (byte_at(dump, last) != trailer.back()) {
        return not_a_dump("no F7 at the end, 0x%02X at offset 0x%03X", byte_at(dump, last), last);
    }
    for (std::size_t offset = 1; offset < last; ++offset) {
        if (byte_at(dump, offset) & top_bit) {
            constexpr const char* seven_bit_rule =
                "byte 0x%02X at offset 0x%03X between F0 and F7, where every byte is below 0x80";
            return not_a_dump(seven_bit_rule, byte_at(dump, offset), offset);
        }
    }
    return {};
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
        if (end == file.size() || static_cast<std::uint8_t>(file[end]) != sysex_end) {
            pieces.other_bytes = true;
            offset = end;
            continue;
        }
        const std::string_view message = file.substr(offset, end + 1 - offset);
        (refusal(message).empty() ? pieces.preset_dumps : pieces.other_messages).push_back(offset);
        offset = end + 1;
    }
    return pieces;
}

// Text divided into lines and cells, as a spreadsheet saves a sheet.
bool looks_like_a_sheet(std::string_view file) {
    if (file.empty() || static_cast<std::uint8_t>(file[0]) == sysex_start) {
        return false;
    }
    for (const char c : file) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') {
            return false;
        }
    }
    return file.find('\n') != std::string_view::npos &&
           file.find_first_of(",;") != std::string_view::npos;
}

std::string offsets_in_words(const std::vector<std::size_t>& offsets) {
    std::string words;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%03X", static_cast<unsigned>(offsets[i]));
        words += (i == 0 ? "" : i + 1 == offsets.size() ? " and " : ", ") + std::string(offset);
    }
    return words;
}

std::string left_out(const Pieces& pieces, std::size_t dump_offset) {
    std::string what;
    if (!pieces.other_messages.empty()) {
        const std::size_t count = pieces.other_messages.size();
        what = std::to_string(count) + " other SysEx message" + (count == 1 ? "" : "s") + " (at " +
               offsets_in_words(pieces.other_messages) + ")";
    }
    if (pieces.blanks != 0) {
        what += std::string(what.empty() ? "" : " and ") + std::to_string(pieces.blanks) +
                (pieces.blanks == 1 ? " blank or line end" : " blanks or line ends");
    }
    return "Notice: besides the preset dump at offset " + offsets_in_words({dump_offset}) +
           ", the file holds " + what + ", which " +
           (pieces.other_messages.size() + pieces.blanks == 1 ? "is" : "are") + " left out\n";
}

}  // namespace

FoundDump find_preset_dump(std::string_view file) {
    if (std::string whole = refusal(file); whole.empty() || file.size() > dump_file_limit) {
        return whole.empty() ? FoundDump{file, {}, {}} : FoundDump{{}, std::move(whole), {}};
    }
    const Pieces pieces = pieces_of(file);
    if (pieces.preset_dumps.size() > 1) {
        return {{},
                "Not a preset dump: the file holds " + std::to_string(pieces.preset_dumps.size()) +
                    " preset dumps, at offsets " + offsets_in_words(pieces.preset_dumps) +
                    "; keep the one you want in a file of its own\n",
                {}};
    }
    if (pieces.preset_dumps.size() == 1 && !pieces.other_bytes) {
        const std::size_t offset = pieces.preset_dumps.front();
        return {file.substr(offset, dump_size), {}, {left_out(pieces, offset)}};
    }
    if (looks_like_a_sheet(file)) {
        return {{},
                "Not a preset dump: the file is a preset sheet (comma-separated text); kelvorn "
                "turns a sheet into a dump\n",
                {}};
    }
    return {{}, refusal(file), {}};
}

void decode_table(std::string_view dump, PresetTable& ifields) {
    for (std::size_t n = 0; n < record_count; ++n) {
        sheet::TableRow& row = ifields[record_row(n)];
        for (std::size_t j = 0; j < record_size; ++j) {
            const std::size_t d = n * record_size + j;
            row[sheet::first_value_column + j] = byte_at(dump, data_offset(d));
            decode_flag(flag_bit_by_record_position[j], flag_bit_value(dump, d), row);
        }
    }
    for (std::size_t column = 0; column < sheet::global_value_count; ++column) {
        ifields[sheet::global_row][column] = byte_at(dump, data_offset(globals_begin + column));
    }
}

std::vector<std::string> notices(std::string_view dump, const PresetTable& ifields) {
    std::vector<std::string> lines;
    const FirstOffsets first = differences(dump, encode_to_string(ifields));
    for (std::size_t kind = 0; kind < first.size(); ++kind) {
        if (first[kind]) {
            lines.push_back(extra_notice(static_cast<Extra>(kind), *first[kind]));
            add_settings_details(static_cast<Extra>(kind), dump, lines);
        }
    }
    add_preset_notices(ifields, lines);
    return lines;
}

bool holds_device_settings(std::string_view dump, const PresetTable& ifields) {
    const FirstOffsets first = differences(dump, encode_to_string(ifields));
    return first[static_cast<std::size_t>(Extra::global_options)] ||
           first[static_cast<std::size_t>(Extra::calibration)];
}

Decoded decode(std::string_view dump, const sheet::Names* names) {
    PresetTable ifields{};
    decode_table(dump, ifields);
    return Decoded{sheet::write_sheet(ifields, names), notices(dump, ifields),
                   holds_device_settings(dump, ifields)};
}

}  // namespace kelvorn::dump
