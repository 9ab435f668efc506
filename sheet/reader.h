// Preset sheet reader: turns the comma-separated text of a preset sheet into
// the line buffer and the text grid, storing lines and cells exactly as they
// stand. It interprets nothing and reports nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kelvorn::sheet {

inline constexpr std::size_t sheet_rows = 105;
inline constexpr std::size_t sheet_columns = 30;

using Lines = std::array<std::string, sheet_rows>;
using Row = std::array<std::string, sheet_columns>;
using Fields = std::array<Row, sheet_rows>;

// The line buffer `lines` and the text grid `fields`: 105 rows, each of 30
// cells. Every string starts empty and a row or cell that the sheet does not
// supply stays empty. A row's entry in `lines` is its text up to the end of
// its 30th cell, without the line end.
struct Sheet {
    Lines lines;
    Fields fields;
    // The text's lines as a spreadsheet counts them, up to 105 (a line feed
    // at the very end begins no further line), and whether anything but blank
    // lines follows the 105th. Neither changes what the grid holds.
    std::size_t line_count = 0;
    bool text_after_last_row = false;
};

// Incremental form of the reader, so that a sheet of any size can be fed in
// chunks of any size: the result does not depend on where the chunks split.
class SheetReader {
public:
    explicit SheetReader(Sheet& sheet) : sheet_(sheet) {}

    void feed(std::string_view chunk);
    // Ends the text: a carriage return held back at the very end is a character.
    void finish();

    // True once every row of the grid is behind: the rest of the text can only
    // be read past, never stored.
    bool grid_complete() const { return row_ >= sheet_rows; }

private:
    void append(std::string_view text);
    void end_cell();
    void end_line();
    void look_past_the_grid(std::string_view rest);

    Sheet& sheet_;
    std::size_t row_ = 0;
    std::size_t cell_ = 0;
    // A carriage return waits here until the next byte tells whether it is
    // half of a CR LF line end or an ordinary character.
    bool pending_cr_ = false;
    // Whether the line being read holds anything at all, for line_count.
    bool line_has_text_ = false;
};

// Reads the whole text into `sheet`.
void read_sheet(std::string_view text, Sheet& sheet);

// Reads the open stream `sheet_file` to the end of its text into `sheet`;
// the caller keeps the stream. Hands back 0, or the system's error number of
// a read that failed: `sheet` then holds what came before it, which is no
// sheet to judge.
int read_sheet(std::FILE* sheet_file, Sheet& sheet);

}  // namespace kelvorn::sheet
