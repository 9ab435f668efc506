// What a preset's box says, as a table of presets against the lines the box
// must show, and the page model built around the boxes.
#include "overview/box.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "overview/page.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::overview {
namespace {

using namespace sheet;

// Spreads small tables of presets into zeroed rows and compares the texts that box_lines returns,
// first with every cell readable, then with some cells marked unread. Two more tests look at the
// Line objects themselves: the columns each one claims, and whether it is a program change. The
// last test goes one level up, takes a checked sheet through make_overview and reads boxes back by
// bank and switch number.
struct BoxCase {
    const char* name;
    // Values are written as the table stores them, so {PC1, 0} stands for the text "PC1 1". Order
    // is free, because each value is placed by its column.
    std::vector<std::pair<Column, int>> stored;  // every other value 0
    // Compared as one list, so a missing, extra or misplaced line fails the case.
    std::vector<std::string> lines;
};

// GoogleTest finds this through the namespace of BoxCase and names a failing case with it; without
// it the parameter would be printed as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class BoxLines : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxLines, SayWhatThePresetSends) {
    // The braces zero the row, so a message whose on/off column a case leaves out is off.
    TableRow row{};
    for (const auto& [column, value] : GetParam().stored) {
        row[column] = static_cast<std::uint8_t>(value);
    }
    std::vector<std::string> texts;
    for (const Line& line : box_lines(row)) {
        texts.push_back(line.text());
    }
    EXPECT_EQ(texts, GetParam().lines);
}

