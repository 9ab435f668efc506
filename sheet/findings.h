// What `kelvorn --check` says about a sheet: every value that the check
// refuses, a shape that cannot be a sheet, and cells that convert but likely
// not as meant, each by its spreadsheet cell, in words that say what to
// write instead. Built on the same conversion and columns as the check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace kelvorn::sheet {

// An error is something kelvorn refuses; a warning, something it converts
// as the sheet says it, that may still not be meant (a name cut short); a
// note says how the sheet was read.
enum class Severity { error, warning, note };

// What a finding is about, for a front end that shows findings by kind.
enum class Topic : std::uint8_t {
    not_text,        // the file is no text of lines and cells
    line_ends,       // the lines are divided by carriage returns alone
    divider,         // which character divides the cells
    line_count,      // lines missing, or more than 105
    misplaced_line,  // columns A and B label a line out of its place
    shifted_header,  // the header line shows a column added or removed
    quoted_divider,  // a text in quotation marks holds the divider or a line break
    value,           // a cell that says no number or not one its column allows
    pedal_range,     // ExpA/ExpB min not below max
    divided_name,    // a name that the divider cut short
    device_dump,     // the device's dump that the run takes settings from
};

// A cell of the sheet: row and column counted from 0, as the grid counts
// them; the name in column AE is column 30.
struct CellRef {
    std::size_t row = 0;
    std::size_t column = 0;
    friend bool operator==(const CellRef&, const CellRef&) = default;
};

// The cell as a spreadsheet names it: "H45", "AE3".
std::string spreadsheet_name(const CellRef& cell);

struct Finding {
    Severity severity;
    Topic topic;
    std::optional<CellRef> cell;  // none for the whole sheet
    std::string text;             // what is wrong and what to do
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
// The same, for a sheet whose fields check_integrity has judged already:
// `check` is what it said.
SheetReport examine_sheet(const Sheet& sheet, const CheckResult& check);

// A column added or removed: every value after it stands in the wrong
// column. The header line (line 2) shows it when Kelvorn's own column
// headers stand shifted from their columns; else the cells show it when, on
// most preset lines, column AE holds flags where the names belong (a column
// added), or AD holds names where a flag belongs (a column removed); or one
// line holds a flag in AE and its name after it (a cell added on it). Such a sheet is refused
// before any value is judged.
struct HeaderShift {
    std::size_t column;         // where the header, or the names, stand
    std::size_t home;           // the column it heads, or where the names belong
    std::string header;         // as it stands, without blanks around it; empty when
                                // the cells show the shift
    std::size_t lines = 0;      // the cells: on how many preset lines
    std::size_t first_row = 0;  // the cells: the first of those lines
};
std::optional<HeaderShift> shifted_header(const Sheet& sheet);

// The line that a plain conversion prints for it, line feed included.
std::string shift_line(const HeaderShift& shift);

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
