#include "sheet/preset_table.h"

#include <cstdio>
#include <limits>

namespace kelvorn::sheet {

namespace {

bool is_atoi_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool in_7bit_range(std::uint8_t stored) {
    return stored < 128;
}
bool is_flag(std::uint8_t stored) {
    return stored <= 1;
}

std::string preset_message(std::size_t bank, std::size_t pst, const char* detail) {
    char text[96];
    std::snprintf(text, sizeof text, "Invalid value found at BANK %u - PRESET %u%s\n",
                  static_cast<unsigned>(bank), static_cast<unsigned>(pst + 1), detail);
    return text;
}

CheckResult fail(std::string message) {
    return CheckResult{false, std::move(message)};
}

}  // namespace

std::int32_t to_int(std::string_view text) {
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::size_t pos = 0;
    while (pos < text.size() && is_atoi_space(text[pos])) {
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

std::uint8_t stored_7bit(std::int32_t n) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) & 0xFFu);
}

std::uint8_t stored_1based(std::int32_t n) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(n) - 1u) & 0xFFu);
}

CheckResult check_preset(const Row& cells, std::size_t bank, std::size_t pst, TableRow& stored) {
    for (std::size_t column = PC1; column <= PC5; ++column) {
        stored[column] = stored_1based(to_int(cells[column]));
        if (!in_7bit_range(stored[column])) {
            return fail(preset_message(bank, pst, ""));
        }
    }
    for (std::size_t column = CC1_ctrl; column <= last_value_column; ++column) {
        stored[column] = stored_7bit(to_int(cells[column]));
        if (!in_7bit_range(stored[column])) {
            return fail(preset_message(bank, pst, ""));
        }
    }
    if (stored[ExpA_min] >= stored[ExpA_max]) {
        return fail(preset_message(bank, pst, ". ExpA min >= ExpA max."));
    }
    if (stored[ExpB_min] >= stored[ExpB_max]) {
        return fail(preset_message(bank, pst, ". ExpB min >= ExpB max."));
    }
    for (std::size_t column = first_flag_column; column <= last_flag_column; ++column) {
        stored[column] = stored_7bit(to_int(cells[column]));
        if (!is_flag(stored[column])) {
            return fail(preset_message(bank, pst, ""));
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
        ifields[global_row][column] = stored_1based(to_int(fields[global_row][column]));
        if (!in_7bit_range(ifields[global_row][column])) {
            return fail("Invalid Global value found");
        }
    }
    return CheckResult{true, {}};
}

}  // namespace kelvorn::sheet
