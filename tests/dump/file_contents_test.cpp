// What a file holds, as every program and the page judge it.
#include "dump/file_contents.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dialogue.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

using dump::Contents;
using namespace std::string_literals;

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores. A std::string head can carry NUL bytes.
struct ContentsCase {
    const char* name;
    std::string head;
    Contents kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ContentsCase. It makes a failure show the case's name instead of a dump of the object.
void PrintTo(const ContentsCase& c, std::ostream* os) {
    *os << c.name;
}

class Classify : public ::testing::TestWithParam<ContentsCase> {};

// Runs once for each case below. The check on found works both ways: a dump handed over along with
// a refusal fails, and so does an empty dump without a refusal when the kind is one read as a
// dump.
TEST_P(Classify, TellsWhatAFileHolds) {
    const ContentsCase& c = GetParam();
    const dump::FileContents contents = dump::classify(c.head);
    EXPECT_EQ(contents.kind, c.kind);
    // A dump is taken exactly where the programs read the file as one and
    // find one in it.
    EXPECT_EQ(dump::read_as_dump(contents.kind) && contents.found.refused == std::nullopt,
              !contents.found.dump.empty());
    // The separate yes-or-no question must agree with classify, also for a picture's mark followed
    // by real preset lines, where the answer is no.
    EXPECT_EQ(dump::holds_preset_sheet(c.head), c.kind == Contents::sheet);
}

std::string sheet_with(std::size_t row, std::size_t column, const std::string& text) {
    return valid_sheet().set(row, column, text).csv();
}

// A complete SysEx message from F0 to F7 that is no preset dump. Without the s suffix the string
// would end at its 0x00, after two bytes.
const std::string identity = "\xF0\x7E\x00\x06\x02\xF7"s;

// A sheet from its first preset line on.
std::string preset_lines() {
    const std::string sheet = valid_sheet().csv();
    // The inner find gives the end of the first line, the outer one the end of the second, and the
    // text after that is returned. With fewer than two line ends, npos + 1 wraps to 0 and the
    // whole sheet comes back.
    return sheet.substr(sheet.find('\n', sheet.find('\n') + 1) + 1);
}

// A preset_dump is the dump and nothing else: one line end before it already makes the file sysex.
// Literals with NULs need the s suffix. In the UTF-16 cases, \0001 is a NUL and the digit 1, since
// an octal escape takes at most three digits, and the mark is a literal of its own because \xFE
// would swallow the 0 after it.
INSTANTIATE_TEST_SUITE_P(
    Files, Classify,
    ::testing::Values(
        ContentsCase{"dump", previous_dump(), Contents::preset_dump},
        ContentsCase{"dump_after_a_line_end", "\r\n" + previous_dump(), Contents::sysex},
        ContentsCase{"dump_among_messages", identity + previous_dump() + identity, Contents::sysex},
        ContentsCase{"two_dumps", previous_dump() + previous_dump(), Contents::sysex},
        ContentsCase{"dump_cut_short", previous_dump().substr(0, 100), Contents::sysex},
        ContentsCase{"messages_without_a_dump", identity + "\n" + identity, Contents::sysex},
        ContentsCase{"sheet", valid_sheet().csv("\r\n"), Contents::sheet},
        ContentsCase{"semicolon_sheet", valid_sheet().csv("\n", ';'), Contents::sheet},
        // A stray NUL in a cell nobody reads leaves a sheet a sheet, as
        // kelvorn --check reads it.
        ContentsCase{"sheet_with_a_nul_in_an_unread_cell", sheet_with(0, 0, "Kelvorn\0sheet"s),
                     Contents::sheet},
        ContentsCase{"sheet_with_an_escape_in_a_name", sheet_with(5, 30, "Lead\x1B"),
                     Contents::sheet},
        ContentsCase{"list_saved_as_csv", "Friday,spare cable\nSaturday,spare pedal\n",
                     Contents::text},
        ContentsCase{"note", "Friday: bring the spare cable\n", Contents::text},
        ContentsCase{"sheet_with_carriage_returns_alone", valid_sheet().csv("\r"), Contents::text},
        ContentsCase{"page_of_kelvorn_overview", previous_page, Contents::own_page},
        ContentsCase{"page_by_hand", "\xEF\xBB\xBF  <HTML><body>Set list</body></html>\n",
                     Contents::page},
        ContentsCase{"page_that_names_the_program",
                     "<!DOCTYPE html>\n<p>made with kelvorn-overview</p>\n", Contents::page},
        ContentsCase{"workbook", "PK\x03\x04\x14\x00\x06\x00"s, Contents::data},
        ContentsCase{"utf16_sheet",
                     "\xFF\xFE"
                     "0\0,\0001\0\n\0"s,
                     Contents::data},
        ContentsCase{"utf16_sheet_without_its_mark", "0\0,\0001\0\n\0"s, Contents::data},
        ContentsCase{"picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10"s, Contents::data},
        // A picture's mark, whose two line ends make it a sheet's first two
        // lines, before a sheet's preset lines: a picture.
        ContentsCase{"picture_mark_before_preset_lines", "\x89PNG\r\n\x1A\n" + preset_lines(),
                     Contents::data}),
    [](const auto& info) { return std::string(info.param.name); });

// The phrases are compared exactly, articles included, so rewording one means changing it here
// too.
TEST(ContentsInWords, NameEachKind) {
    EXPECT_EQ(dump::contents_in_words(Contents::preset_dump), "a preset dump");
    EXPECT_EQ(dump::contents_in_words(Contents::sysex), "SysEx messages");
    EXPECT_EQ(dump::contents_in_words(Contents::sheet), "a preset sheet");
    EXPECT_EQ(dump::contents_in_words(Contents::own_page), "a page that kelvorn-overview wrote");
    EXPECT_EQ(dump::contents_in_words(Contents::page), "a page");
    EXPECT_EQ(dump::contents_in_words(Contents::text), "text");
    EXPECT_EQ(dump::contents_in_words(Contents::data), "data of another kind");
}

}  // namespace
}  // namespace kelvorn::test
