/*
 * Turns a byte offset of a dump, with chosen bits of a flag byte, into Places, and Places into
 * words or sheet cells. places_at maps the offset to data indices, place_of_data sorts an index
 * into a part by its range, and describe, owner_of and sheet_cell read the result. describe_offset
 * runs that path from offset to text and joins the phrases. No state is kept between calls.
 */
#include "dump/regions.h"

#include <array>
#include <cstdio>

#include "dump/format.h"

namespace kelvorn::dump {

namespace {

constexpr std::uint8_t data_bits = 0x7F;
// The closing F7 is no data byte, so places_at answers for it before it asks for a data index.
constexpr std::size_t closing_f7 = dump_size - 1;

// Records lie back to back, ordered by bank and then preset: with ten presets to a bank, record 23
// is bank 2, preset 4. The preset number gets the + 1, the bank does not.
Place preset_place(std::size_t d, bool top_bit) {
    const std::size_t record = d / record_size;
    const std::size_t position = d % record_size;
    Place place{Part::preset, record / sheet::presets_per_bank,
                record % sheet::presets_per_bank + 1, sheet::first_value_column + position};
    if (top_bit) {
        // A top bit belongs to the flag column that the table names for this position; where the
        // table has none, the value's own column stays and range_flag marks the bit.
        const FlagBit& source = flag_bit_by_record_position[position];
        if (source.kind == FlagBit::zero) {
            place.range_flag = true;
        } else {
            place.column = source.column;
        }
    }
    return place;
}

bool within(std::size_t d, std::size_t begin, std::size_t end) {
    return d >= begin && d < end;
}

std::string number(std::size_t n) {
    return std::to_string(n);
}

std::string preset_name(const Place& place) {
    return "bank " + number(place.bank) + ", preset " + number(place.preset);
}

std::string value_name(const Place& place) {
    const std::string name(sheet::preset_columns[place.column].name);
    return place.range_flag ? "top bit of " + name : name;
}

}  // namespace

Place place_of_data(std::size_t d, bool top_bit) {
    if (d < records_end) {
        return preset_place(d, top_bit);
    }
    // Past the records, a top bit whose flag byte still carries preset flags repeats the bit at
    // the same position of the last record. This test comes before the ranges below, which would
    // otherwise answer for the bit.
    if (top_bit && flag_offset_of(d) <= last_computed_flag_offset) {
        Place copied = preset_place(records_end - record_size + d % record_size, true);
        copied.part = Part::filler;
        copied.copy = true;
        return copied;
    }
    if (within(d, globals_begin, globals_end)) {
        return Place{Part::global_value, 0, 0, d - globals_begin};
    }
    if (within(d, global_options_begin, global_options_end)) {
        return Place{Part::global_options};
    }
    if (within(d, calibration_begin, calibration_end)) {
        return Place{Part::calibration};
    }
    // Indices inside the calibration have returned already, so those not below its start lie
    // behind its end.
    return Place{d < calibration_begin ? Part::filler : Part::trailer};
}

std::optional<SheetCell> sheet_cell(const Place& place) {
    if (place.part == Part::preset) {
        // The preset goes in counted from 0, hence the - 1. A top bit without a flag column yields
        // the cell of its value.
        return SheetCell{sheet::preset_row(place.bank, place.preset - 1), place.column};
    }
    if (place.part == Part::global_value) {
        return SheetCell{sheet::global_row, place.column};
    }
    return std::nullopt;
}

const sheet::ColumnInfo& column_info(const SheetCell& cell) {
    return cell.row == sheet::global_row ? sheet::global_columns.at(cell.column)
                                         : sheet::preset_columns.at(cell.column);
}

std::string cell_name(const SheetCell& cell) {
    return std::string(column_info(cell).letter) + std::to_string(cell.row + 1);
}

int sheet_entry(const SheetCell& cell, std::uint8_t stored) {
    return stored + sheet::lowest_entry(column_info(cell).kind);
}

std::vector<Place> places_at(std::size_t offset, std::uint8_t bits) {
    if (offset < body_begin) {
        return {Place{Part::header}};
    }
    if (offset >= closing_f7) {
        return {Place{Part::trailer}};
    }
    if (!is_flag_offset(offset)) {
        return {place_of_data(data_index_at(offset), false)};
    }
    // With no bit chosen among the low seven, all seven are taken: 0x00 and 0x80 both become 0x7F.
    const unsigned chosen = (bits & data_bits) != 0 ? (bits & data_bits) : data_bits;
    std::vector<Place> places;
    for (unsigned bit = 0; bit < data_per_group; ++bit) {
        if ((chosen >> bit) & 1u) {
            const Place place = place_of_data(data_index_at(offset, bit), true);
            // Only neighbouring repeats are dropped: two plain filler bits in a row give one
            // Place.
            if (places.empty() || !(places.back() == place)) {
                places.push_back(place);
            }
        }
    }
    return places;
}

std::string describe(const Place& place) {
    switch (place.part) {
        case Part::preset:
            return preset_name(place) + ", " + value_name(place);
        case Part::global_value:
            return "global value " + number(place.column + 1);
        case Part::filler:
            return place.copy ? "filler, a copy of " + preset_name(place) + ", " + value_name(place)
                              : "filler";
        default:
            return owner_of(place);
    }
}

std::string owner_of(const Place& place) {
    switch (place.part) {
        case Part::header:
            return "the header";
        case Part::preset:
            return preset_name(place);
        case Part::filler:
            return "filler";
        case Part::global_value:
            return "the global values";
        case Part::global_options:
            return "the device's global options";
        case Part::calibration:
            return "the expression pedals' calibration";
        case Part::trailer:
            return "the trailer";
    }
    return "filler";
}

std::string describe_offset(std::size_t offset, std::uint8_t bits) {
    // Bits of one preset read as one phrase: "bank 0, preset 2, PC1 on and SW1".
    std::string text;
    std::string last_owner;
    for (const Place& place : places_at(offset, bits)) {
        const std::string owner = owner_of(place);
        const std::string whole = describe(place);
        if (!text.empty() && owner == last_owner && place.part == Part::preset) {
            text += " and " + value_name(place);
        } else if (!text.empty() && owner == last_owner && whole == owner) {
            // A description that is no more than its owner's name adds nothing the second time.
            continue;
        } else {
            text += (text.empty() ? "" : "; ") + whole;
        }
        last_owner = owner;
    }
    return text;
}

std::string hex_offset(std::size_t offset) {
    char text[24];
    // Three digits are a minimum, not a limit: 0x1A becomes 0x01A, and a longer offset keeps its
    // further digits.
    std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(offset));
    return text;
}

std::string hex_byte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

}  // namespace kelvorn::dump
