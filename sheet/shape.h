// The sheet's shape: whether its lines and columns stand where the layout
// puts them. A line out of its place, a column added or removed, a divider
// in quotation marks: each moves values to a place where they mean
// something else, although every value may still be valid where it stands.
// The check refuses such a sheet, and `kelvorn --check` says what happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sheet/reader.h"

namespace kelvorn::sheet {

// The first preset line whose labels in columns A (bank) and B (preset) are
// not those of its place. Labels follow the example's numbering (banks 0-9,
// presets 1-10) or another one held through the sheet: banks 1-10, presets
// 0-9, or presets numbered 1-100 running. A label that is blank or no
// number is not judged, nor is a column whose numbers are no labels.
struct LineOutOfPlace {
    enum class What : std::uint8_t {
        deleted,  // the lines after it stand `count` places too high
        added,    // the lines after it stand `count` places too low
        swapped,  // it and the line at `other_row` have each other's places
        moved,    // lines were moved or sorted
    };
    std::size_t row = 0;
    std::string labels;  // "bank 4, preset 4", as the line is labelled
    std::string place;   // "bank 4, preset 3", the labels its place has
    What what = What::moved;
    std::size_t count = 0;
    std::size_t other_row = 0;
    // The labels of the first and the last preset line in this numbering.
    std::string first_place;
    std::string last_place;
};
std::optional<LineOutOfPlace> line_out_of_place(const Fields& fields);

// The line that a plain conversion prints for it, line feed included.
std::string out_of_place_line(const LineOutOfPlace& line);
// What happened, in the words of both the line and `kelvorn --check`.
std::string what_happened(const LineOutOfPlace& line);

// A cell in quotation marks that holds the divider, as a spreadsheet writes
// a text such as "Verse, clean": the divider divides it all the same, and
// every cell after it on its line stands `close - open` columns right of its
// own. A quotation opened in AD closes in AE, the line's `name` as read.
struct QuotedDivider {
    std::size_t open = 0;   // the cell where the quotation opens
    std::size_t close = 0;  // the cell where it closes
};
std::optional<QuotedDivider> quoted_divider(const Row& cells, std::string_view name = {});

// Cell text without the blanks and tabs around it.
std::string_view trimmed(std::string_view text);

}  // namespace kelvorn::sheet
