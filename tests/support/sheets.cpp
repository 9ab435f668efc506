/*
 * Makes preset sheets as text for the tests. SheetGrid holds rows of differing length and csv
 * joins them; valid_sheet is the base that worked_example and random_valid_sheet overwrite in
 * part. Preset rows are 2 to 101, with values in columns 2 to 17 and flags in 18 to 29, and row
 * 104 holds the global values. without_names works on finished text instead.
 */
#include "support/sheets.h"

#include <algorithm>

namespace kelvorn::test {

SheetGrid& SheetGrid::set(std::size_t row, std::size_t column, const std::string& text) {
    if (row >= rows_.size()) {
        rows_.resize(row + 1);
    }
    auto& cells = rows_[row];
    if (column >= cells.size()) {
        cells.resize(column + 1);
    }
    cells[column] = text;
    return *this;
}

SheetGrid& SheetGrid::set_row(std::size_t row, std::size_t column,
                              const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        set(row, column + i, texts[i]);
    }
    return *this;
}

// Cells go out without quoting, so a divider or line end inside one would split it. A row without
// cells gives just a line end.
std::string SheetGrid::csv(const std::string& line_end, char divider) const {
    std::string text;
    for (const auto& cells : rows_) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) {
                text += divider;
            }
            text += cells[c];
        }
        text += line_end;
    }
    return text;
}

namespace {

// A line without its line end, cut at the comma before its 31st cell.
std::string first_30_cells(const std::string& line) {
    std::size_t comma = 0;
    // The 30th comma stands before the 31st cell. The first search starts at 0, as comma + 1 would
    // miss a comma that opens the line. A line with fewer than 30 commas stays whole.
    for (int found = 0; found < 30; ++found) {
        comma = line.find(',', found == 0 ? 0 : comma + 1);
        if (comma == std::string::npos) {
            return line;
        }
    }
    return line.substr(0, comma);
}

}  // namespace

std::string without_names(const std::string& csv) {
    std::string text;
    std::size_t begin = 0;
    for (std::size_t row = 0; begin < csv.size(); ++row) {
        // find gives npos for a last line without a line feed; min turns that into the text's
        // size, and then no line feed is added below.
        const std::size_t end = std::min(csv.find('\n', begin), csv.size());
        std::string line = csv.substr(begin, end - begin);
        const bool carriage_return = !line.empty() && line.back() == '\r';
        // Taken off before the cut, which would drop it along with the name, and put back
        // afterwards.
        if (carriage_return) {
            line.pop_back();
        }
        if (row >= row_of(0, 0) && row <= row_of(9, 9)) {
            line = first_30_cells(line);
        }
        text += line + (carriage_return ? "\r" : "") + (end < csv.size() ? "\n" : "");
        begin = end + 1;
    }
    return text;
}

SheetGrid valid_sheet() {
    SheetGrid grid;
    grid.set_row(0, 0, {"Kelvorn test sheet"});
    grid.set_row(1, 0, {"Bank", "Preset", "PC1", "PC2", "PC3", "PC4", "PC5"});
    for (std::size_t bank = 0; bank < 10; ++bank) {
        for (std::size_t pst = 0; pst < 10; ++pst) {
            const std::size_t row = row_of(bank, pst);
            grid.set_row(row, 0, {std::to_string(bank), std::to_string(pst + 1)});
            // PC1..PC5, CC1 ctrl/value, CC2 ctrl/value, ExpA ctrl/min/max,
            // ExpB ctrl/min/max, Note, then the twelve flags.
            grid.set_row(row, 2,
                         {"1", "1", "1", "1", "1", "0", "0", "0", "0", "0", "0", "127", "0", "0",
                          "127", "0"});
            grid.set_row(row, 18, std::vector<std::string>(12, "0"));
        }
    }
    grid.set_row(102, 0, {"Global values"});
    grid.set_row(103, 0, {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9", "G10"});
    grid.set_row(104, 0, std::vector<std::string>(10, "1"));
    return grid;
}

SheetGrid worked_example() {
    SheetGrid grid = valid_sheet();
    // Bank 0 preset 1: PC1..Note, then the twelve flags; preset 2: PC1..PC5.
    grid.set_row(2, 2, {"1", "2", "3", "4", "5", "7", "100", "11", "64", "27", "10", "90"});
    grid.set_row(2, 14, {"28", "0", "127", "60"});
    // For a table row with these flags, reference_dump turns columns 18 to 23 and 27 (1 1 0 0 0 1
    // and 1) into bits 0 to 6 as 0 0 1 1 1 0 1, which makes the first flag byte 0x5C.
    grid.set_row(2, 18, {"1", "1", "0", "0", "0", "1", "0", "1", "0", "1", "0", "1"});
    grid.set_row(3, 2, {"6", "7", "8", "9", "10"});
    return grid;
}

namespace {

int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// One draw in eight turns 5 into "+05", and another puts a space before it and a tab after it.
std::string spelled(std::mt19937& random, int n) {
    switch (pick(random, 0, 7)) {
        case 0:
            return "+0" + std::to_string(n);
        case 1:
            return " " + std::to_string(n) + "\t";
        default:
            return std::to_string(n);
    }
}

}  // namespace

// Each cell draws its value and then its spelling from `random`, so adding or reordering calls
// shifts the draws of the cells that follow, and a known seed gives another sheet.
SheetGrid random_valid_sheet(std::mt19937& random) {
    SheetGrid grid = valid_sheet();
    for (std::size_t bank = 0; bank < 10; ++bank) {
        for (std::size_t pst = 0; pst < 10; ++pst) {
            const std::size_t row = row_of(bank, pst);
            for (std::size_t column = 2; column <= 6; ++column) {
                grid.set(row, column, spelled(random, pick(random, 1, 128)));
            }
            // This also puts unordered values in columns 12, 13, 15 and 16, which the pairs below
            // replace.
            for (std::size_t column = 7; column <= 17; ++column) {
                grid.set(row, column, spelled(random, pick(random, 0, 127)));
            }
            // The ExpA and ExpB pairs: min below max.
            for (std::size_t min_column : {12, 15}) {
                // Stopping at 126 leaves room for a larger max: a min of 126 can only get 127.
                const int min = pick(random, 0, 126);
                grid.set(row, min_column, spelled(random, min));
                grid.set(row, min_column + 1, spelled(random, pick(random, min + 1, 127)));
            }
            for (std::size_t column = 18; column <= 29; ++column) {
                grid.set(row, column, spelled(random, pick(random, 0, 1)));
            }
        }
    }
    for (std::size_t column = 0; column < 10; ++column) {
        grid.set(104, column, spelled(random, pick(random, 1, 16)));
    }
    return grid;
}

}  // namespace kelvorn::test
