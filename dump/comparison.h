// Comparing the dump a device sent with the dump in a file, and the lines
// that tell the user where they differ in the terms of the sheet: the preset
// and its cell with the numbers the sheet holds, the device's own settings by
// name. Free of any MIDI system, so that kelvorn-midi --verify and the browser
// page say the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dump/regions.h"

namespace kelvorn::dump {

struct ByteDifference {
    std::size_t offset;
    std::uint8_t expected;  // in the file
    std::uint8_t actual;    // on the device

    friend bool operator==(const ByteDifference&, const ByteDifference&) = default;
};

// The bytes in which two dumps of the same length differ, in file order.
std::vector<ByteDifference> compare_dumps(std::span<const std::uint8_t> expected,
                                          std::span<const std::uint8_t> actual);

// One difference as the user knows the place: a sheet cell with the numbers
// written in it, one of the device's own settings with its value, or (where
// neither the sheet nor the device has a name for it) the byte itself.
struct Difference {
    enum class Kind : std::uint8_t {
        cell,       // a preset's value or flag, or a global value: `place`, `cell`
        range_bit,  // the top bit of ExpA/ExpB min or max, which no cell sets: `place`, `cell`
        setting,    // one of the device's own settings: `owner`, `name`
        bytes,      // filler or fixed bytes: `offset`, `bits`
    };
    Kind kind = Kind::bytes;
    Place place;
    std::optional<SheetCell> cell;
    std::string owner;  // setting: "the device's global options", ...
    std::string name;   // setting: "MIDI merge", "ExpA min", ...
    std::size_t offset = 0;
    std::uint8_t bits = 0;  // bytes: the bits of a flag byte that differ
    // In the file and on the device: the sheet's number or the setting's
    // value ("15", "on"); for bytes, the bytes in hex ("0x7F").
    std::string in_file;
    std::string on_device;
};

// Every difference between two dumps of a dump's length, in file order; a
// flag byte splits into the flags that differ, and each setting of the
// device that differs comes once.
std::vector<Difference> differences_between(std::span<const std::uint8_t> expected,
                                            std::span<const std::uint8_t> actual);

// The field of a cell or range_bit difference as the sheet's header line
// names its column: "PC1", "PC1 on", "PC1 ch", "top bit of ExpA min, which no
// cell sets"; empty for the other kinds.
std::string field_name(const Difference& difference);

// "bank 0, preset 1 (C3, PC1): 15 in the file, 35 on the device"
// "bank 0, preset 1 (S3, PC1 on): 1 in the file, 0 on the device"
// "the global values (A105, PC1 ch): 1 in the file, 3 on the device"
// "the device's global options, MIDI merge: off in the file, on on the device"
// "0x7AB  filler: 0x7F in the file, 0x00 on the device"
std::string difference_line(const Difference& difference);

// What the differing bytes belong to, each named once in file order:
// "bank 5, preset 6; the global values and the device's global options".
// Past `most` owners, the rest are counted: "... and 3 more".
std::string owners_of(const std::vector<ByteDifference>& differences, std::size_t most = 6);

// True when every difference lies in the device's own settings (global
// options, pedal calibration), which a user may change on the device after
// a dump was loaded.
bool only_device_settings(const std::vector<ByteDifference>& differences);

// A dump is said to look cut only on strong evidence: an interface that drops
// the rest of a dump leaves the presets after the cut with their old values,
// so at least this many presets, from one preset to the last, all differ.
inline constexpr std::size_t cut_least_presets = 10;

// When the device's dump is compared with the file. After the file was sent,
// the presets after a cut are the device's old ones, which may differ from
// the file's by a single value each: how many values differ tells nothing.
// Before a send, the device's presets are the owner's old ones, and the last
// presets edited by a value or two each are no cut: more than half of the
// values (a data byte with its top bit) of those presets must differ.
enum class Compared : std::uint8_t { before_send, after_send };

// The first preset (0..99, bank * 10 + preset index) of a dump that looks
// cut: every preset from it to the last differs, none before it, there are
// at least `cut_least_presets` of them, and (`before_send`) they differ in
// most of their values.
std::optional<std::size_t> cut_from(const std::vector<ByteDifference>& differences,
                                    Compared compared);

// "from bank 6, preset 1 to the end, every preset differs: the interface
// probably cut the dump; try the loopback test"
std::string cut_line(std::size_t first_preset);

// What a verify tells the user once the device's dump is in, against the
// dump in the file named `file`.
struct VerifyReport {
    enum class Outcome : std::uint8_t { same, differs, only_device_settings };
    Outcome outcome = Outcome::same;
    std::vector<std::string> lines;  // printed as they are
    // Why the check failed, one line: empty when the dumps are the same.
    std::string failure;
};

// The lines: the number of differing bytes and their owners; the cut, if the
// dump looks cut (cut_from); then the first `shown` differences, and how many more
// there are.
VerifyReport verify_report(std::span<const std::uint8_t> expected,
                           std::span<const std::uint8_t> actual, const std::string& file,
                           Compared compared, std::size_t shown = 10);

}  // namespace kelvorn::dump
