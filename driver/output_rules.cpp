#include "driver/output_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "driver/dump_input.h"
#include "driver/platform.h"
#include "dump/comparison.h"
#include "dump/decoder.h"
#include "dump/file_contents.h"
#include "dump/format.h"
#include "dump/regions.h"
#include "sheet/columns.h"
#include "sheet/preset_table.h"

namespace kelvorn::driver {

namespace {

using dump::Contents;

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The file at `path` as far as it tells what it holds. `nothing` for no
// file, a device or a pipe (never read: a pipe would wait), or an empty
// file: none of them holds anything to lose.
struct Existing {
    enum State { nothing, unreadable, readable };
    State state = nothing;
    std::string bytes;            // readable: its first bytes, as the programs read a dump file
    int error = 0;                // unreadable: the system's error number
    dump::FileContents contents;  // readable: what `bytes` hold
};

// Fills `existing` in place: its contents refer to its bytes.
void read_existing(const std::string& path, Existing& existing) {
    if (!platform::is_regular_file(path)) {
        return;
    }
    if (const auto failure = read_dump_file(path, existing.bytes)) {
        existing.state = Existing::unreadable;
        existing.error = failure->error;
        return;
    }
    if (existing.bytes.empty()) {
        return;
    }
    existing.state = Existing::readable;
    existing.contents = dump::classify(existing.bytes);
}

// The refusal of a file that cannot be read, without its line end.
std::string unknown_contents(const std::string& path, int error) {
    return quoted(path) + " cannot be read (" + std::strerror(error) +
           "), so what it holds is unknown: no file written; name another output file";
}

OutputVerdict refused(std::string line) {
    return {line + "\n", {}};
}

std::string held(const Existing& existing) {
    return std::string(dump::contents_in_words(existing.contents.kind));
}

// "'notes.syx' holds text, not a preset dump"; "'library.syx' holds 2 preset
// dumps": a librarian's file says what it holds, as far as it is counted.
std::string holds_no_dump(const std::string& path, const Existing& existing) {
    if (existing.contents.kind != Contents::sysex) {
        return quoted(path) + " holds " + held(existing) + ", not a preset dump";
    }
    const std::string counted = dump::sysex_messages_in_words(existing.bytes);
    return quoted(path) + " holds " +
           (counted.empty() ? held(existing) + " other than one preset dump" : counted);
}

// "its global options and pedal calibration": what of the device's own
// settings `existing` holds that `written` would replace.
std::string settings_lost(const dump::DeviceSettings& existing,
                          const dump::DeviceSettings& written) {
    const bool options = existing.global_options != written.global_options;
    const bool calibration = existing.calibration != written.calibration;
    if (options && calibration) {
        return "its global options and pedal calibration";
    }
    return options ? "its global options" : "its pedal calibration";
}

// How many of the changes a notice names before it counts the rest.
constexpr std::size_t changes_named = 5;

std::string count_of(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "a; b; c; and 4 more": the first few of `items`, and how many follow.
std::string first_few(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < changes_named; ++i) {
        text += (i == 0 ? "" : "; ") + items[i];
    }
    if (items.size() > changes_named) {
        text += "; and " + std::to_string(items.size() - changes_named) + " more";
    }
    return text;
}

// ---- what a new dump changes -------------------------------------------------

struct DumpChanges {
    std::vector<std::string> presets;  // "bank 0, preset 1", in dump order
    bool global_values = false;
};

DumpChanges dump_changes(std::string_view before, std::string_view after) {
    const auto bytes = [](std::string_view text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size());
    };
    DumpChanges changes;
    for (const dump::ByteDifference& difference :
         dump::compare_dumps(bytes(before), bytes(after))) {
        const auto bits = static_cast<std::uint8_t>(difference.expected ^ difference.actual);
        for (const dump::Place& place : dump::places_at(difference.offset, bits)) {
            if (place.part == dump::Part::global_value) {
                changes.global_values = true;
            } else if (place.part == dump::Part::preset) {
                std::string preset = dump::owner_of(place);
                if (std::find(changes.presets.begin(), changes.presets.end(), preset) ==
                    changes.presets.end()) {
                    changes.presets.push_back(std::move(preset));
                }
            }
        }
    }
    return changes;
}

// "Notice: the new dump changes 2 presets of 'out.syx': bank 0, preset 1;
// bank 0, preset 2"
std::string dump_changes_notice(const std::string& path, const DumpChanges& changes) {
    const std::string of = " of " + quoted(path);
    std::string text = "Notice: the new dump changes ";
    if (changes.presets.empty()) {
        text +=
            changes.global_values ? "the global values" + of + ", and no preset" : "no preset" + of;
    } else {
        text += count_of(changes.presets.size(), "preset") +
                (changes.global_values ? " and the global values" : "") + of + ": " +
                first_few(changes.presets);
    }
    return text + "\n";
}

// ---- what a new sheet changes ------------------------------------------------

// The columns after the converted ones: the name, and what follows it.
constexpr std::size_t after_name_column = sheet::name_column + 1;

std::string_view column_letter(std::size_t column) {
    if (column < sheet::sheet_columns) {
        return sheet::preset_columns[column].letter;
    }
    return column == sheet::name_column ? "AE" : "AF";
}

// How the check reads the cell at `row`, `column`.
sheet::Kind kind_of(std::size_t row, std::size_t column) {
    const bool preset_row =
        row >= sheet::first_preset_row && row < sheet::first_preset_row + sheet::preset_count;
    if (preset_row && column < sheet::sheet_columns) {
        return sheet::preset_columns[column].kind;
    }
    if (row == sheet::global_row && column < sheet::global_value_count) {
        return sheet::global_columns[column].kind;
    }
    return sheet::Kind::unread;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(blanks) + 1 - begin);
}

