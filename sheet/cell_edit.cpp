#include "sheet/cell_edit.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "sheet/columns.h"
#include "sheet/findings.h"
#include "sheet/name_text.h"
#include "sheet/writer.h"

namespace kelvorn::sheet {

namespace {

constexpr char quotation_mark = '"';
constexpr std::string_view line_breaks = "\r\n";

std::string divider_words(char divider) {
    switch (divider) {
        case ',':
            return "a comma";
        case ';':
            return "a semicolon";
        case '\t':
            return "a tab";
        default:
            return std::string("'") + divider + "'";
    }
}

// The changes by line and column; a later change of the same cell wins.
using LineEdits = std::map<std::size_t, std::string>;
using SheetEdits = std::map<std::size_t, LineEdits>;

// One run of the sheet's bytes, [begin, end), replaced by `text`.
struct Patch {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

// The bytes a cell's text stands as: a name in quotation marks where the
// reader needs them, every other cell as it is.
std::string cell_bytes(std::size_t column, const std::string& text, char divider) {
    return column == name_column ? name_cell(text, divider) : text;
}

// How many cells of A..AE the line holds: with 30 dividers it holds a name.
std::size_t cells_held(const LineLayout& line) {
    return line.dividers.size() >= sheet_columns ? editable_columns : line.dividers.size() + 1;
}

// A line's name cell read whole: where it ends in the text, and its text.
struct WholeName {
    std::size_t end = 0;
    std::string text;
};

// The name in AE of a line that holds one, read as the reader reads it but
// to its end: the reader keeps a name's first hundred characters.
WholeName read_whole_name(std::string_view text, const LineLayout& line, char divider) {
    std::size_t at = line.dividers[name_column - 1] + 1;
    std::string bytes;
    if (at < line.end && text[at] == quotation_mark) {
        for (++at; at < line.end; ++at) {
            if (text[at] != quotation_mark) {
                bytes += text[at];
            } else if (at + 1 < line.end && text[at + 1] == quotation_mark) {
                bytes += quotation_mark;
                ++at;
            } else {
                ++at;  // the closing mark: what follows it is taken as it stands
                break;
            }
        }
    }
    const std::size_t rest = std::min(text.find(divider, at), line.end);
    bytes.append(text.substr(at, rest - at));
    return {rest, whole_name_from(bytes)};
}

// Where cell `column`, one the line holds, stands in the text.
std::pair<std::size_t, std::size_t> cell_span(std::string_view text, const LineLayout& line,
                                              std::size_t column, char divider) {
    const std::size_t begin = column == 0 ? line.begin : line.dividers[column - 1] + 1;
    if (column == name_column) {
        return {begin, read_whole_name(text, line, divider).end};
    }
    return {begin, column < line.dividers.size() ? line.dividers[column] : line.end};
}

// The cells from column `first` on, up to the last change that is not empty,
// each after a divider (the first too, when `lead` is set): what a line that
// ends before `first` needs to hold its changes.
std::string cells_from(const LineEdits& edits, std::size_t first, char divider, bool lead) {
    std::size_t last = first;
    bool any = false;
    for (const auto& [column, text] : edits) {
        if (column >= first && !text.empty()) {
            last = column;
            any = true;
        }
    }
    std::string cells;
    if (!any) {
        return cells;
    }
    for (std::size_t column = first; column <= last; ++column) {
        if (lead || column != first) {
            cells += divider;
        }
        if (const auto edit = edits.find(column); edit != edits.end()) {
            cells += cell_bytes(column, edit->second, divider);
        }
    }
    return cells;
}

// The changes to a line the text holds: each cell it holds is replaced where
// its text changes, and the cells it lacks are added after its last.
void patch_line(std::string_view text, const Sheet& sheet, const LineLayout& line,
                const LineEdits& edits, std::vector<Patch>& patches) {
    const std::size_t held = cells_held(line);
    for (const auto& [column, value] : edits) {
        if (column >= held) {
            break;
        }
        const auto [begin, end] = cell_span(text, line, column, sheet.divider);
        const bool unchanged = column == name_column
                                   ? read_whole_name(text, line, sheet.divider).text == value
                                   : text.substr(begin, end - begin) == std::string_view(value);
        if (!unchanged) {
            patches.push_back({begin, end, cell_bytes(column, value, sheet.divider)});
        }
    }
    if (std::string added = cells_from(edits, held, sheet.divider, true); !added.empty()) {
        patches.push_back({line.end, line.end, std::move(added)});
    }
}

// The line end that a new line gets: that of the last line that has one.
std::string_view sheet_line_end(std::string_view text, const SheetLayout& layout) {
    for (std::size_t row = layout.rows; row-- > 0;) {
        const LineLayout& line = layout.lines[row];
        if (line.line_end != 0) {
            return text.substr(line.end, line.line_end);
        }
    }
    return "\n";
}

// The lines after the text's last that the changes reach, at the text's
// end; a text that ended with a line end ends with one again.
void add_lines(std::string_view text, const SheetLayout& layout, const SheetEdits& edits,
               char divider, std::vector<Patch>& patches) {
    const std::size_t last_row = layout.rows - 1;
    const auto first_new = edits.upper_bound(last_row);
    const LineLayout& last = layout.lines[last_row];
    const bool ended_with_line_end = last_row > 0 && last.begin == text.size();
    std::string added;
    std::size_t row = last_row;
    for (auto edit = first_new; edit != edits.end(); ++edit) {
        std::string cells = cells_from(edit->second, 0, divider, false);
        if (cells.empty()) {
            continue;
        }
        for (; row < edit->first; ++row) {
            added += sheet_line_end(text, layout);
        }
        added += cells;
    }
    const bool last_grows =
        !patches.empty() && patches.back().begin == text.size() && !patches.back().text.empty();
    if (ended_with_line_end && (last_grows || !added.empty())) {
        added += sheet_line_end(text, layout);
    }
    if (!added.empty()) {
        patches.push_back({text.size(), text.size(), std::move(added)});
    }
}

std::string apply(std::string_view text, std::vector<Patch>& patches) {
    std::stable_sort(patches.begin(), patches.end(),
                     [](const Patch& a, const Patch& b) { return a.begin < b.begin; });
    std::string out;
    std::size_t added = 0;
    for (const Patch& patch : patches) {
        added += patch.text.size();
    }
    out.reserve(text.size() + added);
    std::size_t at = 0;
    for (const Patch& patch : patches) {
        out.append(text.substr(at, patch.begin - at));
        out += patch.text;
        at = patch.end;
    }
    out.append(text.substr(at));
    return out;
}

// Whether `kept`, a cell as the reader keeps it, is the reading of `text`:
// the reader keeps a cell's first `cell_kept_whole` bytes as they stand.
bool reads_as(const std::string& kept, const std::string& text) {
    if (text.size() <= cell_kept_whole) {
        return kept == text;
    }
    return kept.size() >= cell_kept_whole &&
           kept.compare(0, cell_kept_whole, text, 0, cell_kept_whole) == 0;
}

// The first cell that reads otherwise than the changes say, if any.
std::optional<CellRef> first_misread(const Sheet& before, const Sheet& after,
                                     const SheetEdits& edits) {
    for (std::size_t row = 0; row < sheet_rows; ++row) {
        const auto line = edits.find(row);
        const auto edit_of = [&](std::size_t column) -> const std::string* {
            if (line == edits.end()) {
                return nullptr;
            }
            const auto edit = line->second.find(column);
            return edit == line->second.end() ? nullptr : &edit->second;
        };
        for (std::size_t column = 0; column < sheet_columns; ++column) {
            const std::string* text = edit_of(column);
            const bool reads_right = text != nullptr
                                         ? reads_as(after.fields[row][column], *text)
                                         : after.fields[row][column] == before.fields[row][column];
            if (!reads_right) {
                return CellRef{row, column};
            }
        }
        const std::string* name = edit_of(name_column);
        const bool name_right = name != nullptr ? after.names[row] == name_from(*name)
                                                : after.names[row] == before.names[row];
        if (!name_right || after.after_name[row] != before.after_name[row]) {
            return CellRef{row, name_column};
        }
    }
    return std::nullopt;
}

CellRewrite refuse(const CellEdit& edit, std::string reason) {
    CellRewrite rewrite;
    rewrite.refusal = std::move(reason);
    rewrite.refused = edit;
    return rewrite;
}

// The change to blame for a cell that reads otherwise: that cell's own,
// else the first on its line, else the first of all.
CellEdit blamed_edit(const SheetEdits& edits, std::size_t row, std::size_t column) {
    auto line = edits.find(row);
    if (line == edits.end()) {
        line = edits.begin();
    }
    const auto cell = line->second.find(column);
    const auto& [blamed_column, text] = cell != line->second.end() ? *cell : *line->second.begin();
    return {line->first, blamed_column, text};
}

}  // namespace

std::string whole_name(std::string_view text, const LineLayout& line, char divider) {
    if (line.dividers.size() < sheet_columns) {
        return {};
    }
    return read_whole_name(text, line, divider).text;
}

std::string cell_refusal(const CellEdit& edit, char divider) {
    if (edit.row >= sheet_rows || edit.column >= editable_columns) {
        return "line " + std::to_string(edit.row + 1) + ", column " +
               std::to_string(edit.column + 1) +
               " is no cell that Kelvorn reads: only columns A to AE of lines 1 to 105 change";
    }
    const std::string cell = spreadsheet_name({edit.row, edit.column});
    if (edit.text.find_first_of(line_breaks) != std::string::npos) {
        return cell +
               " cannot hold a line break, which would end the line there: write it on "
               "one line";
    }
    if (edit.column < name_column && edit.text.find(divider) != std::string::npos) {
        return cell + " cannot hold " + divider_words(divider) +
               ", which divides this sheet's cells: only a name, in column AE, may hold it";
    }
    return {};
}

namespace {

// rewrite_cells on `text`, read as `before` with its cells at `layout`.
CellRewrite rewrite_read(std::string_view text, const Sheet& before, const SheetLayout& layout,
                         const std::vector<CellEdit>& edits) {
    SheetEdits by_line;
    for (const CellEdit& edit : edits) {
        if (std::string reason = cell_refusal(edit, before.divider); !reason.empty()) {
            return refuse(edit, std::move(reason));
        }
        by_line[edit.row][edit.column] = edit.text;
    }
    if (by_line.empty()) {
        return {true, std::string(text), {}, {}, nullptr};
    }
    std::vector<Patch> patches;
    for (const auto& [row, line_edits] : by_line) {
        if (row < layout.rows) {
            patch_line(text, before, layout.lines[row], line_edits, patches);
        }
    }
    add_lines(text, layout, by_line, before.divider, patches);
    std::string changed = apply(text, patches);

    // Read back, the changes must be all that reads otherwise.
    auto after = std::make_shared<Sheet>();
    read_sheet(changed, *after);
    if (after->divider != before.divider) {
        // Line 3 alone decides the divider.
        const CellEdit blamed = blamed_edit(by_line, 2, 0);
        return refuse(blamed, spreadsheet_name({blamed.row, blamed.column}) +
                                  " cannot hold that text: line 3 would no longer be divided by " +
                                  divider_words(before.divider) +
                                  ", and the whole sheet would read otherwise");
    }
    if (const auto misread = first_misread(before, *after, by_line)) {
        const CellEdit blamed = blamed_edit(by_line, misread->row, misread->column);
        return refuse(blamed, spreadsheet_name({blamed.row, blamed.column}) +
                                  " cannot hold that text: the sheet would read otherwise at " +
                                  spreadsheet_name(*misread));
    }
    return {true, std::move(changed), {}, {}, std::move(after)};
}

}  // namespace

CellRewrite rewrite_cells(std::string_view text, const std::vector<CellEdit>& edits) {
    auto before = std::make_unique<Sheet>();
    auto layout = std::make_unique<SheetLayout>();
    read_sheet(text, *before, *layout);
    return rewrite_read(text, *before, *layout, edits);
}

ReadSheet::ReadSheet(std::string text)
    : text_(std::move(text)),
      sheet_(std::make_unique<Sheet>()),
      layout_(std::make_unique<SheetLayout>()) {
    read_sheet(text_, *sheet_, *layout_);
}

CellRewrite ReadSheet::rewrite(const std::vector<CellEdit>& edits) const {
    return rewrite_read(text_, *sheet_, *layout_, edits);
}

namespace {

// A cell on the clipboard, in quotation marks where it holds the divider, a
// quotation mark or a line break.
std::string clipboard_cell(std::string_view text, char divider) {
    const char special[] = {divider, quotation_mark, '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted(1, quotation_mark);
    for (const char c : text) {
        quoted += c;
        if (c == quotation_mark) {
            quoted += c;
        }
    }
    return quoted + quotation_mark;
}

// The divider of pasted text: tab, comma or semicolon, whichever stands
// most often outside quotation marks in its first line that is not empty; a
// tab on a tie.
char pasted_divider(std::string_view text) {
    std::size_t tabs = 0;
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    bool quoted = false;
    const std::size_t first = std::min(text.find_first_not_of(line_breaks), text.size());
    for (const char c : text.substr(first)) {
        if (c == quotation_mark) {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted) {
            tabs += c == '\t' ? 1 : 0;
            commas += c == ',' ? 1 : 0;
            semicolons += c == ';' ? 1 : 0;
        }
    }
    if (tabs >= commas && tabs >= semicolons) {
        return '\t';
    }
    return commas >= semicolons ? ',' : ';';
}

// Pasted text divided into lines of cells, as a spreadsheet writes cells to
// the clipboard: a cell that begins with a quotation mark runs to the one
// that closes it, "" inside it is one mark, and a line break inside it
// becomes a blank.
std::vector<std::vector<std::string>> pasted_cells(std::string_view text, char divider) {
    std::vector<std::vector<std::string>> lines(1);
    std::string cell;
    bool quoted = false;
    bool cell_begun = false;
    const auto end_cell = [&] {
        lines.back().push_back(std::move(cell));
        cell.clear();
        cell_begun = false;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const bool crlf = c == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
        if (quoted) {
            if (c == quotation_mark && at + 1 < text.size() && text[at + 1] == quotation_mark) {
                cell += quotation_mark;
                ++at;
            } else if (c == quotation_mark) {
                quoted = false;
            } else if (c == '\r' || c == '\n') {
                cell += ' ';
                at += crlf ? 1 : 0;
            } else {
                cell += c;
            }
        } else if (c == quotation_mark && !cell_begun) {
            quoted = true;
            cell_begun = true;
        } else if (c == divider) {
            end_cell();
        } else if (c == '\r' || c == '\n') {
            end_cell();
            lines.emplace_back();
            at += crlf ? 1 : 0;
        } else {
            cell += c;
            cell_begun = true;
        }
    }
    end_cell();
    return lines;
}

bool all_empty(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

}  // namespace

std::string preset_line(const PresetCells& preset, std::size_t bank, std::size_t pst,
                        char divider) {
    std::string line = std::to_string(bank) + divider + std::to_string(pst + 1);
    for (std::size_t column = first_value_column; column <= last_flag_column; ++column) {
        line += divider;
        line += clipboard_cell(preset.cells[column], divider);
    }
    if (!preset.name.empty()) {
        line += divider;
        line += name_cell(preset.name, divider);
    }
    return line;
}

PastedLines read_pasted_lines(std::string_view text) {
    PastedLines pasted;
    std::size_t number = 0;
    for (const std::vector<std::string>& cells : pasted_cells(text, pasted_divider(text))) {
        ++number;
        if (all_empty(cells)) {
            continue;
        }
        if (cells.size() < sheet_columns) {
            pasted.refusal = "the pasted line " + std::to_string(number) + " holds " +
                             std::to_string(cells.size()) +
                             (cells.size() == 1 ? " cell" : " cells") +
                             ", and a preset's line holds 30 from column A to AD, then its name: "
                             "copy whole lines, from column A";
            pasted.presets.clear();
            return pasted;
        }
        if (pasted.presets.size() == preset_count) {
            pasted.refusal =
                "the pasted text holds more than 100 presets' lines: copy at most "
                "the 100 lines of the presets";
            pasted.presets.clear();
            return pasted;
        }
        PresetCells preset;
        std::copy(cells.begin(), cells.begin() + sheet_columns, preset.cells.begin());
        if (cells.size() > name_column) {
            preset.name = whole_name_from(cells[name_column]);
        }
        pasted.presets.push_back(std::move(preset));
    }
    if (pasted.presets.empty()) {
        pasted.refusal =
            "the pasted text holds no preset's line: copy whole lines of a sheet, "
            "from column A";
        return pasted;
    }
    pasted.done = true;
    return pasted;
}

PresetCells blank_preset() {
    PresetCells preset;
    for (std::size_t column = first_value_column; column <= last_flag_column; ++column) {
        preset.cells[column] = std::to_string(lowest_entry(preset_columns[column].kind));
    }
    for (const PedalRange& range : pedal_ranges) {
        preset.cells[range.max] = std::to_string(highest_entry(preset_columns[range.max].kind));
    }
    return preset;
}

}  // namespace kelvorn::sheet
