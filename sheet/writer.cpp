#include "sheet/writer.h"

#include <array>
#include <string_view>

namespace kelvorn::sheet {

namespace {

constexpr std::string_view title_line =
    "Kelvorn preset sheet for the FCB1010,rows 3-102 are the presets,PC1-PC5 are 1-based "
    "(1-128),other values 0-127,flags 0 or 1";
constexpr std::string_view global_title_line =
    "Global values: the MIDI channel of each function (1-16)";

constexpr std::array<std::string_view, sheet_columns> preset_column_names = {
    "Bank",     "Preset",   "PC1",       "PC2",      "PC3",       "PC4",
    "PC5",      "CC1 ctrl", "CC1 value", "CC2 ctrl", "CC2 value", "ExpA ctrl",
    "ExpA min", "ExpA max", "ExpB ctrl", "ExpB min", "ExpB max",  "Note",
    "PC1 on",   "PC2 on",   "PC3 on",    "PC4 on",   "PC5 on",    "CC1 on",
    "CC2 on",   "ExpA on",  "ExpB on",   "SW1",      "SW2",       "Note on",
};
static_assert(preset_column_names[Note_on] == "Note on" && preset_column_names[PC1] == "PC1");

constexpr std::array<std::string_view, global_value_count> global_column_names = {
    "PC1 ch", "PC2 ch", "PC3 ch",  "PC4 ch",  "PC5 ch",
    "CC1 ch", "CC2 ch", "ExpA ch", "ExpB ch", "Note ch",
};

bool is_1based(std::size_t column) {
    return column >= PC1 && column <= PC5;
}

// The cell text that the check stores as `stored`.
std::string cell_1based(std::uint8_t stored) {
    return std::to_string(stored + 1);
}
std::string cell_7bit(std::uint8_t stored) {
    return std::to_string(stored);
}

template <std::size_t N>
void append_names(std::string& text, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : ",";
        text += names[i];
    }
    text += '\n';
}

void append_preset_row(std::string& text, const PresetTable& ifields, std::size_t bank,
                       std::size_t pst) {
    const TableRow& stored = ifields[preset_row(bank, pst)];
    text += std::to_string(bank) + "," + std::to_string(pst + 1);
    for (std::size_t column = first_value_column; column <= last_flag_column; ++column) {
        text += ',';
        text += is_1based(column) ? cell_1based(stored[column]) : cell_7bit(stored[column]);
    }
    text += '\n';
}

void append_global_row(std::string& text, const PresetTable& ifields) {
    for (std::size_t column = 0; column < global_value_count; ++column) {
        text += column == 0 ? "" : ",";
        text += cell_1based(ifields[global_row][column]);
    }
    text += '\n';
}

}  // namespace

std::string write_sheet(const PresetTable& ifields) {
    std::string text;
    text += title_line;
    text += '\n';
    append_names(text, preset_column_names);
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            append_preset_row(text, ifields, bank, pst);
        }
    }
    text += global_title_line;
    text += '\n';
    append_names(text, global_column_names);
    append_global_row(text, ifields);
    return text;
}

}  // namespace kelvorn::sheet