// Two texts of one cell say the same when they are the same but for blanks
// around them, or when the check reads both as the same value.
bool same_cell(std::string_view a, std::string_view b, sheet::Kind kind) {
    if (trimmed(a) == trimmed(b)) {
        return true;
    }
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    return kind != sheet::Kind::unread && sheet::convert_cell(a, kind, first) &&
           sheet::convert_cell(b, kind, second) && first == second;
}

const std::string& cell_text(const sheet::Sheet& sheet, std::size_t row, std::size_t column) {
    if (column < sheet::sheet_columns) {
        return sheet.fields[row][column];
    }
    return column == sheet::name_column ? sheet.names[row] : sheet.after_name[row];
}

std::string shown(std::string_view text) {
    text = trimmed(text);
    return text.empty() ? "(empty)" : std::string(text);
}

// True for the cells that say what the device holds: the values the check
// converts and the presets' names.
bool holds_a_setting(std::size_t row, std::size_t column) {
    const bool preset_row =
        row >= sheet::first_preset_row && row < sheet::first_preset_row + sheet::preset_count;
    return kind_of(row, column) != sheet::Kind::unread ||
           (preset_row && column == sheet::name_column);
}

// "I3: 99 -> 0" for every cell whose text `after` changes, line by line:
// first the values and names, then the other cells (headers, labels, notes
// after the names).
std::vector<std::string> sheet_changes(const sheet::Sheet& before, const sheet::Sheet& after) {
    std::vector<std::string> settings;
    std::vector<std::string> others;
    for (std::size_t row = 0; row < sheet::sheet_rows; ++row) {
        for (std::size_t column = 0; column <= after_name_column; ++column) {
            const std::string& old_text = cell_text(before, row, column);
            const std::string& new_text = cell_text(after, row, column);
            if (!same_cell(old_text, new_text, kind_of(row, column))) {
                (holds_a_setting(row, column) ? settings : others)
                    .push_back(std::string(column_letter(column)) + std::to_string(row + 1) + ": " +
                               shown(old_text) + " -> " + shown(new_text));
            }
        }
    }
    settings.insert(settings.end(), others.begin(), others.end());
    return settings;
}

// "Notice: the new sheet changes 1 cell of 'presets.csv': I3: 99 -> 0"
std::string sheet_changes_notice(const std::string& path, const std::vector<std::string>& changes) {
    if (changes.empty()) {
        return "Notice: the new sheet changes no cell of " + quoted(path) + "\n";
    }
    return "Notice: the new sheet changes " + count_of(changes.size(), "cell") + " of " +
           quoted(path) + ": " + first_few(changes) + "\n";
}

// The names of the preset lines; the header lines' cells in column AE
// name no preset.
constexpr std::size_t presets_end = sheet::first_preset_row + sheet::preset_count;

bool has_names(const sheet::Names& names) {
    for (std::size_t row = sheet::first_preset_row; row < presets_end; ++row) {
        if (!names[row].empty()) {
            return true;
        }
    }
    return false;
}

