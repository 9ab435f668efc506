/*
 * Turns the sheet's text cells into bytes and stops at the first one it refuses, handing back a
 * message and the cell's position. Line order is judged first, then each preset bank by bank, then
 * the global row. Bytes are written into the caller's table as the check goes, so after a failure
 * the table is partly filled and must not be used as a whole.
 */
#include "sheet/preset_table.h"

#include <cstdio>

#include "sheet/number.h"
#include "sheet/shape.h"

namespace kelvorn::sheet {

namespace {

std::string preset_message(std::size_t bank, std::size_t pst, const std::string& detail) {
    // The fixed text takes 38 characters and two 32-bit numbers at most 20, so 64 bytes hold it
    // with its ending NUL. The bank is printed as its index, the preset one higher: indexes 0 and
    // 0 give BANK 0 - PRESET 1.
    char text[64];
    std::snprintf(text, sizeof text, "Invalid value found at BANK %u - PRESET %u",
                  static_cast<unsigned>(bank), static_cast<unsigned>(pst + 1));
    return text + detail + "\n";
}

std::string pair_detail(const PedalRange& range) {
    const std::string pedal(range.pedal);
    return ". " + pedal + " min >= " + pedal + " max.";
}

constexpr const char* global_message = "Invalid Global value found";

CheckResult fail(std::string message, std::size_t row, std::size_t column) {
    return CheckResult{false, std::move(message), row, column};
}

}  // namespace

bool convert_cell(std::string_view text, Kind kind, std::uint8_t& stored) {
    const NumberReading reading = read_number(text);
    // Assigned before the verdict, so a refused cell overwrites its entry too.
    stored = stored_value(kind, reading.value);
    // The range is tested on the 32-bit reading, not on the byte stored: 300 cannot pass by being
    // cut to eight bits.
    return reading.says_a_number() && reading.value >= lowest_entry(kind) &&
           reading.value <= highest_entry(kind);
}

CheckResult check_preset(const Row& cells, std::size_t bank, std::size_t pst, TableRow& stored) {
    const std::size_t row = preset_row(bank, pst);
    // A divider in quotation marks moved every cell after it on the line.
    if (const auto divider = quoted_divider(cells)) {
        return fail(preset_message(bank, pst, ""), row, divider->open);
    }
    for (std::size_t column = first_value_column; column <= last_value_column; ++column) {
        if (!convert_cell(cells[column], preset_columns[column].kind, stored[column])) {
            return fail(preset_message(bank, pst, ""), row, column);
        }
    }
    // Compares converted bytes, so it follows the value columns. Equal ends fail too: 64 and 64 is
    // refused. A bad range is reported ahead of a bad flag in the same preset.
    for (const PedalRange& range : pedal_ranges) {
        if (stored[range.min] >= stored[range.max]) {
            return fail(preset_message(bank, pst, pair_detail(range)), row, range.min);
        }
    }
    for (std::size_t column = first_flag_column; column <= last_flag_column; ++column) {
        if (!convert_cell(cells[column], preset_columns[column].kind, stored[column])) {
            return fail(preset_message(bank, pst, ""), row, column);
        }
    }
    return CheckResult{true, {}};
}

CheckResult check_integrity(const Fields& fields, PresetTable& ifields) {
    // A line out of its place puts presets at places that are not theirs,
    // whatever their values: the lines are judged before any value.
    if (const auto line = line_out_of_place(fields)) {
        return fail(out_of_place_line(*line), line->row, 0);
    }
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            const std::size_t row = preset_row(bank, pst);
            CheckResult result = check_preset(fields[row], bank, pst, ifields[row]);
            if (!result.passed) {
                return result;
            }
        }
    }
    if (const auto divider = quoted_divider(fields[global_row])) {
        return fail(global_message, global_row, divider->open);
    }
    // Cells of the global row from global_value_count on are not converted, and their table
    // entries stay untouched.
    for (std::size_t column = 0; column < global_value_count; ++column) {
        if (!convert_cell(fields[global_row][column], global_columns[column].kind,
                          ifields[global_row][column])) {
            return fail(global_message, global_row, column);
        }
    }
    return CheckResult{true, {}};
}

}  // namespace kelvorn::sheet
