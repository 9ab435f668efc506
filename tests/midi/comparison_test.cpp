/*
 * Checks how two FCB1010 dumps are compared and how the result is put into words. A test takes the
 * dump of one valid sheet, changes bytes at known offsets in a copy that plays the device, and
 * passes both to compare_dumps. The resulting list of differences then feeds the functions that
 * name owners, word single lines, recognise a change of device settings alone, or build the whole
 * --verify report. Expected texts rest on what that sheet holds at the changed offsets, so editing
 * the sheet can break them.
 */
#include "midi/comparison.h"

#include <gtest/gtest.h>

#include <string>

#include "midi/port.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi {
namespace {

Bytes valid_dump() {
    const std::string dump = kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
    return Bytes(dump.begin(), dump.end());
}

TEST(Comparison, TheSameDumpHasNoDifference) {
    const Bytes dump = valid_dump();
    EXPECT_TRUE(compare_dumps(dump, dump).empty());
    // An empty list must give false, or identical dumps would count as differing in their
    // settings.
    EXPECT_FALSE(only_device_settings({}));
}

TEST(Comparison, NamesEachDifferingByteAndWhatItBelongsTo) {
    const Bytes file = valid_dump();
    Bytes device = file;
    device[0x400] = 0x05;   // bank 5, preset 6, ExpA min
    // XOR changes the byte whatever the sheet put there, so the expectation below reads both
    // values from the dumps instead of spelling them out.
    device[0x00E] ^= 0x40;  // bank 0, preset 1, SW1
    device[0x919] = 0x04;   // the global options
    const auto differences = compare_dumps(file, device);
    // The differences come in order of offset, although 0x400 was changed before 0x00E.
    ASSERT_EQ(differences,
              (std::vector<ByteDifference>{
                  {0x00E, file[0x00E], device[0x00E]}, {0x400, 0x00, 0x05}, {0x919, 0x00, 0x04}}));
    EXPECT_EQ(difference_line(differences[1]),
              "0x400  bank 5, preset 6, ExpA min: 0x00 in the file, 0x05 on the device");
    EXPECT_EQ(owners_of(differences),
              "bank 0, preset 1; bank 5, preset 6 and the device's global options");
    // One differing preset byte is enough for false, even with the global options among the
    // differences.
    EXPECT_FALSE(only_device_settings(differences));
}

TEST(Comparison, CountsTheOwnersPastTheMostItNames) {
    const Bytes file = valid_dump();
    Bytes device = file;
    for (std::size_t n = 0; n < 9; ++n) {
        // A preset has 16 data bytes, and one extra byte follows every seven, hence the n * 16 /
        // 7, rounded down. For n = 1 this is 7 + 16 + 2 = 25.
        device[7 + n * 16 + n * 16 / 7] = 0x33;  // the PC1 of presets 1 to 9 of bank 0
    }
    EXPECT_EQ(owners_of(compare_dumps(file, device), 3),
              "bank 0, preset 1; bank 0, preset 2; bank 0, preset 3 and 6 more");
}

TEST(Comparison, TellsWhenOnlyTheDevicesOwnSettingsDiffer) {
    const Bytes file = valid_dump();
    Bytes device = file;
    device[0x919] = 0x04;  // global options
    device[0x927] = 0x11;  // pedal calibration
    device[0x92E] = static_cast<std::uint8_t>(device[0x92E] ^ 0x01);
    const auto differences = compare_dumps(file, device);
    EXPECT_TRUE(only_device_settings(differences));
    // Three differences give two owners, as an owner is named once however many of its bytes
    // differ.
    EXPECT_EQ(owners_of(differences),
              "the device's global options and the expression pedals' calibration");
}

// n differences, one every 0x12 bytes from 0x400, each 0x05 on the device.
std::vector<ByteDifference> spread_differences(std::size_t n) {
    const Bytes file = valid_dump();
    Bytes device = file;
    for (std::size_t k = 0; k < n; ++k) {
        // A step of 18 bytes is just under one preset's share of the dump, so the first eleven
        // changes fall in eleven different presets. A byte that already held 0x05 would yield no
        // difference and leave fewer than n.
        device[0x400 + k * 0x12] = 0x05;
    }
    return compare_dumps(file, device);
}

// The lines of the first eleven of them.
const std::vector<std::string> difference_lines = {
    "0x400  bank 5, preset 6, ExpA min: 0x00 in the file, 0x05 on the device",
    "0x412  bank 5, preset 7, ExpA min: 0x00 in the file, 0x05 on the device",
    "0x424  bank 5, preset 8, ExpA min: 0x00 in the file, 0x05 on the device",
    "0x436  bank 5, preset 9, PC5 on and CC2 on and ExpA on: 0x57 in the file, 0x05 on the device",
    "0x448  bank 5, preset 10, ExpA ctrl: 0x00 in the file, 0x05 on the device",
    "0x45A  bank 6, preset 1, ExpA ctrl: 0x00 in the file, 0x05 on the device",
    "0x46C  bank 6, preset 2, ExpA ctrl: 0x00 in the file, 0x05 on the device",
    "0x47E  bank 6, preset 3, PC4 on and CC1 on and CC2 on: 0x2F in the file, 0x05 on the device",
    "0x490  bank 6, preset 4, CC2 value: 0x00 in the file, 0x05 on the device",
    "0x4A2  bank 6, preset 5, CC2 value: 0x00 in the file, 0x05 on the device",
};

// Six owners are named before the rest are counted; the text stops at "and " so that each case can
// add its own number.
const std::string owners =
    "bank 5, preset 6; bank 5, preset 7; bank 5, preset 8; bank 5, preset 9; bank 5, preset 10; "
    "bank 6, preset 1 and ";

std::vector<std::string> report_lines(const std::string& heading, std::size_t shown,
                                      const std::string& more = "") {
    std::vector<std::string> lines = {heading};
    // shown must not exceed the size of difference_lines, or the range runs past its end.
    lines.insert(lines.end(), difference_lines.begin(),
                 difference_lines.begin() + static_cast<long>(shown));
    if (!more.empty()) {
        lines.push_back(more);
    }
    return lines;
}

// An empty failure stands for a device that holds the file.
struct ReportCase {
    std::size_t differences;
    std::vector<std::string> lines;
    std::string failure;
};

TEST(VerifyReport, NamesTheFirstTenDifferencesAndCountsTheRest) {
    const std::string not_held =
        "the FCB1010 does not hold 'p.syx': send it with --send, then verify again";
    // The counts sit at the edges: 1 needs the singular "byte", 10 is the most listed without a
    // closing line, and 11 is the first to need one.
    const std::vector<ReportCase> cases = {
        {0, {"The FCB1010 holds 'p.syx': its dump is the same, byte for byte."}, ""},
        {1,
         report_lines("The FCB1010's dump differs from 'p.syx' in 1 byte, in bank 5, preset 6:", 1),
         not_held},
        {10,
         report_lines(
             "The FCB1010's dump differs from 'p.syx' in 10 bytes, in " + owners + "4 more:", 10),
         not_held},
        {11,
         report_lines(
             "The FCB1010's dump differs from 'p.syx' in 11 bytes, in " + owners + "5 more:", 10,
             "and 1 byte more"),
         not_held},
    };
    for (const ReportCase& c : cases) {
        const VerifyReport report = verify_report(spread_differences(c.differences), "p.syx");
        EXPECT_EQ(report.lines, c.lines) << c.differences;
        EXPECT_EQ(report.failure, c.failure) << c.differences;
    }
}

}  // namespace
}  // namespace kelvorn::midi
