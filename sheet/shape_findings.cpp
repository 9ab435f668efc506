// The findings about the sheet's shape: a file that is no text, lines or
// cells divided otherwise, lines missing or out of their place, a column
// added or removed, a line break in a text in quotation marks.
#include <algorithm>
#include <optional>
#include <string_view>

#include "sheet/columns.h"
#include "sheet/findings_parts.h"
#include "sheet/number.h"
#include "sheet/shape.h"
#include "sheet/text_kind.h"

namespace kelvorn::sheet::parts {

namespace {

constexpr std::size_t shown_text_limit = 40;
constexpr std::size_t header_row = 1;

}  // namespace

// The cell's text on one line: control characters as escapes, a long text cut.
std::string shown(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < shown_text_limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += std::string("\\x") + hex[c >> 4] + hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > shown_text_limit) {
        out += "...";
    }
    return out;
}

std::string count_of(std::size_t n, std::string_view thing) {
    return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

namespace {

bool begins_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// What a file that is no text is, judged by its first bytes.
std::optional<std::string> not_text(const Sheet& sheet) {
    using namespace std::string_view_literals;
    const std::string_view first = sheet.lines[0];
    if (begins_with(first, "PK\x03\x04"sv) || begins_with(first, "\xD0\xCF\x11\xE0"sv)) {
        return "the file is a spreadsheet workbook, not comma-separated text; in the spreadsheet, "
               "save the sheet as CSV (comma-separated text)";
    }
    if (begins_with(first, "\xF0\x00\x20\x32\x01\x0C"sv)) {
        return "the file is a preset dump, not a sheet; kelvorn-decode turns a dump into a sheet";
    }
    if (begins_with(first, "\xFF\xFE"sv) || begins_with(first, "\xFE\xFF"sv)) {
        return "the file is UTF-16 text; save the sheet as CSV (comma-separated text) in UTF-8";
    }
    // A stray NUL byte in a cell is that cell's finding; a file where
    // control characters abound (UTF-16 without its mark, a picture, a
    // program) is no text.
    if (strays_abound(sheet.stray_controls, sheet.bytes)) {
        return sheet.nul_bytes * 2 >= sheet.stray_controls
                   ? "the file holds NUL bytes, so it is not plain text; save the sheet as CSV "
                     "(comma-separated text)"
                   : "the file holds control characters, which text has none of, so it is not "
                     "plain text; save the sheet as CSV (comma-separated text)";
    }
    return std::nullopt;
}

bool lines_end_in_carriage_returns(const Sheet& sheet) {
    return sheet.line_count <= 1 && sheet.lone_carriage_return;
}

// Which character divides the cells, where it is neither the comma nor the
// semicolon that the reader found dividing the first preset line.
std::optional<std::string> other_divider(const Sheet& sheet) {
    if (sheet.divider != ',') {
        return std::nullopt;
    }
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    std::size_t tabs = 0;
    for (const std::string& line : sheet.lines) {
        commas += static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
        semicolons += static_cast<std::size_t>(std::count(line.begin(), line.end(), ';'));
        tabs += static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    }
    if (semicolons > commas && semicolons >= tabs) {
        return "semicolons";
    }
    if (tabs > commas) {
        return "tabs";
    }
    return std::nullopt;
}

std::string too_few_lines(std::size_t lines) {
    const std::string layout =
        ": 2 header lines, the 100 presets on lines 3 to 102, 2 more header lines and the global "
        "values on line 105";
    return lines == 0 ? "the sheet is empty; a sheet has 105 lines" + layout
                      : "the sheet has " + count_of(lines, "line") + "; a sheet has 105" + layout;
}

bool same_name(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The first header out of its place.
std::optional<HeaderShift> first_shifted_header(const Sheet& sheet) {
    const Row& header = sheet.fields[header_row];
    for (std::size_t column = 0; column < sheet_columns; ++column) {
        const std::string_view name = trimmed(header[column]);
        for (std::size_t home = first_value_column; home <= last_flag_column; ++home) {
            if (home != column && same_name(name, preset_columns[home].name)) {
                return HeaderShift{column, home, std::string(name)};
            }
        }
    }
    return std::nullopt;
}

// The text of the cell after the name, up to the next divider.
std::string_view cell_after_name(const Sheet& sheet, std::size_t row) {
    const std::string_view after = sheet.after_name[row];
    return trimmed(after.substr(0, after.find(sheet.divider)));
}

// A column added or removed shows in the cells when, on most preset lines,
// column AE holds a flag and AF a name or nothing (the cells stand one
// column right of their own), or AD holds a name and AE nothing (one column
// left).
std::optional<HeaderShift> shift_by_cells(const Sheet& sheet) {
    HeaderShift added{name_column, name_column - 1, "", 0, 0};
    HeaderShift removed{name_column - 1, name_column, "", 0, 0};
    // One line with a cell added: a flag in AE and a name after it.
    std::optional<HeaderShift> one_line;
    const auto count = [](HeaderShift& shift, std::size_t row) {
        if (shift.lines++ == 0) {
            shift.first_row = row;
        }
    };
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            const std::size_t row = preset_row(bank, pst);
            // A quoted divider moves the cells of its own line, and is named
            // at the cell where its quotation opens.
            if (quoted_divider(sheet.fields[row], sheet.names[row])) {
                continue;
            }
            const NumberReading in_ae = read_number(sheet.names[row]);
            const std::string_view in_af = cell_after_name(sheet, row);
            if (in_ae.form == Form::number && in_ae.value <= 1 &&
                !(read_number(in_af).form == Form::number)) {
                count(added, row);
                if (!one_line && !in_af.empty()) {
                    one_line = HeaderShift{name_column, name_column - 1, "", 1, row};
                }
            }
            const Form in_ad = read_number(sheet.fields[row][name_column - 1]).form;
            if ((in_ad == Form::other || in_ad == Form::unseen) &&
                sheet.cells_in_line[row] == sheet_columns) {
                count(removed, row);
            }
        }
    }
    const std::size_t most = preset_count / 2;
    if (added.lines > most) {
        return added;
    }
    if (removed.lines > most) {
        return removed;
    }
    return one_line;
}

}  // namespace

