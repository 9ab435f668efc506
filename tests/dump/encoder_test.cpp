/*
 * Checks the bytes the encoder makes of a preset table, against hand-written values and
 * test::reference_dump. Each test fills a table, runs it through encode_to_string and inspects
 * offsets in the 2352-byte result. From offset 7 the body runs in groups of eight, seven data
 * bytes and then a flag byte whose bits 0 to 6 belong to them in order, so data byte n lies at 7 +
 * n + n / 7. The last two tests also compare the messages reported for a byte above 127.
 */
#include "dump/encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/reference_dump.h"

namespace kelvorn::dump {
namespace {

using sheet::PresetTable;
using test::encode_to_string;

// Rows 2 to 101 are the 100 presets, columns 18 to 29 their flags. The other cells stay
// value-initialised, and the error tests count on them encoding as 0x00.
std::unique_ptr<PresetTable> table_with_flags(std::uint8_t flag) {
    auto t = std::make_unique<PresetTable>();
    for (std::size_t row = 2; row <= 101; ++row) {
        for (std::size_t column = 18; column <= 29; ++column) {
            (*t)[row][column] = flag;
        }
    }
    return t;
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

std::vector<int> computed_flag_bytes(const std::string& dump) {
    std::vector<int> flags;
    // Group g keeps its flag byte at 0x00E + 8 * g; 0x72E is g = 228, hence 229 bytes. The
    // indexing is unchecked, so the dump must reach that far.
    for (std::size_t offset = 0x00E; offset <= 0x72E; offset += 8) {
        flags.push_back(static_cast<unsigned char>(dump[offset]));
    }
    return flags;
}

TEST(Encoder, WorkedExample) {
    auto t = std::make_unique<PresetTable>();
    const int row2[] = {0,   1,  2, 3, 4, 7, 100, 11, 64, 27, 10, 90, 28, 0,
                        127, 60, 1, 1, 0, 0, 0,   1,  0,  1,  0,  1,  0,  1};
    for (std::size_t i = 0; i < 28; ++i) {
        (*t)[2][2 + i] = static_cast<std::uint8_t>(row2[i]);
    }
    for (std::size_t i = 0; i < 5; ++i) {
        (*t)[3][2 + i] = static_cast<std::uint8_t>(5 + i);
    }
    const std::string dump = encode_to_string(*t);
    ASSERT_EQ(dump.size(), 2352u);
    // The header and three groups. In group 0, columns 18 to 23 hold 1, 1, 0, 0, 0, 1 and go into
    // bits 0 to 5 inverted, giving 0x1C; bit 6 takes its flag uninverted and adds 0x40, so 0x5C.
    // Group 2 joins two bytes of the first preset to five of the second, whose clear flags set
    // bits 2 to 6: 0x7C.
    EXPECT_EQ(dump.substr(0, 0x1F), bytes({0xF0, 0x00, 0x20, 0x32, 0x01, 0x0C, 0x0F,        //
                                           0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x64, 0x5C,  //
                                           0x0B, 0x40, 0x1B, 0x0A, 0x5A, 0x1C, 0x00, 0x21,  //
                                           0x7F, 0x3C, 0x05, 0x06, 0x07, 0x08, 0x09, 0x7C}));
    EXPECT_EQ(dump, test::reference_dump(*t));
}

TEST(Encoder, FlagByteCycleWithEveryFlagClear) {
    // A preset has 16 data bytes and a group seven, so the pattern repeats after 112 bytes, which
    // is 16 groups or 7 presets. Set bits are flags stored inverted.
    const std::vector<int> cycle = {0x3F, 0x25, 0x7E, 0x15, 0x79, 0x57, 0x64, 0x5F,
                                    0x12, 0x7F, 0x4A, 0x7C, 0x2B, 0x72, 0x2F, 0x49};
    const std::vector<int> flags = computed_flag_bytes(encode_to_string(*table_with_flags(0)));
    ASSERT_EQ(flags.size(), 229u);
    for (std::size_t g = 0; g < 228; ++g) {
        EXPECT_EQ(flags[g], cycle[g % 16]) << "group " << g;
    }
    // The 1600 preset bytes end four into this group and fillers complete it, yet the value equals
    // cycle[228 % 16].
    EXPECT_EQ(flags[228], 0x79);
}

TEST(Encoder, FlagByteCycleWithEveryFlagSet) {
    // Only flags stored uninverted show here. A bit clear in both cycles has no flag behind it,
    // such as bits 3, 4 and 6 of group 1 (0x25 and 0x02).
    const std::vector<int> cycle = {0x40, 0x02, 0x00, 0x0A, 0x00, 0x28, 0x00, 0x20,
                                    0x01, 0x00, 0x05, 0x00, 0x14, 0x00, 0x50, 0x00};
    const std::vector<int> flags = computed_flag_bytes(encode_to_string(*table_with_flags(1)));
    for (std::size_t g = 0; g < 228; ++g) {
        EXPECT_EQ(flags[g], cycle[g % 16]) << "group " << g;
    }
    EXPECT_EQ(flags[228], 0x00);
}

// The last computed flag byte mixes the end of the last record with fillers
// that take their bits from that same preset.
TEST(Encoder, LastComputedFlagByteTakesTheLastPresetsBits) {
    struct Case {
        std::size_t column;
        int bit;
    };
    // Bits 4 to 6 belong to the three fillers and follow columns 18 to 20, as if the preset began
    // again. Bits 1 and 2 have no flag, so the cases add up to 0x79.
    for (const Case c :
         {Case{26, 0x01}, Case{29, 0x08}, Case{18, 0x10}, Case{19, 0x20}, Case{20, 0x40}}) {
        auto t = table_with_flags(1);
        (*t)[101][c.column] = 0;
        EXPECT_EQ(static_cast<unsigned char>(encode_to_string(*t)[0x72E]), c.bit)
            << "column " << c.column;
        (*t)[100][c.column] = 0;  // the preset before does not reach this byte
        (*t)[101][c.column] = 1;
        EXPECT_EQ(encode_to_string(*t)[0x72E], 0) << "column " << c.column;
    }
}

TEST(Encoder, FixedRegionsAndGlobalValues) {
    auto t = table_with_flags(0);
    for (std::size_t c = 0; c < 10; ++c) {
        (*t)[104][c] = static_cast<std::uint8_t>(0x30 + c);
    }
    const std::string dump = encode_to_string(*t);
    EXPECT_EQ(dump.substr(0, 7), bytes({0xF0, 0x00, 0x20, 0x32, 0x01, 0x0C, 0x0F}));
    EXPECT_EQ(dump.substr(0x927), bytes({0x10, 0x71, 0x13, 0x74, 0x00, 0x00, 0x00, 0x0A, 0xF7}));
    // Fillers complete group 228. Its flag byte at 0x72E is left out because it depends on the
    // last preset; from 0x72F on, even the flag bytes are 0x7F.
    EXPECT_EQ(dump.substr(0x72B, 3), std::string(3, '\x7F'));
    EXPECT_EQ(dump.substr(0x72F, 0x907 - 0x72F), std::string(0x907 - 0x72F, '\x7F'));
    // Seven of the ten global values end a group, so the flag byte at 0x90E separates them from
    // the last three.
    EXPECT_EQ(dump.substr(0x907, 11),
              bytes({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x00, 0x37, 0x38, 0x39}));
    // The 0x78 at 0x916 is a flag byte: bits 0 to 2 are clear for three global values, bits 3 to 6
    // set for four fillers.
    EXPECT_EQ(dump.substr(0x912, 0x927 - 0x912),
              bytes({0x7F, 0x7F, 0x7F, 0x7F, 0x78, 0x7F, 0x7F, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// Any table that passes the check: every byte as the format describes it.
TEST(Encoder, MatchesTheFormatForRandomValidTables) {
    // The standard fixes the output of mt19937 for a given seed, so a failing round can be
    // repeated on another platform.
    std::mt19937 random(20261215);
    for (int round = 0; round < 200; ++round) {
        auto t = std::make_unique<PresetTable>();
        for (std::size_t row = 2; row <= 101; ++row) {
            for (std::size_t column = 2; column <= 17; ++column) {
                (*t)[row][column] = static_cast<std::uint8_t>(random() % 128);
            }
            for (std::size_t column = 18; column <= 29; ++column) {
                (*t)[row][column] = static_cast<std::uint8_t>(random() % 2);
            }
        }
        for (std::size_t column = 0; column < 10; ++column) {
            (*t)[104][column] = static_cast<std::uint8_t>(random() % 128);
        }
        const std::string dump = encode_to_string(*t);
        ASSERT_EQ(dump, test::reference_dump(*t)) << "round " << round;
        for (std::size_t i = 1; i < 2351; ++i) {
            ASSERT_LT(static_cast<unsigned char>(dump[i]), 0x80) << "offset " << i;
        }
    }
}

TEST(Encoder, ReplacesAValueAbove127ByZeroAndReportsIt) {
    struct Case {
        std::size_t row;
        std::size_t column;
        std::size_t offset;
        std::string messages;
    };
    // Row 36 is preset 34, reported as 3 - 4, and column 5 is the fourth byte of its record: 34 *
    // 16 + 3 = 547. Adding the 7 header bytes and the 547 / 7 = 78 flag bytes before it gives
    // offset 632. Row 104 is reported as 10 - 10.
    const Case cases[] = {
        {2, 2, 0x007, "ERROR : at 0 - 0\nERROR : 200 found, greater than 127. Put 0 instead....\n"},
        {36, 5, 7 + 547 + 547 / 7,
         "ERROR : at 3 - 4\nERROR : 200 found, greater than 127. Put 0 instead....\n"},
        {104, 7, 0x90F,
         "ERROR : at 10 - 10\nERROR : 200 found, greater than 127. Put 0 instead....\n"},
    };
    for (const Case& c : cases) {
        auto t = table_with_flags(1);
        const std::string clean = encode_to_string(*t);
        (*t)[c.row][c.column] = 200;
        std::string messages;
        const std::string dump = encode_to_string(*t, &messages);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(dump, clean) << "row " << c.row;  // 0x00 in place of the value
        EXPECT_EQ(dump[c.offset], 0);
    }
}

// A flag cell above 1, which only a table that skipped the check can hold,
// drives its flag byte below zero: the guard catches it as it catches a value
// above 127, instead of writing a byte with its top bit set into the body.
TEST(Encoder, ReplacesANegativeFlagByteByZeroAndReportsIt) {
    auto t = table_with_flags(1);
    const std::string clean = encode_to_string(*t);
    // Group 0 holds PC1 of bank 0 preset 0 in bit 0 (1 - 100) and SW1 (1) in bit 6.
    (*t)[2][sheet::PC1_on] = 100;
    std::string messages;
    const std::string dump = encode_to_string(*t, &messages);
    // Bit 0 contributes 1 - 100 = -99 and bit 6 adds 64. The sum, -35, is printed as an unsigned
    // 32-bit number: 4294967296 - 35.
    EXPECT_EQ(messages,
              "ERROR : at 0 - 0\nERROR : 4294967261 found, greater than 127. Put 0 instead....\n");
    EXPECT_EQ(dump[0x00E], 0);
    EXPECT_EQ(dump.substr(0x00F), clean.substr(0x00F));
    for (unsigned char byte : dump.substr(1, dump.size() - 2)) {
        EXPECT_LT(byte, 0x80);
    }
}

}  // namespace
}  // namespace kelvorn::dump
