// The findings about the values: every cell that says no number, or a number
// its column does not allow; the pedal ranges; names cut short by a divider;
// a divider in quotation marks that moved the cells after it.
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "sheet/columns.h"
#include "sheet/findings_parts.h"
#include "sheet/number.h"
#include "sheet/preset_table.h"
#include "sheet/shape.h"

namespace kelvorn::sheet::parts {

namespace {

// More numbers in quotation marks than this are one finding: a spreadsheet
// that saved every cell so gives thousands.
constexpr std::size_t quoted_cells_listed = 10;

// A cell that the check refuses, and how its text reads as a number.
struct Reading {
    std::string_view text;
    NumberReading number;
};

std::string as_text(std::string_view text) {
    return text.empty() ? "empty" : "'" + shown(text) + "'";
}

struct Place {
    CellRef cell;
    std::string subject;  // "CC1 ctrl of bank 4, preset 3"
};

// What the cell holds instead of a number the column allows, and what to
// write there.
std::string refusal_text(const Place& place, const Reading& cell, std::string_view allowed) {
    const std::string head = place.subject + " is " + as_text(cell.text);
    const std::string write = "; write " + std::string(allowed);
    switch (cell.number.form) {
        case Form::blank:
        case Form::number:
        case Form::negative:
            return head + write;
        case Form::quoted:
            return head + ", a number in quotation marks; write it without quotation marks: " +
                   std::string(allowed);
        case Form::fraction:
            return head + ", which is no whole number" + write;
        case Form::formula:
            return head +
                   ", a formula, not its result; save the sheet with the values of its "
                   "formulas, or write " +
                   std::string(allowed);
        case Form::unseen:
            if (cell.text.find('\0') != std::string_view::npos) {
                return head +
                       ", which holds a NUL byte that a spreadsheet does not show; type "
                       "the cell again: " +
                       std::string(allowed);
            }
            return head +
                   ", which holds a character that is no blank and no digit 0 to 9 (a "
                   "non-breaking space or a full-width digit, say); type the cell again: " +
                   std::string(allowed);
        case Form::other:
            break;
    }
    const std::string_view text = trimmed(cell.text);
    const bool begins_with_digit = !text.empty() && is_digit(text.front());
    return head +
           (begins_with_digit ? ", which is no whole number alone" : ", which is no number") +
           write;
}

// One cell through the same reading as the check. Nearly every cell
// passes, so its place is worded (`make_place`) only for a finding.
template <typename MakePlace>
void examine_value(std::string_view text, const ColumnInfo& column, MakePlace make_place,
                   std::vector<Finding>& findings) {
    if (std::uint8_t stored = 0; convert_cell(text, column.kind, stored)) {
        return;
    }
    const Place place = make_place();
    findings.push_back({Severity::error, Topic::value, place.cell,
                        refusal_text(place, Reading{text, read_number(text)}, column.allowed)});
}

Place preset_place(std::size_t bank, std::size_t pst, std::size_t column) {
    return {{preset_row(bank, pst), column},
            std::string(preset_columns[column].name) + " of bank " + std::to_string(bank) +
                ", preset " + std::to_string(pst + 1)};
}

// The pedal's range: tested, as by the check, once both ends are valid.
void examine_range(const Row& cells, std::size_t bank, std::size_t pst, const PedalRange& range,
                   std::vector<Finding>& findings) {
    std::uint8_t min = 0;
    std::uint8_t max = 0;
    if (!convert_cell(cells[range.min], preset_columns[range.min].kind, min) ||
        !convert_cell(cells[range.max], preset_columns[range.max].kind, max) || min < max) {
        return;
    }
    const std::string pedal(range.pedal);
    const Place place = preset_place(bank, pst, range.min);
    findings.push_back({Severity::error, Topic::pedal_range, place.cell,
                        place.subject + " is " + as_text(cells[range.min]) + " and " + pedal +
                            " max in " + spreadsheet_name({preset_row(bank, pst), range.max}) +
                            " is " + as_text(cells[range.max]) + "; " + pedal +
                            " min must be below " + pedal + " max, for example 0 and 127"});
}

// The text as it stands between quotation marks in CSV: each mark doubled.
std::string with_marks_doubled(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += c;
        }
    }
    return out;
}