// Several cases store values whose on/off column stays 0: "nothing_on" holds a program, a
// controller and a note and still expects only "sends nothing". The lambda at the end makes each
// case name part of the test's name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Presets, BoxLines,
    ::testing::Values(
        BoxCase{"nothing_on", {{PC1, 4}, {CC1_ctrl, 80}, {Note, 60}}, {"sends nothing"}},
        // Program changes show as the device counts them: stored + 1.
        BoxCase{"program_change_shown_from_1", {{PC1, 0}, {PC1_on, 1}}, {"PC1 1"}},
        BoxCase{"program_change_128", {{PC3, 127}, {PC3_on, 1}}, {"PC3 128"}},
        BoxCase{"only_the_program_changes_on",
                {{PC1, 9}, {PC2, 19}, {PC2_on, 1}, {PC4, 29}, {PC5, 39}, {PC5_on, 1}},
                {"PC2 20", "PC5 40"}},
        BoxCase{"controllers_as_controller_and_value",
                {{CC1_ctrl, 80},
                 {CC1_value, 127},
                 {CC1_on, 1},
                 {CC2_ctrl, 0},
                 {CC2_value, 0},
                 {CC2_on, 1}},
                {"CC1 80=127", "CC2 0=0"}},
        BoxCase{"second_controller_alone",
                {{CC1_ctrl, 80}, {CC2_ctrl, 81}, {CC2_value, 64}, {CC2_on, 1}},
                {"CC2 81=64"}},
        BoxCase{"pedals_as_controller_and_range",
                {{ExpA_ctrl, 4},
                 {ExpA_min, 0},
                 {ExpA_max, 127},
                 {ExpA_on, 1},
                 {ExpB_ctrl, 7},
                 {ExpB_min, 10},
                 {ExpB_max, 90},
                 {ExpB_on, 1}},
                {"ExpA 4 0\u2013127", "ExpB 7 10\u201390"}},
        BoxCase{"note", {{Note, 60}, {Note_on, 1}}, {"Note 60"}},
        BoxCase{"switch_outputs_closed_only", {{SW1, 1}}, {"SW1 closed"}},
        BoxCase{"second_switch_output", {{SW2, 1}}, {"SW2 closed"}},
        BoxCase{"both_switch_outputs",
                {{SW1, 1}, {SW2, 1}, {Note_on, 1}, {Note, 0}},
                {"Note 0", "SW1 SW2 closed"}},
        BoxCase{"everything_in_column_order",
                {{PC1, 127},      {PC2, 126},     {PC3, 125},     {PC4, 124},     {PC5, 123},
                 {CC1_ctrl, 127}, {CC1_value, 1}, {CC2_ctrl, 2},  {CC2_value, 3}, {ExpA_ctrl, 5},
                 {ExpA_min, 6},   {ExpA_max, 7},  {ExpB_ctrl, 8}, {ExpB_min, 9},  {ExpB_max, 10},
                 {Note, 11},      {PC1_on, 1},    {PC2_on, 1},    {PC3_on, 1},    {PC4_on, 1},
                 {PC5_on, 1},     {CC1_on, 1},    {CC2_on, 1},    {ExpA_on, 1},   {ExpB_on, 1},
                 {SW1, 1},        {SW2, 1},       {Note_on, 1}},
                {"PC1 128", "PC2 127", "PC3 126", "PC4 125", "PC5 124", "CC1 127=1", "CC2 2=3",
                 "ExpA 5 6\u20137", "ExpB 8 9\u201310", "Note 11", "SW1 SW2 closed"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A preset the check refused shows what it can read: "?" for a cell that
// could not be read, and the line of that cell even where it is off, so that
// the finding at that cell has its line to mark.
struct RefusedCase {
    const char* name;
    std::vector<std::pair<Column, int>> stored;  // every other value 0
    // The stored value of such a column may still be 0, and the expected text must not show that 0
    // as if it had been read.
    std::vector<Column> unread;
    // A line that appears only because of an unread cell also tells its state: "(off)" where the
    // on/off cell was read as 0, "(on/off?)" where that cell is itself unread.
    std::vector<std::string> lines;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedBoxLines : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBoxLines, ShowWhatCouldBeRead) {
    TableRow row{};
    for (const auto& [column, value] : GetParam().stored) {
        row[column] = static_cast<std::uint8_t>(value);
    }
    ReadableCells readable{};
    // Starts from all cells readable, so a case names only the failed ones. With none named, a
    // stored 4 must read "PC1 5", as it would without the second argument.
    readable.fill(true);
    for (const Column column : GetParam().unread) {
        readable[column] = false;
    }
    std::vector<std::string> texts;
    for (const Line& line : box_lines(row, readable)) {
        texts.push_back(line.text());
        // A line without columns would leave a finding nothing to mark. No case here expects
        // "sends nothing", the one line shown to have none.
        EXPECT_FALSE(line_columns(line).empty()) << line.text();
    }
    EXPECT_EQ(texts, GetParam().lines);
}

// An unread switch output splits the joined switch line: SW1 closed with SW2 unread gives "SW1
// closed" and "SW2 ?". An unread part of a message leaves its other parts readable, as in "ExpB 7
// 0–?".
INSTANTIATE_TEST_SUITE_P(
    Presets, RefusedBoxLines,
    ::testing::Values(
        RefusedCase{"everything_read_is_as_box_lines", {{PC1, 4}, {PC1_on, 1}}, {}, {"PC1 5"}},
        RefusedCase{"unread_value_of_a_message_on",
                    {{PC1_on, 1}, {Note, 60}, {Note_on, 1}},
                    {PC1},
                    {"PC1 ?", "Note 60"}},
        RefusedCase{
            "unread_value_of_a_message_off", {{CC1_ctrl, 7}}, {CC1_value}, {"CC1 7=? (off)"}},
        RefusedCase{"unread_on_off_cell",
                    {{ExpA_ctrl, 4}, {ExpA_max, 127}},
                    {ExpA_on},
                    {"ExpA 4 0\u2013127 (on/off?)"}},
        RefusedCase{
            "unread_pedal_end", {{ExpB_on, 1}, {ExpB_ctrl, 7}}, {ExpB_max}, {"ExpB 7 0\u2013?"}},
        RefusedCase{"unread_switch_outputs", {{SW1, 1}}, {SW2}, {"SW1 closed", "SW2 ?"}},
        RefusedCase{"both_switch_outputs_unread", {}, {SW1, SW2}, {"SW1 ?", "SW2 ?"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every cell of a preset that sends everything and closes both switches
// belongs to one line of its box, and only to that one.
TEST(BoxLine, NamesTheColumnsItShows) {
    TableRow row{};
    // The on/off columns and both switch outputs lie in one range, last column included. All
    // values stay 0, so a line can only come from its flag.
    for (std::size_t flag = first_flag_column; flag <= last_flag_column; ++flag) {
        row[flag] = 1;
    }
    // Order counts inside each list: value columns first, the on/off column last. The switch line
    // has no value column, only its two outputs.
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> expected = {
        {"PC1", {PC1, PC1_on}},
        {"PC2", {PC2, PC2_on}},
        {"PC3", {PC3, PC3_on}},
        {"PC4", {PC4, PC4_on}},
        {"PC5", {PC5, PC5_on}},
        {"CC1", {CC1_ctrl, CC1_value, CC1_on}},
        {"CC2", {CC2_ctrl, CC2_value, CC2_on}},
        {"ExpA", {ExpA_ctrl, ExpA_min, ExpA_max, ExpA_on}},
        {"ExpB", {ExpB_ctrl, ExpB_min, ExpB_max, ExpB_on}},
        {"Note", {Note, Note_on}},
        {"SW1 SW2", {SW1, SW2}},
    };
    std::vector<std::pair<std::string, std::vector<std::size_t>>> found;
    for (const Line& line : box_lines(row)) {
        found.emplace_back(line.label, line_columns(line));
    }
    EXPECT_EQ(found, expected);
    // Lines made by hand show that the columns follow from the line alone, without the row. "SW2"
    // by itself claims one column, although a box with both outputs closed joins it to SW1.
    EXPECT_EQ(line_columns(Line{"SW2", "closed"}), (std::vector<std::size_t>{SW2}));
    EXPECT_TRUE(line_columns(Line{"sends nothing", ""}).empty());
}

TEST(BoxLine, ProgramChangesAreToldFromTheRest) {
    TableRow row{};
    // One message of each of three kinds gives the lines PC2, CC1, Note, in that order, hence
    // true, false, false below.
    row[PC2_on] = row[CC1_on] = row[Note_on] = 1;
    std::vector<bool> program_changes;
    for (const Line& line : box_lines(row)) {
        program_changes.push_back(line.is_program_change());
    }
    EXPECT_EQ(program_changes, (std::vector<bool>{true, false, false}));
}

// The model of the page: every preset in its bank and switch, its name and
// lines, and the ten channels as the sheet writes them.
TEST(PageModel, PlacesEveryPresetWithItsNameAndTheChannels) {
    test::SheetGrid grid = test::valid_sheet();
    // row_of counts both bank and switch from 0, so index 6 is switch 7, read back below as box(3,
    // 7). Column 17 is the note and column 29 its on/off cell; without the 1 the box would send
    // nothing.
    grid.set(test::row_of(3, 6), 17, "99").set(test::row_of(3, 6), 29, "1");
    // The last channel breaks the run 1 to 9, so a list that merely counted up to 10 would fail.
    grid.set_row(104, 0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "16"});
    std::string message;
    const auto table = test::checked_table(grid.csv(), &message);
    // Stops the test on a refused sheet, before *table is used.
    ASSERT_EQ(message, "");
    Names names;
    // Names reach make_overview apart from the table, indexed by the same row_of as the grid.
    names[test::row_of(3, 6)] = "Bridge";
    names[test::row_of(9, 9)] = "Encore";

    const Overview overview = make_overview(*table, &names, "sets/friday/presets.csv");
    EXPECT_EQ(overview.source, "presets.csv");
    const std::vector<std::string> channel_labels = {"PC1 ch",  "PC2 ch", "PC3 ch", "PC4 ch",
                                                     "PC5 ch",  "CC1 ch", "CC2 ch", "ExpA ch",
                                                     "ExpB ch", "Note ch"};
    for (std::size_t i = 0; i < overview.channels.size(); ++i) {
        EXPECT_EQ(overview.channels[i].label, channel_labels[i]);
        EXPECT_EQ(overview.channels[i].number, i == 9 ? 16 : static_cast<int>(i) + 1);
    }
    for (std::size_t bank = 0; bank < 10; ++bank) {
        for (std::size_t number = 1; number <= 10; ++number) {
            // Banks count from 0 and switches from 1; each box must report the very pair that
            // fetched it.
            const Box& box = overview.box(bank, number);
            EXPECT_EQ(box.bank, bank);
            EXPECT_EQ(box.switch_number, number);
        }
    }
    EXPECT_EQ(overview.box(3, 7).name, "Bridge");
    EXPECT_EQ(overview.box(3, 7).lines, (std::vector<Line>{{"Note", "99"}}));
    EXPECT_EQ(overview.box(9, 10).name, "Encore");
    EXPECT_EQ(overview.box(0, 1).name, "");
    EXPECT_EQ(overview.box(0, 1).lines, (std::vector<Line>{{"sends nothing", ""}}));

    // A null names pointer is allowed: the box loses its name and keeps its lines. A backslash
    // divides folders in the source path just as a slash does.
    const Overview nameless = make_overview(*table, nullptr, "C:\\sets\\presets.syx");
    EXPECT_EQ(nameless.source, "presets.syx");
    EXPECT_EQ(nameless.box(3, 7).name, "");
    EXPECT_EQ(nameless.box(3, 7).lines, overview.box(3, 7).lines);
}

}  // namespace
}  // namespace kelvorn::overview
