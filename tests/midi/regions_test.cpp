/*
 * Checks that a position in the encoded dump is described by the setting stored there. Fixed
 * offsets cover the parts of the dump; then single cells of a valid sheet are changed, the sheet
 * is encoded again, and the bytes that differ must be named as the changed cell. This ties the
 * mapping to the encoder, so a change of layout in one of them alone makes the tests fail. Offsets
 * count from the start of the dump, header included, while place_of_data takes the index of a data
 * byte.
 */
#include "dump/regions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dump/format.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::dump {
namespace {

struct OffsetCase {
    std::size_t offset;
    // A mask of the bits to describe. It matters in flag bytes, where bit k of group g belongs to
    // data byte 7g + k: at 0x01E, in group 2, mask 0x06 picks data bytes 15 and 16, the last of
    // preset 1 and the first of preset 2.
    std::uint8_t bits;
    const char* described;
};

// Group g of seven data bytes ends in its flag byte at 7 + 8g + 7.
const OffsetCase offset_cases[] = {
    {0x000, 0xFF, "the header"},
    {0x006, 0xFF, "the header"},
    {0x007, 0xFF, "bank 0, preset 1, PC1"},
    {0x00E, 0x01, "bank 0, preset 1, PC1 on"},
    {0x00E, 0x41, "bank 0, preset 1, PC1 on and SW1"},
    {0x016, 0x02, "bank 0, preset 1, SW2"},
    {0x016, 0x20, "bank 0, preset 1, ExpB on"},
    // Group 2 holds the last two values of preset 1 and the first five of preset 2.
    {0x01E, 0x01, "bank 0, preset 1, top bit of ExpB max"},
    {0x01E, 0x06, "bank 0, preset 1, Note on; bank 0, preset 2, PC1 on"},
    {0x400, 0x05, "bank 5, preset 6, ExpA min"},
    {data_offset(1599), 0x01, "bank 9, preset 10, Note"},
    {data_offset(1600), 0x01, "filler"},
    {0x72E, 0x10, "filler, a copy of bank 9, preset 10, PC1 on"},
    {0x72E, 0x08, "bank 9, preset 10, Note on"},
    {data_offset(2016), 0x01, "global value 1"},
    {data_offset(2025), 0x01, "global value 10"},
    {0x919, 0x04, "the device's global options"},
    {0x91A, 0x04, "the device's global options"},
    {0x91E, 0x0C, "the device's global options"},
    {0x91E, 0x03, "filler"},
    {0x927, 0x01, "the expression pedals' calibration"},
    {0x92A, 0x01, "the expression pedals' calibration"},
    {0x92B, 0x01, "the trailer"},
    {0x92E, 0x11, "the expression pedals' calibration; the trailer"},
    {0x92F, 0xFF, "the trailer"},
};

TEST(Regions, NamesTheBytesOfEveryPart) {
    for (const OffsetCase& c : offset_cases) {
        EXPECT_EQ(describe_offset(c.offset, c.bits), c.described) << hex_offset(c.offset);
    }
}

TEST(Regions, OffsetsAreWrittenAsTheDecoderWritesThem) {
    EXPECT_EQ(hex_offset(0x400), "0x400");
    EXPECT_EQ(hex_offset(0x1A), "0x01A");
    EXPECT_EQ(hex_offset(0x92F), "0x92F");
}

// The top bit of a flag byte belongs to none of its seven data bytes, so a mask of 0x80 alone is
// treated as if all seven were asked for.
TEST(Regions, AFlagByteWithoutDataBitsNamesAllItsBits) {
    EXPECT_EQ(describe_offset(0x00E, 0x80), describe_offset(0x00E, 0x7F));
}

// Bit 7 is included, so even a mask without a data bit must give some text.
TEST(Regions, EveryByteAndBitHasAPlace) {
    for (std::size_t offset = 0; offset < dump_size; ++offset) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            EXPECT_FALSE(describe_offset(offset, static_cast<std::uint8_t>(1u << bit)).empty())
                << hex_offset(offset);
        }
    }
}

// The cell's text changed to another valid value of its kind.
std::string changed_cell(std::size_t column) {
    // The new text must differ from what the valid sheet holds, or the encoded dump would not
    // change and the caller would have nothing to check.
    if (column <= sheet::PC5) {
        return "2";  // 1-based, from 1
    }
    if (column == sheet::ExpA_max || column == sheet::ExpB_max) {
        return "100";  // from 127
    }
    return column >= sheet::first_flag_column ? "1" : "5";  // from 0
}

