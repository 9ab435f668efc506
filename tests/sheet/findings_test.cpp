/*
 * Checks, word for word, what Kelvorn tells the user about a sheet with mistakes in it. A test
 * makes a sheet text, usually a valid grid with a few cells changed; read_sheet fills a Sheet from
 * it, and examine_sheet turns that Sheet into a report. Two helpers put the report into words, one
 * as the --check listing and one as the notices of the plain run. Rows and columns count from 0 in
 * the tests but are spreadsheet names in the messages, so row 104, column 9 is J105. Most
 * comparisons take the whole list in order, so a reworded, moved or extra finding fails.
 */
#include "sheet/findings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "sheet/columns.h"
#include "support/sheets.h"

namespace kelvorn::sheet {
namespace {

using test::row_of;
using test::SheetGrid;
using test::valid_sheet;

// The report as `kelvorn --check` prints it, line by line.
std::vector<std::string> report_of(const std::string& text, bool* converts = nullptr) {
    // The Sheet lives on the heap, so its size does not weigh on the stack of the test. It must be
    // filled by read_sheet before examine_sheet looks at it.
    auto sheet = std::make_unique<Sheet>();
    read_sheet(text, *sheet);
    const SheetReport report = examine_sheet(*sheet);
    std::vector<std::string> lines;
    // Findings keep the order in which the report holds them. The tests rely on this, since the
    // order of the lines is part of what they compare.
    for (const Finding& finding : report.findings) {
        lines.push_back(format_finding(finding));
    }
    // The summary is the last line whatever was found, so a sheet without findings still gives a
    // list of one line, and one with four errors a list of five.
    lines.push_back(summarize(report));
    // A caller that compares the lines alone leaves the pointer null. When it is given, it is
    // written on each call, so the value the caller had in it does not matter.
    if (converts != nullptr) {
        *converts = report.converts;
    }
    return lines;
}

// ---- cells: every error, and warnings where the text misleads ---------------

struct CellCase {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores and
    // must differ from the other names in its table: GoogleTest rejects other characters and
    // duplicates.
    const char* name;
    // Changes made to a valid sheet, with rows and columns counted from 0: {104, 9, "0"} sets
    // J105. The text goes in as a cell's raw CSV text, quotation marks included. It is a
    // std::string so that a case can hold a NUL byte, which it does by giving the length, as in
    // std::string("5\0", 2).
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> cells;  // row, column, text
    // The whole report, summary included. A finding that is missing here fails the case just as a
    // wrong one does.
    std::vector<std::string> lines;
    // False in the cases that expect an error and true in those that expect warnings or nothing: a
    // warning does not stop the conversion.
    bool converts;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of CellCase. Without it a failing case would be shown as a dump of the struct's
// bytes.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state and ties the suite to its parameter type. Its cases run under the prefix of their
// instantiation, as in Sheets/Cells.AreNamedByTheirSpreadsheetCell/valid, so the plain TESTs named
// Cells further down form a suite of their own.
class Cells : public ::testing::TestWithParam<CellCase> {};

TEST_P(Cells, AreNamedByTheirSpreadsheetCell) {
    // A new grid for each case, so what one case changes cannot reach the next.
    SheetGrid grid = valid_sheet();
    for (const auto& [row, column, text] : GetParam().cells) {
        grid.set(row, column, text);
    }
    // The report has to be made before this flag is compared: the first expectation calls
    // report_of, which fills it, and the second reads it. The false given here is overwritten
    // either way.
    bool converts = false;
    EXPECT_EQ(report_of(grid.csv(), &converts), GetParam().lines);
    EXPECT_EQ(converts, GetParam().converts);
}

// Follows the count of errors, as in "4 errors" + refused, which is why it begins with a colon and
// ends the line.
const std::string refused = ": kelvorn refuses this sheet until the errors are fixed\n";
// The counterpart of the refusal for a sheet whose findings are warnings: the dump can be made,
// but a cell may have been read otherwise than meant.
const std::string but_check =
    ": kelvorn converts this sheet, but check that each cell named says what you mean\n";

INSTANTIATE_TEST_SUITE_P(
    Sheets, Cells,
    ::testing::Values(
        CellCase{"valid", {}, {"No problems found: kelvorn converts this sheet\n"}, true},
        // Every refused value, not only the first, in the order of the sheet.
        CellCase{"every_error",
                 {{row_of(4, 2), CC1_ctrl, "128"},
                  {row_of(0, 0), PC1, ""},
                  {row_of(9, 9), Note_on, "2"},
                  {104, 9, "0"}},
                 {"C3: error: PC1 of bank 0, preset 1 is empty; write a program number from 1 to "
                  "128\n",
                  "H45: error: CC1 ctrl of bank 4, preset 3 is '128'; write a number from 0 to "
                  "127\n",
                  "AD102: error: Note on of bank 9, preset 10 is '2'; write 1 (on) or 0 (off)\n",
                  "J105: error: the global value Note ch is '0'; write a MIDI channel from 1 to "
                  "16\n",
                  "4 errors" + refused},
                 false},
        CellCase{"pedal_ranges",
                 {{row_of(0, 4), ExpA_min, "90"},
                  {row_of(0, 4), ExpA_max, "80"},
                  {row_of(1, 0), ExpB_min, "5"},
                  {row_of(1, 0), ExpB_max, "5"},
                  // Out of range: said once, as a value, and no range is compared.
                  {row_of(2, 0), ExpA_min, "200"},
                  {row_of(2, 0), ExpA_max, "100"}},
                 {"M7: error: ExpA min of bank 0, preset 5 is '90' and ExpA max in N7 is '80'; "
                  "ExpA min must be below ExpA max, for example 0 and 127\n",
                  "P13: error: ExpB min of bank 1, preset 1 is '5' and ExpB max in Q13 is '5'; "
                  "ExpB min must be below ExpB max, for example 0 and 127\n",
                  "M23: error: ExpA min of bank 2, preset 1 is '200'; write a number from 0 to "
                  "127\n",
                  "3 errors" + refused},
                 false},
        // A cell that says no whole number, or one beyond its column's
        // entries, is refused: nothing is read as another number.
        CellCase{"texts_that_say_no_number_of_the_column",
                 {{row_of(4, 2), CC1_value, "\"80\""},
                  {row_of(4, 2), CC2_value, "6 4"},
                  {row_of(4, 2), PC2, "1.9"},
                  {row_of(4, 2), PC3, "257"},
                  {row_of(4, 2), PC4, "=A1"},
                  {row_of(4, 2), PC5,
                   "\xC2\xA0"
                   "12"},
                  {row_of(4, 2), ExpA_ctrl, "-255"},
                  {row_of(4, 2), ExpB_ctrl, "1e2"},
                  {row_of(4, 2), Note, " 12\t"},
                  {row_of(4, 2), SW1, "+1"}},
                 {"D45: error: PC2 of bank 4, preset 3 is '1.9', which is no whole number; write "
                  "a program number from 1 to 128\n",
                  "E45: error: PC3 of bank 4, preset 3 is '257'; write a program number from 1 "
                  "to 128\n",
                  "F45: error: PC4 of bank 4, preset 3 is '=A1', a formula, not its result; save "
                  "the sheet with the values of its formulas, or write a program number from 1 "
                  "to 128\n",
                  "G45: error: PC5 of bank 4, preset 3 is '\xC2\xA0"
                  "12', which holds a character "
                  "that is no blank and no digit 0 to 9 (a non-breaking space or a full-width "
                  "digit, say); type the cell again: a program number from 1 to 128\n",
                  "I45: error: CC1 value of bank 4, preset 3 is '\"80\"', a number in quotation "
                  "marks; write it without quotation marks: a number from 0 to 127\n",
                  "K45: error: CC2 value of bank 4, preset 3 is '6 4', which is no whole number "
                  "alone; write a number from 0 to 127\n",
                  "L45: error: ExpA ctrl of bank 4, preset 3 is '-255'; write a number from 0 to "
                  "127\n",
                  "O45: error: ExpB ctrl of bank 4, preset 3 is '1e2', which is no whole number "
                  "alone; write a number from 0 to 127\n",
                  "8 errors" + refused},
                 false},
        // A word in a flag cell would switch the message off whatever it
        // meant: refused. A blank flag cell stays 0, and a sign says a number.
        CellCase{"words_in_flag_cells",
                 {{row_of(0, 0), PC1_on, "TRUE"},
                  {row_of(0, 0), PC2_on, "FALSE"},
                  {row_of(0, 0), CC1_on, " on"},
                  {row_of(0, 0), SW1, "\"1\""},
                  {row_of(0, 0), SW2, "x"},
                  {row_of(0, 0), Note_on, "  "},
                  {row_of(0, 1), PC1_on, "+1"},
                  {row_of(0, 1), PC2_on, "01"},
                  {row_of(0, 1), PC3_on, "256"}},
                 {"S3: error: PC1 on of bank 0, preset 1 is 'TRUE', which is no number; write 1 "
                  "(on) or 0 (off)\n",
                  "T3: error: PC2 on of bank 0, preset 1 is 'FALSE', which is no number; write 1 "
                  "(on) or 0 (off)\n",
                  "X3: error: CC1 on of bank 0, preset 1 is ' on', which is no number; write 1 "
                  "(on) or 0 (off)\n",
                  "AB3: error: SW1 of bank 0, preset 1 is '\"1\"', a number in quotation marks; "
                  "write it without quotation marks: 1 (closed) or 0 (open)\n",
                  "AC3: error: SW2 of bank 0, preset 1 is 'x', which is no number; write 1 "
                  "(closed) or 0 (open)\n",
                  "U4: error: PC3 on of bank 0, preset 2 is '256'; write 1 (on) or 0 (off)\n",
                  "6 errors" + refused},
                 false},
        CellCase{"text_that_reads_as_an_invalid_number",
                 {{row_of(0, 0), PC1, "Clean"}, {row_of(0, 1), PC1, "-1"}},
                 {"C3: error: PC1 of bank 0, preset 1 is 'Clean', which is no number; write a "
                  "program number from 1 to 128\n",
                  "C4: error: PC1 of bank 0, preset 2 is '-1'; write a program number from 1 to "
                  "128\n",
                  "2 errors" + refused},
                 false},
        // MIDI has no channel 17, nor 257: refused.
        CellCase{"midi_channels_beyond_16",
                 {{104, 0, "17"}, {104, 7, "128"}, {104, 8, "16"}, {104, 9, "257"}},
                 {"A105: error: the global value PC1 ch is '17'; write a MIDI channel from 1 to "
                  "16\n",
                  "H105: error: the global value ExpA ch is '128'; write a MIDI channel from 1 to "
                  "16\n",
                  "J105: error: the global value Note ch is '257'; write a MIDI channel from 1 "
                  "to 16\n",
                  "3 errors" + refused},
                 false},
        // A comma outside quotation marks cuts a name short; trailing empty
        // cells, as spreadsheets write them, lose nothing.
        CellCase{"names_cut_by_a_comma",
                 {{row_of(0, 0), 30, "Verse"},
                  {row_of(0, 0), 31, " clean"},
                  {row_of(0, 1), 30, "\"Verse, clean\""},
                  {row_of(0, 2), 30, "Chorus"},
                  {row_of(0, 2), 32, ""},
                  // Notes in the cells after the cut name are no part of it,
                  {row_of(0, 3), 30, "Lead"},
                  {row_of(0, 3), 31, " Boost"},
                  {row_of(0, 3), 32, "my note"},
                  {row_of(0, 4), 30, "Solo"},
                  {row_of(0, 4), 32, "my note"},
                  // and quotation marks in the suggested name are doubled.
                  {row_of(0, 5), 30, "12\" Fuzz"},
                  {row_of(0, 5), 31, " \"Big\" Muff"},
                  {row_of(0, 5), 32, "note"},
                  // A comma in quotation marks past a name's hundredth
                  // character is the name's, however long it is.
                  {row_of(0, 6), 30, "\"" + std::string(100, 'n') + ", still the name\""}},
                 {"AE3: warning: the name of bank 0, preset 1 is 'Verse', and ' clean' follows it "
                  "in a cell of its own: a comma divides the name; put the whole name in "
                  "quotation marks, as \"Verse, clean\"\n",
                  "AE6: warning: the name of bank 0, preset 4 is 'Lead', and ' Boost' follows it "
                  "in a cell of its own: a comma divides the name; put the whole name in "
                  "quotation marks, as \"Lead, Boost\"\n",
                  "AE8: warning: the name of bank 0, preset 6 is '12\" Fuzz', and ' \"Big\" Muff' "
                  "follows it in a cell of its own: a comma divides the name; put the whole name "
                  "in quotation marks, as \"12\"\" Fuzz, \"\"Big\"\" Muff\"\n",
                  "3 warnings" + but_check},
                 true},
        CellCase{"unread_cells_say_nothing",
                 {{0, 3, "x"}, {row_of(3, 3), 0, "bank"}, {103, 2, "??"}, {104, 12, "-5"}},
                 {"No problems found: kelvorn converts this sheet\n"},
                 true},
        CellCase{
            "a_stray_nul_byte_is_a_finding_of_its_cell",
            {{row_of(1, 1), Note, std::string("5\0", 2)}, {row_of(1, 2), 0, std::string("\0", 1)}},
            {"R14: error: Note of bank 1, preset 2 is '5\\x00', which holds a NUL byte that a "
             "spreadsheet does not show; type the cell again: a number from 0 to 127\n",
             "1 error" + refused},
            false},
        CellCase{"control_characters_and_long_texts_are_shown_on_one_line",
                 {{row_of(0, 0), Note, "7\tx\x01"}, {row_of(0, 1), Note, std::string(60, 'z')}},
                 {"R3: error: Note of bank 0, preset 1 is '7\\tx\\x01', which is no whole number "
                  "alone; write a number from 0 to 127\n",
                  "R4: error: Note of bank 0, preset 2 is '" + std::string(40, 'z') +
                      "...', which is no number; write a number from 0 to 127\n",
                  "2 errors" + refused},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the sheet's shape ---------------------------------------------------------

std::string first_lines(const std::string& text, std::size_t count) {
    // Where the next search starts: one past the newline found last, and so the length of the
    // lines counted so far. A count of 0 leaves it at 0 and gives an empty text.
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // For "a\nb\nc\n" and a count of 2, the newlines at 1 and 3 move end to 2 and then 4, and
        // "a\nb\n" is returned. The text must hold at least count newlines: past the last one find
        // gives npos, and npos + 1 wraps to 0, which would start the count again from the top.
        end = text.find('\n', end) + 1;
    }
    return text.substr(0, end);
}

// Works on its own copy, so the caller's sheet stays as it was. It swaps the character wherever it
// stands, inside quotation marks too, so it suits sheets whose cells hold no divider of their own.
std::string replaced(std::string text, char from, char to) {
    for (char& c : text) {
        c = c == from ? to : c;
    }
    return text;
}

std::string without_line(const std::string& text, std::size_t line) {
    const std::string before = first_lines(text, line - 1);
    return before + text.substr(first_lines(text, line).size());
}

// A semicolon sheet whose line 3 holds a comma (a decimal comma, say): it
// is not read divided by semicolons.
std::string with_comma_in_line_3(std::string text) {
    text[first_lines(text, 2).size() + 1] = ',';
    return text;
}

// Completes each message about a wrong number of lines. The parts add up to the 105 lines named
// before it: 2 headers, 100 presets, 2 headers and 1 line of global values.
const std::string layout =
    ": 2 header lines, the 100 presets on lines 3 to 102, 2 more header lines and the global "
    "values on line 105\n";

// Carries a whole text where CellCase carries changes to cells, because these cases alter what a
// grid of cells cannot express: the dividers, the number of lines, or the kind of file.
struct ShapeCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

// Kept apart from Cells because its parameter is a whole text; like that fixture it holds nothing
// between tests.
class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, IsSaidBeforeAnythingElse) {
    // The conversion flag is not asked for here. The summary line at the end of each expected list
    // already says whether the sheet is refused.
    EXPECT_EQ(report_of(GetParam().text), GetParam().lines);
}

// The pair to the case semicolons_but_a_comma_in_line_3: without a comma in that line the same
// divider is accepted. The note comes before the summary but does not count as a problem, so the
// summary is that of a valid sheet and the conversion goes ahead.
TEST(Shape, SemicolonsAreANoteWhereTheyDivideTheSheet) {
    bool converts = false;
    EXPECT_EQ(report_of(replaced(valid_sheet().csv(), ',', ';'), &converts),
              (std::vector<std::string>{
                  "note: the cells are divided by semicolons, and Kelvorn reads them so\n",
                  "No problems found: kelvorn converts this sheet\n"}));
    EXPECT_TRUE(converts);
}

// A sheet labelled in columns A and B, as the example's and the decoder's are.
std::string labelled() {
    SheetGrid grid = valid_sheet();
    // PC1 and PC2 are put over their own columns, C and D. Headings one column off would be
    // reported as an added or removed column and hide what the shape cases look for.
    grid.set_row(1, 0, {"Bank", "Preset", "PC1", "PC2"});
    return grid.csv();
}

// A function, so that the cases can share one labelled sheet and derive their texts from it.
std::vector<ShapeCase> shape_cases() {
    const std::string sheet = labelled();
    return {
        {"empty",
         "",
         {"error: the sheet is empty; a sheet has 105 lines" + layout, "1 error" + refused}},
        {"fifty_lines",
         first_lines(sheet, 50),
         {"error: the sheet has 50 lines; a sheet has 105" + layout, "1 error" + refused}},
        {"semicolons_but_a_comma_in_line_3",
         with_comma_in_line_3(replaced(sheet, ',', ';')),
         {"error: the cells are divided by semicolons; save the sheet as comma-separated text\n",
          "1 error" + refused}},
        {"tabs",
         replaced(sheet, ',', '\t'),
         {"error: the cells are divided by tabs; save the sheet as comma-separated text\n",
          "1 error" + refused}},
        {"carriage_returns_alone",
         replaced(sheet, '\n', '\r'),
         {"error: the lines are divided by carriage returns alone, so the sheet reads as one "
          "line; save it as CSV (comma-separated text) with Windows (CR LF) or Unix (LF) line "
          "ends\n",
          "1 error" + refused}},
        {"workbook",
         "PK\x03\x04\x14\x00\x06\x00",
         {"error: the file is a spreadsheet workbook, not comma-separated text; in the "
          "spreadsheet, save the sheet as CSV (comma-separated text)\n",
          "1 error" + refused}},
        {"preset_dump",
         std::string("\xF0\x00\x20\x32\x01\x0C\x0F\x00", 8),
         {"error: the file is a preset dump, not a sheet; kelvorn-decode turns a dump into a "
          "sheet\n",
          "1 error" + refused}},
        {"utf16",
         "\xFF\xFE"
         "B\0a\0"
         "n\0k\0",
         {"error: the file is UTF-16 text; save the sheet as CSV (comma-separated text) in "
          "UTF-8\n",
          "1 error" + refused}},
        {"utf16_without_its_mark",
         std::string("B\0a\0n\0k\0,\0P\0", 12),
         {"error: the file holds NUL bytes, so it is not plain text; save the sheet as CSV "
          "(comma-separated text)\n",
          "1 error" + refused}},
        // A line deleted: the labels in columns A and B show where.
        {"line_deleted",
         without_line(sheet, 45),
         {"error: the sheet has 104 lines; a sheet has 105" + layout,
          "A45: error: line 45 is labelled bank 4, preset 4, but stands where bank 4, preset 3 "
          "belongs: a line above it was deleted; put every preset line at its place, from bank "
          "0, preset 1 on line 3 to bank 9, preset 10 on line 102\n",
          "2 errors" + refused}},
        {"lines_after_105",
         sheet + "\n\n,,\nnotes\n",
         {"warning: the sheet has more than 105 lines and Kelvorn reads the first 105; if a "
          "line was added above line 105, remove it\n",
          "1 warning" + but_check}},
    };
}

// ValuesIn takes the cases from the vector, and the function at the end names each test after its
// case instead of its index.
INSTANTIATE_TEST_SUITE_P(Sheets, Shape, ::testing::ValuesIn(shape_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A column added or removed before a value shifts every value after it; the
// header line, named as the example's is, says where it happened, and the
// sheet is refused before any value is judged where it stands.
TEST(Shape, ColumnAddedOrRemovedIsNamedByTheHeaderLine) {
    // The direction of the shift shows in where a known heading stands. With "Name" put in at C,
    // PC1 is found in D, right of its own column, so a column was added. With PC1 left out, PC2 is
    // found in C, left of its own column D, so one was removed.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"Bank", "Preset", "Name", "PC1", "PC2"},
         "D2: error: column D is headed 'PC1', which is column C; a column was added before it, "
         "so every value after it stands in the wrong column: delete the added column and save "
         "the sheet again\n"},
        {{"Bank", "Preset", "PC2", "PC3"},
         "C2: error: column C is headed 'PC2', which is column D; a column was removed before it, "
         "so every value after it stands in the wrong column: put the removed column back and "
         "save the sheet again\n"},
    };
    for (const auto& [header, finding] : cases) {
        SheetGrid grid = valid_sheet();
        grid.set_row(1, 0, header);
        EXPECT_EQ(report_of(grid.csv()), (std::vector<std::string>{finding, "1 error" + refused}));
    }
    // Headers of the user's own, or in their places, say nothing.
    SheetGrid own = valid_sheet();
    // "Program 1" is no heading Kelvorn knows, so it tells nothing, while PC2 in D and PC3 in E
    // are where they belong. Together they must not look like a shift.
    own.set_row(1, 0, {"Bank", "Preset", "Program 1", "PC2", "PC3"});
    EXPECT_EQ(report_of(own.csv()),
              (std::vector<std::string>{"No problems found: kelvorn converts this sheet\n"}));
}

// A column added or removed, with line 2 cleared: the cells show it. Every
// preset line then holds one cell more (or fewer) than the columns.
TEST(Shape, ColumnAddedOrRemovedIsNamedByTheCells) {
    // Builds the same sheet with one cell too many or too few on each preset line, just before the
    // flags. The 18 cells written out fill A to R: two labels, five programs, the controller and
    // pedal values, and the note 60.
    const auto shifted = [](bool added) {
        SheetGrid grid = valid_sheet();
        // With no headings to go by, the shift has to be found from what the cells hold.
        grid.set_row(1, 0, {""});
        for (std::size_t bank = 0; bank < bank_count; ++bank) {
            for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
                const std::size_t row = row_of(bank, pst);
                std::vector<std::string> cells{std::to_string(bank),
                                               std::to_string(pst + 1),
                                               "1",
                                               "1",
                                               "1",
                                               "1",
                                               "1",
                                               "0",
                                               "0",
                                               "0",
                                               "0",
                                               "0",
                                               "0",
                                               "127",
                                               "0",
                                               "0",
                                               "127",
                                               "60"};
                // The added cell is blank and lands in S, the first flag column. A blank flag is
                // accepted, so it gives no sign of its own.
                if (added) {
                    cells.push_back("");
                }
                // The cells appended here are flags. Added: 19 + 12 = 31 cells, so the last flag
                // falls in AE, the column of the names. Removed: 18 + 11 = 29 cells, so the flags
                // end in AC and the name comes in AD, a flag's column.
                cells.resize(cells.size() + (added ? 12 : 11), "0");
                // The name holds letters, so it cannot be read as a flag. That difference between
                // a name and a flag is what tells which way the columns moved.
                cells.push_back("Song " + std::to_string(row));
                grid.set_row(row, 0, cells);
            }
        }
        return grid.csv();
    };
    // One finding stands for all 100 lines. It is placed at the first preset line, AE3, and the
    // shifted values bring no errors of their own.
    EXPECT_EQ(
        report_of(shifted(true)),
        (std::vector<std::string>{
            "AE3: error: column AE, where the names belong, holds flags on 100 preset "
            "lines; a column was added before it, so every value after it stands in the wrong "
            "column: delete the added column and save the sheet again\n",
            "1 error" + refused}));
    EXPECT_EQ(report_of(shifted(false)),
              (std::vector<std::string>{
                  "AD3: error: column AD, where a flag belongs, holds names on 100 preset "
                  "lines; a column was removed before it, so every value after it stands in the "
                  "wrong column: put "
                  "the removed column back and save the sheet again\n",
                  "1 error" + refused}));
    // The shift can also be asked for directly. shift_line then says what was seen and its cause,
    // without the cell, the severity or the advice that the finding adds.
    auto sheet = std::make_unique<Sheet>();
    read_sheet(shifted(true), *sheet);
    const auto shift = shifted_header(*sheet);
    // Stops the test when no shift was found: reading an empty optional in the next line would be
    // undefined.
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift_line(*shift),
              "Column AE, where the names belong, holds flags on 100 preset lines: a column was "
              "added before it\n");
}

// One line with a cell added before its flags: its name follows a flag.
TEST(Shape, ACellAddedOnOneLineIsNamed) {
    SheetGrid grid = valid_sheet();
    const std::size_t row = row_of(2, 6);
    std::vector<std::string> cells(12, "0");
    // Written from column 18, the blank goes into S, the twelve zeros into T to AE and "Clean"
    // into AF. A flag under the names with a name right after it is the sign being tested, and
    // since the other 99 lines are in order the report speaks of a cell and not of a column.
    cells.insert(cells.begin(), "");
    cells.push_back("Clean");
    grid.set_row(row, 18, cells);
    EXPECT_EQ(report_of(grid.csv()),
              (std::vector<std::string>{
                  "AE29: error: line 29 holds a flag in AE, where its name belongs, and the name "
                  "after it; a cell was added on that line, so every value after it stands in "
                  "the wrong column: delete the added cell and save the sheet again\n",
                  "1 error" + refused}));
    auto sheet = std::make_unique<Sheet>();
    read_sheet(grid.csv(), *sheet);
    const auto shift = shifted_header(*sheet);
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift_line(*shift),
              "Line 29 holds a flag in AE, where its name belongs, and the name after it: a cell "
              "was added on that line\n");
}

// A spreadsheet that saves every cell in quotation marks: one finding for
// all of them, not one a cell.
TEST(Cells, ManyNumbersInQuotationMarksAreOneFinding) {
    SheetGrid grid = valid_sheet();
    // An error of another kind, to show that gathering the quotation marks into one finding does
    // not swallow it.
    grid.set(row_of(3, 3), Note, "200");
    std::string quoted;
    // True at the start of a cell, that is, at the start of the text and after each comma or
    // newline. The opening mark is written before a cell's first character and the closing one
    // before its divider, so an empty cell gets neither.
    bool cell_begins = true;
    for (const char c : grid.csv()) {
        const bool divides = c == ',' || c == '\n';
        if (divides && !cell_begins) {
            quoted += '"';
        }
        if (!divides && cell_begins) {
            quoted += '"';
        }
        cell_begins = divides;
        quoted += c;
    }
    // Takes the marks off this one cell again (5 is the length of 200 with them), so that it is
    // refused for its value. That explains the 2809: 28 numbers, C to AD, on each of 100 lines,
    // and 10 global values, less this one.
    quoted.replace(quoted.find("\"200\""), 5, "200");
    EXPECT_EQ(report_of(quoted),
              (std::vector<std::string>{
                  "C3: error: 2809 cells hold a number in quotation marks, as this one holds "
                  "'\"1\"'; write the numbers without quotation marks: save the sheet again as "
                  "CSV without quotation marks around every cell\n",
                  "R36: error: Note of bank 3, preset 4 is '200'; write a number from 0 to 127\n",
                  "2 errors" + refused}));
}

// A line break typed into a quoted name divides its line in two: the cell
// that holds it is named, before the lines it moved; also past the hundredth
// character of a long name.
TEST(Shape, ALineBreakInAQuotedNameIsNamed) {
    // The text typed before the break and how the message shows it. The shortened form keeps the
    // opening quotation mark and 40 characters after it, then "...".
    const struct {
        std::string before_the_break;
        std::string shown;
    } cases[] = {
        {"Clean", "\"Clean"},
        {std::string(120, 'n'), "\"" + std::string(40, 'n') + "..."},
    };
    for (const auto& c : cases) {
        SheetGrid grid = valid_sheet();
        grid.set(row_of(0, 1), 30, "\"" + c.before_the_break + "\nChorus\"");
        const std::vector<std::string> lines = report_of(grid.csv());
        // Guards the index below, as at least a finding and the summary must be there. The first
        // line alone is compared: the cause has to come first, and what the moved lines bring
        // after it is left open.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "AE4: error: the text in quotation marks '" + c.shown +
                                "' holds a line break (Alt+Enter), which ends line 4 there, so "
                                "every line after it stands one line too low; remove the line "
                                "break from the text\n");
    }
}

