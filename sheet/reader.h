// Preset sheet reader: turns the text of a preset sheet into the line buffer
// and the text grid, storing lines and cells as they stand. It interprets
// nothing and reports nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/cell_text.h"
#include "sheet/name_text.h"

namespace kelvorn::sheet {

inline constexpr std::size_t sheet_rows = 105;
inline constexpr std::size_t sheet_columns = 30;
// Column AE, after the last column the conversion reads: a preset's name.
inline constexpr std::size_t name_column = 30;
// How much of a file is read as a sheet before it is refused: a sheet's 105
// lines take a few kilobytes, so a file far larger than any sheet (or one
// that never ends, such as a device) is no sheet, and reading it must end.
inline constexpr std::size_t sheet_size_limit = std::size_t{64} * 1024 * 1024;

using Lines = std::array<std::string, sheet_rows>;
using Row = std::array<std::string, sheet_columns>;
using Fields = std::array<Row, sheet_rows>;
using Names = std::array<std::string, sheet_rows>;

// The line buffer `lines` and the text grid `fields`: 105 rows, each of 30
// cells. Every string starts empty and a row or cell that the sheet does not
// supply stays empty. A cell holds its text as it stands, as far as any
// reading of it can tell (see sheet/cell_text.h); a row's entry in `lines` is
// its cells so held, joined by the divider, without the line end.
struct Sheet {
    Lines lines;
    Fields fields;
    // Cell AE of each row as a name (sheet/name_text.h); a name in quotation
    // marks loses them and may hold the divider. Nothing converts it.
    Names names;
    // The character that divides the cells: the comma, or the semicolon when
    // the first preset line (line 3) is divided by semicolons and holds no
    // comma but in its name, as spreadsheets write in many European locales.
    // Divided at commas, such a line never held its five program changes,
    // so no sheet that converts when divided at commas is read differently.
    char divider = ',';
    // The text's lines as a spreadsheet counts them, up to 105 (a line feed
    // at the very end begins no further line), and whether anything but blank
    // lines follows the 105th. Neither changes what the grid holds.
    std::size_t line_count = 0;
    bool text_after_last_row = false;
    // What the first 105 lines hold besides their cells, for the sheet's
    // shape: their bytes, the NUL bytes and all control characters among
    // them, and whether a carriage
    // return stands anywhere but before a line feed.
    std::size_t bytes = 0;
    std::size_t nul_bytes = 0;
    std::size_t stray_controls = 0;  // sheet/text_kind.h: NUL bytes among them
    bool lone_carriage_return = false;
    // What stands after the name on each line, in a cell of its own: the
    // start of its text, empty when nothing but blanks follows the name. A
    // name that held the divider outside quotation marks lost the rest of it
    // there.
    Names after_name;
    // How many cells each line holds, and whether it ended inside the
    // quotation marks of its name: a line break typed into the name (Alt+Enter)
    // that divided one line in two.
    std::array<std::size_t, sheet_rows> cells_in_line{};
    std::array<bool, sheet_rows> line_break_in_name{};
    // Whether the last cell of a line of at most 30 cells, blanks aside, ends
    // in a quotation mark: a cell longer than what `fields` keeps of it may
    // still close the quotation it opens.
    std::array<bool, sheet_rows> last_cell_closes_quote{};
};

// Where each of the first 105 lines and its cells stand in the text, as byte
// offsets, for changing cells without touching the bytes around them. Reading
// with a layout reads exactly as reading without one.
struct LineLayout {
    std::size_t begin = 0;     // the line's first byte
    std::size_t end = 0;       // just past its last cell: where its line end begins
    std::size_t line_end = 0;  // the line end's bytes: 1 (LF), 2 (CR LF), 0 at the text's end
    // The dividers that end cells A..AD, in order: a line with k of them
    // holds cells 0..k, and with 30 of them it holds a name in AE.
    std::vector<std::size_t> dividers;
    // Where the name in AE ends: at the divider outside quotation marks
    // after it, or at `end`.
    std::size_t name_end = 0;
};
struct SheetLayout {
    std::array<LineLayout, sheet_rows> lines;
    // How many rows the text holds, up to 105: the reader's passes.
    std::size_t rows = 0;
};

class GridReader;

// Incremental form of the reader, so that a sheet of any size can be fed in
// chunks of any size: the result does not depend on where the chunks split.
class SheetReader {
public:
    // With `layout`, also notes where the lines and cells stand.
    explicit SheetReader(Sheet& sheet, SheetLayout* layout = nullptr);
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    void feed(std::string_view chunk);
    // Ends the text: a carriage return held back at the very end is a character.
    void finish();

private:
    void choose_divider();

    Sheet& sheet_;
    std::unique_ptr<GridReader> comma_;
    // Until the first preset line has ended, the text is also read divided
    // at semicolons, into a sheet of its own.
    std::unique_ptr<Sheet> semicolon_sheet_;
    std::unique_ptr<GridReader> semicolon_;
    SheetLayout* layout_;
    std::unique_ptr<SheetLayout> semicolon_layout_;
};

// Reads the whole text into `sheet`.
void read_sheet(std::string_view text, Sheet& sheet);
// The same, noting in `layout` where the lines and cells stand.
void read_sheet(std::string_view text, Sheet& sheet, SheetLayout& layout);

// How reading a sheet from a file ended.
struct SheetReading {
    enum Outcome : std::uint8_t { complete, failed, too_large };
    Outcome outcome = complete;
    int error = 0;  // failed: the system's error number
};

// Reads `already_read`, the first bytes of a file that the caller has taken
// from the open stream `sheet_file`, then the rest of the stream to the end of
// its text into `sheet`; the caller keeps the stream. A read that fails, or a
// file that goes on past `sheet_size_limit` (read no further than that), leaves
// in `sheet` what came before, which is no sheet to judge.
SheetReading read_sheet(std::FILE* sheet_file, Sheet& sheet, std::string_view already_read = {});

}  // namespace kelvorn::sheet
