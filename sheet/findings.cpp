// `kelvorn --check`'s report put together, and its wording: the findings
// of the shape (sheet/shape_findings.cpp) and of the values
// (sheet/value_findings.cpp), one line each, the closing line, and what a
// plain conversion tells of them as notices.
#include "sheet/findings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "sheet/columns.h"
#include "sheet/findings_parts.h"
#include "sheet/preset_table.h"

namespace kelvorn::sheet {

using parts::count_of;

// Rows and columns count from 0 here, so {44, 7} becomes "H45": the letter of entry 7, then 44 +
// 1. A column past the table, such as that of the names, is called AE. The preset letters serve
// the global line too, since its ten columns are A to J in both tables.
std::string spreadsheet_name(const CellRef& cell) {
    const std::string_view letter =
        cell.column < sheet_columns ? preset_columns[cell.column].letter : "AE";
    return std::string(letter) + std::to_string(cell.row + 1);
}

std::optional<HeaderShift> shifted_header(const Sheet& sheet) {
    return parts::first_shifted_column(sheet);
}

std::string shift_line(const HeaderShift& shift) {
    return parts::shift_words(shift, "Column", ": ") + "\n";
}

SheetReport examine_sheet(const Sheet& sheet) {
    // The check needs a table to fill. Only its verdict is used here, and the table is freed when
    // this call returns.
    auto ifields = std::make_unique<PresetTable>();
    return examine_sheet(sheet, check_integrity(sheet.fields, *ifields));
}

SheetReport examine_sheet(const Sheet& sheet, const CheckResult& check) {
    SheetReport report;
    // Decided before the shape is examined, because the severity of the shape's findings depends
    // on it: the same oddity is a warning in a sheet that converts and an error in one that does
    // not. Values that pass are not enough, as a shifted column refuses the sheet too.
    report.converts = check.passed && !parts::first_shifted_column(sheet);
    const Severity shape = report.converts ? Severity::warning : Severity::error;
    const bool cells_meaningless = parts::examine_shape(sheet, shape, report.findings);
    // Taken before the values are examined: this is the index where the findings about cells
    // begin, and refused_cell starts its search there.
    report.shape_findings = report.findings.size();
    if (cells_meaningless) {
        return report;
    }
    parts::examine_values(sheet, report);
    return report;
}

// The finding goes in front, so the shape's count grows with it to keep the boundary in place:
// with 2 shape findings and 3 about values, the values then begin at index 3. An error clears
// `converts`; a warning or a note leaves it as it was.
void add_run_finding(SheetReport& report, Finding finding) {
    if (finding.severity == Severity::error) {
        report.converts = false;
    }
    report.findings.insert(report.findings.begin(), std::move(finding));
    ++report.shape_findings;
}

namespace {

std::string_view severity_word(Severity severity) {
    switch (severity) {
        case Severity::error:
            return "error: ";
        case Severity::warning:
            return "warning: ";
        case Severity::note:
            return "note: ";
    }
    return "";
}

}  // namespace

namespace {

// "H45: " for a finding about a cell.
std::string cell_prefix(const Finding& finding) {
    return finding.cell ? spreadsheet_name(*finding.cell) + ": " : "";
}

}  // namespace

std::string format_finding(const Finding& finding) {
    const std::string severity(severity_word(finding.severity));
    return cell_prefix(finding) + severity + finding.text + "\n";
}

// `converts`, not the number of errors, chooses the wording, and notes are counted nowhere. Two
// errors and one warning begin the line with "2 errors and 1 warning"; without warnings the second
// half is left out.
std::string summarize(const SheetReport& report) {
    const auto errors = static_cast<std::size_t>(
        std::count_if(report.findings.begin(), report.findings.end(),
                      [](const Finding& f) { return f.severity == Severity::error; }));
    const auto warnings = static_cast<std::size_t>(
        std::count_if(report.findings.begin(), report.findings.end(),
                      [](const Finding& f) { return f.severity == Severity::warning; }));
    if (!report.converts) {
        return count_of(errors, "error") +
               (warnings == 0 ? "" : " and " + count_of(warnings, "warning")) +
               ": kelvorn refuses this sheet until the errors are fixed\n";
    }
    if (warnings != 0) {
        return count_of(warnings, "warning") +
               ": kelvorn converts this sheet, but check that each cell named says what you "
               "mean\n";
    }
    return "No problems found: kelvorn converts this sheet\n";
}

// ---- what a plain conversion tells --------------------------------------------

namespace {

constexpr std::size_t warnings_shown = 3;

std::string as_notice(const Finding& finding) {
    return "Notice: " + cell_prefix(finding) + finding.text + "\n";
}

std::string every_problem_line(const std::string& sheet_path) {
    return "Notice: kelvorn --check '" + sheet_path + "' lists every problem of the sheet\n";
}

std::size_t problem_count(const SheetReport& report) {
    return static_cast<std::size_t>(
        std::count_if(report.findings.begin(), report.findings.end(),
                      [](const Finding& f) { return f.severity != Severity::note; }));
}

// The line a quoted divider shifted, and the refused cell's own finding.
std::vector<const Finding*> refused_cell(const SheetReport& report, const CheckResult& refusal) {
    // These pointers lead into report.findings, so they hold only while the report lives and its
    // findings are not added to.
    std::vector<const Finding*> shown_findings;
    const CellRef cell{refusal.row, refusal.column};
    for (std::size_t i = report.shape_findings; i < report.findings.size(); ++i) {
        const Finding& finding = report.findings[i];
        // An empty optional equals no cell and no row, so a finding without a cell is never taken
        // for the refused one.
        const bool refused_here = finding.severity == Severity::error && finding.cell == cell;
        if (finding.shifted_row == refusal.row || refused_here) {
            shown_findings.push_back(&finding);
        }
        if (refused_here) {
            break;
        }
    }
    return shown_findings;
}

}  // namespace

std::vector<std::string> refusal_notices(const SheetReport& report, const CheckResult& refusal,
                                         const std::string& sheet_path) {
    // The shape first; where it left the cells to be judged (a line added,
    // say), the refused cell after it.
    std::vector<const Finding*> explaining;
    bool shape_refused = false;
    for (std::size_t i = 0; i < report.shape_findings; ++i) {
        if (report.findings[i].severity != Severity::note) {
            explaining.push_back(&report.findings[i]);
            shape_refused |= report.findings[i].severity == Severity::error;
        }
    }
    // A shape error explains the refusal by itself. Shape warnings do not, so the refused cell's
    // finding follows them.
    if (!shape_refused) {
        for (const Finding* finding : refused_cell(report, refusal)) {
            explaining.push_back(finding);
        }
    }
    std::vector<std::string> lines;
    for (const Finding* finding : explaining) {
        lines.push_back(as_notice(*finding));
    }
    // With 5 problems and 2 of them told, the reader is pointed to the full list; with 2 of 2
    // nothing is left to point to.
    if (problem_count(report) > explaining.size()) {
        lines.push_back(every_problem_line(sheet_path));
    }
    return lines;
}

std::vector<std::string> warning_notices(const SheetReport& report, const std::string& sheet_path) {
    const std::size_t warnings = problem_count(report);
    if (warnings == 0) {
        return {};
    }
    std::vector<std::string> lines{"Notice: the sheet has " + count_of(warnings, "warning") +
                                   ": the dump holds what Kelvorn read, so check that each cell "
                                   "named says what you mean\n"};
    for (const Finding& finding : report.findings) {
        // `lines` already holds the opening line, hence `<=`: its size is 1, 2 and 3 as the first
        // three warnings are added, and at 4 the rest are passed over.
        if (finding.severity == Severity::warning && lines.size() <= warnings_shown) {
            lines.push_back(as_notice(finding));
        }
    }
    lines.push_back(every_problem_line(sheet_path));
    return lines;
}

}  // namespace kelvorn::sheet