// A name in quotation marks holding a comma, as spreadsheets write "Verse,
// clean": the comma divides the cell all the same, and the cells after it on
// that line each stand one column right of their own.
TEST(Cells, AQuotedCommaIsNamedAsTheCauseOfItsLinesShift) {
    SheetGrid grid = valid_sheet();
    const std::size_t row = row_of(0, 2);
    // The name is handed over already cut in two, as the reader will see it: its halves go into B
    // and C, and the five programs, which belong in C to G, into D to H.
    grid.set_row(row, 1, {"\"Verse", " clean\"", "1", "1", "1", "1", "1"});
    const std::vector<std::string> lines = report_of(grid.csv());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "B5: error: the text in quotation marks '\"Verse, clean\"' holds a comma, which "
              "divides cells even between quotation marks, so every cell after it on line 5 "
              "stands 1 column right of its own; remove the comma from the text\n");
    // The text that landed in PC1 is still reported as an error, but after the comma that put it
    // there, so a user who works from the top mends the cause first.
    EXPECT_EQ(lines[1],
              "C5: error: PC1 of bank 0, preset 3 is ' clean\"', which is no number; write a "
              "program number from 1 to 128\n");
}

// A quoted comma in a label, value or flag cell moves every cell after it on
// its line, the flag in AD into AE among them: the cell where the quotation
// opens is named first, and the line is not taken for one with a cell added.
TEST(Cells, AQuotedCommaIsNamedWhereItsQuotationOpens) {
    const std::size_t row = row_of(0, 2);
    // Covers both label columns, the first value, one in the middle and the last, and the last two
    // flag columns. In each the quotation opens in a different cell, and that cell is the one the
    // message must name.
    for (const std::size_t column :
         {std::size_t{0}, std::size_t{1}, std::size_t{PC1}, std::size_t{8}, std::size_t{Note},
          std::size_t{28}, std::size_t{29}}) {
        SheetGrid grid = valid_sheet();
        // To the grid this is one cell, but its comma divides it in the CSV text, so the line
        // gains a cell and what follows moves one column to the right.
        grid.set(row, column, "\"Verse, clean\"");
        const std::string cell = std::string(preset_columns[column].letter) + "5";
        const std::vector<std::string> lines = report_of(grid.csv());
        ASSERT_GE(lines.size(), 2u) << cell;
        EXPECT_EQ(lines[0], cell +
                                ": error: the text in quotation marks '\"Verse, clean\"' holds a "
                                "comma, which divides cells even between quotation marks, so "
                                "every cell after it on line 5 stands 1 column right of its "
                                "own; remove the comma from the text\n")
            << cell;
        // The messages for an added column and for an added cell both contain this word, so one
        // search rules out either of them in the whole report, not just in its first line.
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("added"), std::string::npos) << cell << ": " << line;
        }
    }
}

