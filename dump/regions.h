// The one map of a preset dump: what each byte (and each bit of a flag byte)
// holds, in the terms a user knows from the sheet and the device: which
// preset and which of its cells, which global value, which of the device's
// own settings, or filler, header and trailer. The decoder sorts what a dump
// holds beyond the sheet with it, comparing two dumps names the places where
// they differ with it, and an overview can find a cell's bytes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sheet/columns.h"

namespace kelvorn::dump {

// The parts of the dump, in file order.
enum class Part : std::uint8_t {
    header,          // F0 and the device's identification
    preset,          // a value or flag of one of the 100 presets
    filler,          // bytes no sheet cell and no device setting uses
    global_value,    // one of the ten global values on the sheet's last line
    global_options,  // switch behaviour, direct select, running status, MIDI merge
    calibration,     // the expression pedals' calibration
    trailer,         // the fixed bytes before F7, and F7
};

// One place in the dump: a part and, for a preset or a global value, which.
struct Place {
    Part part = Part::filler;
    std::size_t bank = 0;    // preset: 0..9, as the sheet numbers banks
    std::size_t preset = 0;  // preset: 1..10, as the sheet numbers presets
    // preset: the sheet column of the value or flag; global value: 0..9.
    std::size_t column = 0;
    // preset: the top bit of a value that has no flag column of its own
    // (ExpA/ExpB min and max), which a sheet cannot set.
    bool range_flag = false;
    // filler: a top bit that Kelvorn's encoder fills with the flag of the
    // last preset (bank, preset, column) as it completes the last group that
    // carries preset flags.
    bool copy = false;

    friend bool operator==(const Place&, const Place&) = default;
};

// The place of data index `d`: of its data byte, or of its top bit, which
// lives in its group's flag byte.
Place place_of_data(std::size_t d, bool top_bit);

// The sheet's cell of a place, where the sheet has one: a preset's value or
// flag, or a global value; row and column as the sheet's table numbers them
// from 0.
struct SheetCell {
    std::size_t row = 0;
    std::size_t column = 0;

    friend bool operator==(const SheetCell&, const SheetCell&) = default;
};
std::optional<SheetCell> sheet_cell(const Place& place);

// What the sheet's columns say of the cell: its letter, name and kind.
const sheet::ColumnInfo& column_info(const SheetCell& cell);

// "C3", "AB12", "A105": the cell as a spreadsheet names it.
std::string cell_name(const SheetCell& cell);

// The number a user writes in the cell for the stored value `stored`: one
// more in the 1-based columns (program numbers, MIDI channels).
int sheet_entry(const SheetCell& cell, std::uint8_t stored);

// The places of the bits `bits` of the byte at `offset` (0..2351): one for a
// data, header or trailer byte, one for each set bit of `bits` (in bit
// order, without repeats) for a flag byte.
std::vector<Place> places_at(std::size_t offset, std::uint8_t bits);

// "bank 3, preset 5, CC1 value", "global value 4", "the device's global
// options", ...
std::string describe(const Place& place);

// The preset or setting a place belongs to, without the value: "bank 3,
// preset 5", "the global values", "the device's global options", ...
std::string owner_of(const Place& place);

// The byte at `offset` in words, the bits `bits` of a flag byte named by
// what they belong to: "bank 0, preset 2, PC1 on and bank 0, preset 3, SW1".
std::string describe_offset(std::size_t offset, std::uint8_t bits);

// An offset as every message writes it: 0x400, 0x01A.
std::string hex_offset(std::size_t offset);

// A byte as the messages write it: 0x05, 0x7F.
std::string hex_byte(std::uint8_t byte);

}  // namespace kelvorn::dump
