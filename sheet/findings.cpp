#include "sheet/findings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "sheet/columns.h"
#include "sheet/preset_table.h"

namespace kelvorn::sheet {

namespace {

constexpr std::size_t shown_text_limit = 40;
constexpr std::size_t header_row = 1;

// ---- how a cell's text is shown and how it reads ---------------------------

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

// How the text of a cell is spelled, for what the conversion makes of it.
enum class Spelling {
    empty,     // nothing but blanks: read as 0
    plain,     // a whole number, maybe signed and between blanks
    quoted,    // begins with a quotation mark: read as 0
    word,      // no number at its start: read as 0
    trailing,  // a number followed by other text, which is ignored
};

Spelling spelling_of(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && is_atoi_blank(text[pos])) {
        ++pos;
    }
    if (pos == text.size()) {
        return Spelling::empty;
    }
    if (text[pos] == '"' || text[pos] == '\'') {
        return Spelling::quoted;
    }
    if (text[pos] == '+' || text[pos] == '-') {
        ++pos;
    }
    if (pos == text.size() || !is_digit(text[pos])) {
        return Spelling::word;
    }
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
    }
    while (pos < text.size() && is_atoi_blank(text[pos])) {
        ++pos;
    }
    return pos == text.size() ? Spelling::plain : Spelling::trailing;
}

// One cell through the same conversion as the check.
struct Reading {
    std::string_view text;
    Spelling spelling;
    std::int32_t n;
    std::uint8_t stored;
    bool valid;
};

Reading read_cell(std::string_view text, Kind kind) {
    std::uint8_t stored = 0;
    const bool valid = convert_cell(text, kind, stored);
    return Reading{text, spelling_of(text), to_int(text), stored, valid};
}

// The entry that a valid stored value stands for, as a user writes it.
std::int32_t entry_of(Kind kind, std::uint8_t stored) {
    return stored + lowest_entry(kind);
}

std::string as_text(const Reading& cell) {
    return cell.text.empty() ? "empty" : "'" + shown(cell.text) + "'";
}

// ", which Kelvorn reads as 6" where the text is no plain number.
std::string what_kelvorn_reads(const Reading& cell) {
    if (cell.spelling == Spelling::plain || cell.spelling == Spelling::empty) {
        return "";
    }
    return ", which Kelvorn reads as " + std::to_string(cell.n);
}

// ---- findings about single cells -----------------------------------------

struct Place {
    CellRef cell;
    std::string subject;  // "CC1 ctrl of bank 4, preset 3"
};

Finding value_finding(Severity severity, const Place& place, std::string text) {
    return {severity, Topic::value, place.cell, std::move(text)};
}

// A flag cell that says no number: a word, TRUE as a spreadsheet writes a
// tick box, a number in quotation marks.
Finding refused_flag(const Place& place, const Reading& cell, std::string_view allowed) {
    const std::string why = cell.spelling == Spelling::quoted
                                ? ", a number in quotation marks; write it without them: "
                                : ", which is no number; write ";
    return value_finding(Severity::error, place,
                         place.subject + " is " + as_text(cell) + why + std::string(allowed));
}

Finding refused_value(const Place& place, const Reading& cell, const ColumnInfo& column) {
    if (column.kind == Kind::flag && !says_a_number(cell.text)) {
        return refused_flag(place, cell, column.allowed);
    }
    return value_finding(Severity::error, place,
                         place.subject + " is " + as_text(cell) + what_kelvorn_reads(cell) +
                             "; write " + std::string(column.allowed));
}

