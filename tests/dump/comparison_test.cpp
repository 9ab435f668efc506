/*
 * Checks how two dumps, a file's and the device's, are compared, and how the result is worded and
 * judged. The tests start from the dump of a valid sheet and change chosen bytes in a copy.
 * compare_dumps gives the differing bytes, which feed owners_of, only_device_settings and
 * cut_from, while differences_between gives the same changes as fields for difference_line and
 * field_name. verify_report takes both dumps and returns the finished lines with an outcome. The
 * file goes first and the device second in these calls; swapped, the two values in each expected
 * line would change places.
 */
#include "dump/comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/format.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::dump {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Goes through the same conversion as a user's sheet, so the bytes have the real layout, header
// and trailer. The sheet must pass the check, since a refused one converts to an empty string and
// the tests write to fixed offsets.
Bytes valid_dump() {
    const std::string dump = kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
    return Bytes(dump.begin(), dump.end());
}

// Joins the two steps under test, finding the differences and wording them, and keeps the order in
// which differences_between gives them, so that the expected lists check the order too.
std::vector<std::string> lines_of(const Bytes& file, const Bytes& device) {
    std::vector<std::string> lines;
    for (const Difference& difference : differences_between(file, device)) {
        lines.push_back(difference_line(difference));
    }
    return lines;
}

TEST(Comparison, TheSameDumpHasNoDifference) {
    const Bytes dump = valid_dump();
    EXPECT_TRUE(compare_dumps(dump, dump).empty());
    EXPECT_TRUE(differences_between(dump, dump).empty());
    // An empty list is not "only device settings": two equal dumps must not be reported as
    // differing in the settings.
    EXPECT_FALSE(only_device_settings({}));
}

// One byte of the dump with its raw value on each side, and the lines expected for it. The raw
// values are those stored, so a program number of 14 is shown as 15, and one flag byte can give
// more than one line.
struct SheetTermsCase {
    const char* what;
    std::size_t offset;
    std::uint8_t in_file;
    std::uint8_t on_device;
    std::vector<std::string> lines;
};

// Each place of the dump in the sheet's words and numbers: the cell by its
// spreadsheet name, 1-based columns as the sheet writes them, a flag byte
// split into its flags, the device's settings by name, and what neither
// names by offset and bytes.
TEST(Comparison, NamesEachDifferenceAsTheSheetHasIt) {
    // Data bytes begin at 0x007 in groups of seven, each followed by a flag byte with their top
    // bits, bit 0 for the first. So 0x400 is the second byte of group 127, data index 127 * 7 + 1
    // = 890; at 16 values a preset that is value 10 of preset 55: bank 5, preset 6, ExpA min. Bits
    // 1 and 2 of 0x01E are data indexes 15 and 16, the last value of one preset and the first of
    // the next, hence two owners for one byte.
    const std::vector<SheetTermsCase> cases = {
        {"a program number",
         0x007,
         14,
         34,
         {"bank 0, preset 1 (C3, PC1): 15 in the file, 35 on the device"}},
        {"a value of another preset",
         0x400,
         0x00,
         0x05,
         {"bank 5, preset 6 (M58, ExpA min): 0 in the file, 5 on the device"}},
        {"an inverted flag",
         0x00E,
         0x00,
         0x01,
         {"bank 0, preset 1 (S3, PC1 on): 1 in the file, 0 on the device"}},
        {"two flags of one byte",
         0x00E,
         0x00,
         0x41,
         {"bank 0, preset 1 (S3, PC1 on): 1 in the file, 0 on the device",
          "bank 0, preset 1 (AB3, SW1): 0 in the file, 1 on the device"}},
        {"flags of two presets",
         0x01E,
         0x00,
         0x06,
         {"bank 0, preset 1 (AD3, Note on): 1 in the file, 0 on the device",
          "bank 0, preset 2 (S4, PC1 on): 1 in the file, 0 on the device"}},
        {"a top bit that no cell sets",
         0x01E,
         0x00,
         0x01,
         {"bank 0, preset 1 (Q3, top bit of ExpB max, which no cell sets): 0 in the file, 1 on "
          "the device"}},
        {"a global value",
         data_offset(globals_begin),
         0x00,
         0x02,
         {"the global values (A105, PC1 ch): 1 in the file, 3 on the device"}},
        {"filler",
         data_offset(records_end),
         0x7F,
         0x00,
         {hex_offset(data_offset(records_end)) + "  filler: 0x7F in the file, 0x00 on the device"}},
        {"a global option",
         data_offset(global_options_begin + 1),
         0x00,
         0x10,
         {"the device's global options, MIDI merge: off in the file, on on the device"}},
        {"an unknown bit of the global options",
         data_offset(global_options_begin),
         0x00,
         0x04,
         {"the device's global options, bit 2 of data byte 2032: 0 in the file, 1 on the "
          "device"}},
        {"the calibration",
         data_offset(calibration_begin),
         0x10,
         0x24,
         {"the expression pedals' calibration, ExpA min: 16 in the file, 36 on the device"}},
        {"the trailer",
         0x92C,
         0x00,
         0x01,
         {"0x92C  the trailer: 0x00 in the file, 0x01 on the device"}},
    };
    for (const SheetTermsCase& c : cases) {
        Bytes file = valid_dump();
        // The byte is set on both sides before the device's copy departs from it, so the expected
        // text does not depend on what the sheet put there, and this offset is the only one that
        // differs.
        file[c.offset] = c.in_file;
        Bytes device = file;
        device[c.offset] = c.on_device;
        EXPECT_EQ(lines_of(file, device), c.lines) << c.what;
    }
}