bool same_names(const sheet::Names& a, const sheet::Names& b) {
    for (std::size_t row = sheet::first_preset_row; row < presets_end; ++row) {
        if (a[row] != b[row]) {
            return false;
        }
    }
    return true;
}

// The whole sheet at `path`, whose first bytes `existing` holds: false, with
// the system's error number, when it cannot be read whole.
bool read_existing_sheet(const std::string& path, const Existing& existing, sheet::Sheet& sheet,
                         int& error) {
    if (existing.bytes.size() <= dump::dump_file_limit) {
        sheet::read_sheet(existing.bytes, sheet);  // the whole file
        return true;
    }
    const platform::File file = platform::open_input(path, error);
    if (!file) {
        return false;
    }
    const sheet::SheetReading reading = sheet::read_sheet(file.get(), sheet);
    if (reading.outcome == sheet::SheetReading::failed) {
        error = reading.error;
        return false;
    }
    return true;
}

}  // namespace

OutputVerdict judge_dump_output(const std::string& path, const dump::DeviceSettings& written,
                                std::string_view new_dump) {
    Existing existing;
    read_existing(path, existing);
    if (existing.state == Existing::unreadable) {
        return refused(unknown_contents(path, existing.error));
    }
    if (existing.state == Existing::nothing) {
        return {};
    }
    if (existing.contents.kind != Contents::preset_dump) {
        return refused(holds_no_dump(path, existing) +
                       ": no file written; name an output file that ends in .syx");
    }
    const dump::DeviceSettings held_settings = dump::read_device_settings(existing.bytes);
    if (held_settings != written) {
        return refused(quoted(path) + " holds the device's own settings (" +
                       settings_lost(held_settings, written) +
                       "), which this dump would not keep: name another output, or keep them "
                       "with --settings-from " +
                       path);
    }
    return {{}, {dump_changes_notice(path, dump_changes(existing.bytes, new_dump))}};
}

OutputVerdict judge_sheet_output(const std::string& path, const sheet::Names& written,
                                 std::string_view new_sheet) {
    Existing existing;
    read_existing(path, existing);
    if (existing.state == Existing::unreadable) {
        return refused(unknown_contents(path, existing.error));
    }
    if (existing.state == Existing::nothing) {
        return {};
    }
    // A device's backup, alone or among a librarian's other messages.
    if (!existing.contents.found.dump.empty()) {
        return refused(quoted(path) +
                       " holds a preset dump, maybe the device's backup: no file written; name "
                       "a sheet file that ends in .csv");
    }
    if (existing.contents.kind != Contents::sheet) {
        return refused(quoted(path) + " holds " + held(existing) +
                       ", not a preset sheet: no file written; name an output file that ends in "
                       ".csv");
    }
    auto before = std::make_unique<sheet::Sheet>();
    int error = 0;
    if (!read_existing_sheet(path, existing, *before, error)) {
        return refused(unknown_contents(path, error));
    }
    if (has_names(before->names) && !same_names(before->names, written)) {
        return refused(quoted(path) +
                       " holds the names of its presets (column AE), which this sheet would not "
                       "keep: name another output, or keep them with --names-from " +
                       path);
    }
    auto after = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(new_sheet, *after);
    return {{}, {sheet_changes_notice(path, sheet_changes(*before, *after))}};
}

OutputVerdict judge_page_output(const std::string& path) {
    Existing existing;
    read_existing(path, existing);
    if (existing.state == Existing::unreadable) {
        return refused(unknown_contents(path, existing.error));
    }
    if (existing.state == Existing::nothing || existing.contents.kind == Contents::own_page) {
        return {};
    }
    const std::string name_another = ": no file written; name another page, such as presets.html";
    if (existing.contents.kind == Contents::page) {
        return refused(quoted(path) + " holds a page that kelvorn-overview did not write" +
                       name_another);
    }
    return refused(quoted(path) + " holds " + held(existing) + ", not a page" + name_another);
}

std::string judge_received_dump_output(const std::string& path) {
    Existing existing;
    read_existing(path, existing);
    if (existing.state == Existing::unreadable) {
        return unknown_contents(path, existing.error);
    }
    if (existing.state == Existing::nothing || existing.contents.kind == Contents::preset_dump) {
        return {};
    }
    return holds_no_dump(path, existing) +
           ", and is never replaced by one; nothing written: name another file for the dump, "
           "such as device.syx";
}

}  // namespace kelvorn::driver
