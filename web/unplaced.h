// The cells of a sheet that the reader cannot place: where the check finds
// the sheet's shape wrong (a line out of its place, deleted or added; a
// column added or removed; a divider in quotation marks; a line break in a
// text), a cell at a preset's place may hold another preset's or another
// column's value, so a change there would write a cell other than the one
// its name gives. Each stretch comes with the check's line that says why and
// what to mend. The page's editor takes these cells as read-only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "sheet/columns.h"
#include "sheet/findings.h"
#include "sheet/reader.h"
#include "sheet/shape.h"
#include "web/json.h"

namespace kelvorn::web {

// Rows `first`..`last` from column `column` on (A is 0, the name in AE 30).
struct Unplaced {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t column = 0;
    std::string line;  // the check's line, as --check prints it
};

inline std::vector<Unplaced> unplaced_cells(const sheet::Sheet& sheet) {
    constexpr std::size_t last_preset_row = sheet::global_row - 2;
    std::vector<Unplaced> stretches;
    const sheet::SheetReport report = sheet::examine_sheet(sheet);
    for (const sheet::Finding& finding : report.findings) {
        if (finding.severity != sheet::Severity::error) {
            continue;
        }
        std::string line = sheet::format_finding(finding);
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        const auto add = [&](std::size_t first, std::size_t last, std::size_t column) {
            stretches.push_back({first, last, column, line});
        };
        switch (finding.topic) {
            case sheet::Topic::not_text:
            case sheet::Topic::line_ends:
            case sheet::Topic::divider:
            case sheet::Topic::line_count:
                // Nothing tells where the cells went: none is placed.
                add(0, sheet::global_row, 0);
                break;
            case sheet::Topic::shifted_header: {
                // A cell added on one line moves that line alone; a column
                // added or removed moves every line.
                const auto shift = sheet::shifted_header(sheet);
                if (shift && shift->header.empty() && shift->lines == 1) {
                    add(shift->first_row, shift->first_row, 0);
                } else {
                    add(0, sheet::global_row, 0);
                }
                break;
            }
            case sheet::Topic::misplaced_line: {
                const auto out = sheet::line_out_of_place(sheet.fields);
                const std::size_t row = out ? out->row : finding.cell->row;
                using What = sheet::LineOutOfPlace::What;
                if (out && out->what == What::swapped) {
                    add(row, row, 0);
                    add(out->other_row, out->other_row, 0);
                } else if (out && out->what == What::moved) {
                    add(row, last_preset_row, 0);
                } else {
                    // A line deleted or added moves every line after it, the
                    // global values' line too.
                    add(row, sheet::global_row, 0);
                }
                break;
            }
            case sheet::Topic::quoted_divider:
                if (!finding.cell) {
                    add(0, sheet::global_row, 0);
                } else if (finding.shifted_row) {
                    // The cells after the quotation on its line stand right
                    // of their own.
                    add(finding.cell->row, finding.cell->row, finding.cell->column);
                } else {
                    // A line break in a text ends the line there: the rest
                    // of it, and every line after it, stand a line too low.
                    add(finding.cell->row, finding.cell->row, finding.cell->column);
                    if (finding.cell->row < sheet::global_row) {
                        add(finding.cell->row + 1, sheet::global_row, 0);
                    }
                }
                break;
            default:
                break;
        }
    }
    // The narrowest stretch first: a cell in several is told of by the
    // finding closest to it.
    std::stable_sort(stretches.begin(), stretches.end(), [](const Unplaced& a, const Unplaced& b) {
        return a.last - a.first != b.last - b.first ? a.last - a.first < b.last - b.first
                                                    : a.column > b.column;
    });
    return stretches;
}

inline void add_unplaced(Json& json, const sheet::Sheet& sheet) {
    json.key("unplaced");
    json.open_array();
    for (const Unplaced& stretch : unplaced_cells(sheet)) {
        json.open_object();
        json.field("first", stretch.first);
        json.field("last", stretch.last);
        json.field("column", stretch.column);
        json.field("line", stretch.line);
        json.close_object();
    }
    json.close_array();
}

}  // namespace kelvorn::web