// As SheetTermsCase, but with no value for the file, whose byte the test sets to zero. The fields
// are listed one per difference, with an empty string where no cell holds the byte.
struct FieldCase {
    const char* what;
    std::size_t offset;
    std::uint8_t on_device;
    std::vector<std::string> fields;
};

// The field of each difference by the sheet's column header, as a list of
// differences shows it under its preset; nothing for what no cell holds.
TEST(Comparison, NamesTheFieldOfEachDifferenceByItsColumnHeader) {
    const std::vector<FieldCase> cases = {
        {"a value", 0x007, 34, {"PC1"}},
        {"two flags of one byte", 0x00E, 0x41, {"PC1 on", "SW1"}},
        {"a top bit that no cell sets", 0x01E, 0x01, {"top bit of ExpB max, which no cell sets"}},
        {"a global value", data_offset(globals_begin), 0x02, {"PC1 ch"}},
        {"a global option", data_offset(global_options_begin + 1), 0x10, {""}},
        {"filler", data_offset(records_end), 0x01, {""}},
    };
    for (const FieldCase& c : cases) {
        Bytes file = valid_dump();
        // With zero in the file, the bits of on_device are exactly the bits that differ: 0x41 at
        // 0x00E is bits 0 and 6, so two fields, PC1 on and SW1.
        file[c.offset] = 0x00;
        Bytes device = file;
        device[c.offset] = c.on_device;
        std::vector<std::string> fields;
        // A difference without a column still adds its empty name, so the list also proves that
        // the difference was found.
        for (const Difference& difference : differences_between(file, device)) {
            fields.push_back(field_name(difference));
        }
        EXPECT_EQ(fields, c.fields) << c.what;
    }
}

// A calibration value is spread over two bytes, its low seven bits at 0x927 and its top bit in the
// flag byte 0x92E. The file has 0x10, or 16; the device has 0x11 and the top bit, 17 + 128 = 145.
// Two differing bytes must give one line with the whole value.
TEST(Comparison, NamesEachSettingOnceWhereverItsBitsLie) {
    const Bytes file = valid_dump();
    Bytes device = file;
    device[data_offset(calibration_begin)] = 0x11;
    device[flag_offset_of(calibration_begin)] ^= 0x01;  // the top bit of the same value
    EXPECT_EQ(lines_of(file, device),
              (std::vector<std::string>{"the expression pedals' calibration, ExpA min: 16 in the "
                                        "file, 145 on the device"}));
}

