#include "sheet/reader.h"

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
    for (char byte : c.text) {
        reader.feed(std::string_view(&byte, 1));
    }
    reader.finish();
    EXPECT_EQ(sheet->fields, expected_sheet(c)->fields);
}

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
    text += std::string(200000, 'x') + ",y\n";
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    auto sheet = std::make_unique<Sheet>();
    EXPECT_EQ(read_sheet(stream, *sheet), 0);
    std::fclose(stream);
    EXPECT_EQ(sheet->fields[0][1], "b");
    EXPECT_EQ(sheet->fields[1][0].size(), 200000u);
    EXPECT_EQ(sheet->fields[1][1], "y");
}

}  // namespace
}  // namespace kelvorn::sheet