// A value the check passes, but whose text says something else than what
// Kelvorn makes of it.
std::optional<Finding> misread_value(const Place& place, const Reading& cell, Kind kind,
                                     std::string_view allowed) {
    const std::string head = place.subject + " is " + as_text(cell);
    switch (cell.spelling) {
        case Spelling::empty:
            return std::nullopt;
        case Spelling::quoted:
            return value_finding(
                Severity::warning, place,
                head + what_kelvorn_reads(cell) + "; write the number without quotation marks");
        case Spelling::word:
        case Spelling::trailing:
            if (cell.text.find('\0') != std::string_view::npos) {
                return value_finding(Severity::warning, place,
                                     head + what_kelvorn_reads(cell) +
                                         "; the cell holds a NUL byte, which a spreadsheet does "
                                         "not show: type the cell again");
            }
            if (cell.spelling == Spelling::word) {
                return value_finding(
                    Severity::warning, place,
                    head + what_kelvorn_reads(cell) + "; write " + std::string(allowed));
            }
            return value_finding(
                Severity::warning, place,
                head + what_kelvorn_reads(cell) + "; write one whole number alone");
        case Spelling::plain:
            break;
    }
    if (cell.n < lowest_entry(kind) || cell.n > highest_entry(kind)) {
        return value_finding(Severity::warning, place,
                             head + ", which Kelvorn takes as " +
                                 std::to_string(entry_of(kind, cell.stored)) +
                                 ", counting modulo 256; write " + std::string(allowed));
    }
    return std::nullopt;
}

Place preset_place(std::size_t bank, std::size_t pst, std::size_t column) {
    return {{preset_row(bank, pst), column},
            std::string(preset_columns[column].name) + " of bank " + std::to_string(bank) +
                ", preset " + std::to_string(pst + 1)};
}

void examine_value(const Place& place, const Reading& cell, const ColumnInfo& column,
                   std::vector<Finding>& findings) {
    if (!cell.valid) {
        findings.push_back(refused_value(place, cell, column));
    } else if (auto warning = misread_value(place, cell, column.kind, column.allowed)) {
        findings.push_back(std::move(*warning));
    }
}

// The pedal's range: tested, as by the check, once both ends are valid.
void examine_range(const Row& cells, std::size_t bank, std::size_t pst, const PedalRange& range,
                   std::vector<Finding>& findings) {
    const Reading min = read_cell(cells[range.min], preset_columns[range.min].kind);
    const Reading max = read_cell(cells[range.max], preset_columns[range.max].kind);
    if (!min.valid || !max.valid || min.stored < max.stored) {
        return;
    }
    const std::string pedal(range.pedal);
    const Place place = preset_place(bank, pst, range.min);
    findings.push_back({Severity::error, Topic::pedal_range, place.cell,
                        place.subject + " is " + as_text(min) + " and " + pedal + " max in " +
                            spreadsheet_name({preset_row(bank, pst), range.max}) + " is " +
                            as_text(max) + "; " + pedal + " min must be below " + pedal +
                            " max, for example 0 and 127"});
}

// A name that a divider outside quotation marks cut short: the rest of it
// stands in a cell of its own after the name's, which nothing reads.
std::optional<Finding> divided_name(const Sheet& sheet, std::size_t bank, std::size_t pst) {
    const std::size_t row = preset_row(bank, pst);
    const std::string& after = sheet.after_name[row];
    const std::string blanks_and_divider = std::string(" \t") + sheet.divider;
    if (after.find_first_not_of(blanks_and_divider) == std::string::npos) {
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
                       shown(name) + sheet.divider + shown(after) + "\""};
}

// `name_in_place`: false where a quoted divider has shifted the line, whose
// cells, its name's included, then stand one column right of their own.
void examine_preset(const Sheet& sheet, std::size_t bank, std::size_t pst, bool name_in_place,
                    std::vector<Finding>& findings) {
    const Row& cells = sheet.fields[preset_row(bank, pst)];
    for (std::size_t column = first_value_column; column <= last_flag_column; ++column) {
        const ColumnInfo& info = preset_columns[column];
        examine_value(preset_place(bank, pst, column), read_cell(cells[column], info.kind), info,
                      findings);
        for (const PedalRange& range : pedal_ranges) {
            if (column == range.max) {
                examine_range(cells, bank, pst, range, findings);
            }
        }
    }
    if (auto name = divided_name(sheet, bank, pst); name && name_in_place) {
        findings.push_back(std::move(*name));
    }
}