TEST(Comparison, NamesTheOwnersOfTheDifferingBytes) {
    const Bytes file = valid_dump();
    Bytes device = file;
    device[0x400] = 0x05;   // bank 5, preset 6, ExpA min
    device[0x00E] ^= 0x40;  // bank 0, preset 1, SW1
    device[0x919] = 0x04;   // the global options
    // The bytes were changed out of order, at 0x400 before 0x00E, yet the list must come back by
    // ascending offset. The owners in the text below follow that order.
    const auto differences = compare_dumps(file, device);
    ASSERT_EQ(differences,
              (std::vector<ByteDifference>{
                  {0x00E, file[0x00E], device[0x00E]}, {0x400, 0x00, 0x05}, {0x919, 0x00, 0x04}}));
    EXPECT_EQ(owners_of(differences),
              "bank 0, preset 1; bank 5, preset 6 and the device's global options");
    // One preset among the differences is enough for a false answer, even with the global options
    // there too.
    EXPECT_FALSE(only_device_settings(differences));
}

// Nine presets differ and the limit passed is 3, so three are named and 9 - 3 = 6 are counted.
// Each preset has one changed byte here, so bytes and owners are equal in number.
TEST(Comparison, CountsTheOwnersPastTheMostItNames) {
    const Bytes file = valid_dump();
    Bytes device = file;
    for (std::size_t n = 0; n < 9; ++n) {
        device[data_offset(n * record_size)] = 0x33;  // the PC1 of presets 1 to 9 of bank 0
    }
    EXPECT_EQ(owners_of(compare_dumps(file, device), 3),
              "bank 0, preset 1; bank 0, preset 2; bank 0, preset 3 and 6 more");
}

TEST(Comparison, TellsWhenOnlyTheDevicesOwnSettingsDiffer) {
    const Bytes file = valid_dump();
    Bytes device = file;
    device[0x919] = 0x04;  // global options
    device[0x927] = 0x11;  // pedal calibration
    // Bit 0 of this flag byte is the top bit of the calibration value at 0x927. A flag byte has to
    // be judged by the bits that differ, and both bytes count as one owner in the text.
    device[0x92E] = static_cast<std::uint8_t>(device[0x92E] ^ 0x01);
    const auto differences = compare_dumps(file, device);
    EXPECT_TRUE(only_device_settings(differences));
    EXPECT_EQ(owners_of(differences),
              "the device's global options and the expression pedals' calibration");
}

// The device's dump with the PC1 of each preset in `presets` changed.
Bytes with_presets_changed(const std::vector<std::size_t>& presets) {
    Bytes device = valid_dump();
    for (const std::size_t n : presets) {
        // Presets are numbered 0 to 99 across the banks, so 60 is bank 6, preset 1, and n *
        // record_size is the data index of its PC1. Flipping the lowest bit changes the byte
        // whatever it held and keeps it below 0x80. A preset listed twice would get its old value
        // back.
        device[data_offset(n * record_size)] ^= 0x01;
    }
    return device;
}

// The end is left out: from_to(60, 100) is the 40 presets 60 to 99, and equal bounds give an empty
// list.
std::vector<std::size_t> from_to(std::size_t first, std::size_t end) {
    std::vector<std::size_t> presets;
    for (std::size_t n = first; n < end; ++n) {
        presets.push_back(n);
    }
    return presets;
}

// The device's dump with the first `values` values (data bytes, PC1 first) of
// each preset in `presets` changed, as presets with other values left there.
Bytes with_presets_rewritten(const std::vector<std::size_t>& presets,
                             std::size_t values = record_size) {
    Bytes device = valid_dump();
    for (const std::size_t n : presets) {
        for (std::size_t j = 0; j < values; ++j) {
            // data_offset steps over the flag bytes, so only the low seven bits of the values
            // change and j counts values, not bytes of the dump. At most record_size values belong
            // to the preset; more would run into the next one.
            device[data_offset(n * record_size + j)] ^= 0x01;
        }
    }
    return device;
}

struct CutCase {
    const char* what;
    Bytes device;
    std::optional<std::size_t> cut;             // compared before a send
    std::optional<std::size_t> cut_after_send;  // the device's old presets may differ by a value
};

