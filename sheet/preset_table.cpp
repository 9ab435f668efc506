#include "sheet/preset_table.h"

#include <cstdio>
#include <limits>

namespace kelvorn::sheet {

namespace {

std::string preset_message(std::size_t bank, std::size_t pst, const std::string& detail) {
    char text[64];
    std::snprintf(text, sizeof text, "Invalid value found at BANK %u - PRESET %u",
                  static_cast<unsigned>(bank), static_cast<unsigned>(pst + 1));
    return text + detail + "\n";
}

std::string pair_detail(const PedalRange& range) {
    const std::string pedal(range.pedal);
    return ". " + pedal + " min >= " + pedal + " max.";
}

CheckResult fail(std::string message, std::size_t row, std::size_t column) {
    return CheckResult{false, std::move(message), row, column};
}

}  // namespace

std::int32_t to_int(std::string_view text) {
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::size_t pos = 0;
    while (pos < text.size() && is_atoi_blank(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // The magnitude stops growing once it is past every 32-bit value, so a
    // digit string of any length cannot overflow.
    std::int64_t magnitude = 0;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        if (magnitude <= limit) {
            magnitude = magnitude * 10 + (text[pos] - '0');
        }
    }
    if (negative) {
        return magnitude >= limit ? std::numeric_limits<std::int32_t>::min()
                                  : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(magnitude);
}

bool convert_cell(std::string_view text, Kind kind, std::uint8_t& stored) {
    stored = stored_value(kind, to_int(text));
    return is_valid(kind, stored) && (kind != Kind::flag || says_a_number(text));
}

CheckResult check_preset(const Row& cells, std::size_t bank, std::size_t pst, TableRow& stored) {
    const std::size_t row = preset_row(bank, pst);
    for (std::size_t column = first_value_column; column <= last_value_column; ++column) {
        if (!convert_cell(cells[column], preset_columns[column].kind, stored[column])) {
            return fail(preset_message(bank, pst, ""), row, column);
        }
    }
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
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            const std::size_t row = preset_row(bank, pst);
            CheckResult result = check_preset(fields[row], bank, pst, ifields[row]);
            if (!result.passed) {
                return result;
            }
        }
    }
    for (std::size_t column = 0; column < global_value_count; ++column) {
        if (!convert_cell(fields[global_row][column], global_columns[column].kind,
                          ifields[global_row][column])) {
            return fail("Invalid Global value found", global_row, column);
        }
    }
    return CheckResult{true, {}};
}

}  // namespace kelvorn::sheet
