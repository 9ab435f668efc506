// What `kelvorn --check` says about a sheet: every value that the check
// refuses, a shape that cannot be a sheet, and cells that convert but likely
// not as meant, each by its spreadsheet cell, in words that say what to
// write instead. Built on the same conversion and columns as the check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace kelvorn::sheet {

// An error is a value kelvorn refuses; a warning, a cell it converts but
// likely not as meant; a note says how the sheet was read.
enum class Severity { error, warning, note };

struct Finding {
    Severity severity;
    std::string cell;  // as a spreadsheet names it ("H45"); empty for the whole sheet
    std::string text;  // what is wrong and what to do
    // The line whose cells a quoted divider shifted, for that finding only.
    std::optional<std::size_t> shifted_row = std::nullopt;
};

struct SheetReport {
    // Whether kelvorn converts the sheet: exactly when the check passes.
    bool converts = false;
    // The sheet's shape first, then the cells in the order of the sheet's
    // lines and columns. A shape that makes the cells meaningless is
    // reported alone.
    std::vector<Finding> findings;
    // How many findings, from the first, are about the sheet's shape.
    std::size_t shape_findings = 0;
};

SheetReport examine_sheet(const Sheet& sheet);

// A finding that the run itself adds to the sheet's report, such as one
// about the device's dump that the conversion takes settings from: it
// comes first, and an error means kelvorn would not convert.
void add_run_finding(SheetReport& report, Finding finding);

// One finding as one line, line feed included.
std::string format_finding(const Finding& finding);

// The closing line of a report: the counts and whether kelvorn converts the
// sheet.
std::string summarize(const SheetReport& report);

// What a plain conversion tells beyond its own messages, as "Notice: "
// lines, line feeds included, in the words of `kelvorn --check`. For a sheet
// that the check refused with `refusal`: the shape when it is wrong, or else
// the refused cell (after the quoted comma that shifted its line, if one
// did), then how to see every problem when there are more.
std::vector<std::string> refusal_notices(const SheetReport& report, const CheckResult& refusal,
                                         const std::string& sheet_path);
// For a sheet that converted: how many warnings it has, the first few, and
// how to see them all; nothing when it has none.
std::vector<std::string> warning_notices(const SheetReport& report, const std::string& sheet_path);

}  // namespace kelvorn::sheet
