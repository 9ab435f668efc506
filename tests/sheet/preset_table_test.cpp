#include "sheet/preset_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "support/sheets.h"

namespace kelvorn::sheet {
namespace {

using test::row_of;
using test::SheetGrid;
using test::valid_sheet;

struct Checked {
    CheckResult result;
    std::unique_ptr<PresetTable> ifields = std::make_unique<PresetTable>();
};

Checked check(const SheetGrid& grid) {
    auto sheet = std::make_unique<Sheet>();
    read_sheet(grid.csv(), *sheet);
    Checked checked;
    checked.result = check_integrity(sheet->fields, *checked.ifields);
    return checked;
}

// ---- decimal conversion -------------------------------------------------

struct ConversionCase {
    std::string text;
    std::int32_t value;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << '"' << c.text.substr(0, 20) << '"';
}

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, BehavesLikeAtoi) {
    EXPECT_EQ(to_int(GetParam().text), GetParam().value);
}

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Texts, Conversion,
    ::testing::Values(
        ConversionCase{"", 0}, ConversionCase{"12", 12}, ConversionCase{" 12", 12},
        ConversionCase{"\t\n\v\f\r 7", 7}, ConversionCase{"12abc", 12}, ConversionCase{"+5", 5},
        ConversionCase{"-5", -5}, ConversionCase{"1.9", 1}, ConversionCase{"0x1F", 0},
        ConversionCase{"- 3", 0}, ConversionCase{"\"7\"", 0}, ConversionCase{"yes", 0},
        ConversionCase{"+-1", 0}, ConversionCase{"12\r", 12}, ConversionCase{"007", 7},
        ConversionCase{"2147483647", int_max}, ConversionCase{"-2147483648", int_min},
        // Beyond 32 bits the value saturates; only its low 8 bits
        // are stored and tested.
        ConversionCase{"2147483648", int_max}, ConversionCase{"4294967297", int_max},
        ConversionCase{"-2147483649", int_min}, ConversionCase{std::string(5000, '9'), int_max},
        ConversionCase{"-" + std::string(5000, '9'), int_min}));

// ---- stored values and ranges, by kind of column ---------------------------

struct RangeCase {
    std::size_t column;
    std::string text;
    bool valid;
    std::uint8_t stored;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "column " << c.column << " \"" << c.text << '"';
}

class Range : public ::testing::TestWithParam<RangeCase> {};

