/*
 * Checks that changing cells in a sheet's text leaves the rest of that text alone, and that a
 * preset copied out as a line can be pasted back. Tables of cases drive the parameterised tests,
 * whose exact strings pin rewritten sheets, refusals and pasted presets. Tests on the example
 * sheet read the rewritten text again and compare its fields, names and divider, or pass it
 * through the integrity check to the encoder and compare dumps. Others hold the reader's layout,
 * the positions of lines and dividers, to the text it describes. The tests share constant tables
 * and helpers but no changing state, so they can run in any order.
 */
#include "sheet/cell_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dump/encoder.h"
#include "sheet/columns.h"
#include "sheet/name_text.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "sheet/writer.h"
#include "support/files.h"

namespace kelvorn::sheet {
namespace {

using namespace std::string_literals;

// The sheet is read from the source tree when a test runs, so the tests need that tree in the
// place that KELVORN_SOURCE_DIR named at build time.
std::string example_sheet() {
    return test::read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv");
}

// The first three lines of a sheet divided by semicolons: line 3 decides.
const std::string semicolon_head = "title\nBank;Preset;PC1\n0;1;5\n";

// All the edits of a case go to one call, in the order listed. Rows and columns count from 0, so
// {1, 1, "X"} changes cell B2.
struct RewriteCase {
    // GoogleTest uses this as part of the test's name: it must be unique in its table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string sheet;
    std::vector<CellEdit> edits;
    std::string expected;
};

// GoogleTest finds this overload through the type's namespace and prints the case by its name.
// Without it, a failure would show the raw bytes of the struct.
void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

// Where a line is too short, the expected text gains just the dividers that the new cell needs.
// "1,2" has one divider, and column 4 needs four, so three are added before the 7: "1,2,,,7". In
// the same way "0,1,5" has two, and the name in column 30 needs thirty, hence the 28 commas in
// name_of_a_short_line. Added lines repeat the line end that comes last in the text, and a text
// without a final line end stays without one.
const std::vector<RewriteCase> rewrite_cases = {
    {"one_cell", "a,b,c\nd,e,f\n", {{1, 1, "X"}}, "a,b,c\nd,X,f\n"},
    {"longer_and_shorter", "a,bb,c\n", {{0, 1, "12345"}, {0, 0, ""}}, ",12345,c\n"},
    {"crlf_stays", "a,b\r\nc,d\r\n", {{0, 1, "XY"}}, "a,XY\r\nc,d\r\n"},
    {"mixed_line_ends_stay",
     "a,b\r\nc,d\ne,f\r\n",
     {{1, 1, "Z"}, {2, 0, "Y"}},
     "a,b\r\nc,Z\nY,f\r\n"},
    {"no_line_end_at_the_end", "a,b\nc,d", {{1, 1, "7"}}, "a,b\nc,7"},
    // A carriage return not before a line feed is a character of its cell.
    {"lone_cr_in_a_cell", "a\rb,c\n", {{0, 1, "Q"}}, "a\rb,Q\n"},
    {"lone_cr_replaced_with_its_cell", "a\rb,c\n", {{0, 0, "P"}}, "P,c\n"},
    {"two_cr_before_lf", "x,y\r\r\nz\n", {{0, 0, "w"}}, "w,y\r\r\nz\n"},
    // Quotation marks group nothing in A..AD: they stay where they stand.
    {"quoted_cells_stay", "\"x\",\"y\",\" 3\"\n", {{0, 1, "5"}}, "\"x\",5,\" 3\"\n"},
    {"blanks_stay", " 1 ,\t2\t, 3\n", {{0, 1, "4"}}, " 1 ,4, 3\n"},
    {"short_line_gets_cells", "1,2\n", {{0, 4, "7"}}, "1,2,,,7\n"},
    {"short_line_two_new_cells", "1\n", {{0, 3, "c"}, {0, 1, "a"}}, "1,a,,c\n"},
    {"empty_text_past_the_line_adds_nothing", "1,2\n", {{0, 9, ""}}, "1,2\n"},
    {"same_text_changes_nothing", "1,2\n", {{0, 1, "2"}}, "1,2\n"},
    {"later_change_wins", "1,2\n", {{0, 1, "3"}, {0, 1, "4"}}, "1,4\n"},
    {"empty_last_line_gets_text", "a\n", {{1, 0, "b"}}, "a\nb\n"},
    {"lines_added_lf", "a\nb\n", {{4, 0, "x"}}, "a\nb\n\n\nx\n"},
    {"lines_added_no_final_line_end", "a\nb", {{3, 0, "x"}}, "a\nb\n\nx"},
    {"lines_added_crlf", "a\r\nb\r\n", {{3, 1, "x"}}, "a\r\nb\r\n\r\n,x\r\n"},
    {"lines_added_take_the_last_line_end", "a\r\nb\nc", {{3, 0, "x"}}, "a\r\nb\nc\nx"},
    {"empty_sheet", "", {{1, 1, "x"}}, "\n,x"},
    {"name_added",
     std::string(29, ',') + "\n",
     {{0, name_column, "Clean"}},
     std::string(29, ',') + ",Clean\n"},
    {"name_with_a_comma_quoted",
     std::string(29, ',') + "\n",
     {{0, name_column, "Verse, clean"}},
     std::string(29, ',') + ",\"Verse, clean\"\n"},
    {"name_with_quotes_doubled",
     std::string(30, ',') + "old\n",
     {{0, name_column, "The \"big\" one"}},
     std::string(30, ',') + "\"The \"\"big\"\" one\"\n"},
    {"quoted_name_replaced_notes_after_it_stay",
     std::string(30, ',') + "\"a, b\",notes,more\r\n",
     {{0, name_column, "c"}},
     std::string(30, ',') + "c,notes,more\r\n"},
    {"same_name_keeps_its_quotes",
     std::string(30, ',') + "\"Clean\"\n",
     {{0, name_column, "Clean"}},
     std::string(30, ',') + "\"Clean\"\n"},
    {"name_of_a_short_line",
     "0,1,5\n",
     {{0, name_column, "N"}},
     "0,1,5" + std::string(28, ',') + "N\n"},
    {"semicolon_sheet_keeps_its_divider",
     semicolon_head + "0;2;7\n",
     {{3, 2, "9"}, {3, 4, "1"}},
     semicolon_head + "0;2;9;;1\n"},
    {"semicolon_sheet_comma_outside_line_3",
     semicolon_head + "0;2;7\n",
     {{3, 0, "a,b"}},
     semicolon_head + "a,b;2;7\n"},
    {"semicolon_sheet_name_quoted",
     semicolon_head,
     {{2, name_column, "a;b"}},
     "title\nBank;Preset;PC1\n0;1;5" + std::string(28, ';') + "\"a;b\"\n"},
    // The reader keeps a name's first 100 characters; a change compares and
    // writes the cell's whole text.
    {"long_name_cut_to_its_first_100",
     std::string(30, ',') + std::string(300, 'n') + "\n",
     {{0, name_column, std::string(100, 'n')}},
     std::string(30, ',') + std::string(100, 'n') + "\n"},
    {"long_name_changed_past_its_100th",
     std::string(30, ',') + std::string(300, 'n') + "\n",
     {{0, name_column, std::string(299, 'n') + "m"}},
     std::string(30, ',') + std::string(299, 'n') + "m\n"},
    {"same_long_name_keeps_its_quotes",
     std::string(30, ',') + "\"" + std::string(300, 'n') + "\",notes\n",
     {{0, name_column, std::string(300, 'n')}},
     std::string(30, ',') + "\"" + std::string(300, 'n') + "\",notes\n"},
    {"header_line_changed",
     "Kelvorn,notes\nBank,Preset\n",
     {{1, 1, "Pst"}},
     "Kelvorn,notes\nBank,Pst\n"},
};

class RewriteTest : public testing::TestWithParam<RewriteCase> {};

// The whole text is compared, not just the edited cells, so a lost line end, an added divider or a
// dropped quotation mark fails too.
TEST_P(RewriteTest, OnlyTheChangedCellsChange) {
    const RewriteCase& c = GetParam();
    const CellRewrite rewrite = rewrite_cells(c.sheet, c.edits);
    // The assertion stops the test here, so that a refused case reports its reason instead of a
    // second failure about the text.
    ASSERT_TRUE(rewrite.done) << rewrite.refusal;
    EXPECT_EQ(rewrite.text, c.expected);
    EXPECT_TRUE(rewrite.refusal.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteTest, testing::ValuesIn(rewrite_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One edit that must be refused, with the exact message. The last field has a default, so most
// cases leave it out; a case gives it when the accompanying change has to be a particular one.
struct RefusalCase {
    const char* name;
    std::string sheet;
    CellEdit edit;
    std::string refusal;
    // A change made together with `edit`, before it, which is not blamed.
    CellEdit other = {0, 0, "changed"};
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<RefusalCase> refusal_cases = {
    {"line_feed",
     "a,b\n",
     {0, 1, "1\n2"},
     "B1 cannot hold a line break, which would end the line there: write it on one line"},
    {"carriage_return",
     "a,b\n",
     {0, 1, "1\r"},
     "B1 cannot hold a line break, which would end the line there: write it on one line"},
    {"line_break_in_a_name",
     "a,b\n",
     {4, name_column, "Verse\nclean"},
     "AE5 cannot hold a line break, which would end the line there: write it on one line"},
    {"comma_in_a_value",
     "a,b\n",
     {2, 2, "1,5"},
     "C3 cannot hold a comma, which divides this sheet's cells: only a name, in column AE, may "
     "hold it"},
    {"semicolon_in_a_value_of_a_semicolon_sheet",
     semicolon_head,
     {2, 3, "1;5"},
     "D3 cannot hold a semicolon, which divides this sheet's cells: only a name, in column AE, "
     "may hold it"},
    {"comma_in_line_3_of_a_semicolon_sheet",
     semicolon_head,
     {2, 2, "1,5"},
     "C3 cannot hold that text: line 3 would no longer be divided by a semicolon, and the whole "
     "sheet would read otherwise"},
    // Divided at semicolons, line 3 would hold its cells: the sheet would
    // read otherwise everywhere.
    {"semicolons_in_line_3_of_a_comma_sheet",
     "t\nh\nx\n",
     {2, 0, "0;1;5"},
     "A3 cannot hold that text: line 3 would no longer be divided by a comma, and the whole "
     "sheet would read otherwise"},
    // A carriage return that ends the text is a character of its cell; the
    // line end after it that new lines need would make it half of one.
    {"new_lines_after_a_closing_carriage_return",
     "a,b\r",
     {2, 0, "x"},
     "A3 cannot hold that text: the sheet would read otherwise at B1",
     {4, 0, "y"}},
    {"line_106",
     "a\n",
     {105, 0, "x"},
     "line 106, column 1 is no cell that Kelvorn reads: only columns A to AE of lines 1 to 105 "
     "change"},
    {"column_af",
     "a\n",
     {0, 31, "x"},
     "line 1, column 32 is no cell that Kelvorn reads: only columns A to AE of lines 1 to 105 "
     "change"},
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// One refused edit refuses the whole call: the valid change made with it is not applied either,
// and the returned text is empty rather than half changed.
TEST_P(RefusalTest, NothingChanges) {
    const RefusalCase& c = GetParam();
    // The accompanying change goes first, so an implementation that simply blamed the first edit
    // of the list would fail the two checks of the refused cell.
    const CellRewrite rewrite = rewrite_cells(c.sheet, {c.other, c.edit});
    EXPECT_FALSE(rewrite.done);
    EXPECT_EQ(rewrite.refusal, c.refusal);
    EXPECT_TRUE(rewrite.text.empty());
    EXPECT_EQ(rewrite.refused.row, c.edit.row);
    EXPECT_EQ(rewrite.refused.column, c.edit.column);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines of `text` divided at line feeds, line ends kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // With no further line feed, find gives npos, the largest value, and the minimum falls
        // back to the last character. For "a\nb" the first end is 2, the second is min(npos, 2) +
        // 1 = 3, which ends the loop. The subtraction cannot wrap, as the loop does not run on an
        // empty text.
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Converts a sheet's text the whole way: read into fields, checked into a table of numbers,
// encoded into bytes. The function returns a value, so it cannot use a fatal assertion; a sheet
// that fails the check marks the test as failed, and the encoding still goes on.
std::string dump_of(const std::string& sheet_text) {
    auto sheet = std::make_unique<Sheet>();
    read_sheet(sheet_text, *sheet);
    auto table = std::make_unique<PresetTable>();
    const CheckResult check = check_integrity(sheet->fields, *table);
    EXPECT_TRUE(check.passed) << check.message;
    std::string dump;
    // The encoder hands over its output byte by byte through the first callback, which collects
    // it. The second callback's text is ignored, as the dumps are compared by their bytes.
    dump::encode_dump(
        *table, [&](std::uint8_t byte) { dump += static_cast<char>(byte); },
        [](std::string_view) {});
    return dump;
}

TEST(RewriteExample, GlobalLineChangesByItsCellAlone) {
    const std::string example = example_sheet();
    const CellRewrite rewrite = rewrite_cells(example, {{global_row, 2, "16"}});
    ASSERT_TRUE(rewrite.done) << rewrite.refusal;
    std::vector<std::string> expected = lines_of(example);
    // Needed before the indexing below: a shorter example would put the global line out of the
    // vector's bounds.
    ASSERT_EQ(expected.size(), sheet_rows);
    // The other nine values are written out as the example holds them, so a change to the global
    // line of the example has to be repeated here.
    expected[global_row] = "1,1,16,1,1,1,1,1,1,1\n";
    EXPECT_EQ(lines_of(rewrite.text), expected);
}

// The example changed by cells converts to the same dump as the sheet that
// the writer makes of the example's table changed the same way, as
// kelvorn-decode writes it: the same values, whichever way they came.
TEST(RewriteExample, SameDumpAsTheWrittenSheet) {
    const std::string example = example_sheet();
    const std::size_t row = preset_row(5, 2);
    // Edits carry the text as a user types it, while the table below holds stored numbers. Program
    // numbers and global values are stored one lower, so "77" becomes 76 and "2" becomes 1; the
    // pedal's maximum, the note and the flags are stored as they are typed.
    const std::vector<CellEdit> edits = {
        {row, PC1, "77"},
        {row, ExpA_max, "100"},
        {row, CC1_on, "0"},
        {row, name_column, "Verse, clean"},
        {global_row, 3, "2"},
        {preset_row(9, 9), Note, "61"},
        {preset_row(0, 0), SW2, "1"},
    };
    const CellRewrite rewrite = rewrite_cells(example, edits);
    ASSERT_TRUE(rewrite.done) << rewrite.refusal;

    auto sheet = std::make_unique<Sheet>();
    read_sheet(example, *sheet);
    auto table = std::make_unique<PresetTable>();
    ASSERT_TRUE(check_integrity(sheet->fields, *table).passed);
    (*table)[row][PC1] = 76;
    (*table)[row][ExpA_max] = 100;
    (*table)[row][CC1_on] = 0;
    (*table)[global_row][3] = 1;
    (*table)[preset_row(9, 9)][Note] = 61;
    (*table)[preset_row(0, 0)][SW2] = 1;
    // Names are not part of the table of numbers: they stay with the sheet, and the writer takes
    // them as a second argument.
    sheet->names[row] = "Verse, clean";
    const std::string written = write_sheet(*table, &sheet->names);

    EXPECT_EQ(dump_of(rewrite.text), dump_of(written));
    // Without this, two dumps that both ignored the changes would still be equal and the
    // comparison above would prove nothing.
    EXPECT_NE(dump_of(rewrite.text), dump_of(example));
    // Line by line, only the changed lines differ from the example, and the
    // changed lines are the written sheet's own.
    const std::vector<std::string> before = lines_of(example);
    const std::vector<std::string> after = lines_of(rewrite.text);
    const std::vector<std::string> from_writer = lines_of(written);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t r = 0; r < after.size(); ++r) {
        // The lines compared with the writer's output are these four alone. The rest are held to
        // the example, so the writer may lay out unchanged lines differently, such as headings,
        // without failing the test.
        const bool changed =
            r == row || r == global_row || r == preset_row(9, 9) || r == preset_row(0, 0);
        EXPECT_EQ(after[r], changed ? from_writer[r] : before[r]) << "line " << r + 1;
    }
}

// Any changes to the example, its CR LF twin and its semicolon twin: each
// line not changed stays byte for byte, line ends included, and read back
// the sheet holds the new texts where they were written and the old ones
// everywhere else. Away from line 3, which decides the divider, a change
// without a line break, and without the divider outside the name, is never
// refused.
TEST(RewriteAnyChanges, OnlyTheirCellsReadOtherwise) {
    const std::string example = example_sheet();
    std::string crlf;
    std::string semicolons;
    for (const char c : example) {
        // The second branch builds a string because both branches must share a type: a lone char
        // and a string literal would not combine here.
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
        semicolons += c == ',' ? ';' : c;
    }
    // The seed is fixed, so a round that fails can be repeated by running the test again.
    std::mt19937 random(1010);
    // Both dividers, quotation marks and blanks are here to provoke quoting and refusals. The two
    // bytes of one UTF-8 character are drawn separately, so a text can hold half of it. No
    // carriage return or line feed is included, which is why the number of lines must stay the
    // same below.
    const std::string alphabet = "0123456789  \"\",;aZ\xC3\xA9\t";
    const auto pick = [&](std::size_t n) {
        // Gives an index from 0 to n - 1. The argument must be at least 1, since 0 would wrap to a
        // huge upper bound.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (const std::string* sheet_text :
         std::vector<const std::string*>{&example, &crlf, &semicolons}) {
        auto before = std::make_unique<Sheet>();
        read_sheet(*sheet_text, *before);
        for (int round = 0; round < 300; ++round) {
            // One to six edits a round. They may hit the same cell twice, which also exercises the
            // rule that the later change wins.
            std::vector<CellEdit> edits(1 + pick(6));
            std::set<std::size_t> rows;
            bool may_be_refused = false;
            for (CellEdit& edit : edits) {
                edit.row = pick(sheet_rows);
                edit.column = pick(editable_columns);
                // Lengths run from 0 to 6, so some edits empty their cell.
                for (std::size_t length = pick(7); length > 0; --length) {
                    edit.text += alphabet[pick(alphabet.size())];
                }
                rows.insert(edit.row);
                may_be_refused =
                    may_be_refused || edit.row == 2 || !cell_refusal(edit, before->divider).empty();
            }
            const CellRewrite rewrite = rewrite_cells(*sheet_text, edits);
            if (!rewrite.done) {
                EXPECT_TRUE(may_be_refused) << rewrite.refusal;
                EXPECT_FALSE(rewrite.refusal.empty());
                continue;
            }
            const std::vector<std::string> old_lines = lines_of(*sheet_text);
            const std::vector<std::string> new_lines = lines_of(rewrite.text);
            ASSERT_EQ(new_lines.size(), old_lines.size());
            for (std::size_t r = 0; r < old_lines.size(); ++r) {
                if (rows.count(r) == 0) {
                    EXPECT_EQ(new_lines[r], old_lines[r]) << "line " << r + 1;
                } else {
                    // The line was edited, but its end must survive. The last byte alone would not
                    // tell CR LF from LF, hence the second check; neither can be met by an edit's
                    // own text, which holds no line break.
                    EXPECT_EQ(new_lines[r].back(), old_lines[r].back());
                    EXPECT_EQ(new_lines[r].ends_with("\r\n"), old_lines[r].ends_with("\r\n"));
                }
            }
            auto after = std::make_unique<Sheet>();
            read_sheet(rewrite.text, *after);
            // Fresh copies for each round, because every round rewrites the same original text and
            // not the result of the round before.
            Fields expected = before->fields;
            Names names = before->names;
            // The edits are replayed in their order on what was read before, so a later one
            // overwrites an earlier one in the same cell. A name goes through name_from, as a name
            // read from a sheet is not always its raw text; other cells must come back exactly as
            // given, blanks and quotation marks included.
            for (const CellEdit& edit : edits) {
                if (edit.column == name_column) {
                    names[edit.row] = name_from(edit.text);
                } else {
                    expected[edit.row][edit.column] = edit.text;
                }
            }
            EXPECT_EQ(after->divider, before->divider);
            EXPECT_EQ(after->fields, expected);
            EXPECT_EQ(after->names, names);
            // What stands after the name is not editable, and must not move or vanish when the
            // name before it changes its length or its quoting.
            EXPECT_EQ(after->after_name, before->after_name);
        }
    }
}

// Reading with a layout reads what reading without one does, and the
// layout is the same however the text is fed.
TEST(Layout, ReadsTheSameAndPointsAtTheCells) {
    // Chosen for the places where positions can go wrong: a semicolon inside quotation marks that
    // still divides, a carriage return inside a cell, a last line without a line end, cells past
    // the name, and an empty text.
    const std::vector<std::string> texts = {
        example_sheet(), semicolon_head + "0;2;\"a;b\";x\r\n", "a,b\r\nc\rd,e\n\"q,\"\"r\",s",
        std::string(30, ',') + "\"n, m\",past,more\n" + "x", ""};
    for (const std::string& text : texts) {
        auto plain = std::make_unique<Sheet>();
        read_sheet(text, *plain);
        auto noted = std::make_unique<Sheet>();
        SheetLayout layout;
        read_sheet(text, *noted, layout);
        EXPECT_EQ(noted->fields, plain->fields);
        EXPECT_EQ(noted->names, plain->names);
        EXPECT_EQ(noted->divider, plain->divider);

        // Byte by byte, across both readings until line 3 decides.
        auto fed = std::make_unique<Sheet>();
        SheetLayout fed_layout;
        {
            // The reader gets one byte at a time, so a CR LF pair is always split between two
            // calls, and positions must be counted from the start of the text rather than from the
            // piece being fed.
            SheetReader reader(*fed, &fed_layout);
            for (const char c : text) {
                reader.feed(std::string_view(&c, 1));
            }
            reader.finish();
        }
        EXPECT_EQ(fed->fields, plain->fields);
        // The assertion protects the loop, which indexes both layouts by the same row.
        ASSERT_EQ(fed_layout.rows, layout.rows);
        for (std::size_t r = 0; r < layout.rows; ++r) {
            const LineLayout& line = layout.lines[r];
            EXPECT_EQ(fed_layout.lines[r].begin, line.begin);
            EXPECT_EQ(fed_layout.lines[r].end, line.end);
            EXPECT_EQ(fed_layout.lines[r].dividers, line.dividers);
            EXPECT_EQ(fed_layout.lines[r].name_end, line.name_end);
            // Each cell's bytes, as the layout places them, are its text.
            for (std::size_t c = 0; c <= std::min(line.dividers.size(), sheet_columns - 1); ++c) {
                // A cell starts just after the divider before it and ends at the divider after it,
                // or at the line's end. In "a,b\r\n" the line begins at 0, its divider is at 1 and
                // it ends at 3, before the carriage return: the cells are bytes 0 to 1 and 2 to 3,
                // the upper bound left out.
                const std::size_t begin = c == 0 ? line.begin : line.dividers[c - 1] + 1;
                const std::size_t end = c < line.dividers.size() ? line.dividers[c] : line.end;
                EXPECT_EQ(text.substr(begin, end - begin), plain->fields[r][c])
                    << "row " << r << " column " << c;
            }
        }
    }
}

// The name's whole cell, every character, as the reader reads its start.
TEST(WholeName, EveryCharacterOfTheCell) {
    // 302 characters with a comma in the middle, well past the 100 that the reader keeps. The
    // comma must not end the name, since the cell is quoted.
    const std::string long_name = std::string(150, 'x') + ", " + std::string(150, 'y');
    const struct {
        std::string line;
        std::string name;
    } cases[] = {
        {std::string(30, ',') + std::string(300, 'n') + ",notes", std::string(300, 'n')},
        {std::string(30, ',') + "\"" + long_name + "\"\"q\"\"\",notes", long_name + "\"q\""},
        {std::string(30, ',') + "\"a\"b\"c", "ab\"c"},
        {std::string(30, ',') + "N\x01\xe9", "N\xc3\xa9"},  // a control dropped, Windows-1252
        {std::string(30, ','), ""},
        {std::string(29, ','), ""},
    };
    for (const auto& c : cases) {
        // The line before it makes the tested line start at a position other than 0, so offsets
        // taken from the line instead of the text would show.
        const std::string text = "head\n" + c.line + "\r\n";
        auto sheet = std::make_unique<Sheet>();
        SheetLayout layout;
        read_sheet(text, *sheet, layout);
        const std::string whole = whole_name(text, layout.lines[1], ',');
        EXPECT_EQ(whole, c.name) << c.line;
        // The reader's name may be cut short but must be the beginning of the whole one. For a
        // short name the two are the same.
        EXPECT_EQ(whole.substr(0, sheet->names[1].size()), sheet->names[1]) << c.line;
    }
}

TEST(PresetLine, AsTheWriterLaysItOut) {
    // The blank preset leaves its first two cells empty, and the line fills them from the
    // arguments: the bank as it is, the preset one higher. So 3 and 4 give "3,5", and 0 and 9 give
    // "0" and "10".
    PresetCells preset = blank_preset();
    preset.cells[PC1] = "12";
    preset.name = "Verse, \"clean\"";
    EXPECT_EQ(preset_line(preset, 3, 4, ','),
              "3,5,12,1,1,1,1,0,0,0,0,0,0,127,0,0,127,0,0,0,0,0,0,0,0,0,0,0,0,0,"
              "\"Verse, \"\"clean\"\"\"");
    // Without a name the line ends at column AD, with no divider after it. The divider is left out
    // of the call too, which gives tabs.
    preset.name.clear();
    EXPECT_EQ(preset_line(preset, 0, 9),
              "0\t10\t12\t1\t1\t1\t1\t0\t0\t0\t0\t0\t0\t127\t0\t0\t127\t0\t0\t0\t0\t0\t0\t0\t0\t"
              "0\t0\t0\t0\t0");
}

TEST(PresetLine, ReadBackFromTheClipboard) {
    const std::string example = example_sheet();
    auto sheet = std::make_unique<Sheet>();
    read_sheet(example, *sheet);
    for (const char divider : {'\t', ',', ';'}) {
        // The name holds a comma, a semicolon, a tab and quotation marks, so it contains the
        // divider in each of the three rounds and has to be quoted to survive.
        PresetCells preset{sheet->fields[preset_row(4, 7)], "Lead, \"loud\"; tab\there"};
        const std::string line = preset_line(preset, 4, 7, divider);
        const PastedLines pasted = read_pasted_lines(line + "\r\n");
        ASSERT_TRUE(pasted.done) << pasted.refusal;
        ASSERT_EQ(pasted.presets.size(), 1u);
        // The first two columns are left out, as the line takes them from the bank and preset
        // arguments and not from these cells.
        for (std::size_t c = first_value_column; c <= last_flag_column; ++c) {
            EXPECT_EQ(pasted.presets[0].cells[c], preset.cells[c]);
        }
        // A tab is a control character, which no name holds.
        EXPECT_EQ(pasted.presets[0].name, "Lead, \"loud\"; tabhere");
    }
}

// A case expects either presets or a refusal: where the refusal is filled in, the list of cells is
// empty.
struct PasteCase {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> cells;  // A..AD of each preset, then the name
    std::string refusal;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << c.name;
}

// Makes a line whose cells from PC2 on hold their own column number, so a cell read into the wrong
// column shows at once. With a comma and "5" it gives "0,1,5,3,4" and so on to 29. The name is
// added as given, so a case must write its own quotation marks.
std::string row_of(char divider, const std::string& first, const std::string& name = "") {
    // The first divider is made a string, since adding a char to a literal would move the pointer
    // instead of joining text.
    std::string line = "0" + std::string(1, divider) + "1" + divider + first;
    for (std::size_t c = PC2; c <= Note_on; ++c) {
        line += divider + std::to_string(c);
    }
    return name.empty() ? line : line + divider + name;
}

// The cells expected for a line from row_of with the same first value: 30 cells and then the name,
// which is present even when empty. The name is given here as it should be read, without its
// quoting.
std::vector<std::string> cells_of(const std::string& first, const std::string& name = "") {
    std::vector<std::string> cells{"0", "1", first};
    for (std::size_t c = PC2; c <= Note_on; ++c) {
        cells.push_back(std::to_string(c));
    }
    cells.push_back(name);
    return cells;
}

// The ad_quoted case cuts the final two characters, the 29 of column AD, and puts the same number
// back in quotation marks. A line break inside a quoted name becomes one space and does not start
// a new preset. The refusals count pasted lines from 1, and a single bad line refuses the presets
// before it as well.
const std::vector<PasteCase> paste_cases = {
    {"tabs_from_a_spreadsheet", row_of('\t', "5", "Clean") + "\r\n", {cells_of("5", "Clean")}, ""},
    {"commas_without_name", row_of(',', "5"), {cells_of("5")}, ""},
    // AD last on its line, then the line end or an empty name cell.
    {"ad_before_the_line_end", row_of('\t', "5") + "\r\n", {cells_of("5")}, ""},
    {"ad_before_an_empty_name", row_of(',', "5") + ",\n", {cells_of("5")}, ""},
    {"ad_quoted",
     row_of(';', "5").substr(0, row_of(';', "5").size() - 2) + "\"29\";N",
     {cells_of("5", "N")},
     ""},
    {"semicolons", row_of(';', "7", "a, b"), {cells_of("7", "a, b")}, ""},
    {"two_lines_and_empty_ones",
     "\n" + row_of('\t', "1", "A") + "\n\n" + row_of('\t', "2", "\"B\"\"x\"") + "\n",
     {cells_of("1", "A"), cells_of("2", "B\"x")},
     ""},
    {"line_break_in_a_quoted_name",
     row_of('\t', "1", "\"Verse\r\nclean\""),
     {cells_of("1", "Verse clean")},
     ""},
    {"long_name_whole",
     row_of('\t', "1", std::string(300, 'n')),
     {cells_of("1", std::string(300, 'n'))},
     ""},
    {"cells_after_the_name_dropped", row_of(',', "1", "N,more,cells"), {cells_of("1", "N")}, ""},
    {"quoted_value", row_of('\t', "\"12\""), {cells_of("12")}, ""},
    {"too_few_cells",
     "5\t6\t7\n",
     {},
     "the pasted line 1 holds 3 cells, and a preset's line holds 30 from column A to AD, then "
     "its name: copy whole lines, from column A"},
    {"second_line_short",
     row_of(',', "1") + "\nx",
     {},
     "the pasted line 2 holds 1 cell, and a preset's line holds 30 from column A to AD, then its "
     "name: copy whole lines, from column A"},
    {"nothing",
     "\r\n\r\n",
     {},
     "the pasted text holds no preset's line: copy whole lines of a sheet, from column A"},
};

class PasteTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, ReadsThePresets) {
    const PasteCase& c = GetParam();
    const PastedLines pasted = read_pasted_lines(c.text);
    EXPECT_EQ(pasted.done, c.refusal.empty());
    EXPECT_EQ(pasted.refusal, c.refusal);
    // Must stop the test on a mismatch, as the loop indexes both lists.
    ASSERT_EQ(pasted.presets.size(), c.cells.size());
    for (std::size_t p = 0; p < c.cells.size(); ++p) {
        // The name is appended to the cells so that one comparison covers the preset in the order
        // that cells_of builds.
        std::vector<std::string> got(pasted.presets[p].cells.begin(),
                                     pasted.presets[p].cells.end());
        got.push_back(pasted.presets[p].name);
        EXPECT_EQ(got, c.cells[p]) << "preset " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteTest, testing::ValuesIn(paste_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlankPreset, PassesTheCheckAndSendsNothing) {
    const PresetCells blank = blank_preset();
    TableRow stored{};
    // The bank and preset come as arguments, so the check passes although the first two cells are
    // empty, as the last line of the test confirms.
    EXPECT_TRUE(check_preset(blank.cells, 0, 0, stored).passed);
    for (std::size_t c = first_flag_column; c <= last_flag_column; ++c) {
        EXPECT_EQ(stored[c], 0) << preset_columns[c].name;
    }
    EXPECT_TRUE(blank.cells[0].empty() && blank.cells[1].empty() && blank.name.empty());
}

}  // namespace
}  // namespace kelvorn::sheet
