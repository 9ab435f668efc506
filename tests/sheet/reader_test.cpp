/*
 * Checks what the sheet reader stores for a given text: cells, line texts, preset names, the
 * divider and the counts that describe the sheet's shape. Several tests read a text twice, once
 * whole through read_sheet and once a byte at a time through SheetReader, and expect the same
 * result from both. The bytewise path calls feed for each piece and then finish before the Sheet
 * is looked at. Stream tests go through temporary files, and the long-cell test ties the reader to
 * read_number.
 */
#include "sheet/reader.h"

#include "sheet/number.h"
#include "sheet/preset_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvorn::sheet {
namespace {

struct Cell {
    std::size_t row;
    std::size_t column;
    std::string text;
};

struct ReaderCase {
    const char* name;
    std::string text;
    std::vector<Cell> cells;  // every cell not listed is empty
    std::string line0;        // entry 0 of the line buffer
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

using namespace std::string_literals;

// Some literals are split after a hex escape, because the escape takes every hex digit that
// follows it: "\xBF1" in one piece would not be BF and then 1. The s suffix keeps the NUL bytes,
// at which a plain C string would end. Only the CR directly before an LF belongs to the line end,
// so "x\r\r\ny" stores "x\r" and then "y".
const std::vector<ReaderCase> reader_cases = {
    {"empty_sheet", "", {}, ""},
    {"three_numbers", "1,2,3", {{0, 0, "1"}, {0, 1, "2"}, {0, 2, "3"}}, "1,2,3"},
    {"three_numbers_lf", "1,2,3\n", {{0, 0, "1"}, {0, 1, "2"}, {0, 2, "3"}}, "1,2,3"},
    {"three_numbers_crlf", "1,2,3\r\n", {{0, 0, "1"}, {0, 1, "2"}, {0, 2, "3"}}, "1,2,3"},
    {"trailing_comma", "7,\n8", {{0, 0, "7"}, {1, 0, "8"}}, "7,"},
    {"lone_comma", ",\n", {}, ","},
    {"empty_lines_keep_rows", "\n\nx\n", {{2, 0, "x"}}, ""},
    {"blanks_tabs_quotes_stay",
     " \"a,b\" ,\tc \n",
     {{0, 0, " \"a"}, {0, 1, "b\" "}, {0, 2, "\tc "}},
     " \"a,b\" ,\tc "},
    {"cr_alone_is_a_character", "1\r2\r3\r", {{0, 0, "1\r2\r3\r"}}, "1\r2\r3\r"},
    {"two_cr_before_lf", "x\r\r\ny", {{0, 0, "x\r"}, {1, 0, "y"}}, "x\r"},
    {"cr_before_comma", "a\r,b", {{0, 0, "a\r"}, {0, 1, "b"}}, "a\r,b"},
    {"byte_order_mark_stays",
     "\xEF\xBB\xBF"
     "1,2",
     {{0, 0,
       "\xEF\xBB\xBF"
       "1"},
      {0, 1, "2"}},
     "\xEF\xBB\xBF"
     "1,2"},
    {"nul_bytes_stay",
     "1\0"s
     "2,\0"s,
     {{0, 0,
       "1\0"s
       "2"},
      {0, 1, "\0"s}},
     "1\0"s
     "2,\0"s},
    {"ctrl_z_is_a_character", "1\x1A,2\n3", {{0, 0, "1\x1A"}, {0, 1, "2"}, {1, 0, "3"}}, "1\x1A,2"},
};

// Sets only the listed cells in a fresh Sheet, so comparing all of fields also catches text stored
// in a cell that should be empty. The other members are not filled in and must not be compared.
std::unique_ptr<Sheet> expected_sheet(const ReaderCase& c) {
    auto sheet = std::make_unique<Sheet>();
    for (const Cell& cell : c.cells) {
        sheet->fields[cell.row][cell.column] = cell.text;
    }
    return sheet;
}

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, StoresCellsExactlyAsTheyStand) {
    const ReaderCase& c = GetParam();
    auto sheet = std::make_unique<Sheet>();
    read_sheet(c.text, *sheet);
    EXPECT_EQ(sheet->fields, expected_sheet(c)->fields);
    EXPECT_EQ(sheet->lines[0], c.line0);
}

// A file arrives in chunks of any size: a CR LF may be split between two.
TEST_P(ReaderTable, ResultDoesNotDependOnChunkBoundaries) {
    const ReaderCase& c = GetParam();
    auto sheet = std::make_unique<Sheet>();
    SheetReader reader(*sheet);
    // The view points at the loop variable, so it is valid only during the call to feed. Its
    // explicit length of 1 lets a NUL byte through like any other.
    for (char byte : c.text) {
        reader.feed(std::string_view(&byte, 1));
    }
    // Only the end of the input settles a last CR: in "1\r2\r3\r" no LF comes after it, so it
    // stays in the cell.
    reader.finish();
    EXPECT_EQ(sheet->fields, expected_sheet(c)->fields);
}

// GoogleTest builds the test names from the case names, which therefore must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sheets, ReaderTable, ::testing::ValuesIn(reader_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sheet's shape, for the findings of `kelvorn --check`: how many lines a
// spreadsheet would show, and whether text follows the 105th.
TEST(Reader, CountsLinesAsASpreadsheetShowsThem) {
    std::string full;
    for (int r = 0; r < 105; ++r) {
        full += "r" + std::to_string(r) + "\r\n";
    }
    struct Case {
        std::string text;
        std::size_t lines;
        bool text_after;
    };
    // A line feed ends a line and does not open another: "a\n" counts 1, "a\n\n" counts 2. Cutting
    // the last two bytes of full, its final CR LF, still leaves 105 lines. Lines beyond these do
    // not raise the count, and blanks, tabs and dividers there are not text, but the x in "\n\nx"
    // is.
    const Case cases[] = {
        {"", 0, false},
        {"\n", 1, false},
        {"a", 1, false},
        {"a\n", 1, false},
        {"a\r\nb", 2, false},
        {"a\n\n", 2, false},
        {",", 1, false},
        {"1\r2\r3\r", 1, false},
        {full, 105, false},
        {full + "\n \t,\r\n,,\n", 105, false},
        {full + "\n\nx", 105, true},
        {full.substr(0, full.size() - 2), 105, false},
    };
    for (const Case& c : cases) {
        auto whole = std::make_unique<Sheet>();
        read_sheet(c.text, *whole);
        EXPECT_EQ(whole->line_count, c.lines) << c.text.substr(0, 20);
        EXPECT_EQ(whole->text_after_last_row, c.text_after) << c.text.substr(0, 20);

        auto bytewise = std::make_unique<Sheet>();
        SheetReader reader(*bytewise);
        for (char byte : c.text) {
            reader.feed(std::string_view(&byte, 1));
        }
        reader.finish();
        EXPECT_EQ(bytewise->line_count, c.lines);
        EXPECT_EQ(bytewise->text_after_last_row, c.text_after);
    }
}

TEST(Reader, StoresThirtyCellsAndLeavesTheNextRowAlone) {
    std::string line;
    for (int c = 0; c < 40; ++c) {
        line += std::to_string(c) + ",";
    }
    auto sheet = std::make_unique<Sheet>();
    read_sheet(line + "\nnext", *sheet);
    EXPECT_EQ(sheet->fields[0][0], "0");
    EXPECT_EQ(sheet->fields[0][29], "29");
    // The search finds the comma after 29, so the expected line runs from "0" to "29" with no
    // divider at its end. What follows the 30th cell is not kept in lines.
    EXPECT_EQ(sheet->lines[0], line.substr(0, line.find(",30,")));
    EXPECT_EQ(sheet->fields[1][0], "next");
    EXPECT_EQ(sheet->fields[1][1], "");
}

TEST(Reader, StoresRowsUpTo104AndReadsPastTheRest) {
    std::string text;
    for (int r = 0; r < 200; ++r) {
        text += "r" + std::to_string(r) + "\r\n";
    }
    auto sheet = std::make_unique<Sheet>();
    read_sheet(text, *sheet);
    EXPECT_EQ(sheet->fields[0][0], "r0");
    EXPECT_EQ(sheet->fields[104][0], "r104");
    EXPECT_EQ(sheet->lines[104], "r104");
}

TEST(Reader, ReadsAnOpenStreamToItsEnd) {
    std::string text = "a,b\r\n";
    // Longer than one read chunk, so the stream is read in several.
    text += "7" + std::string(200000, ' ') + ",y\n";
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(text.data(), 1, text.size(), stream);
    // C requires a repositioning between writing to a stream and reading from it; this one also
    // goes back to the first byte.
    std::rewind(stream);
    auto sheet = std::make_unique<Sheet>();
    EXPECT_EQ(read_sheet(stream, *sheet).outcome, SheetReading::complete);
    std::fclose(stream);
    EXPECT_EQ(sheet->fields[0][1], "b");
    // The cell is cut to its first cell_kept_whole bytes, the 7 and the blanks after it; the
    // remaining blanks add nothing.
    EXPECT_EQ(sheet->fields[1][0], "7" + std::string(cell_kept_whole - 1, ' '));
    EXPECT_EQ(sheet->fields[1][1], "y");
}

// A file far larger than any sheet, or one that never ends, is read no
// further than the limit: a sheet of exactly that size is still read.
TEST(Reader, StopsAtTheSizeLimit) {
    // The four bytes "a,b\n" handed over as already read come on top of the file, so the totals
    // are 4 and 5 bytes over the limit. A file of exactly the limit is thus refused here as well.
    for (const std::size_t size : {sheet_size_limit, sheet_size_limit + 1}) {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        // Every byte NUL but the last, as a file seeked past its end holds.
        std::fseek(stream, static_cast<long>(size - 1), SEEK_SET);
        std::fputc('\n', stream);
        std::rewind(stream);
        auto sheet = std::make_unique<Sheet>();
        const SheetReading reading = read_sheet(stream, *sheet, "a,b\n");
        std::fclose(stream);
        // The bytes already read count towards the limit too.
        EXPECT_EQ(reading.outcome, SheetReading::too_large) << size;
    }
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // The file is sheet_size_limit - 5 NUL bytes and a line feed, so sheet_size_limit - 4 bytes;
    // with the 4 bytes of "a,b\n" the total is exactly the limit. fseek takes a long, which has 32
    // bits on Windows, so the limit must fit in one.
    std::fseek(stream, static_cast<long>(sheet_size_limit - 5), SEEK_SET);
    std::fputc('\n', stream);
    std::rewind(stream);
    auto sheet = std::make_unique<Sheet>();
    EXPECT_EQ(read_sheet(stream, *sheet, "a,b\n").outcome, SheetReading::complete);
    std::fclose(stream);
    EXPECT_EQ(sheet->fields[0][1], "b");
    EXPECT_EQ(sheet->nul_bytes, sheet_size_limit - 5);
}

// ---- long cells: kept as far as anything can read them ----------------------

// A cell past its first bytes keeps only what can change how it reads as a
// number, so it is judged exactly as the whole cell is.
TEST(Reader, ALongCellConvertsAsTheWholeCell) {
    const std::string blanks(3 * cell_kept_whole, ' ');
    const std::string zeros(3 * cell_kept_whole, '0');
    const std::string nines(3 * cell_kept_whole, '9');
    const std::string letters(3 * cell_kept_whole, 'x');
    struct Case {
        std::string cell;
        std::string kept_tail;  // what is kept after the first cell_kept_whole bytes
    };
    // Blanks, "+", zeros and "5" leave the tail "+05", because the blanks before the sign change
    // nothing and one zero stands for the run. Blanks and "\t-12abc" leave "-12a", since the
    // letter a already ends the number. A cell of "-" and nines leaves no tail: the part kept
    // whole settles how it reads.
    const Case cases[] = {
        {blanks + "12", "12"},
        {blanks + "\t-12abc", "-12a"},
        {blanks + "-\t3", "-\t"},
        {blanks + "+" + zeros + "5", "+05"},
        {"1" + zeros + "7", ""},
        {"-1" + blanks, ""},
        {"-" + nines, ""},
        {"4" + blanks, ""},
        {"4" + blanks + "z" + letters, "z"},
        {"\"" + blanks + "5", ""},
        {letters + "12", ""},
        {blanks, ""},
        {blanks + "\"5\"" + blanks, "\"5\""},
        {blanks + "\xC2\xA0"
                  "12",
         "\xC2"},
        {blanks + "12.5" + nines, "12.5"},
    };
    for (const Case& c : cases) {
        auto whole = std::make_unique<Sheet>();
        read_sheet("a," + c.cell + ",b\n", *whole);
        const std::string& kept = whole->fields[0][1];
        EXPECT_EQ(kept, c.cell.substr(0, cell_kept_whole) + c.kept_tail) << c.cell.substr(0, 12);
        // This is what allows the cut: the shortened cell must give the same form and value as the
        // full one, so a change to read_number may call for a change in what the reader keeps.
        EXPECT_EQ(read_number(kept).form, read_number(c.cell).form) << c.cell.substr(0, 12);
        EXPECT_EQ(read_number(kept).value, read_number(c.cell).value) << c.cell.substr(0, 12);
        EXPECT_EQ(whole->fields[0][2], "b");
        EXPECT_EQ(whole->lines[0], "a," + kept + ",b");

        auto bytewise = std::make_unique<Sheet>();
        SheetReader reader(*bytewise);
        for (char byte : "a," + c.cell + ",b\n") {
            reader.feed(std::string_view(&byte, 1));
        }
        reader.finish();
        EXPECT_EQ(bytewise->fields, whole->fields);
    }
}

// ---- the divider --------------------------------------------------------------

TEST(Reader, TakesSemicolonsAsDividersWhenTheFirstPresetLineHoldsNoComma) {
    struct Case {
        const char* name;
        std::string text;
        char divider;
        std::vector<std::string> row2;  // the first cells of row 2
    };
    // The third line, row 2, decides for the whole sheet. In six_commas_in_the_name the dividers
    // are 2 in "0;1;5" and 28 more, 30 in all, so the commas stand in the name and do not count.
    // With no third line, or with neither character in it, the comma stays.
    const Case cases[] = {
        {"semicolons", "Bank;Preset;PC1\nx;y\n0;1;5;6\n", ';', {"0", "1", "5", "6"}},
        {"a_comma_in_a_cell_of_line_3", "h\nh\n0;1;1,5;2\n", ',', {"0;1;1", "5;2"}},
        {"a_comma_in_the_name",
         "h\nh\n" + std::string(30, ';') + "\"Verse, clean\"\n",
         ';',
         {"", "", ""}},
        // The name in AE, commas and all, is no cell that converts.
        {"six_commas_in_the_name",
         "h\nh\n0;1;5" + std::string(28, ';') + "\"a,b,c,d,e,f,g\"\n",
         ';',
         {"0", "1", "5"}},
        {"commas", "Bank;Preset\nx\n0,1,5\n", ',', {"0", "1", "5"}},
        {"commas_beside_semicolons", "h\nh\n0,1;5\n", ',', {"0", "1;5"}},
        {"neither", "h\nh\n0 1 5\n", ',', {"0 1 5"}},
        {"first_preset_line_last_without_line_end", "h;i\nh\n0;1", ';', {"0", "1"}},
        {"no_first_preset_line", "a;b\nc;d\n", ',', {""}},
    };
    for (const Case& c : cases) {
        auto sheet = std::make_unique<Sheet>();
        read_sheet(c.text, *sheet);
        EXPECT_EQ(sheet->divider, c.divider) << c.name;
        for (std::size_t i = 0; i < c.row2.size(); ++i) {
            EXPECT_EQ(sheet->fields[2][i], c.row2[i]) << c.name << " cell " << i;
        }
        // The cell after the listed ones must be empty, which catches a line cut into too many
        // pieces: "0;1;1,5;2" has to give two cells and no third.
        EXPECT_EQ(sheet->fields[2][c.row2.size()], "") << c.name;

        auto bytewise = std::make_unique<Sheet>();
        SheetReader reader(*bytewise);
        for (char byte : c.text) {
            reader.feed(std::string_view(&byte, 1));
        }
        reader.finish();
        EXPECT_EQ(bytewise->fields, sheet->fields) << c.name;
        EXPECT_EQ(bytewise->lines, sheet->lines) << c.name;
        EXPECT_EQ(bytewise->divider, sheet->divider) << c.name;
    }
}

// The same sheet saved with either divider reads the same, header lines
// included, and a comma in a semicolon sheet is a character of its cell.
TEST(Reader, ASemicolonSheetReadsAsItsCommaTwin) {
    std::string comma_text;
    for (int r = 0; r < 105; ++r) {
        // Each line has 30 commas, 3 between the first cells and 27 after them, so the text that
        // follows is the name.
        comma_text +=
            "r" + std::to_string(r) + ",x,1,2" + std::string(27, ',') + "Verse; clean\r\n";
    }
    std::string semicolon_text = comma_text;
    for (char& c : semicolon_text) {
        // One pass swaps both characters; two replacements in a row would turn them all into the
        // same one. The name "Verse; clean" becomes "Verse, clean".
        c = c == ',' ? ';' : c == ';' ? ',' : c;
    }
    auto commas = std::make_unique<Sheet>();
    auto semicolons = std::make_unique<Sheet>();
    read_sheet(comma_text, *commas);
    read_sheet(semicolon_text, *semicolons);
    for (std::size_t r = 0; r < sheet_rows; ++r) {
        EXPECT_EQ(semicolons->fields[r], commas->fields[r]);
        EXPECT_EQ(semicolons->names[r], "Verse, clean");
        EXPECT_EQ(commas->names[r], "Verse; clean");
    }
    EXPECT_EQ(semicolons->line_count, commas->line_count);
}

// ---- names in column AE -----------------------------------------------------

TEST(Reader, TakesColumnAEAsThePresetsName) {
    const std::string cells = std::string(30, ',');  // cells A..AD, empty
    struct Case {
        const char* name;
        std::string after;  // the text after the 30th divider
        std::string expected;
    };
    // Bytes that form no valid UTF-8 are read as Windows-1252: E9 becomes C3 A9, 80 becomes E2 82
    // AC, and 81, which that code page leaves undefined, is dropped. The limit of 100 counts
    // characters, not bytes: a two-byte character and 99 x make 101 bytes.
    const Case cases[] = {
        {"plain", "Clean verse", "Clean verse"},
        {"cells_after_it_ignored", "Lead,solo,x", "Lead"},
        {"quoted_holds_commas", "\"Verse, clean\",x", "Verse, clean"},
        {"doubled_marks_are_one", "\"The \"\"big\"\" one\"", "The \"big\" one"},
        {"unclosed_quote_runs_to_line_end", "\"Open, end", "Open, end"},
        {"text_after_closing_mark", "\"Solo\" 2,x", "Solo 2"},
        {"control_characters_dropped",
         "A\tB\x01"
         "C\x7F",
         "ABC"},
        {"utf8_kept", "Gro\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB8",
         "Gro\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB8"},
        {"windows_1252", "Caf\xE9 \x80\x96 \x81x", "Caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x93 x"},
        {"broken_utf8_sequence", "\xE2\x82x", "\xC3\xA2\xE2\x80\x9Ax"},
        {"surrogate_is_no_utf8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"cr_lf_not_in_name", "Name\r", "Name"},
        {"hundred_characters", std::string(150, 'x'), std::string(100, 'x')},
        {"hundred_characters_of_utf8", "\xC3\xA9" + std::string(150, 'x'),
         "\xC3\xA9" + std::string(99, 'x')},
    };
    for (const Case& c : cases) {
        const std::string text = "h\nh\n" + cells + c.after + "\nnext";
        auto sheet = std::make_unique<Sheet>();
        read_sheet(text, *sheet);
        EXPECT_EQ(sheet->names[2], c.expected) << c.name;
        // An unclosed quote must end with its line; otherwise "next" would land in the name of row
        // 2.
        EXPECT_EQ(sheet->fields[3][0], "next") << c.name;
        EXPECT_EQ(sheet->fields[2][29], "") << c.name;

        auto bytewise = std::make_unique<Sheet>();
        SheetReader reader(*bytewise);
        for (char byte : text) {
            reader.feed(std::string_view(&byte, 1));
        }
        reader.finish();
        EXPECT_EQ(bytewise->names[2], c.expected) << c.name;
    }
}

// ---- what the shape findings need ---------------------------------------------

TEST(Reader, NotesNulBytesAndCarriageReturnsAlone) {
    struct Case {
        std::string text;
        std::size_t nul_bytes;
        bool lone_carriage_return;
    };
    using namespace std::string_literals;
    // In "a\r\r\nb" the second CR belongs to the line end and the first one stands alone. The s
    // suffix keeps both NUL bytes in the last text.
    const Case cases[] = {
        {"a,b\r\nc\n", 0, false},
        {"a\rb\rc\r", 0, true},
        {"a\r\r\nb", 0, true},
        {"1\0"s
         "2,\0\n"s,
         2, false},
    };
    for (const Case& c : cases) {
        auto sheet = std::make_unique<Sheet>();
        read_sheet(c.text, *sheet);
        EXPECT_EQ(sheet->nul_bytes, c.nul_bytes);
        EXPECT_EQ(sheet->lone_carriage_return, c.lone_carriage_return);
    }
}

}  // namespace
}  // namespace kelvorn::sheet
