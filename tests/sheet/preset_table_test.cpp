/*
 * Tests how a preset sheet in CSV form is read, validated and converted to a table of bytes. Apart
 * from the tests of read_number, they start from a valid or an empty grid, change some cells or
 * whole lines, and pass the text to read_sheet and then to check_integrity, which fills the table
 * and reports its verdict. Rows and columns count from 0: rows 2 to 101 hold ten banks of ten
 * presets, and row 104 holds the global values. Messages count lines and presets from 1 but print
 * a bank from 0, unless the sheet's own labels number it otherwise.
 */
#include "sheet/preset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/number.h"
#include "support/documents.h"
#include "support/sheets.h"

namespace kelvorn::sheet {
namespace {

using test::lines_of;
using test::row_of;
using test::SheetGrid;
using test::text_of;
using test::valid_sheet;

// Keeps the verdict and the table together, so that a test can also look at what was converted
// before a failure.
struct Checked {
    CheckResult result;
    // make_unique value-initialises the table before the check runs. Tests that expect 0 in cells
    // the check never writes depend on that starting state.
    std::unique_ptr<PresetTable> ifields = std::make_unique<PresetTable>();
};

// Takes the same path as a real sheet, from grid to CSV text to parsed fields to check, so a
// cell's text must survive the CSV step before it is judged. The Sheet lives only until the
// return; the results do not go back to it.
Checked check(const SheetGrid& grid) {
    auto sheet = std::make_unique<Sheet>();
    read_sheet(grid.csv(), *sheet);
    Checked checked;
    checked.result = check_integrity(sheet->fields, *checked.ifields);
    return checked;
}

// ---- reading a cell as a number ---------------------------------------------

struct ReadingCase {
    std::string text;
    Form form;
    // Compared for every form, not just for number: a quoted or negative text still yields its
    // digits, so "-1" gives 1, while a fraction, a formula or other text gives 0.
    std::uint32_t value;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside the
// type. The cut at 20 characters keeps the case of 5000 nines from flooding the output.
void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << '"' << c.text.substr(0, 20) << '"';
}

class Reading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(Reading, SaysAWholeNumberOrWhatElse) {
    const NumberReading reading = read_number(GetParam().text);
    EXPECT_EQ(reading.form, GetParam().form);
    EXPECT_EQ(reading.value, GetParam().value);
}

// Two literals need their odd spelling. The non-breaking space is split from "12" because a hex
// escape would otherwise swallow the digits that follow it, and the text with the NUL byte is
// built with an explicit length of 2, since a plain C string would end after the 5. Note also that
// "12." is no fraction, as no digit follows the point, and that "+-1" and "- 3" are not negative.
INSTANTIATE_TEST_SUITE_P(
    Texts, Reading,
    ::testing::Values(
        // Blank, or a whole number between blanks and tabs.
        ReadingCase{"", Form::blank, 0}, ReadingCase{" \t ", Form::blank, 0},
        ReadingCase{"12", Form::number, 12}, ReadingCase{" \t12\t ", Form::number, 12},
        ReadingCase{"+5", Form::number, 5}, ReadingCase{"007", Form::number, 7},
        ReadingCase{"0", Form::number, 0},
        // Beyond every column's entries the value stops growing.
        ReadingCase{"99999999999", Form::number, number_ceiling},
        ReadingCase{std::string(5000, '9'), Form::number, number_ceiling},
        // Anything else says no number, and what it says is told.
        ReadingCase{"\"127\"", Form::quoted, 127}, ReadingCase{" \"+7\" ", Form::quoted, 7},
        ReadingCase{"\"\"", Form::quoted, 0}, ReadingCase{"-1", Form::negative, 1},
        ReadingCase{"-0", Form::negative, 0}, ReadingCase{"1.9", Form::fraction, 0},
        ReadingCase{"1,9", Form::fraction, 0}, ReadingCase{"=A1", Form::formula, 0},
        ReadingCase{" =1", Form::formula, 0}, ReadingCase{"12abc", Form::other, 0},
        ReadingCase{"1e2", Form::other, 0}, ReadingCase{"0x10", Form::other, 0},
        ReadingCase{"1/2/2020", Form::other, 0}, ReadingCase{"yes", Form::other, 0},
        ReadingCase{"6 4", Form::other, 0}, ReadingCase{"+-1", Form::other, 0},
        ReadingCase{"- 3", Form::other, 0}, ReadingCase{"\"7", Form::other, 0},
        ReadingCase{"12.", Form::other, 0},
        // Characters that a spreadsheet shows as blanks or digits, but are
        // no ASCII blank or digit: a non-breaking space, a full-width digit,
        // a line end, a NUL byte.
        ReadingCase{"\xC2\xA0"
                    "12",
                    Form::unseen, 0},
        ReadingCase{"12\xC2\xA0", Form::unseen, 0}, ReadingCase{"\xEF\xBC\x91", Form::unseen, 0},
        ReadingCase{"12\r", Form::unseen, 0}, ReadingCase{"\v7", Form::unseen, 0},
        ReadingCase{std::string("5\0", 2), Form::unseen, 0}));

// ---- stored values and ranges, by kind of column ---------------------------

struct RangeCase {
    std::size_t column;
    std::string text;
    bool valid;
    // For an invalid case this is a filler 0 that the test does not compare.
    std::uint8_t stored;  // when valid
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "column " << c.column << " \"" << c.text << '"';
}

class Range : public ::testing::TestWithParam<RangeCase> {};

// Bank 3, preset 4: row 36, reported as BANK 3 - PRESET 5.
TEST_P(Range, TakesOnlyTheColumnsEntries) {
    const RangeCase& c = GetParam();
    SheetGrid grid = valid_sheet();
    // Only this one cell departs from the valid sheet, so a failure can come from nothing else.
    grid.set(row_of(3, 4), c.column, c.text);
    const Checked checked = check(grid);
    EXPECT_EQ(checked.result.passed, c.valid);
    // The bank is printed as it is and the preset one higher, so indexes 3 and 4 become BANK 3 -
    // PRESET 5. The line feed at the end is part of the expected text.
    EXPECT_EQ(checked.result.message, c.valid ? "" : "Invalid value found at BANK 3 - PRESET 5\n");
    if (c.valid) {
        EXPECT_EQ((*checked.ifields)[36][c.column], c.stored);
    } else {
        // Row and column are compared only on failure, where they must name the very cell that was
        // changed.
        EXPECT_EQ(checked.result.row, 36u);
        EXPECT_EQ(checked.result.column, c.column);
    }
}

// Several texts are chosen because they would look valid if cut down to one byte before the range
// is judged: 257 and -255 become 1, 256 becomes 0 and -128 becomes 128. A blank counts as 0, which
// suits a 7-bit or flag column but lies below the lowest entry of a 1-based one. "-0" is refused
// although its value is 0, because the sign alone rules it out.
INSTANTIATE_TEST_SUITE_P(
    Cells, Range,
    ::testing::Values(
        // 1-based columns: entries 1..128, stored n - 1. Nothing wraps round.
        RangeCase{PC1, "1", true, 0}, RangeCase{PC3, "128", true, 127},
        RangeCase{PC3, " +0128\t", true, 127}, RangeCase{PC5, "129", false, 0},
        RangeCase{PC2, "0", false, 0}, RangeCase{PC2, "", false, 0},
        RangeCase{PC4, "257", false, 0}, RangeCase{PC1, "-128", false, 0},
        RangeCase{PC1, "99999999999", false, 0}, RangeCase{PC1, "1.9", false, 0},
        RangeCase{PC1, "\"1\"", false, 0},
        // 7-bit columns: entries 0..127.
        RangeCase{CC1_ctrl, "127", true, 127}, RangeCase{CC1_value, "128", false, 0},
        RangeCase{CC2_ctrl, "-1", false, 0}, RangeCase{CC2_value, "256", false, 0},
        RangeCase{ExpA_ctrl, "-255", false, 0}, RangeCase{Note, "", true, 0},
        RangeCase{Note, "-0", false, 0}, RangeCase{Note, "1e2", false, 0},
        RangeCase{Note, "0x10", false, 0}, RangeCase{Note, "12abc", false, 0},
        RangeCase{Note, "=A1", false, 0},
        RangeCase{Note,
                  "\xC2\xA0"
                  "12",
                  false, 0},
        RangeCase{Note, "\xEF\xBC\x91\xEF\xBC\x92", false, 0},
        // Flag columns: 0 or 1.
        RangeCase{PC1_on, "1", true, 1}, RangeCase{Note_on, "2", false, 0},
        RangeCase{SW1, "257", false, 0}, RangeCase{PC2_on, "256", false, 0},
        RangeCase{ExpB_on, "", true, 0}, RangeCase{CC1_on, "-1", false, 0},
        RangeCase{PC2_on, "+1", true, 1}, RangeCase{PC2_on, "01", true, 1},
        RangeCase{SW2, "yes", false, 0}, RangeCase{SW1, " TRUE", false, 0},
        RangeCase{PC1_on, "\"1\"", false, 0}, RangeCase{CC2_on, "   ", true, 0}));

// ---- which message, in which order -----------------------------------------

struct MessageCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique within the suite.
    const char* name;
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> cells;  // row, column, text
    // Empty means that the sheet must pass; the test derives the expected verdict from this and
    // has no separate flag.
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

// Preset rows start at row 2, so bank 3, preset index 4 gives 2 + 3 * 10 + 4 = 36.
const std::size_t r36 = row_of(3, 4);

// Cases with several faults pin down the order of the checks. Within a preset, the ranges of the
// number columns come first, then the ExpA pair, the ExpB pair and last the flags; presets go in
// bank order, and the globals follow them. So ExpA 200 and 100 is reported as a plain range fault,
// because 200 exceeds 127 before the two are compared. In only_pcs_set the blank maximum reads as
// 0, which no minimum can be below, so the pair fails.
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
        // MIDI has channels 1 to 16 only; 257 is no channel either.
        MessageCase{"global_channel_17", {{104, 3, "17"}}, "Invalid Global value found"},
        MessageCase{"global_channel_16", {{104, 3, "16"}}, ""},
        MessageCase{"global_channel_257", {{104, 4, "257"}}, "Invalid Global value found"},
        MessageCase{"global_quoted", {{104, 4, "\"1\""}}, "Invalid Global value found"},
        MessageCase{"word_in_a_flag_cell",
                    {{r36, PC3_on, "TRUE"}},
                    "Invalid value found at BANK 3 - PRESET 5\n"},
        MessageCase{"only_pcs_set",
                    {{r36, CC1_ctrl, ""}, {r36, ExpA_max, ""}, {r36, ExpB_max, ""}},
                    "Invalid value found at BANK 3 - PRESET 5. ExpA min >= ExpA max.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- lines at their places ----------------------------------------------------

std::string checked_message(const std::string& text) {
    // Takes finished text instead of a grid, because the line tests delete, add and reorder whole
    // lines, which single cell changes can't express.
    auto sheet = std::make_unique<Sheet>();
    read_sheet(text, *sheet);
    auto ifields = std::make_unique<PresetTable>();
    return check_integrity(sheet->fields, *ifields).message;
}

struct LineCase {
    const char* name;
    // A plain function pointer, so the lambdas given here must capture nothing. The lines are
    // passed by value, which lets each case edit its own copy.
    std::vector<std::string> (*change)(std::vector<std::string>);
    std::string message;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, StandAtTheirPlaces) {
    // Splits the valid sheet into lines, applies the change and joins them again. An index into
    // the lines is a row number, so the line number in a message is one higher.
    EXPECT_EQ(checked_message(text_of(GetParam().change(lines_of(valid_sheet().csv())))),
              GetParam().message);
}

// Labels in columns A and B, line by line from bank 0, preset 1.
std::vector<std::string> relabelled(std::vector<std::string> lines,
                                    std::string (*label)(std::size_t bank, std::size_t pst)) {
    for (std::size_t bank = 0; bank < 10; ++bank) {
        for (std::size_t pst = 0; pst < 10; ++pst) {
            std::string& line = lines[row_of(bank, pst)];
            // Finds the second comma, where the two labels end. This needs at least two commas in
            // the line and none inside a label.
            const std::size_t after_labels = line.find(',', line.find(',') + 1);
            // The rest of the line keeps its leading comma, so label must return exactly two cells
            // with one comma between them and none at the end.
            line = label(bank, pst) + line.substr(after_labels);
        }
    }
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, Lines,
    ::testing::Values(
        LineCase{"in_place", [](std::vector<std::string> l) { return l; }, ""},
        LineCase{"deleted",
                 [](std::vector<std::string> l) {
                     l.erase(l.begin() + static_cast<std::ptrdiff_t>(row_of(4, 2)));
                     return l;
                 },
                 "Line 45 is labelled bank 4, preset 4, but stands where bank 4, preset 3 "
                 "belongs: a line above it was deleted\n"},
        LineCase{"deleted_and_added_lower_down",
                 [](std::vector<std::string> l) {
                     l.erase(l.begin() + static_cast<std::ptrdiff_t>(row_of(4, 2)));
                     // Brings the number of lines back to what it was and the globals back to row
                     // 104, so neither can give the deletion away; the labels in between have to.
                     l.insert(l.begin() + static_cast<std::ptrdiff_t>(row_of(9, 9)), "9,10,1");
                     return l;
                 },
                 "Line 45 is labelled bank 4, preset 4, but stands where bank 4, preset 3 "
                 "belongs: a line above it was deleted\n"},
        LineCase{"bank_pasted_one_line_too_low",
                 [](std::vector<std::string> l) {
                     // Puts a second copy of bank 2's last line at row 32 and pushes bank 3 down
                     // by one. Inserting an element of the same vector is allowed here, as insert
                     // must cope with such an argument.
                     l.insert(l.begin() + static_cast<std::ptrdiff_t>(row_of(3, 0)),
                              l[row_of(2, 9)]);
                     // After the insertion, row 42 holds the last line of bank 3. Removing it puts
                     // bank 4 and everything below back in place, so only rows 32 to 41 are wrong.
                     l.erase(l.begin() + static_cast<std::ptrdiff_t>(row_of(4, 0)));
                     return l;
                 },
                 "Line 33 is labelled bank 2, preset 10, but stands where bank 3, preset 1 "
                 "belongs: a line above it was added\n"},
        LineCase{"swapped",
                 [](std::vector<std::string> l) {
                     std::swap(l[row_of(2, 3)], l[row_of(5, 6)]);
                     return l;
                 },
                 "Line 26 is labelled bank 5, preset 7, but stands where bank 2, preset 4 "
                 "belongs: it and line 59 were swapped\n"},
        LineCase{"sorted_by_their_text",
                 [](std::vector<std::string> l) {
                     std::sort(l.begin() + static_cast<std::ptrdiff_t>(row_of(1, 0)),
                               l.begin() + static_cast<std::ptrdiff_t>(row_of(2, 0)));
                     return l;
                 },
                 "Line 14 is labelled bank 1, preset 10, but stands where bank 1, preset 2 "
                 "belongs: lines were moved or sorted\n"},
        // The numberings a sheet may hold through all its lines.
        LineCase{"banks_1_to_10",
                 [](std::vector<std::string> l) {
                     return relabelled(std::move(l), [](std::size_t b, std::size_t p) {
                         return std::to_string(b + 1) + "," + std::to_string(p + 1);
                     });
                 },
                 ""},
        LineCase{"presets_0_to_9",
                 [](std::vector<std::string> l) {
                     return relabelled(std::move(l), [](std::size_t b, std::size_t p) {
                         return std::to_string(b) + "," + std::to_string(p);
                     });
                 },
                 ""},
        LineCase{"presets_1_to_100",
                 [](std::vector<std::string> l) {
                     return relabelled(std::move(l), [](std::size_t b, std::size_t p) {
                         // Presets run on through the banks: bank 3 with index 4 is labelled 3 *
                         // 10 + 4 + 1 = 35.
                         return std::to_string(b) + "," + std::to_string(b * 10 + p + 1);
                     });
                 },
                 ""},
        LineCase{"bank_on_its_first_line_only",
                 [](std::vector<std::string> l) {
                     return relabelled(std::move(l), [](std::size_t b, std::size_t p) {
                         // The nine other lines of a bank get an empty first cell, which must not
                         // count as a contradiction.
                         return (p == 0 ? std::to_string(b) : std::string()) + "," +
                                std::to_string(p + 1);
                     });
                 },
                 ""},
        LineCase{"labels_that_are_no_numbers",
                 [](std::vector<std::string> l) {
                     return relabelled(std::move(l), [](std::size_t b, std::size_t p) {
                         return "Bank " + std::to_string(b) + ",Song " + std::to_string(p);
                     });
                 },
                 ""},
        LineCase{"banks_1_to_10_one_swapped",
                 [](std::vector<std::string> l) {
                     // The result is assigned back because l was moved from; the swap below needs
                     // the relabelled lines.
                     l = relabelled(std::move(l), [](std::size_t b, std::size_t p) {
                         return std::to_string(b + 1) + "," + std::to_string(p + 1);
                     });
                     // The message must use the numbering found in the sheet, so these two lines,
                     // in the bank with index 9, are reported as bank 10.
                     std::swap(l[row_of(9, 0)], l[row_of(9, 1)]);
                     return l;
                 },
                 "Line 93 is labelled bank 10, preset 2, but stands where bank 10, preset 1 "
                 "belongs: it and line 94 were swapped\n"},
        // A divider in quotation marks moves every cell after it.
        LineCase{"quoted_comma_in_column_a",
                 [](std::vector<std::string> l) {
                     // substr(2) drops the one-digit bank label and its comma, so the quoted text
                     // replaces column A alone. The comma inside the quotes still divides cells,
                     // which leaves the row one cell too long, and the fault shows up as an
                     // invalid value, not as a misplaced line.
                     l[row_of(6, 1)] = "\"Bank 6, Preset 2\"," + l[row_of(6, 1)].substr(2);
                     return l;
                 },
                 "Invalid value found at BANK 6 - PRESET 2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Check, PassesAValidSheetAndFillsOnlyTheCellsItReads) {
    SheetGrid grid = valid_sheet();
    // Rows 0, 1, 102 and 103 hold neither presets nor globals, so whatever stands there must
    // neither fail the check nor reach the table.
    grid.set(0, 5, "junk").set(1, 29, "junk").set(102, 3, "junk").set(103, 0, "-1");
    // Odd labels on a single line don't fail the sheet, and label columns are not converted, as
    // the last expectation of this test confirms.
    grid.set(row_of(4, 4), 0, "not a number").set(row_of(4, 4), 1, "999");
    // The globals take the first ten cells of row 104; column 10 is the first one past them.
    grid.set(104, 10, "999").set(104, 29, "x");
    grid.set(row_of(5, 5), PC2, "128").set(row_of(5, 5), ExpA_max, "77");
    const Checked checked = check(grid);
    // Ends the test on failure, since a check that stopped early would leave the table only partly
    // filled and the comparisons below would mislead.
    ASSERT_TRUE(checked.result.passed);
    EXPECT_EQ(checked.result.message, "");
    const PresetTable& t = *checked.ifields;
    EXPECT_EQ(t[row_of(5, 5)][PC2], 127);
    EXPECT_EQ(t[row_of(5, 5)][ExpA_max], 77);
    EXPECT_EQ(t[104][0], 0);
    for (std::size_t c = 0; c < sheet_columns; ++c) {
        // Joined by OR, the four cells give 0 only if each of them is 0.
        EXPECT_EQ(t[0][c] | t[1][c] | t[102][c] | t[103][c], 0) << "column " << c;
    }
    for (std::size_t c = 10; c < sheet_columns; ++c) {
        EXPECT_EQ(t[104][c], 0) << "column " << c;
    }
    EXPECT_EQ(t[row_of(4, 4)][0] | t[row_of(4, 4)][1], 0);
}

TEST(Check, StopsAtTheFirstFailureAndLeavesTheRestUnconverted) {
    SheetGrid grid = valid_sheet();
    // 200 is above the limit of 127 but still fits a byte, so the table can show whether the
    // failing value was written.
    grid.set(row_of(0, 3), CC2_ctrl, "200");
    const Checked checked = check(grid);
    ASSERT_FALSE(checked.result.passed);
    const PresetTable& t = *checked.ifields;
    EXPECT_EQ(t[row_of(0, 3)][CC1_ctrl], 0);
    // The value is stored before its range is judged, so after a failure the table holds the
    // refused entry too and must not be used as a valid one.
    EXPECT_EQ(t[row_of(0, 3)][CC2_ctrl], 200);
    EXPECT_EQ(t[row_of(0, 3)][ExpA_max], 0);  // after the failing cell
    // The row before the failure was converted in full; its 127 is the contrast to the 0 expected
    // in the failing row.
    EXPECT_EQ(t[row_of(0, 2)][ExpA_max], 127);
    EXPECT_EQ(t[row_of(0, 4)][PC1], 0);
}

TEST(Check, ShortSheets) {
    // A sheet of 50 lines: the first failure is PC1 of row 50.
    SheetGrid fifty = valid_sheet();
    std::string text = fifty.csv();
    std::size_t pos = 0;
    for (int line = 0; line < 50; ++line) {
        // Moves just past the next line feed, so after 50 rounds pos is the length of the first 50
        // lines. The text must have that many: on a failed search, npos + 1 would wrap to 0 and
        // start over. Rows 0 to 49 remain, and the first one lacking, row 50, is 2 + 4 * 10 + 8,
        // hence PRESET 9.
        pos = text.find('\n', pos) + 1;
    }
    auto sheet = std::make_unique<Sheet>();
    read_sheet(text.substr(0, pos), *sheet);
    auto ifields = std::make_unique<PresetTable>();
    EXPECT_EQ(check_integrity(sheet->fields, *ifields).message,
              "Invalid value found at BANK 4 - PRESET 9\n");

    // With no lines at all, the check fails at the first preset and does not pass for want of
    // anything to read.
    EXPECT_EQ(check(SheetGrid(0)).result.message, "Invalid value found at BANK 0 - PRESET 1\n");

    SheetGrid no_global = valid_sheet();
    // Blanks exactly the ten global cells and leaves the presets valid, so the check gets through
    // every bank and fails only at the end: blank globals are not accepted as defaults.
    no_global.set_row(104, 0, std::vector<std::string>(10, ""));
    EXPECT_EQ(check(no_global).result.message, "Invalid Global value found");
}

}  // namespace
}  // namespace kelvorn::sheet