// A spreadsheet that saves tab-divided text puts texts in quotation marks:
// the divider is named, and no quotation is taken for a line break. A
// quoted text longer than the reader keeps of a cell still closes.
TEST(Shape, QuotedTextsTellOfNoLineBreak) {
    // Rewrites a sheet with another divider and puts quotation marks around its texts. It splits
    // at each comma and newline, so the sheet it gets must not hold a comma inside a cell.
    const auto quoted_texts = [](const std::string& text, char divider) {
        std::string out;
        std::string cell;
        const auto end_cell = [&] {
            // A number here is digits and nothing else; a cell with a sign or a blank in it counts
            // as text. An empty cell is not a number but is left without marks too.
            const bool number =
                !cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos;
            out += number || cell.empty() ? cell : "\"" + cell + "\"";
            cell.clear();
        };
        for (const char c : text) {
            if (c == ',' || c == '\n') {
                // The cell collected so far must be written before its divider. A newline is
                // passed on as it is, so the lines stay what they were.
                end_cell();
                out += c == ',' ? divider : c;
            } else {
                cell += c;
            }
        }
        return out;
    };
    SheetGrid grid = valid_sheet();
    // Two texts with blanks in them, a name and a header cell, so that the rewritten sheet has
    // quotation marks both above the presets and among them.
    grid.set(row_of(0, 0), 30, "Clean Chorus").set(0, 1, "rows 3-102 are the presets");
    EXPECT_EQ(report_of(quoted_texts(grid.csv(), '\t')),
              (std::vector<std::string>{
                  "error: the cells are divided by tabs; save the sheet as comma-separated text\n",
                  "1 error" + refused}));
    SheetGrid long_header = valid_sheet();
    long_header.set(0, 0, "\"" + std::string(200, 'x') + "\"");
    EXPECT_EQ(report_of(long_header.csv()),
              (std::vector<std::string>{"No problems found: kelvorn converts this sheet\n"}));
}