// Bank 3, preset 4: row 36, reported as BANK 3 - PRESET 5.
TEST_P(Range, StoresTheLow8BitsAndTestsThem) {
    const RangeCase& c = GetParam();
    SheetGrid grid = valid_sheet();
    grid.set(row_of(3, 4), c.column, c.text);
    const Checked checked = check(grid);
    EXPECT_EQ(checked.result.passed, c.valid);
    EXPECT_EQ(checked.result.message, c.valid ? "" : "Invalid value found at BANK 3 - PRESET 5\n");
    EXPECT_EQ((*checked.ifields)[36][c.column], c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, Range,
    ::testing::Values(
        // 1-based columns: stored n - 1.
        RangeCase{PC1, "1", true, 0}, RangeCase{PC3, "128", true, 127},
        RangeCase{PC5, "129", false, 128}, RangeCase{PC2, "0", false, 255},
        RangeCase{PC2, "", false, 255}, RangeCase{PC4, "257", true, 0},
        RangeCase{PC1, "-128", true, 127}, RangeCase{PC1, "-127", false, 128},
        RangeCase{PC1, "99999999999", false, 254}, RangeCase{PC1, "-99999999999", false, 255},
        // 7-bit columns: stored n.
        RangeCase{CC1_ctrl, "127", true, 127}, RangeCase{CC1_value, "128", false, 128},
        RangeCase{CC2_ctrl, "-1", false, 255}, RangeCase{CC2_value, "256", true, 0},
        RangeCase{ExpA_ctrl, "-255", true, 1}, RangeCase{Note, "", true, 0},
        RangeCase{ExpB_ctrl, "99999999999", false, 255},
        // Saturated at INT32_MIN, whose low 8 bits are 0.
        RangeCase{Note, "-99999999999", true, 0},
        // Flag columns: 0 or 1.
        RangeCase{PC1_on, "1", true, 1}, RangeCase{Note_on, "2", false, 2},
        RangeCase{SW1, "257", true, 1}, RangeCase{ExpB_on, "", true, 0},
        RangeCase{CC1_on, "-1", false, 255}, RangeCase{PC2_on, "+1", true, 1},
        // A flag cell that says no number is refused, though it reads as 0;
        // a blank one stays 0.
        RangeCase{SW2, "yes", false, 0}, RangeCase{SW1, " TRUE", false, 0},
        RangeCase{PC1_on, "\"1\"", false, 0}, RangeCase{CC2_on, "   ", true, 0}));

// ---- which message, in which order -----------------------------------------

struct MessageCase {
    const char* name;
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> cells;  // row, column, text
    std::string message;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, ReportsTheFirstInvalidValue) {
    SheetGrid grid = valid_sheet();
    for (const auto& [row, column, text] : GetParam().cells) {
        grid.set(row, column, text);
    }
    const Checked checked = check(grid);
    EXPECT_EQ(checked.result.passed, GetParam().message.empty());
    EXPECT_EQ(checked.result.message, GetParam().message);
}

const std::size_t r36 = row_of(3, 4);

INSTANTIATE_TEST_SUITE_P(
    Sheets, Messages,
    ::testing::Values(
        MessageCase{"first_row", {{2, PC1, "0"}}, "Invalid value found at BANK 0 - PRESET 1\n"},
        MessageCase{
            "last_row", {{101, Note_on, "5"}}, "Invalid value found at BANK 9 - PRESET 10\n"},
        MessageCase{"expa_equal",
                    {{r36, ExpA_min, "5"}, {r36, ExpA_max, "5"}},
                    "Invalid value found at BANK 3 - PRESET 5. ExpA min >= ExpA max.\n"},
        MessageCase{"expb_reversed",
                    {{r36, ExpB_min, "9"}, {r36, ExpB_max, "3"}},
                    "Invalid value found at BANK 3 - PRESET 5. ExpB min >= ExpB max.\n"},
        MessageCase{"range_before_pair",
                    {{r36, ExpA_min, "200"}, {r36, ExpA_max, "100"}},
                    "Invalid value found at BANK 3 - PRESET 5\n"},
        MessageCase{"expb_max_range_before_expa_pair",
                    {{r36, ExpA_min, "9"}, {r36, ExpA_max, "3"}, {r36, ExpB_max, "130"}},
                    "Invalid value found at BANK 3 - PRESET 5\n"},
        MessageCase{"both_pairs_report_expa",
                    {{r36, ExpA_min, "9"},
                     {r36, ExpA_max, "3"},
                     {r36, ExpB_min, "9"},
                     {r36, ExpB_max, "3"}},
                    "Invalid value found at BANK 3 - PRESET 5. ExpA min >= ExpA max.\n"},
        MessageCase{"pair_before_flags",
                    {{r36, ExpB_min, "9"}, {r36, ExpB_max, "3"}, {r36, SW1, "2"}},
                    "Invalid value found at BANK 3 - PRESET 5. ExpB min >= ExpB max.\n"},
        MessageCase{"first_preset_in_bank_order",
                    {{row_of(7, 0), PC1, "0"}, {row_of(2, 9), PC1, "0"}},
                    "Invalid value found at BANK 2 - PRESET 10\n"},
        MessageCase{"preset_before_global",
                    {{104, 0, "0"}, {row_of(9, 9), PC1, "0"}},
                    "Invalid value found at BANK 9 - PRESET 10\n"},
        MessageCase{"global_without_line_feed", {{104, 9, "129"}}, "Invalid Global value found"},
        // MIDI has channels 1 to 16 only; 257 wraps round to channel 1.
        MessageCase{"global_channel_17", {{104, 3, "17"}}, "Invalid Global value found"},
        MessageCase{"global_channel_16_and_257", {{104, 3, "16"}, {104, 4, "257"}}, ""},
        MessageCase{"word_in_a_flag_cell",
                    {{r36, PC3_on, "TRUE"}},
                    "Invalid value found at BANK 3 - PRESET 5\n"},
        MessageCase{"only_pcs_set",
                    {{r36, CC1_ctrl, ""}, {r36, ExpA_max, ""}, {r36, ExpB_max, ""}},
                    "Invalid value found at BANK 3 - PRESET 5. ExpA min >= ExpA max.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Check, PassesAValidSheetAndFillsOnlyTheCellsItReads) {
    SheetGrid grid = valid_sheet();
    grid.set(0, 5, "junk").set(1, 29, "junk").set(102, 3, "junk").set(103, 0, "-1");
    grid.set(row_of(4, 4), 0, "not a number").set(row_of(4, 4), 1, "999");
    grid.set(104, 10, "999").set(104, 29, "x");
    grid.set(row_of(5, 5), PC2, "128").set(row_of(5, 5), ExpA_max, "77");
    const Checked checked = check(grid);
    ASSERT_TRUE(checked.result.passed);
    EXPECT_EQ(checked.result.message, "");
    const PresetTable& t = *checked.ifields;
    EXPECT_EQ(t[row_of(5, 5)][PC2], 127);
    EXPECT_EQ(t[row_of(5, 5)][ExpA_max], 77);
    EXPECT_EQ(t[104][0], 0);
    for (std::size_t c = 0; c < sheet_columns; ++c) {
        EXPECT_EQ(t[0][c] | t[1][c] | t[102][c] | t[103][c], 0) << "column " << c;
    }
    for (std::size_t c = 10; c < sheet_columns; ++c) {
        EXPECT_EQ(t[104][c], 0) << "column " << c;
    }
    EXPECT_EQ(t[row_of(4, 4)][0] | t[row_of(4, 4)][1], 0);
}

TEST(Check, StopsAtTheFirstFailureAndLeavesTheRestUnconverted) {
    SheetGrid grid = valid_sheet();
    grid.set(row_of(0, 3), CC2_ctrl, "200");
    const Checked checked = check(grid);
    ASSERT_FALSE(checked.result.passed);
    const PresetTable& t = *checked.ifields;
    EXPECT_EQ(t[row_of(0, 3)][CC1_ctrl], 0);
    EXPECT_EQ(t[row_of(0, 3)][CC2_ctrl], 200);
    EXPECT_EQ(t[row_of(0, 3)][ExpA_max], 0);  // after the failing cell
    EXPECT_EQ(t[row_of(0, 2)][ExpA_max], 127);
    EXPECT_EQ(t[row_of(0, 4)][PC1], 0);
}

TEST(Check, ShortSheets) {
    // A sheet of 50 lines: the first failure is PC1 of row 50.
    SheetGrid fifty = valid_sheet();
    std::string text = fifty.csv();
    std::size_t pos = 0;
    for (int line = 0; line < 50; ++line) {
        pos = text.find('\n', pos) + 1;
    }
    auto sheet = std::make_unique<Sheet>();
    read_sheet(text.substr(0, pos), *sheet);
    auto ifields = std::make_unique<PresetTable>();
    EXPECT_EQ(check_integrity(sheet->fields, *ifields).message,
              "Invalid value found at BANK 4 - PRESET 9\n");

    EXPECT_EQ(check(SheetGrid(0)).result.message, "Invalid value found at BANK 0 - PRESET 1\n");

    SheetGrid no_global = valid_sheet();
    no_global.set_row(104, 0, std::vector<std::string>(10, ""));
    EXPECT_EQ(check(no_global).result.message, "Invalid Global value found");
}

}  // namespace
}  // namespace kelvorn::sheet
