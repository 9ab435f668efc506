// Comparing the dump a device sent with the dump in a file, and the lines
// that tell the user where they differ in the terms of the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvorn::midi {

struct ByteDifference {
    std::size_t offset;
    std::uint8_t expected;  // in the file
    std::uint8_t actual;    // on the device

    friend bool operator==(const ByteDifference&, const ByteDifference&) = default;
};

// The bytes in which two dumps of the same length differ, in file order.
std::vector<ByteDifference> compare_dumps(std::span<const std::uint8_t> expected,
                                          std::span<const std::uint8_t> actual);

// "0x400  bank 5, preset 6, ExpA min: 0x00 in the file, 0x05 on the device"
std::string difference_line(const ByteDifference& difference);

// What the differing bytes belong to, each named once in file order:
// "bank 5, preset 6; the global values and the device's global options".
// Past `most` owners, the rest are counted: "... and 3 more".
std::string owners_of(const std::vector<ByteDifference>& differences, std::size_t most = 6);

// True when every difference lies in the device's own settings (global
// options, pedal calibration), which a user may change on the device after
// a dump was loaded.
bool only_device_settings(const std::vector<ByteDifference>& differences);

// What --verify tells the user once the device's dump is in, against the dump
// in the file named `file`.
struct VerifyReport {
    std::vector<std::string> lines;  // printed as they are
    std::string failure;             // empty when the dumps are the same
};

// The lines name the number of differing bytes and their owners, then the
// first `shown` differences and how many more there are.
VerifyReport verify_report(const std::vector<ByteDifference>& differences, const std::string& file,
                           std::size_t shown = 10);

}  // namespace kelvorn::midi