// ---- what the plain run tells: notices in the words of --check ---------------

struct NoticeCase {
    const char* name;
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> cells;  // row, column, text
    // The complete list again, but without a summary line, so a valid sheet expects an empty list.
    std::vector<std::string> notices;
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

// Goes the way of the plain run: the integrity check decides whether the sheet is refused, and the
// report supplies the words. Both work on the same Sheet, so it has to be read first.
std::vector<std::string> plain_run_notices(const std::string& text) {
    auto sheet = std::make_unique<Sheet>();
    read_sheet(text, *sheet);
    // Output of check_integrity, which needs somewhere to put the presets; the tests do not look
    // at it.
    auto ifields = std::make_unique<PresetTable>();
    const CheckResult check = check_integrity(sheet->fields, *ifields);
    const SheetReport report = examine_sheet(*sheet);
    // A refusal also gets the check's result, because the notice has to name the value at which
    // the check stopped, which need not be the first finding of the report. The file name has a
    // blank in it, so the expected command shows it in quotation marks.
    return check.passed ? warning_notices(report, "my sheet.csv")
                        : refusal_notices(report, check, "my sheet.csv");
}

class Notices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Notices, SayWhatCheckKnows) {
    SheetGrid grid = valid_sheet();
    for (const auto& [row, column, text] : GetParam().cells) {
        grid.set(row, column, text);
    }
    EXPECT_EQ(plain_run_notices(grid.csv()), GetParam().notices);
}