// "column T is headed 'PC1 on', which is column S; a column was added before it"
std::string shift_words(const HeaderShift& shift, std::string_view first_word,
                        std::string_view separator) {
    const bool added = shift.home < shift.column;
    const std::string column(preset_columns[std::min(shift.column, sheet_columns - 1)].letter);
    if (shift.header.empty() && shift.lines == 1) {
        return std::string(first_word == "Column" ? "Line " : "line ") +
               std::to_string(shift.first_row + 1) +
               " holds a flag in AE, where its name belongs, and the name after it" +
               std::string(separator) + "a cell was added on that line";
    }
    if (shift.header.empty() && added) {
        return std::string(first_word) + " AE, where the names belong, holds flags on " +
               count_of(shift.lines, "preset line") + std::string(separator) +
               "a column was added before it";
    }
    if (shift.header.empty()) {
        return std::string(first_word) + " AD, where a flag belongs, holds names on " +
               count_of(shift.lines, "preset line") + std::string(separator) +
               "a column was removed before it";
    }
    return std::string(first_word) + " " + column + " is headed '" + shown(shift.header) +
           "', which is column " + std::string(preset_columns[shift.home].letter) +
           std::string(separator) + "a column was " + (added ? "added" : "removed") + " before it";
}

namespace {

Finding shift_finding(const HeaderShift& shift) {
    const bool added = shift.home < shift.column;
    const CellRef cell = shift.header.empty() ? CellRef{shift.first_row, shift.column}
                                              : CellRef{header_row, shift.column};
    return Finding{Severity::error, Topic::shifted_header, cell,
                   shift_words(shift, "column", "; ") +
                       ", so every value after it stands in the wrong column: " +
                       (shift.lines == 1 && shift.header.empty()
                            ? "delete the added cell"
                            : (added ? "delete the added column" : "put the removed column back")) +
                       " and save the sheet again"};
}

Finding out_of_place_finding(const LineOutOfPlace& line) {
    return Finding{Severity::error, Topic::misplaced_line, CellRef{line.row, 0},
                   "line " + std::to_string(line.row + 1) + " is labelled " + line.labels +
                       ", but stands where " + line.place + " belongs: " + what_happened(line) +
                       "; put every preset line at its place, from " + line.first_place +
                       " on line 3 to " + line.last_place + " on line 102"};
}

// A line that ends inside quotation marks: a line break typed into a text
// (Alt+Enter) ended the line there, and every line after it stands one line
// too low. The name in AE, or a last cell that opens a quotation.
std::optional<CellRef> line_break_in_quotes(const Sheet& sheet, std::size_t row) {
    if (sheet.line_break_in_name[row]) {
        return CellRef{row, name_column};
    }
    const std::size_t cells = sheet.cells_in_line[row];
    if (cells == 0 || cells > sheet_columns) {
        return std::nullopt;
    }
    const std::string_view last = trimmed(sheet.fields[row][cells - 1]);
    if (!last.empty() && last.front() == '"' &&
        (last.size() == 1 || !sheet.last_cell_closes_quote[row])) {
        return CellRef{row, cells - 1};
    }
    return std::nullopt;
}

std::optional<Finding> line_break_finding(const Sheet& sheet, Severity severity) {
    // Cells divided by tabs or semicolons hold whole lines, whose quotation
    // marks tell nothing about a line break; the divider is named instead.
    if (other_divider(sheet)) {
        return std::nullopt;
    }
    for (std::size_t row = 0; row + 1 < sheet.line_count && row < global_row; ++row) {
        const auto cell = line_break_in_quotes(sheet, row);
        if (!cell) {
            continue;
        }
        const std::string text = cell->column == name_column
                                     ? "\"" + shown(sheet.names[row])
                                     : shown(sheet.fields[row][cell->column]);
        return Finding{severity, Topic::quoted_divider, *cell,
                       "the text in quotation marks '" + text +
                           "' holds a line break (Alt+Enter), which ends line " +
                           std::to_string(row + 1) +
                           " there, so every line after it stands one line too low; remove the "
                           "line break from the text"};
    }
    return std::nullopt;
}

}  // namespace

