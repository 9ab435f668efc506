// Preset sheet writer: the way back from a preset table to the text of a
// sheet, in exactly the layout that the integrity check reads, so that
// checking the written sheet gives back the same table.
#pragma once

#include <string>
#include <string_view>

#include "sheet/preset_table.h"

namespace kelvorn::sheet {

// The sheet of `ifields`: 105 lines, each ended by a line feed. Rows 0, 1,
// 102 and 103 name the columns, row 1 up to the header `Name` in column AE.
// Every preset row holds its bank index and preset index plus one in columns
// 0 and 1 for the reader's eye, then the values of columns 2..29, then its
// name from `names` (sheet rows, as the reader keeps them) where it has one,
// in quotation marks when it holds a comma or a quotation mark; a dump holds
// no names, so without `names` the preset rows end at column AD. Row 104
// holds the ten global values. The 1-based columns are written as their
// stored value plus one.
std::string write_sheet(const PresetTable& ifields, const Names* names = nullptr);

// A name's cell as the reader takes it back: in quotation marks, each of its
// own doubled, where a comma or `divider` would divide it or a quotation
// mark open it; otherwise as it stands.
std::string name_cell(std::string_view name, char divider = ',');

}  // namespace kelvorn::sheet
