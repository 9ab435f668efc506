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
    EXPECT_FALSE(only_device_settings({}));
}

TEST(Comparison, NamesEachDifferingByteAndWhatItBelongsTo) {
    const Bytes file = valid_dump();
    Bytes device = file;
    device[0x400] = 0x05;   // bank 5, preset 6, ExpA min
    device[0x00E] ^= 0x40;  // bank 0, preset 1, SW1
    device[0x919] = 0x04;   // the global options
    const auto differences = compare_dumps(file, device);
    ASSERT_EQ(differences,
              (std::vector<ByteDifference>{
                  {0x00E, file[0x00E], device[0x00E]}, {0x400, 0x00, 0x05}, {0x919, 0x00, 0x04}}));
    EXPECT_EQ(difference_line(differences[1]),
              "0x400  bank 5, preset 6, ExpA min: 0x00 in the file, 0x05 on the device");
    EXPECT_EQ(owners_of(differences),
              "bank 0, preset 1; bank 5, preset 6 and the device's global options");
    EXPECT_FALSE(only_device_settings(differences));
}

TEST(Comparison, CountsTheOwnersPastTheMostItNames) {
    const Bytes file = valid_dump();
    Bytes device = file;
    for (std::size_t n = 0; n < 9; ++n) {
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
    EXPECT_EQ(owners_of(differences),
              "the device's global options and the expression pedals' calibration");
}

}  // namespace
}  // namespace kelvorn::midi