std::string column_name(std::size_t column) {
    // The order must follow the sheet's columns, 16 values and then 12 flags, because the name is
    // found by position alone.
    static const char* const names[] = {
        "PC1",      "PC2",       "PC3",       "PC4",      "PC5",      "CC1 ctrl",  "CC1 value",
        "CC2 ctrl", "CC2 value", "ExpA ctrl", "ExpA min", "ExpA max", "ExpB ctrl", "ExpB min",
        "ExpB max", "Note",      "PC1 on",    "PC2 on",   "PC3 on",   "PC4 on",    "PC5 on",
        "CC1 on",   "CC2 on",    "ExpA on",   "ExpB on",  "SW1",      "SW2",       "Note on"};
    // The column must lie between first_value_column and last_flag_column.
    return names[column - sheet::first_value_column];
}

// Whatever byte a cell of the sheet changes in the encoded dump is named as
// that cell: the encoder and this mapping agree on every preset value and flag.
TEST(Regions, EachCellOfTheSheetIsNamedWhereTheEncoderPutsIt) {
    const std::string base = test::convert_sheet(test::valid_sheet().csv());
    // The first, a middle and the last bank stand for all ten, since each cell costs a full
    // encoding. Bank 9 has to be among them: its last preset is the one whose flags are repeated
    // in the filler.
    for (const std::size_t bank : {0u, 4u, 9u}) {
        for (std::size_t pst = 0; pst < 10; ++pst) {
            for (std::size_t column = sheet::first_value_column; column <= sheet::last_flag_column;
                 ++column) {
                const std::string changed = test::convert_sheet(
                    test::valid_sheet()
                        .set(test::row_of(bank, pst), column, changed_cell(column))
                        .csv());
                // The loop below reads both dumps at the same offsets, so a wrong length has to
                // stop the test first.
                ASSERT_EQ(changed.size(), dump_size);
                const std::string expected = "bank " + std::to_string(bank) + ", preset " +
                                             std::to_string(pst + 1) + ", " + column_name(column);
                const auto offsets = test::differing_offsets(base, changed);
                // Without this, a change that the encoder ignored would pass, as the loop below
                // would have nothing to compare.
                ASSERT_FALSE(offsets.empty()) << expected;
                for (const std::size_t offset : offsets) {
                    // The exclusive or leaves just the bits that changed, which keeps a flag byte
                    // from being described by its other presets' flags as well.
                    const auto bits = static_cast<std::uint8_t>(base[offset] ^ changed[offset]);
                    // The encoder repeats the last preset's first flags in the
                    // filler that completes the last group of preset flags.
                    const bool copied = offset == last_computed_flag_offset &&
                                        column >= sheet::PC1_on && column <= sheet::PC3_on;
                    EXPECT_EQ(describe_offset(offset, bits),
                              copied ? "filler, a copy of " + expected : expected)
                        << hex_offset(offset);
                }
            }
        }
    }
}

TEST(Regions, EachGlobalValueIsNamedWhereTheEncoderPutsIt) {
    const std::string base = test::convert_sheet(test::valid_sheet().csv());
    for (std::size_t column = 0; column < 10; ++column) {
        const std::string changed =
            test::convert_sheet(test::valid_sheet().set(sheet::global_row, column, "9").csv());
        const auto offsets = test::differing_offsets(base, changed);
        // Has to hold before the first offset is read, and also shows that a global value touches
        // no other byte.
        ASSERT_EQ(offsets.size(), 1u);
        EXPECT_EQ(describe_offset(*offsets.begin(), 0x08),
                  "global value " + std::to_string(column + 1));
    }
}

TEST(Regions, OwnersNameThePresetOrTheSetting) {
    // The owner leaves out the single value: data byte 890 is 55 times 16 plus 10, so it lies in
    // the 56th preset, which is bank 5, preset 6.
    EXPECT_EQ(owner_of(place_of_data(890, false)), "bank 5, preset 6");
    // The fourth global value is not numbered here, unlike in describe_offset; all of them share
    // one owner.
    EXPECT_EQ(owner_of(place_of_data(globals_begin + 3, false)), "the global values");
    EXPECT_EQ(owner_of(place_of_data(global_options_begin, true)), "the device's global options");
    EXPECT_EQ(owner_of(place_of_data(calibration_begin, false)),
              "the expression pedals' calibration");
}

}  // namespace
}  // namespace kelvorn::dump
