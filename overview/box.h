// What one preset's box on the page says: a short line for each message the
// preset sends, in the order of the sheet's columns, and nothing for a
// message that is switched off. Values read as the device shows them:
// program changes 1-128, every other value 0-127.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "sheet/preset_table.h"

namespace kelvorn::overview {

struct Line {
    std::string label;  // "PC1", "CC2", "ExpA", ...: what the message is
    std::string value;  // "5", "80=127", "4 0–127", ...: may be empty

    // The line as it reads: label and value, one blank between them.
    std::string text() const;
    bool is_program_change() const;
    friend bool operator==(const Line&, const Line&) = default;
};

// The lines of the preset whose stored values are `stored` (a preset row of
// the preset table):
//   PC1 5          program change 5 (stored 4), one line for each of PC1-PC5
//   CC1 80=127     controller 80 to value 127, likewise CC2
//   ExpA 4 0–127   pedal A as controller 4 from 0 to 127, likewise ExpB
//   Note 60        the note
//   SW1 SW2 closed the switch outputs that are closed, in one line
// A preset that sends no message and closes no switch says "sends nothing".
std::vector<Line> box_lines(const sheet::TableRow& stored);

// Which cells of a preset row could be read on their own: false for a cell
// that is no whole number of its column.
using ReadableCells = std::array<bool, sheet::sheet_columns>;

// The lines of a preset the check refused, from the cells it could read
// (`stored` holds those): what box_lines shows, with "?" for a value that
// could not be read. A message with such a cell shows its line even where
// it is switched off ("(off)" after it, "(on/off?)" where its on/off cell
// could not be read), so that the finding at that cell has its line to
// mark: an unread switch output likewise, as "SW1 ?".
std::vector<Line> box_lines(const sheet::TableRow& stored, const ReadableCells& readable);

// The sheet columns whose values `line` (one of box_lines) shows, its flags
// among them: what a finding at one of those cells is about.
std::vector<std::size_t> line_columns(const Line& line);

}  // namespace kelvorn::overview
