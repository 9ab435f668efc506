#include "support/sheets.h"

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

std::string SheetGrid::csv(const std::string& line_end) const {
    std::string text;
    for (const auto& cells : rows_) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) {
                text += ',';
            }
            text += cells[c];
        }
        text += line_end;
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
            grid.set_row(row, 2, {"1", "1", "1", "1", "1", "0", "0", "0", "0", "0", "0", "127",
                                  "0", "0", "127", "0"});
            grid.set_row(row, 18, std::vector<std::string>(12, "0"));
        }
    }
    grid.set_row(102, 0, {"Global values"});
    grid.set_row(103, 0, {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9", "G10"});
    grid.set_row(104, 0, std::vector<std::string>(10, "1"));
    return grid;
}

}  // namespace kelvorn::test
