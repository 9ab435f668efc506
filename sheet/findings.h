// What `kelvorn --check` says about a sheet: every value that the check
// refuses, a shape that cannot be a sheet, and cells that convert but likely
// not as meant, each by its spreadsheet cell, in words that say what to
// write instead. Built on the same conversion and columns as the check.
#pragma once

#include <string>
#include <vector>

#include "sheet/reader.h"

namespace kelvorn::sheet {

// An error is a value kelvorn refuses; a warning, a cell it converts but
// likely not as meant; a note says how the sheet was read.
enum class Severity { error, warning, note };

struct Finding {
    Severity severity;
    std::string cell;  // as a spreadsheet names it ("H45"); empty for the whole sheet
    std::string text;  // what is wrong and what to do
};

struct SheetReport {
    // Whether kelvorn converts the sheet: exactly when the check passes.
    bool converts = false;
    // The sheet's shape first, then the cells in the order of the sheet's
    // lines and columns. A shape that makes the cells meaningless is
    // reported alone.
    std::vector<Finding> findings;
};

SheetReport examine_sheet(const Sheet& sheet);

// One finding as one line, line feed included.
std::string format_finding(const Finding& finding);

// The closing line of a report: the counts and whether kelvorn converts the
// sheet.
std::string summarize(const SheetReport& report);

}  // namespace kelvorn::sheet