// Sends the user to the full list. In the refusals below it appears when the report holds more
// than the notices name, and is absent when the refused cell is the one problem; the case with two
// warnings ends with it as well.
const std::string every_problem =
    "Notice: kelvorn --check 'my sheet.csv' lists every problem of the sheet\n";

// A notice is the finding without its severity: "H45: error: CC1 ctrl" becomes "Notice: H45: CC1
// ctrl". In the warnings case the suggested name joins the two cells with a bare comma and keeps
// their blanks, so 'Verse' and ' clean' give "Verse, clean" while 'Solo' and 'loud' give
// "Solo,loud".
INSTANTIATE_TEST_SUITE_P(
    Sheets, Notices,
    ::testing::Values(
        NoticeCase{"none", {}, {}},
        NoticeCase{"the_refused_cell_alone",
                   {{row_of(4, 2), CC1_ctrl, "128"}},
                   {"Notice: H45: CC1 ctrl of bank 4, preset 3 is '128'; write a number from 0 "
                    "to 127\n"}},
        NoticeCase{"the_refused_cell_and_more",
                   {{row_of(4, 2), CC1_ctrl, "128"}, {row_of(6, 0), Note, "x"}},
                   {"Notice: H45: CC1 ctrl of bank 4, preset 3 is '128'; write a number from 0 "
                    "to 127\n",
                    every_problem}},
        // The check tests values before ranges: the value it refused is named,
        // not the range that --check lists first.
        NoticeCase{"the_value_the_check_refused_before_a_range",
                   {{row_of(1, 0), ExpA_min, "9"},
                    {row_of(1, 0), ExpA_max, "9"},
                    {row_of(1, 0), ExpB_max, "130"}},
                   {"Notice: Q13: ExpB max of bank 1, preset 1 is '130'; write a number from 0 "
                    "to 127\n",
                    every_problem}},
        NoticeCase{"a_range",
                   {{row_of(1, 0), ExpA_min, "9"}, {row_of(1, 0), ExpA_max, "9"}},
                   {"Notice: M13: ExpA min of bank 1, preset 1 is '9' and ExpA max in N13 is '9'; "
                    "ExpA min must be below ExpA max, for example 0 and 127\n"}},
        NoticeCase{"a_global_value",
                   {{104, 9, "0"}},
                   {"Notice: J105: the global value Note ch is '0'; write a MIDI channel from 1 "
                    "to 16\n"}},
        // What is left a warning changes nothing in the dump: a name cut short.
        NoticeCase{"warnings",
                   {{row_of(4, 2), 30, "Verse"},
                    {row_of(4, 2), 31, " clean"},
                    {row_of(5, 0), 30, "Solo"},
                    {row_of(5, 0), 31, "loud"}},
                   {"Notice: the sheet has 2 warnings: the dump holds what Kelvorn read, so "
                    "check that each cell named says what you mean\n",
                    "Notice: AE45: the name of bank 4, preset 3 is 'Verse', and ' clean' follows "
                    "it in a cell of its own: a comma divides the name; put the whole name in "
                    "quotation marks, as \"Verse, clean\"\n",
                    "Notice: AE53: the name of bank 5, preset 1 is 'Solo', and 'loud' follows "
                    "it in a cell of its own: a comma divides the name; put the whole name in "
                    "quotation marks, as \"Solo,loud\"\n",
                    every_problem}},
        NoticeCase{"a_number_in_quotation_marks",
                   {{row_of(4, 2), CC1_value, "\"80\""}},
                   {"Notice: I45: CC1 value of bank 4, preset 3 is '\"80\"', a number in "
                    "quotation marks; write it without quotation marks: a number from 0 to 127\n"}},
        NoticeCase{"a_value_beyond_the_column",
                   {{104, 0, "257"}},
                   {"Notice: A105: the global value PC1 ch is '257'; write a MIDI channel from 1 "
                    "to 16\n"}},
        NoticeCase{"a_word_in_a_flag_cell",
                   {{row_of(2, 4), CC2_on, "TRUE"}},
                   {"Notice: Y27: CC2 on of bank 2, preset 5 is 'TRUE', which is no number; "
                    "write 1 (on) or 0 (off)\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults of the whole file must be told instead of the cells they spoil. With 50 of the 105 lines
// there, for example, the user hears of the number of lines and not of the values that are absent.
TEST(Notices, NameTheShapeBeforeAnyCell) {
    const std::string sheet = valid_sheet().csv();
    EXPECT_EQ(
        plain_run_notices(first_lines(sheet, 50)),
        (std::vector<std::string>{"Notice: the sheet has 50 lines; a sheet has 105" + layout}));
    EXPECT_EQ(plain_run_notices(with_comma_in_line_3(replaced(sheet, ',', ';'))),
              (std::vector<std::string>{"Notice: the cells are divided by semicolons; save the "
                                        "sheet as comma-separated text\n"}));
    const std::string labelled_sheet = labelled();
    // Two notices, because the number of lines says that one is gone and the label in A45 says
    // where. Nothing is left unnamed, so the pointer to --check does not follow.
    EXPECT_EQ(plain_run_notices(without_line(labelled_sheet, 45)),
              (std::vector<std::string>{
                  "Notice: the sheet has 104 lines; a sheet has 105" + layout,
                  "Notice: A45: line 45 is labelled bank 4, preset 4, but stands where bank 4, "
                  "preset 3 belongs: a line above it was deleted; put every preset line at its "
                  "place, from bank 0, preset 1 on line 3 to bank 9, preset 10 on line 102\n"}));
}

// A column added before PC1 refuses the sheet before any value is judged:
// the header line alone says why, whatever the shifted cells hold.
TEST(Notices, NameAShiftedColumnAlone) {
    SheetGrid grid = valid_sheet();
    grid.set_row(1, 0, {"Bank", "Preset", "Name", "PC1", "PC2"});
    // A word in C3 would be an error of its own if the values were judged where they stand. The
    // single notice expected below shows that they are not.
    grid.set(row_of(0, 0), PC1, "Clean");
    auto sheet = std::make_unique<Sheet>();
    read_sheet(grid.csv(), *sheet);
    // The empty check result names no refused value, so the notice has to come from the report
    // alone. This is why refusal_notices is called directly here and not through
    // plain_run_notices.
    EXPECT_EQ(refusal_notices(examine_sheet(*sheet), {}, "my sheet.csv"),
              (std::vector<std::string>{
                  "Notice: D2: column D is headed 'PC1', which is column C; a column was added "
                  "before it, so every value after it stands in the wrong column: delete the "
                  "added column and save the sheet again\n"}));
    const auto shift = shifted_header(*sheet);
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift_line(*shift),
              "Column D is headed 'PC1', which is column C: a column was added before it\n");
}

TEST(Notices, NameTheQuotedCommaThatShiftedTheRefusedCell) {
    SheetGrid grid = valid_sheet();
    // The same cut name as in the Cells test of the quoted comma, in B5 and C5, here followed
    // through the plain run.
    grid.set_row(row_of(0, 2), 1, {"\"Verse", " clean\"", "1", "1", "1", "1", "1"});
    const std::vector<std::string> notices = plain_run_notices(grid.csv());
    // Exactly two: the cause in B5 and the pointer to --check. The error of C5, which the comma
    // brought about, is left to the full list.
    ASSERT_EQ(notices.size(), 2u);
    // rfind with position 0 can match at the very start and nowhere else, so this tests how the
    // notice begins. The rest of its wording is compared in the Cells tests.
    EXPECT_EQ(notices[0].rfind("Notice: B5: the text in quotation marks '\"Verse, clean\"'", 0), 0u)
        << notices[0];
    EXPECT_EQ(notices[1], every_problem);
}

}  // namespace
}  // namespace kelvorn::sheet
