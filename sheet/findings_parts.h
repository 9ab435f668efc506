// The parts of `kelvorn --check`'s report, for sheet/findings.cpp, which
// puts them together: how a cell's text is shown, the findings about the
// sheet's shape (sheet/shape_findings.cpp) and those about its values
// (sheet/value_findings.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/findings.h"
#include "sheet/reader.h"

namespace kelvorn::sheet::parts {

// The cell's text on one line: control characters as escapes, a long text cut.
std::string shown(std::string_view text);

// "3 lines", "1 line".
std::string count_of(std::size_t n, std::string_view thing);

// The findings about the shape, with `severity` for those that refuse the
// sheet: true when the cells cannot be judged where they stand.
bool examine_shape(const Sheet& sheet, Severity severity, std::vector<Finding>& findings);

// A column added or removed, shown by the header line or by the cells.
std::optional<HeaderShift> first_shifted_column(const Sheet& sheet);

// The words of a column added or removed: "column T is headed 'PC1 on',
// which is column S; a column was added before it".
std::string shift_words(const HeaderShift& shift, std::string_view first_word,
                        std::string_view separator);

// The findings about the values of every preset line and of the global
// line, in the order of the sheet. Many numbers in quotation marks are one
// finding, added to the shape's.
void examine_values(const Sheet& sheet, SheetReport& report);

}  // namespace kelvorn::sheet::parts
