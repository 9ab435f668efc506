// What each byte of a preset dump holds, in the terms a user knows from the
// sheet and the device: which preset and which of its values, which global
// value, or which of the device's own settings. Comparing two dumps names
// the places where they differ with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// An offset as the decoder's messages write it: 0x400, 0x01A.
std::string hex_offset(std::size_t offset);

}  // namespace kelvorn::dump