void examine_global_row(const Row& cells, std::vector<Finding>& findings) {
    for (std::size_t column = 0; column < global_value_count; ++column) {
        const ColumnInfo& info = global_columns[column];
        const Place place{{global_row, column}, "the global value " + std::string(info.name)};
        examine_value(place, read_cell(cells[column], info.kind), info, findings);
    }
}

// ---- the sheet's shape ------------------------------------------------------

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
    // A stray NUL byte in a cell is that cell's finding; a file where they
    // abound (UTF-16 without its mark, a picture, a program) is no text.
    constexpr std::size_t bytes_per_nul_in_text = 16;
    if (sheet.nul_bytes != 0 && sheet.nul_bytes * bytes_per_nul_in_text > sheet.bytes) {
        return "the file holds NUL bytes, so it is not plain text; save the sheet as CSV "
               "(comma-separated text)";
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

std::string count_of(std::size_t n, std::string_view thing) {
    return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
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

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_atoi_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_atoi_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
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

// "column T is headed 'PC1 on', which is column S; a column was added before it"
std::string shift_words(const HeaderShift& shift, std::string_view first_word,
                        std::string_view separator) {
    return std::string(first_word) + " " + std::string(preset_columns[shift.column].letter) +
           " is headed '" + shown(shift.header) + "', which is column " +
           std::string(preset_columns[shift.home].letter) + std::string(separator) +
           "a column was " + (shift.home < shift.column ? "added" : "removed") + " before it";
}

Finding shift_finding(const HeaderShift& shift) {
    const bool added = shift.home < shift.column;
    return Finding{Severity::error, Topic::shifted_header, CellRef{header_row, shift.column},
                   shift_words(shift, "column", "; ") +
                       ", so every value after it stands in the wrong column: " +
                       (added ? "delete the added column" : "put the removed column back") +
                       " and save the sheet again"};
}

// Where columns A and B label the preset lines, as in the example's sheet and
// the decoder's, the first label out of place shows a line deleted or added.
std::optional<Finding> misplaced_line(const Sheet& sheet) {
    const auto labelled = [&sheet](std::size_t row, std::int32_t& bank, std::int32_t& preset) {
        const Row& cells = sheet.fields[row];
        bank = to_int(cells[0]);
        preset = to_int(cells[1]);
        return spelling_of(cells[0]) == Spelling::plain && spelling_of(cells[1]) == Spelling::plain;
    };
    std::int32_t bank = 0;
    std::int32_t preset = 0;
    if (!labelled(preset_row(0, 0), bank, preset) || bank != 0 || preset != 1) {
        return std::nullopt;
    }
    for (std::size_t b = 0; b < bank_count; ++b) {
        for (std::size_t p = 0; p < presets_per_bank; ++p) {
            const std::size_t row = preset_row(b, p);
            if (!labelled(row, bank, preset) || (bank == static_cast<std::int32_t>(b) &&
                                                 preset == static_cast<std::int32_t>(p + 1))) {
                continue;
            }
            return Finding{Severity::warning, Topic::misplaced_line, CellRef{row, 0},
                           "line " + std::to_string(row + 1) + " is labelled bank " +
                               std::to_string(bank) + ", preset " + std::to_string(preset) +
                               ", but it is the line of bank " + std::to_string(b) + ", preset " +
                               std::to_string(p + 1) + "; a line above it was deleted or added"};
        }
    }
    return std::nullopt;
}

// A cell in quotation marks that holds the divider, as a spreadsheet writes
// a name such as "Verse, clean": the divider divides it all the same, and
// every cell after it on its line stands in the column to the right of its
// own. The cell where the quotation opens is named as the cause.
std::optional<Finding> quoted_comma(const Row& cells, std::size_t row, char divider) {
    for (std::size_t open = 0; open < sheet_columns; ++open) {
        const std::string_view opening = trimmed(cells[open]);
        if (opening.empty() || opening.front() != '"' ||
            (opening.size() > 1 && opening.back() == '"')) {
            continue;
        }
        for (std::size_t close = open + 1; close < sheet_columns; ++close) {
            const std::string_view closing = trimmed(cells[close]);
            if (closing.empty() || closing.back() != '"' || closing.front() == '"') {
                continue;
            }
            const std::size_t shift = close - open;
            const std::string divider_name = divider == ';' ? "semicolon" : "comma";
            return Finding{Severity::warning, Topic::quoted_divider, CellRef{row, open},
                           "the text in quotation marks '" + shown(cells[open]) + divider +
                               (shift == 1 ? "" : "...") + shown(cells[close]) + "' holds a " +
                               divider_name +
                               ", which divides cells even between quotation marks, so every "
                               "cell after it on line " +
                               std::to_string(row + 1) + " stands " + count_of(shift, "column") +
                               " right of its own; remove the " + divider_name + " from the text",
                           row};
        }
        return std::nullopt;
    }
    return std::nullopt;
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
    if (!cells_meaningless && sheet.text_after_last_row) {
        findings.push_back({Severity::warning, Topic::line_count, std::nullopt,
                            "the sheet has more than 105 lines and Kelvorn reads the first 105; "
                            "if a line was added above line 105, remove it"});
    }
    if (auto misplaced = misplaced_line(sheet)) {
        findings.push_back(std::move(*misplaced));
    }
    // A column added or removed leaves no value in its column: the values
    // are not judged where they stand.
    const auto shifted = first_shifted_header(sheet);
    if (shifted) {
        findings.push_back(shift_finding(*shifted));
    }
    return (cells_meaningless && severity == Severity::error) || shifted.has_value();
}

bool passes_check(const Sheet& sheet) {
    auto ifields = std::make_unique<PresetTable>();
    return check_integrity(sheet.fields, *ifields).passed;
}

}  // namespace

std::string spreadsheet_name(const CellRef& cell) {
    const std::string_view letter =
        cell.column < sheet_columns ? preset_columns[cell.column].letter : "AE";
    return std::string(letter) + std::to_string(cell.row + 1);
}

std::optional<HeaderShift> shifted_header(const Sheet& sheet) {
    return first_shifted_header(sheet);
}

std::string shift_line(const HeaderShift& shift) {
    return shift_words(shift, "Column", ": ") + "\n";
}

SheetReport examine_sheet(const Sheet& sheet) {
    SheetReport report;
    report.converts = passes_check(sheet) && !first_shifted_header(sheet);
    const Severity shape = report.converts ? Severity::warning : Severity::error;
    const bool cells_meaningless = examine_shape(sheet, shape, report.findings);
    report.shape_findings = report.findings.size();
    if (cells_meaningless) {
        return report;
    }
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            const std::size_t row = preset_row(bank, pst);
            auto shift = quoted_comma(sheet.fields[row], row, sheet.divider);
            const bool shifted_line = shift.has_value();
            if (shift) {
                report.findings.push_back(std::move(*shift));
            }
            examine_preset(sheet, bank, pst, !shifted_line, report.findings);
        }
    }
    if (auto shift = quoted_comma(sheet.fields[global_row], global_row, sheet.divider)) {
        report.findings.push_back(std::move(*shift));
    }
    examine_global_row(sheet.fields[global_row], report.findings);
    return report;
}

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
    std::vector<const Finding*> shown_findings;
    const CellRef cell{refusal.row, refusal.column};
    for (std::size_t i = report.shape_findings; i < report.findings.size(); ++i) {
        const Finding& finding = report.findings[i];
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
    if (!shape_refused) {
        for (const Finding* finding : refused_cell(report, refusal)) {
            explaining.push_back(finding);
        }
    }
    std::vector<std::string> lines;
    for (const Finding* finding : explaining) {
        lines.push_back(as_notice(*finding));
    }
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
        if (finding.severity == Severity::warning && lines.size() <= warnings_shown) {
            lines.push_back(as_notice(finding));
        }
    }
    lines.push_back(every_problem_line(sheet_path));
    return lines;
}

}  // namespace kelvorn::sheet
