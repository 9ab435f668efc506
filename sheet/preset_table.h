// The preset table: the sheet's cells converted to 8-bit values, and the
// integrity check that fills it and stops at the first invalid value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sheet/reader.h"

namespace kelvorn::sheet {

// Row r and column c of the table are row r and column c of the sheet.
using TableRow = std::array<std::uint8_t, sheet_columns>;
using PresetTable = std::array<TableRow, sheet_rows>;

inline constexpr std::size_t bank_count = 10;
inline constexpr std::size_t presets_per_bank = 10;
inline constexpr std::size_t preset_count = bank_count * presets_per_bank;
inline constexpr std::size_t first_preset_row = 2;
inline constexpr std::size_t global_row = 104;
inline constexpr std::size_t global_value_count = 10;

// The columns of a preset row.
enum Column : std::size_t {
    PC1 = 2,
    PC2,
    PC3,
    PC4,
    PC5,
    CC1_ctrl,
    CC1_value,
    CC2_ctrl,
    CC2_value,
    ExpA_ctrl,
    ExpA_min,
    ExpA_max,
    ExpB_ctrl,
    ExpB_min,
    ExpB_max,
    Note,
    PC1_on,
    PC2_on,
    PC3_on,
    PC4_on,
    PC5_on,
    CC1_on,
    CC2_on,
    ExpA_on,
    ExpB_on,
    SW1,
    SW2,
    Note_on,
};

inline constexpr std::size_t first_value_column = PC1;
inline constexpr std::size_t last_value_column = Note;
inline constexpr std::size_t first_flag_column = PC1_on;
inline constexpr std::size_t last_flag_column = Note_on;

// The sheet row of bank index `bank` (0..9) and preset index `pst` (0..9).
constexpr std::size_t preset_row(std::size_t bank, std::size_t pst) {
    return bank * presets_per_bank + pst + first_preset_row;
}

// Decimal conversion with the behaviour of the standard atoi: leading white
// space, one optional sign, digits up to the first non-digit, 0 when there is
// no digit. A number beyond the signed 32-bit range saturates at INT32_MAX or
// INT32_MIN instead of being undefined.
std::int32_t to_int(std::string_view text);

// The stored values of the three kinds of column: the low 8 bits of n, for a
// 1-based column of n - 1.
std::uint8_t stored_7bit(std::int32_t n);
std::uint8_t stored_1based(std::int32_t n);

struct CheckResult {
    bool passed = false;
    // The one failure message, exactly as it is printed; empty on a pass.
    std::string message;
};

// Converts and tests the cells of the preset of bank index `bank` and preset
// index `pst` into `stored`, as check_integrity does for each preset: the
// cells after the first invalid one stay as they were.
CheckResult check_preset(const Row& cells, std::size_t bank, std::size_t pst, TableRow& stored);

// Converts `fields` into `ifields` preset by preset and tests every value on
// the way, stopping at the first invalid one; the cells after it stay as they
// were.
CheckResult check_integrity(const Fields& fields, PresetTable& ifields);

}  // namespace kelvorn::sheet
