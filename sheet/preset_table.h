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

// Converts one cell's text into `stored` by the kind of its column, as the
// check does: true when the cell is blank or says a whole number (see
// sheet/number.h) that is one of the column's entries. Anything else, a
// number in quotation marks, a fraction, a word, a number beyond the
// column's entries, is refused: no cell is read as another number than it
// says.
bool convert_cell(std::string_view text, Kind kind, std::uint8_t& stored);

struct CheckResult {
    bool passed = false;
    // The one failure message, exactly as it is printed; empty on a pass.
    std::string message;
    // The refused cell: for a pedal range, its min; for a line out of its
    // place, its column A; for a divider in quotation marks, the cell where
    // the quotation opens.
    std::size_t row = 0;
    std::size_t column = 0;
};

// Converts and tests the cells of the preset of bank index `bank` and preset
// index `pst` into `stored`, as check_integrity does for each preset: the
// cells after the first invalid one stay as they were.
CheckResult check_preset(const Row& cells, std::size_t bank, std::size_t pst, TableRow& stored);

// Judges that every labelled preset line stands at its place, then converts
// `fields` into `ifields` preset by preset and tests every value on the way,
// stopping at the first invalid one; the cells after it stay as they were.
// A line out of its place is refused with a line of its own
// (sheet/shape.h), every other failure with the message of its preset or
// of the global values.
CheckResult check_integrity(const Fields& fields, PresetTable& ifields);

}  // namespace kelvorn::sheet
