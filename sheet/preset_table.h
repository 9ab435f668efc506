// The preset table: the sheet's cells converted to 8-bit values, and the
// integrity check that fills it and stops at the first invalid value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sheet/columns.h"
#include "sheet/reader.h"

namespace kelvorn::sheet {

// Row r and column c of the table are row r and column c of the sheet.
using TableRow = std::array<std::uint8_t, sheet_columns>;
using PresetTable = std::array<TableRow, sheet_rows>;

// Decimal conversion with the behaviour of the standard atoi: leading white
// space, one optional sign, digits up to the first non-digit, 0 when there is
// no digit. A number beyond the signed 32-bit range saturates at INT32_MAX or
// INT32_MIN instead of being undefined.
std::int32_t to_int(std::string_view text);

// Converts one cell's text into `stored` by the kind of its column, as the
// check does: true when the value is valid. A flag cell must say a number:
// a word there (TRUE, on, x) is refused, not read as 0.
bool convert_cell(std::string_view text, Kind kind, std::uint8_t& stored);

struct CheckResult {
    bool passed = false;
    // The one failure message, exactly as it is printed; empty on a pass.
    std::string message;
    // The refused cell: for a pedal range, its min.
    std::size_t row = 0;
    std::size_t column = 0;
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
