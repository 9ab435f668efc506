// Preset sheets for tests, built cell by cell.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace kelvorn::test {

class SheetGrid {
public:
    // A grid of `rows` empty lines.
    explicit SheetGrid(std::size_t rows = 105) : rows_(rows) {}

    // Sets one cell, growing its row as needed.
    SheetGrid& set(std::size_t row, std::size_t column, const std::string& text);
    // Sets cells column, column + 1, ... of one row.
    SheetGrid& set_row(std::size_t row, std::size_t column, const std::vector<std::string>& texts);
    // The sheet's text: cells divided by `divider`, lines joined by
    // `line_end`, with one after the last.
    std::string csv(const std::string& line_end = "\n", char divider = ',') const;

private:
    std::vector<std::vector<std::string>> rows_;
};

// A sheet that passes the check: every preset sends PC 1 and holds ExpA and
// ExpB ranges 0..127, all flags 0, every global value 1, and header text in
// the unread rows and columns.
SheetGrid valid_sheet();

// The worked example of the dump format: valid_sheet() with bank 0 presets
// 1 and 2 changed.
SheetGrid worked_example();

// A sheet that passes the check, every value drawn at random from its valid
// range and now and then spelled another way that reads the same (a plus
// sign and a leading zero, blanks around it).
SheetGrid random_valid_sheet(std::mt19937& random);

// The text of a sheet without the names in column AE of its preset lines
// (each cut at the comma before its 31st cell), as the decoder writes the
// sheet of its dump: a dump holds no names.
std::string without_names(const std::string& csv);

// The sheet row of bank index `bank` and preset index `pst`.
constexpr std::size_t row_of(std::size_t bank, std::size_t pst) {
    return bank * 10 + pst + 2;
}

}  // namespace kelvorn::test
