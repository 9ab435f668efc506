/*
 * Checks the way back from a dump to a sheet, and what is said of a dump that cannot make the trip
 * whole. refusal and judge_dump say whether bytes are a preset dump at all; decode turns the bytes
 * into sheet text, notices and findings, and does not refuse by itself, so the tests ask refusal
 * separately. The round trips convert the decoded sheet again and compare the result with the
 * first dump. The rest compares messages with the data they are worded from, so that the two
 * cannot drift apart.
 */
#include "dump/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dump/file_contents.h"
#include "dump/format.h"
#include "sheet/reader.h"
#include "support/files.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::dump {
namespace {

using test::convert_sheet;
using test::row_of;

// A reference to the shared test path, not a copy. The tests that read the file skip when it is
// not there.
const std::string& fixture_path = test::device_dump_fixture;

// The dump kelvorn writes for a sheet that passes the check.
std::string dump_of(const test::SheetGrid& grid) {
    // A sheet that the check refuses gives an empty dump and a message. The expectation reports
    // that message here, where the cause is plain, but does not stop the test that called.
    std::string message;
    const std::string dump = convert_sheet(grid.csv(), &message);
    EXPECT_EQ(message, "");
    return dump;
}

// The parsed and checked table of a sheet, owned by the caller. Its cells hold the values as the
// dump stores them, so a MIDI channel shown as 1 is 0 here.
std::unique_ptr<sheet::PresetTable> table_of(const std::string& sheet_text) {
    std::string message;
    auto table = test::checked_table(sheet_text, &message);
    EXPECT_EQ(message, "");
    return table;
}

std::string line_of(const std::string& text, std::size_t row) {
    std::size_t begin = 0;
    for (std::size_t r = 0; r < row; ++r) {
        begin = text.find('\n', begin) + 1;
    }
    return text.substr(begin, text.find('\n', begin) - begin);
}

// ---- the layout read backwards ---------------------------------------------

TEST(Format, EveryOffsetLeadsBackToItsDataIndex) {
    // Each data index is followed both ways, to its own byte and to the bit of the flag byte that
    // holds its top bit. For d = 8, the second byte of group 1, these are offset 0x010 and bit 1
    // of 0x016.
    for (std::size_t d = 0; d < calibration_end; ++d) {
        EXPECT_FALSE(is_flag_offset(data_offset(d))) << d;
        EXPECT_EQ(data_index_at(data_offset(d)), d);
        EXPECT_TRUE(is_flag_offset(flag_offset_of(d))) << d;
        EXPECT_EQ(data_index_at(flag_offset_of(d), flag_bit_of(d)), d);
    }
    // The loop above only shows that the functions undo each other, which would still hold if all
    // offsets were shifted alike. These numbers tie the layout to the dump: calibration starts at
    // data index 2044 = 292 * 7, so at 7 + 292 * 8 = 2343, or 0x927, with its flag byte seven
    // further on.
    EXPECT_EQ(data_offset(calibration_begin), 0x927u);
    EXPECT_EQ(flag_offset_of(calibration_begin), 0x92Eu);
    EXPECT_EQ(data_offset(global_options_begin), 0x919u);
}

// ---- the round trip: kelvorn on the decoded sheet writes the same dump -----

TEST(RoundTrip, WorkedExample) {
    const std::string dump = dump_of(test::worked_example());
    const Decoded decoded = decode(dump);
    EXPECT_TRUE(decoded.notices.empty());
    // The decoded text is checked as well as the second dump, since a mistake made alike in
    // reading and writing would cancel out in the round trip.
    EXPECT_EQ(line_of(decoded.sheet, 2),
              "0,1,1,2,3,4,5,7,100,11,64,27,10,90,28,0,127,60,1,1,0,0,0,1,0,1,0,1,0,1");
    EXPECT_EQ(line_of(decoded.sheet, 3),
              "0,2,6,7,8,9,10,0,0,0,0,0,0,127,0,0,127,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(convert_sheet(decoded.sheet), dump);
}

// ... but for the names of its presets, which no dump holds.
TEST(RoundTrip, ExampleSheetComesBackAsItIs) {
    const std::string example =
        test::read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv");
    const Decoded decoded = decode(convert_sheet(example));
    EXPECT_TRUE(decoded.notices.empty());
    EXPECT_EQ(decoded.sheet, test::without_names(example));
}

// The seed is fixed, so the generator gives the same numbers on every run, and the round printed
// on a failure can be found again.
TEST(RoundTrip, RandomValidSheets) {
    std::mt19937 random(4);
    for (int round = 0; round < 300; ++round) {
        const std::string dump = dump_of(test::random_valid_sheet(random));
        ASSERT_EQ(refusal(dump), "");
        const Decoded decoded = decode(dump);
        // The message is built only when the assertion fails, and then there is a notice, so
        // front() never meets an empty list.
        ASSERT_TRUE(decoded.notices.empty()) << decoded.notices.front();
        ASSERT_EQ(convert_sheet(decoded.sheet), dump) << "round " << round;
    }
}

// Every byte of a device's dump comes back but the global options and the
// pedal calibration, and the notices say what the device holds.
struct DeviceDump {
    std::string path;
    std::vector<std::string> notices;
};

// Words the notice in full, with the offset of the first byte that differs from the fixed value,
// so a change to the wording or to the order of offsets shows up in the tests.
std::string settings_notice(const std::string& what, const std::string& offset) {
    return "Notice: " + what + " (first at offset " + offset +
           ") are not in the sheet; converting the sheet back replaces them with Kelvorn's "
           "fixed values\n";
}

TEST(RoundTrip, DeviceDumpLosesOnlyTheDeviceSettings) {
    const std::string options = settings_notice("the device's global options", "0x919");
    const std::string calibration =
        settings_notice("the expression pedals' calibration values", "0x927");
    // In data byte 2032 the two top bits are the switch outputs. The two bytes 2033 differ in one
    // bit: 0x16 has direct select on and 0x14 has it off, with running status and MIDI merge on in
    // both. The calibration is listed as whole values of up to 255, top bits included.
    const DeviceDump dumps[] = {
        {test::example_settings_fixture,
         {options, "    data byte 2032 = 0xC0: switch 1 output on, switch 2 output on\n",
          "    data byte 2033 = 0x16: direct select on, running status on, MIDI merge on\n",
          calibration, "    ExpA min 41, ExpA max 236, ExpB min 39, ExpB max 243\n"}},
        {fixture_path,
         {options, "    data byte 2032 = 0xC0: switch 1 output on, switch 2 output on\n",
          "    data byte 2033 = 0x14: direct select off, running status on, MIDI merge on\n",
          calibration, "    ExpA min 36, ExpA max 250, ExpB min 37, ExpB max 250\n"}},
    };
    for (const DeviceDump& device : dumps) {
        if (!test::exists(device.path)) {
            std::cout << "skipped, no fixture at " << device.path << "\n";
            // Goes on to the other dump instead of skipping the whole test, so one fixture is
            // checked without the other.
            continue;
        }
        const std::string dump = test::read_file(device.path);
        ASSERT_EQ(refusal(dump), "");
        const Decoded decoded = decode(dump);
        EXPECT_EQ(decoded.notices, device.notices);
        EXPECT_TRUE(decoded.device_settings);
        const std::string again = convert_sheet(decoded.sheet);
        ASSERT_EQ(again.size(), dump_size);
        // 0x919 and 0x91A hold the low bits of the two option bytes, and 0x91E the top bit of the
        // first, set in 0xC0. The four calibration bytes differ as well, but not their flag byte
        // 0x92E: in these dumps, as in Kelvorn's fixed values, both minimums are below 128 and
        // both maximums above it.
        EXPECT_EQ(test::differing_offsets(dump, again),
                  (std::set<std::size_t>{0x919, 0x91A, 0x91E, 0x927, 0x928, 0x929, 0x92A}));
    }
}

// What the fixture's description says the device holds.
TEST(Decode, DeviceDumpHoldsOneControlChangePerPreset) {
    KELVORN_SKIP_WITHOUT_FIXTURE(fixture_path);
    const auto table = table_of(decode(test::read_file(fixture_path)).sheet);
    // The presets' rows follow one another without a gap, so this one loop covers all 100, from
    // bank 0, preset 1 to bank 9, preset 10.
    for (std::size_t row = row_of(0, 0); row <= row_of(9, 9); ++row) {
        const auto& r = (*table)[row];
        for (std::size_t column = sheet::PC1_on; column <= sheet::PC5_on; ++column) {
            EXPECT_EQ(r[column], 0) << row;
        }
        EXPECT_EQ(r[sheet::CC1_on], 1) << row;
        EXPECT_EQ(r[sheet::Note_on], 0) << row;
        EXPECT_EQ(r[sheet::ExpA_on], 1) << row;
        EXPECT_EQ(r[sheet::ExpB_on], 1) << row;
        EXPECT_EQ(r[sheet::ExpA_ctrl], 7) << row;
        EXPECT_EQ(r[sheet::ExpB_ctrl], 11) << row;
        EXPECT_EQ(r[sheet::ExpA_min], 0) << row;
        EXPECT_EQ(r[sheet::ExpA_max], 127) << row;
        EXPECT_EQ(r[sheet::ExpB_min], 0) << row;
        EXPECT_EQ(r[sheet::ExpB_max], 127) << row;
    }
    // Zero in the table is MIDI channel 1, as the sheet would show it.
    for (std::size_t column = 0; column < 10; ++column) {
        EXPECT_EQ((*table)[sheet::global_row][column], 0);
    }
}

// Top values: program 128 is stored 127, and MIDI channel 16 is stored 15.
TEST(Decode, SheetHoldsOneBasedValuesPlusOne) {
    // Rows and columns count from 0: row 2 is the first preset, column 2 its PC1 and column 27 its
    // SW1, and row 104 holds the global values, the tenth of them in column 9.
    const std::string dump =
        dump_of(test::valid_sheet().set(2, 2, "128").set(2, 27, "1").set(104, 9, "16"));
    const std::string sheet = decode(dump).sheet;
    EXPECT_EQ(line_of(sheet, 2),
              "0,1,128,1,1,1,1,0,0,0,0,0,0,127,0,0,127,0,0,0,0,0,0,0,0,0,0,1,0,0");
    EXPECT_EQ(line_of(sheet, 104), "1,1,1,1,1,1,1,1,1,16");
    // The text ends with the line end of the global values: nothing, not even an empty row, comes
    // after it.
    EXPECT_EQ(line_of(sheet, 105), "");
    EXPECT_EQ(sheet.back(), '\n');
}

// Whatever the bytes, decoding them is defined and gives a sheet of 105 lines.
TEST(Decode, AnyBytesGiveASheet) {
    std::mt19937 random(7);
    // The sizes are nothing at all, the header's seven bytes, one byte short of a dump, a whole
    // dump, and more than a dump. Reading past the end or stopping early would show in the number
    // of lines.
    for (std::size_t size : {0, 7, 2351, 2352, 4000}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        const Decoded decoded = decode(bytes);
        EXPECT_EQ(std::count(decoded.sheet.begin(), decoded.sheet.end(), '\n'), 105) << size;
    }
}

// ---- refusals ----------------------------------------------------------------

struct Broken {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string dump;
    std::string message;
};

// GoogleTest calls this when it prints a parameter. Without it, a failure would print the 2352
// bytes of the dump as well.
void PrintTo(const Broken& b, std::ostream* os) {
    *os << b.name;
}

// Takes the dump by value, so the good one stays as it is and calls can be nested to spoil two
// bytes. The offset must lie inside the dump.
std::string with(std::string dump, std::size_t offset, int value) {
    dump[offset] = static_cast<char>(value);
    return dump;
}

// Each case spoils a good dump at one place, except for the empty one and the last. The last has a
// wrong header and a high byte, and only the header is named. An F7 ahead of the end is refused as
// a byte with its top bit set, not taken for the end of the message.
std::vector<Broken> broken_dumps() {
    const std::string good = dump_of(test::valid_sheet());
    const std::string no = "Not a preset dump: ";
    const std::string top = " between F0 and F7, where every byte is below 0x80\n";
    return {
        {"empty", "",
         no + "wrong length, the file ends at offset 0x000 after 0 bytes; a dump has 2352 bytes\n"},
        {"one_short", good.substr(0, 2351),
         no + "wrong length, the file ends at offset 0x92F after 2351 bytes; a dump has 2352 "
              "bytes\n"},
        {"one_long", good + '\xF7',
         no + "wrong length, the file goes on past offset 0x92F; a dump has 2352 bytes\n"},
        {"no_F0", with(good, 0, 0x00),
         no + "wrong header, 0x00 at offset 0x000 where a dump has 0xF0\n"},
        {"other_device", with(good, 5, 0x0D),
         no + "wrong header, 0x0D at offset 0x005 where a dump has 0x0C\n"},
        {"no_F7", with(good, 0x92F, 0x00), no + "no F7 at the end, 0x00 at offset 0x92F\n"},
        {"top_bit_in_a_record", with(good, 0x007, 0x80), no + "byte 0x80 at offset 0x007" + top},
        {"F7_before_the_end", with(good, 0x926, 0xF7), no + "byte 0xF7 at offset 0x926" + top},
        {"top_bit_in_the_trailer", with(good, 0x92E, 0xFF), no + "byte 0xFF at offset 0x92E" + top},
        {"header_before_top_bit", with(with(good, 0x100, 0x80), 2, 0x21),
         no + "wrong header, 0x21 at offset 0x002 where a dump has 0x20\n"},
    };
}

// Runs once for each entry of broken_dumps, with the cases supplied further down by the
// instantiation.
class Refusal : public ::testing::TestWithParam<Broken> {};

TEST_P(Refusal, NamesWhatIsWrongAndWhere) {
    EXPECT_EQ(refusal(GetParam().dump), GetParam().message);
    // The line is the words of the refusal as data.
    const auto judged = judge_dump(GetParam().dump);
    // Stops here if the dump was accepted after all, since the result is dereferenced in the next
    // line.
    ASSERT_TRUE(judged);
    // The sentence has no line end of its own; refusal adds it for printing.
    EXPECT_EQ(refusal_sentence(*judged) + "\n", GetParam().message);
}

// What a program or the page needs to mark or explain a refusal: its kind,
// the offset, and the byte found where another belongs.
TEST(Refusals, AreDataWithTheOffsetsAndValuesTheyName) {
    using Kind = dump::Refusal::Kind;
    // In the values below the kind is followed by the size of the file, the offset, the byte
    // found, the byte a dump has there, and the offsets of several dumps. Fields that a kind does
    // not use are zero or empty, as the byte expected is for a high byte, where any value below
    // 0x80 would do.
    const std::string good = dump_of(test::valid_sheet());
    EXPECT_FALSE(judge_dump(good));
    EXPECT_EQ(judge_dump(good.substr(0, 1000)),
              (dump::Refusal{Kind::too_short, 1000, 1000, 0, 0, {}}));
    EXPECT_EQ(judge_dump(with(good, 5, 0x0D)),
              (dump::Refusal{Kind::wrong_header, 2352, 5, 0x0D, 0x0C, {}}));
    EXPECT_EQ(judge_dump(with(good, 0x92F, 0x00)),
              (dump::Refusal{Kind::no_end, 2352, 0x92F, 0x00, 0xF7, {}}));
    EXPECT_EQ(judge_dump(with(good, 0x400, 0x90)),
              (dump::Refusal{Kind::high_byte, 2352, 0x400, 0x90, 0, {}}));
    // The second argument takes the place of the word "file", for bytes that did not come from
    // one.
    EXPECT_EQ(refusal_reason(*judge_dump(good.substr(0, 6)), "message"),
              "wrong length, the message ends at offset 0x006 after 6 bytes; a dump has 2352 "
              "bytes");

    // Two dumps of 2352 bytes and a line end make 4705 bytes. The second dump starts after the
    // first and the line end, at 2353 = 0x931.
    const FoundDump several = find_preset_dump(good + "\n" + good);
    EXPECT_EQ(several.refused, (dump::Refusal{Kind::several_dumps, 4705, 0, 0, 0, {0x000, 0x931}}));
    EXPECT_EQ(several.refusal, refusal_sentence(*several.refused) + "\n");
    // The search judges bytes alone; what else a file holds is classify's.
    EXPECT_NE(find_preset_dump(test::valid_sheet().csv()).refused->kind, Kind::a_sheet);
    // The same sheet text that find_preset_dump judged only as bytes is recognised here as a
    // sheet, because classify looks at what else a file may be.
    EXPECT_EQ(classify(test::valid_sheet().csv()).found.refused->kind, Kind::a_sheet);
    EXPECT_EQ(classify("\x89PNG\r\n\x1A\n").found.refusal,
              "Not a preset dump: the file is a PNG picture\n");

    // The length is given because the third byte is zero, where a plain string literal would end.
    const std::string other("\xF0\x7E\x00\x06\x02\xF7", 6);
    const FoundDump beside = find_preset_dump(other + good + "\n");
    EXPECT_FALSE(beside.refused);
    // The dump is at offset 6, after one other message at offset 0, and the line end behind it
    // counts as one blank. Something left out is a notice and no refusal, so the dump is still
    // accepted.
    EXPECT_EQ(beside.left_out, (LeftOut{6, {0}, 1}));
    EXPECT_EQ(beside.notices,
              std::vector<std::string>{notice_line(left_out_text(*beside.left_out))});
    EXPECT_EQ(left_out_text(*beside.left_out),
              "besides the preset dump at offset 0x006, the file holds 1 other SysEx message (at "
              "0x000) and 1 blank or line end, which are left out");
}

// ValuesIn keeps copies of the cases, and the function after it names each test by its case
// instead of by a number.
INSTANTIATE_TEST_SUITE_P(Dumps, Refusal, ::testing::ValuesIn(broken_dumps()),
                         [](const auto& info) { return std::string(info.param.name); });

// A librarian's file, which no dump replaces, is said as what it holds.
TEST(SysexMessagesInWords, SayWhatALibrariansFileHolds) {
    const std::string good = dump_of(test::valid_sheet());
    const std::string other("\xF0\x7E\x00\x06\x02\xF7", 6);
    // The wording turns on three things: how many messages there are, how many of them are preset
    // dumps, and what lies between them. Line ends between messages do not change the count, but
    // beside a single dump they are mentioned. The last file is over the limit by the size of a
    // dump, and gives no words at all.
    const struct {
        std::string file;
        std::string words;
    } cases[] = {
        {good + good, "2 preset dumps"},
        {good + "\n" + good + "\n" + good, "3 preset dumps"},
        {other + good + other, "3 SysEx messages, one of them a preset dump"},
        {good + other + good, "3 SysEx messages, 2 of them preset dumps"},
        {other + "\r\n" + other, "2 SysEx messages, none of them a preset dump"},
        {other, "a SysEx message but no preset dump"},
        {good.substr(0, 1000), "a SysEx message cut short"},
        {good + "\n", "a preset dump and blanks or line ends"},
        {good + "notes", "a preset dump and other bytes"},
        // Past what the programs read of a dump file, nothing is counted.
        {good + std::string(dump_file_limit, '\n'), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sysex_messages_in_words(c.file), c.words) << c.words;
    }
}

// ---- notices -------------------------------------------------------------------

std::string notice(const std::string& what, const std::string& offset) {
    // The same wording serves every kind of byte that the sheet cannot hold; only the subject and
    // the first offset change.
    return "Notice: " + what + " (first at offset " + offset +
           ") are not in the sheet; converting the sheet back replaces them with Kelvorn's "
           "fixed values\n";
}

// What the device holds, as the lines below a settings notice say it.
std::vector<std::string> with_options(const std::string& first_offset, const std::string& first,
                                      const std::string& second) {
    // Both option bytes are listed even when only one of them differs, so the lines show all that
    // the device holds. The offset in the notice is that of the differing byte, which may be the
    // flag byte.
    return {notice("the device's global options", first_offset),
            "    data byte 2032 = " + first + "\n", "    data byte 2033 = " + second + "\n"};
}
std::vector<std::string> with_calibration(const std::string& first_offset,
                                          const std::string& values) {
    return {notice("the expression pedals' calibration values", first_offset),
            "    " + values + "\n"};
}
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    // Puts the lists behind one another in the order given, which is the order the notices must
    // have.
    std::vector<std::string> lines;
    for (auto& part : parts) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

// What an option byte reads as when the dump has Kelvorn's own value in it, for the cases that
// change only the other byte.
const std::string no_switch_bits = "0x00: switch 1 output off, switch 2 output off";
const std::string options_off = "direct select off, running status off, MIDI merge off";

// The top bits of the pedals' limits, which belong to a preset but to no cell of the sheet.
const std::string range_flags = "flag bits set on ExpA/ExpB min or max";
const std::string other = "other values in the filler and fixed bytes";

struct Extra {
    const char* name;
    // The bits are flipped, not set, so a case states only its change to the valid dump: 0x01 at
    // 0x92A turns ExpB max from 244 into 245.
    std::vector<std::pair<std::size_t, int>> flips;  // offset, bits to flip
    std::vector<std::string> notices;
};

void PrintTo(const Extra& e, std::ostream* os) {
    *os << e.name;
}

// Runs once for each Extra, each time on a fresh dump of the valid sheet.
class Notices : public ::testing::TestWithParam<Extra> {};

TEST_P(Notices, OneLinePerKindAtItsFirstOffset) {
    std::string dump = dump_of(test::valid_sheet());
    for (const auto& [offset, bits] : GetParam().flips) {
        dump[offset] = static_cast<char>(dump[offset] ^ bits);
    }
    // The flips must leave an acceptable dump. They stay below 0x80 and away from the header and
    // the final F7, so what is tested is a notice and not a refusal.
    ASSERT_EQ(refusal(dump), "");
    const Decoded decoded = decode(dump);
    EXPECT_EQ(decoded.notices, GetParam().notices);
    // The lines are the words of the findings as data.
    EXPECT_EQ(notice_lines(decoded.findings), decoded.notices);
    // Nothing here makes the check refuse a preset, so there are notices exactly when something
    // lies beyond the sheet.
    EXPECT_EQ(decoded.findings.beyond_sheet.empty(), decoded.notices.empty());
}

// Bits of one flag byte can belong to different kinds: at 0x72E, bit 2 is data index 1598, the
// ExpB max of the last preset, while bit 4 is 1600, the first filler byte. In the last case the
// notices go by kind, not by offset, so the range flag at 0x1A6 comes third although its offset is
// the lowest. The changes at 0x72F and 0x92B are of one kind and share a line, which names the
// lower offset.
INSTANTIATE_TEST_SUITE_P(
    Contents, Notices,
    ::testing::Values(
        Extra{"record_values_are_presets", {{0x007, 0x05}, {0x72A, 0x01}}, {}},
        Extra{"global_values_are_presets", {{0x907, 0x0F}, {0x911, 0x01}}, {}},
        Extra{"global_option",
              {{0x91A, 0x54}},
              with_options("0x91A", no_switch_bits,
                           "0x54: direct select off, running status on, MIDI merge on, unknown "
                           "bit 6 set")},
        Extra{"global_option_top_bit",
              {{0x91E, 0x04}},
              with_options("0x91E", "0x80: switch 1 output on, switch 2 output off",
                           "0x00: " + options_off)},
        Extra{"calibration",
              {{0x92A, 0x01}},
              with_calibration("0x92A", "ExpA min 16, ExpA max 241, ExpB min 19, ExpB max 245")},
        Extra{"calibration_top_bit",
              {{0x92E, 0x01}},
              with_calibration("0x92E", "ExpA min 144, ExpA max 241, ExpB min 19, ExpB max 244")},
        Extra{"after_the_calibration", {{0x92B, 0x01}}, {notice(other, "0x92B")}},
        Extra{"top_bit_after_the_calibration", {{0x92E, 0x10}}, {notice(other, "0x92E")}},
        Extra{"ExpA_min_flag_bit", {{0x016, 0x08}}, {notice(range_flags, "0x016")}},
        Extra{"ExpB_max_flag_bit_of_the_last_preset",
              {{0x72E, 0x04}},
              {notice(range_flags, "0x72E")}},
        Extra{"filler_flag_bit_after_the_records", {{0x72E, 0x10}}, {notice(other, "0x72E")}},
        Extra{"filler_value", {{0x72F, 0x7F}}, {notice(other, "0x72F")}},
        Extra{"global_value_top_bit", {{0x90E, 0x01}}, {notice(other, "0x90E")}},
        Extra{"fixed_flag_byte", {{0x916, 0x08}}, {notice(other, "0x916")}},
        Extra{"zero_filler", {{0x925, 0x01}}, {notice(other, "0x925")}},
        Extra{"every_kind_in_order",
              {{0x72F, 0x01}, {0x92B, 0x01}, {0x928, 0x02}, {0x919, 0x01}, {0x1A6, 0x20}},
              joined({with_options("0x919",
                                   "0x01: switch 1 output off, switch 2 output off, unknown bit "
                                   "0 set",
                                   "0x00: " + options_off),
                      with_calibration("0x928",
                                       "ExpA min 16, ExpA max 243, ExpB min 19, ExpB max 244"),
                      {notice(range_flags, "0x1A6"), notice(other, "0x72F")}})}),
    [](const auto& info) { return std::string(info.param.name); });

// A dump may hold presets the check refuses: each is named as the check names
// it, and the sheet is written anyway.
TEST(Notices, NameEveryPresetTheCheckRefuses) {
    // Starts from a table that passed the check and spoils it afterwards, as no sheet with such
    // values would get through. The second preset spoilt has equal limits, which are refused too.
    auto table = table_of(test::valid_sheet().csv());
    (*table)[row_of(0, 0)][sheet::ExpA_min] = 127;  // both pairs: the ExpA test comes first
    (*table)[row_of(0, 0)][sheet::ExpB_max] = 0;
    (*table)[row_of(3, 4)][sheet::ExpA_min] = 5;
    (*table)[row_of(3, 4)][sheet::ExpA_max] = 5;
    (*table)[row_of(9, 9)][sheet::ExpB_min] = 100;
    (*table)[row_of(9, 9)][sheet::ExpB_max] = 20;
    (*table)[sheet::global_row][4] = 16;  // channel 17, which MIDI does not have
    // Encodes the table as it stands, without another check, which is how a dump with refused
    // values comes about.
    const Decoded decoded = decode(test::encode_to_string(*table));
    const std::string refused = "Notice: kelvorn refuses this preset until it is changed: ";
    // Preset 1 of bank 0 breaks both pairs of limits but gets one notice, for ExpA. The notices go
    // by bank and preset, with the global values last.
    EXPECT_EQ(decoded.notices,
              (std::vector<std::string>{
                  refused + "Invalid value found at BANK 0 - PRESET 1. ExpA min >= ExpA max.\n",
                  refused + "Invalid value found at BANK 3 - PRESET 5. ExpA min >= ExpA max.\n",
                  refused + "Invalid value found at BANK 9 - PRESET 10. ExpB min >= ExpB max.\n",
                  "Notice: kelvorn refuses the global values until they are changed: Invalid "
                  "Global value found\n"}));
    // Makes sure of the size before the second entry is read.
    ASSERT_EQ(decoded.findings.refused_presets.size(), 3u);
    EXPECT_EQ(decoded.findings.refused_presets[1].bank, 3u);
    // Counted from 0, as bank is: the message above calls this PRESET 5.
    EXPECT_EQ(decoded.findings.refused_presets[1].pst, 4u);
    EXPECT_EQ(decoded.findings.refused_presets[1].check.column, std::size_t{sheet::ExpA_min});
    EXPECT_TRUE(decoded.findings.global_values_refused);
    EXPECT_EQ(line_of(decoded.sheet, 101),
              "9,10,1,1,1,1,1,0,0,0,0,0,0,127,0,100,20,0,0,0,0,0,0,0,0,0,0,0,0,0");
    std::string message;
    // Converting stops at the first refusal and gives no dump, whereas decode names every refused
    // preset at once.
    EXPECT_EQ(convert_sheet(decoded.sheet, &message), "");
    EXPECT_EQ(message, "Invalid value found at BANK 0 - PRESET 1. ExpA min >= ExpA max.\n");
}

}  // namespace
}  // namespace kelvorn::dump