std::optional<HeaderShift> first_shifted_column(const Sheet& sheet) {
    if (auto by_header = first_shifted_header(sheet)) {
        return by_header;
    }
    return shift_by_cells(sheet);
}

// Findings about the shape: true when the cells cannot be judged.
bool examine_shape(const Sheet& sheet, Severity severity, std::vector<Finding>& findings) {
    const auto add = [&](Topic topic, std::string text) {
        findings.push_back({severity, topic, std::nullopt, std::move(text)});
    };
    if (auto what = not_text(sheet)) {
        add(Topic::not_text, *what);
    } else if (lines_end_in_carriage_returns(sheet)) {
        add(Topic::line_ends,
            "the lines are divided by carriage returns alone, so the sheet reads as one line; "
            "save it as CSV (comma-separated text) with Windows (CR LF) or Unix (LF) line ends");
    } else {
        if (sheet.divider == ';') {
            findings.push_back({Severity::note, Topic::divider, std::nullopt,
                                "the cells are divided by semicolons, and Kelvorn reads them so"});
        }
        if (auto divider = other_divider(sheet)) {
            add(Topic::divider, "the cells are divided by " + *divider +
                                    "; save the sheet as comma-separated text");
        }
        if (sheet.line_count < sheet_rows) {
            add(Topic::line_count, too_few_lines(sheet.line_count));
        }
    }
    const bool cells_meaningless =
        std::any_of(findings.begin(), findings.end(),
                    [](const Finding& finding) { return finding.severity != Severity::note; });
    if (auto line_break = line_break_finding(sheet, severity)) {
        findings.push_back(std::move(*line_break));
    }
    if (!cells_meaningless && sheet.text_after_last_row) {
        findings.push_back({Severity::warning, Topic::line_count, std::nullopt,
                            "the sheet has more than 105 lines and Kelvorn reads the first 105; "
                            "if a line was added above line 105, remove it"});
    }
    if (auto misplaced = line_out_of_place(sheet.fields)) {
        findings.push_back(out_of_place_finding(*misplaced));
    }
    // A column added or removed leaves no value in its column: the values
    // are not judged where they stand.
    const auto shifted = first_shifted_column(sheet);
    if (shifted) {
        findings.push_back(shift_finding(*shifted));
    }
    return (cells_meaningless && severity == Severity::error) || shifted.has_value();
}

}  // namespace kelvorn::sheet::parts
