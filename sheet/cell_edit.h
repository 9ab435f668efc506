// Changing cells of a sheet as it was opened: only the bytes of the changed
// cells change, so the divider, the line ends, the header lines, the other
// columns and every untouched cell, quotation marks and blanks included,
// stay byte for byte, and the owner's notes and a version control diff show
// just the changes. Also a preset's line for the clipboard, and lines pasted
// from a spreadsheet read back into a preset's cells.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/reader.h"

namespace kelvorn::sheet {

// The columns a change may reach: A..AD, and the name in AE (column 30).
inline constexpr std::size_t editable_columns = name_column + 1;

// One cell's new text. Row and column are counted from 0 as the grid counts
// them; the name in AE is column 30. For a name, `text` is the name itself,
// which is put in quotation marks where the sheet needs them.
struct CellEdit {
    std::size_t row = 0;
    std::size_t column = 0;
    std::string text;
};

struct CellRewrite {
    bool done = false;
    std::string text;     // the sheet's new bytes, when done
    std::string refusal;  // one line: why nothing was changed, and what to do
    CellEdit refused;     // the change that was refused
    // The new bytes as the reader reads them, read back to confirm the
    // changes: when done and a cell changed.
    std::shared_ptr<const Sheet> read;
};

// The whole text of the name in AE of `line`, a line of `text` divided by
// `divider`, read as the reader reads a name but every character of it (the
// reader keeps a name's first 100): what the editor shows and changes, so
// that a change writes no shorter name than the cell held. Empty where the
// line holds no name.
std::string whole_name(std::string_view text, const LineLayout& line, char divider);

// Why the sheet divided by `divider` cannot hold `edit`: empty when it can.
// A line break always ends a line, so no cell holds one; quotation marks
// group only in the name, so only the name may hold the divider.
std::string cell_refusal(const CellEdit& edit, char divider);

// The bytes of `sheet`, which the reader reads, with the cells of `edits`
// holding their new text; a later change of the same cell wins. A line
// shorter than an edited column gets the empty cells before it, and a sheet
// shorter than an edited line gets the lines before it, with the sheet's own
// line end. Nothing else changes: a change that would make the sheet read
// otherwise anywhere but in its own cell (a comma in line 3 of a sheet
// divided by semicolons, say) is refused, and the sheet is left as it was.
CellRewrite rewrite_cells(std::string_view sheet, const std::vector<CellEdit>& edits);

// A sheet read once, with where its lines and cells stand, for rewriting its
// cells again and again: an editor writes every change of a session into
// the sheet as it was opened, and the reading of that sheet never changes.
class ReadSheet {
public:
    explicit ReadSheet(std::string text);
    const std::string& text() const { return text_; }
    // What rewrite_cells makes of this sheet with `edits`.
    CellRewrite rewrite(const std::vector<CellEdit>& edits) const;

private:
    std::string text_;
    std::unique_ptr<Sheet> sheet_;
    std::unique_ptr<SheetLayout> layout_;
};

// The cells A..AD of a preset row as the grid holds them, and its name.
struct PresetCells {
    Row cells;
    std::string name;
};

// The preset's line as the writer lays it out, for the clipboard: its bank
// index and preset index plus one in A and B, cells C..AD as they stand, and
// its name in AE where it has one; divided by `divider` (a tab, as
// spreadsheets put cells on the clipboard, or a comma), a cell in quotation
// marks where it holds the divider or a quotation mark, and the name also
// where it holds a comma, as the writer quotes it. No line end.
std::string preset_line(const PresetCells& preset, std::size_t bank, std::size_t pst,
                        char divider = '\t');

// Lines pasted from the clipboard, each a preset's line: divided by tabs (as
// a spreadsheet copies cells), commas or semicolons, whichever divides the
// first line most often outside quotation marks; a cell in quotation marks
// may hold the divider, "" is one quotation mark, and a line break inside
// them becomes a blank. Empty lines are passed over. Each line must hold
// columns A..AD; AE, where there, is the name, whole, and later cells are
// dropped.
struct PastedLines {
    bool done = false;
    std::vector<PresetCells> presets;  // in the order of the lines
    std::string refusal;               // one line, when not done
};
PastedLines read_pasted_lines(std::string_view text);

// The cells C..AD of a preset that sends nothing: every message off, the
// program numbers 1, the pedals' ranges 0 to 127, and no name. It passes the
// check. A and B, which label the line, are left empty.
PresetCells blank_preset();

}  // namespace kelvorn::sheet
