#include "dump/settings.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>

#include "dump/decoder.h"
#include "sheet/preset_table.h"
#include "support/files.h"
#include "support/reference_dump.h"

namespace kelvorn::dump {
namespace {

std::string example_dump() {
    return test::convert_sheet(
        test::read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv"));
}

// The encoder's bytes through the settings sink.
std::string encode_with(const sheet::PresetTable& ifields, const DeviceSettings& settings) {
    std::string out;
    encode_dump(
        ifields,
        with_device_settings(settings,
                             [&out](std::uint8_t byte) { out.push_back(static_cast<char>(byte)); }),
        [](std::string_view) {});
    return out;
}

// Decoding a device's dump and converting the sheet back with the device's
// settings gives the device's dump again, byte for byte.
std::string converted_back_with_its_settings(const std::string& device_dump) {
    const Decoded decoded = decode(device_dump);
    std::string message;
    const auto table = test::checked_table(decoded.sheet, &message);
    EXPECT_EQ(message, "");
    return encode_with(*table, read_device_settings(device_dump));
}

const DeviceSettings fixture_settings{{0xC0, 0x16}, {41, 236, 39, 243}};

// The fixture was patched by hand, byte by byte, as its README says: the sink
// must put the same bits in the same places.
TEST(DeviceSettings, SinkWritesThemWhereTheDeviceKeepsThem) {
    const std::string fixture = test::read_file(test::example_settings_fixture);
    auto table = test::checked_table(
        test::read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv"));
    EXPECT_EQ(encode_with(*table, fixture_settings), fixture);
    EXPECT_EQ(test::differing_offsets(fixture, example_dump()),
              (std::set<std::size_t>{0x919, 0x91A, 0x91E, 0x927, 0x928, 0x929, 0x92A}));
}

TEST(DeviceSettings, ReadFromTheDump) {
    EXPECT_EQ(read_device_settings(test::read_file(test::example_settings_fixture)),
              fixture_settings);
    // Kelvorn's own fixed values.
    EXPECT_EQ(read_device_settings(example_dump()),
              (DeviceSettings{{0x00, 0x00}, {16, 241, 19, 244}}));
    // Past the end of a short file, zeros.
    EXPECT_EQ(read_device_settings(""), DeviceSettings{});
}

TEST(DeviceSettings, ReadFromARealDevice) {
    KELVORN_SKIP_WITHOUT_FIXTURE(test::device_dump_fixture);
    EXPECT_EQ(read_device_settings(test::read_file(test::device_dump_fixture)),
              (DeviceSettings{{0xC0, 0x14}, {36, 250, 37, 250}}));
}

TEST(DeviceSettings, KelvornsOwnSettingsChangeNothing) {
    const std::string dump = example_dump();
    auto table = test::checked_table(
        test::read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv"));
    EXPECT_EQ(encode_with(*table, read_device_settings(dump)), dump);
}

TEST(DeviceSettings, DeviceDumpComesBackWhole) {
    for (const std::string& path : {test::example_settings_fixture, test::device_dump_fixture}) {
        if (!test::exists(path)) {
            std::cout << "skipped, no fixture at " << path << "\n";
            continue;
        }
        const std::string device_dump = test::read_file(path);
        EXPECT_EQ(converted_back_with_its_settings(device_dump), device_dump) << path;
    }
}

}  // namespace
}  // namespace kelvorn::dump