// An interface that cuts the dump leaves every preset from the cut on with
// its old values: many presets to the last differ, in most of their values,
// and none before. Presets changed by a value or two are no cut, however
// many of them there are, nor a few presets at the end.
TEST(Comparison, TellsACutDumpFromChangedPresets) {
    // The two lists that spoil a cut from 60 on: gap loses its eleventh entry, preset 70, so the
    // run to the end is broken, and one_before gains preset 10, a difference ahead of the run.
    std::vector<std::size_t> gap = from_to(60, 100);
    gap.erase(gap.begin() + 10);
    std::vector<std::size_t> one_before = from_to(60, 100);
    one_before.insert(one_before.begin(), 10);
    Bytes flags_too = with_presets_rewritten(from_to(60, 100), 8);
    for (std::size_t n = 60; n < 100; ++n) {
        // PC1 on, one more value of each preset, through its flag byte
        const std::size_t d = n * record_size + 8;
        // Data byte 8 of each preset lies outside the eight already changed, so its top bit makes
        // a ninth differing value. For n = 60, d is 968: group 138, bit 2 of that group's flag
        // byte. This shows that values are counted by their top bits as well as their low bits.
        flags_too[flag_offset(d / data_per_group)] ^= static_cast<std::uint8_t>(1u << (d % 7));
    }
    // The cases stand on both sides of each limit. Ten presets to the end are a cut and nine are
    // not, even with every value changed. Before a send, 9 differing values of 16 in each preset
    // are enough and 8 are not; after a send, one value each is enough.
    const std::vector<CutCase> cases = {
        {"from preset 60 on, every value", with_presets_rewritten(from_to(60, 100)), 60, 60},
        {"every preset, every value", with_presets_rewritten(from_to(0, 100)), 0, 0},
        {"the last ten, every value", with_presets_rewritten(from_to(90, 100)), 90, 90},
        {"from preset 60 on, 9 values of 16", with_presets_rewritten(from_to(60, 100), 9), 60, 60},
        {"from preset 60 on, 8 values and a top bit", flags_too, 60, 60},
        {"from preset 60 on, 8 values of 16", with_presets_rewritten(from_to(60, 100), 8),
         std::nullopt, 60},
        {"from preset 60 on, one value each", with_presets_changed(from_to(60, 100)), std::nullopt,
         60},
        {"the last nine, every value", with_presets_rewritten(from_to(91, 100)), std::nullopt,
         std::nullopt},
        {"the last two, one value each", with_presets_changed(from_to(98, 100)), std::nullopt,
         std::nullopt},
        {"the last alone", with_presets_rewritten({99}), std::nullopt, std::nullopt},
        {"one in between kept", with_presets_rewritten(gap), std::nullopt, std::nullopt},
        {"one before changed", with_presets_rewritten(one_before), std::nullopt, std::nullopt},
        {"a few", with_presets_rewritten({3, 4, 5}), std::nullopt, std::nullopt},
    };
    const Bytes file = valid_dump();
    for (const CutCase& c : cases) {
        // The same pair of dumps is judged in both ways, so a case whose two answers differ shows
        // that only the Compared argument decides.
        EXPECT_EQ(cut_from(compare_dumps(file, c.device), Compared::before_send), c.cut) << c.what;
        EXPECT_EQ(cut_from(compare_dumps(file, c.device), Compared::after_send), c.cut_after_send)
            << c.what;
    }
    // Preset 60 is 6 * 10 + 0, and the words count presets from 1: bank 6, preset 1.
    EXPECT_EQ(cut_line(60),
              "from bank 6, preset 1 to the end, every preset differs: the interface probably "
              "cut the dump; try the loopback test");
}

// The presets whose PC1 is changed, by their number from 0 to 99, with the complete report
// expected for them, heading included.
struct ReportCase {
    std::vector<std::size_t> changed;
    std::vector<std::string> lines;
    VerifyReport::Outcome outcome;
};