// A name that a divider outside quotation marks cut short: the rest of it
// stands in a cell of its own after the name's, which nothing reads. The
// dump holds no name, so this changes nothing in it. The cells after that
// one are notes of the owner's, no part of the name.
std::optional<Finding> divided_name(const Sheet& sheet, std::size_t bank, std::size_t pst) {
    const std::size_t row = preset_row(bank, pst);
    const std::string& past_the_name = sheet.after_name[row];
    const std::string_view after =
        std::string_view(past_the_name).substr(0, past_the_name.find(sheet.divider));
    if (after.find_first_not_of(" \t") == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string divider = sheet.divider == ';' ? "semicolon" : "comma";
    const std::string& name = sheet.names[row];
    return Finding{Severity::warning, Topic::divided_name, CellRef{row, name_column},
                   "the name of bank " + std::to_string(bank) + ", preset " +
                       std::to_string(pst + 1) + " is " +
                       (name.empty() ? "empty" : "'" + shown(name) + "'") + ", and '" +
                       shown(after) + "' follows it in a cell of its own: a " + divider +
                       " divides the name; put the whole name in quotation marks, as \"" +
                       with_marks_doubled(shown(name) + sheet.divider + shown(after)) + "\""};
}

// A cell in quotation marks that holds the divider: every cell after it on
// its line stands in a column right of its own. The cell where the
// quotation opens is named as the cause.
std::optional<Finding> quoted_comma(const Row& cells, std::string_view name, std::size_t row,
                                    char divider) {
    const auto found = quoted_divider(cells, name);
    if (!found) {
        return std::nullopt;
    }
    const std::size_t shift = found->close - found->open;
    const std::string divider_name = divider == ';' ? "semicolon" : "comma";
    return Finding{
        Severity::error, Topic::quoted_divider, CellRef{row, found->open},
        "the text in quotation marks '" + shown(cells[found->open]) + divider +
            (shift == 1 ? "" : "...") +
            shown(found->close < sheet_columns ? std::string_view(cells[found->close]) : name) +
            "' holds a " + divider_name +
            ", which divides cells even between quotation marks, so every cell "
            "after it on line " +
            std::to_string(row + 1) + " stands " + count_of(shift, "column") +
            " right of its own; remove the " + divider_name + " from the text",
        row};
}

void examine_preset(const Sheet& sheet, std::size_t bank, std::size_t pst,
                    std::vector<Finding>& findings) {
    const std::size_t row = preset_row(bank, pst);
    const Row& cells = sheet.fields[row];
    auto shift = quoted_comma(cells, sheet.names[row], row, sheet.divider);
    const bool name_in_place = !shift.has_value();
    if (shift) {
        findings.push_back(std::move(*shift));
    }
    for (std::size_t column = first_value_column; column <= last_flag_column; ++column) {
        const ColumnInfo& info = preset_columns[column];
        examine_value(
            cells[column], info, [=] { return preset_place(bank, pst, column); }, findings);
        for (const PedalRange& range : pedal_ranges) {
            if (column == range.max) {
                examine_range(cells, bank, pst, range, findings);
            }
        }
    }
    // Where a quoted divider shifted the line, its name stands right of its own.
    if (auto name = divided_name(sheet, bank, pst); name && name_in_place) {
        findings.push_back(std::move(*name));
    }
}

void examine_global_row(const Sheet& sheet, std::vector<Finding>& findings) {
    const Row& cells = sheet.fields[global_row];
    if (auto shift = quoted_comma(cells, sheet.names[global_row], global_row, sheet.divider)) {
        findings.push_back(std::move(*shift));
    }
    for (std::size_t column = 0; column < global_value_count; ++column) {
        const ColumnInfo& info = global_columns[column];
        examine_value(
            cells[column], info,
            [&] {
                return Place{{global_row, column}, "the global value " + std::string(info.name)};
            },
            findings);
    }
}

bool is_quoted_number(const Finding& finding, const Sheet& sheet) {
    return finding.topic == Topic::value && finding.cell &&
           read_number(sheet.fields[finding.cell->row][finding.cell->column]).form == Form::quoted;
}

// Many numbers in quotation marks: one finding for all of them, before the
// rest, which are left out.
std::optional<Finding> quoted_numbers(const Sheet& sheet, std::vector<Finding>& findings) {
    const auto quoted = static_cast<std::size_t>(std::count_if(
        findings.begin(), findings.end(),
        [&sheet](const Finding& finding) { return is_quoted_number(finding, sheet); }));
    if (quoted <= quoted_cells_listed) {
        return std::nullopt;
    }
    const auto first = std::find_if(findings.begin(), findings.end(), [&sheet](const Finding& f) {
        return is_quoted_number(f, sheet);
    });
    const CellRef cell = *first->cell;
    Finding finding{Severity::error, Topic::value, cell,
                    count_of(quoted, "cell") +
                        " hold a number in quotation marks, as this one holds '" +
                        shown(sheet.fields[cell.row][cell.column]) +
                        "'; write the numbers without quotation marks: save the sheet again as "
                        "CSV without quotation marks around every cell"};
    findings.erase(
        std::remove_if(findings.begin(), findings.end(),
                       [&sheet](const Finding& f) { return is_quoted_number(f, sheet); }),
        findings.end());
    return finding;
}

}  // namespace

void examine_values(const Sheet& sheet, SheetReport& report) {
    std::vector<Finding> findings;
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            examine_preset(sheet, bank, pst, findings);
        }
    }
    examine_global_row(sheet, findings);
    if (auto quoted = quoted_numbers(sheet, findings)) {
        report.findings.insert(
            report.findings.begin() + static_cast<std::ptrdiff_t>(report.shape_findings),
            std::move(*quoted));
        ++report.shape_findings;
    }
    report.findings.insert(report.findings.end(), std::make_move_iterator(findings.begin()),
                           std::make_move_iterator(findings.end()));
}

}  // namespace kelvorn::sheet::parts
