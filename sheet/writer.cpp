/*
 * Builds the whole text of a sheet in one string, line by line, from a table of stored values.
 * write_sheet fixes the order: a title, the column names and the preset rows bank by bank, then a
 * second title, names and one row for the global values. The helpers append to that string and
 * take names and kinds from the column tables, while a preset's name passes through name_cell so
 * that its cell stays whole.
 */
#include "sheet/writer.h"

#include <array>
#include <string_view>

namespace kelvorn::sheet {

namespace {

// The commas divide this title into five cells, A1 to E1, when the sheet is read.
constexpr std::string_view title_line =
    "Kelvorn preset sheet for the FCB1010,rows 3-102 are the presets,PC1-PC5 are 1-based "
    "(1-128),other values 0-127,flags 0 or 1";
constexpr std::string_view global_title_line =
    "Global values: the MIDI channel of each function (1-16)";

// The cell text that the check stores as `stored`.
std::string cell_text(Kind kind, std::uint8_t stored) {
    return std::to_string(stored + lowest_entry(kind));
}

// The header of column AE, where the user may name each preset: the
// conversion never reads it.
constexpr std::string_view name_header = "Name";

template <std::size_t N>
void append_names(std::string& text, const std::array<ColumnInfo, N>& columns,
                  std::string_view last = {}) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        text += i == 0 ? "" : ",";
        text += columns[i].name;
    }
    if (!last.empty()) {
        text += ',';
        text += last;
    }
    text += '\n';
}

void append_preset_row(std::string& text, const PresetTable& ifields, const Names* names,
                       std::size_t bank, std::size_t pst) {
    const std::size_t row = preset_row(bank, pst);
    const TableRow& stored = ifields[row];
    text += std::to_string(bank) + "," + std::to_string(pst + 1);
    for (std::size_t column = first_value_column; column <= last_flag_column; ++column) {
        text += ',';
        text += cell_text(preset_columns[column].kind, stored[column]);
    }
    // An empty name adds no comma either, so such a row ends with its last flag.
    if (names != nullptr && !(*names)[row].empty()) {
        text += ',';
        text += name_cell((*names)[row]);
    }
    text += '\n';
}

void append_global_row(std::string& text, const PresetTable& ifields) {
    for (std::size_t column = 0; column < global_value_count; ++column) {
        text += column == 0 ? "" : ",";
        text += cell_text(global_columns[column].kind, ifields[global_row][column]);
    }
    text += '\n';
}

}  // namespace

std::string name_cell(std::string_view name, char divider) {
    // The closing NUL ends the set, because find_first_of takes the array as a C string; without
    // it the search would run past the array. A NUL inside a name therefore does not call for
    // quotation marks.
    const char needs_quotes[] = {',', '"', divider, '\0'};
    if (name.find_first_of(needs_quotes) == std::string_view::npos) {
        return std::string(name);
    }
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

std::string write_sheet(const PresetTable& ifields, const Names* names) {
    std::string text;
    text += title_line;
    text += '\n';
    append_names(text, preset_columns, name_header);
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            append_preset_row(text, ifields, names, bank, pst);
        }
    }
    text += global_title_line;
    text += '\n';
    append_names(text, global_columns);
    append_global_row(text, ifields);
    return text;
}

}  // namespace kelvorn::sheet