TEST(VerifyReport, NamesTheFirstTenDifferencesAndCountsTheRest) {
    const std::string not_held =
        "the FCB1010 does not hold 'p.syx': send it with --send, then verify again";
    std::vector<std::string> ten;
    for (std::size_t n = 60; n < 70; ++n) {
        // Two heading lines stand above the presets and spreadsheet rows count from 1, so preset
        // 60 is in row 63. Its stored PC1 goes from 0 to 1, which the sheet's numbering shows as 1
        // and 2.
        const std::size_t row = n + 3;
        ten.push_back("bank 6, preset " + std::to_string(n - 59) + " (C" + std::to_string(row) +
                      ", PC1): 1 in the file, 2 on the device");
    }
    // Takes the details by value, so putting the heading in front leaves the shared list of ten as
    // it was for the next case. An empty `more` adds no line, as when exactly ten differences are
    // all listed.
    const auto lines = [&](const std::string& heading, std::vector<std::string> details,
                           const std::string& more) {
        details.insert(details.begin(), heading);
        if (!more.empty()) {
            details.push_back(more);
        }
        return details;
    };
    // The heading and the list have limits of their own: six owners are named and ten differences
    // listed. With 40 presets changed, the heading ends with 34 more and the list with 30 more.
    const std::vector<ReportCase> cases = {
        {{},
         {"The FCB1010 holds 'p.syx': its dump is the same, byte for byte."},
         VerifyReport::Outcome::same},
        {{60},
         {"The FCB1010's dump differs from 'p.syx' in 1 byte, in bank 6, preset 1:", ten[0]},
         VerifyReport::Outcome::differs},
        {from_to(60, 70),
         lines("The FCB1010's dump differs from 'p.syx' in 10 bytes, in bank 6, preset 1; bank 6, "
               "preset 2; bank 6, preset 3; bank 6, preset 4; bank 6, preset 5; bank 6, preset 6 "
               "and 4 more:",
               ten, ""),
         VerifyReport::Outcome::differs},
        {from_to(60, 100),
         lines("The FCB1010's dump differs from 'p.syx' in 40 bytes, in bank 6, preset 1; bank 6, "
               "preset 2; bank 6, preset 3; bank 6, preset 4; bank 6, preset 5; bank 6, preset 6 "
               "and 34 more:",
               ten, "and 30 more differences"),
         VerifyReport::Outcome::differs},
    };
    const Bytes file = valid_dump();
    for (const ReportCase& c : cases) {
        // Compared::before_send matters for the 40 presets from 60 to the end. After a send the
        // same bytes count as a cut, which would put another line below the heading.
        const VerifyReport report =
            verify_report(file, with_presets_changed(c.changed), "p.syx", Compared::before_send);
        EXPECT_EQ(report.lines, c.lines) << c.changed.size();
        EXPECT_EQ(report.outcome, c.outcome) << c.changed.size();
        // The failure text is empty exactly when the dumps are the same; otherwise it tells the
        // user what to do next.
        EXPECT_EQ(report.failure, c.outcome == VerifyReport::Outcome::same ? "" : not_held);
    }
}

// The cut, when the dump looks cut, comes right after the heading; without
// it, the differences are listed alone. After a send, ten presets to the end
// that differ by one value each are the device's old ones: a cut.
TEST(VerifyReport, SaysTheDumpLooksCutOnlyWhenItDoes) {
    const Bytes file = valid_dump();
    for (const Compared compared : {Compared::before_send, Compared::after_send}) {
        const VerifyReport cut =
            verify_report(file, with_presets_rewritten(from_to(60, 100)), "p.syx", compared);
        // Stops the test before lines[1] is read from a report that has only a heading.
        ASSERT_GE(cut.lines.size(), 2u);
        EXPECT_EQ(cut.lines[1], cut_line(60));
        // Two presets at the end are too few for a cut in either mode, so this report must not
        // mention one.
        const VerifyReport edited =
            verify_report(file, with_presets_changed(from_to(98, 100)), "p.syx", compared);
        for (const std::string& line : edited.lines) {
            EXPECT_EQ(line.find("cut the dump"), std::string::npos) << line;
        }
    }
    // The 40 presets here differ by one value each, which before a send reads as edits. The same
    // bytes with Compared::after_send, below, must be called a cut.
    const VerifyReport before =
        verify_report(file, with_presets_changed(from_to(60, 100)), "p.syx", Compared::before_send);
    for (const std::string& line : before.lines) {
        EXPECT_EQ(line.find("cut the dump"), std::string::npos) << line;
    }
    const VerifyReport after =
        verify_report(file, with_presets_changed(from_to(60, 100)), "p.syx", Compared::after_send);
    ASSERT_GE(after.lines.size(), 2u);
    EXPECT_EQ(after.lines[1], cut_line(60));
}

}  // namespace
}  // namespace kelvorn::dump
