// The device's own settings in a preset dump: its global options and the
// expression pedals' calibration. No sheet column carries them, and Kelvorn
// writes fixed values in their place, unless it takes them from a dump that
// the device saved.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dump/encoder.h"

namespace kelvorn::dump {

struct DeviceSettings {
    // Data bytes 2032 and 2033, top bits included.
    std::array<std::uint8_t, 2> global_options{};
    // Data bytes 2044..2047: ExpA min, ExpA max, ExpB min, ExpB max, as the
    // pedals' sensors read at their ends (0..255).
    std::array<std::uint8_t, 4> calibration{};

    bool operator==(const DeviceSettings&) const = default;
};

// The settings a dump holds; bytes past the end of a short dump read as 0.
DeviceSettings read_device_settings(std::string_view dump);

// The fixed values that Kelvorn writes in their place.
DeviceSettings fixed_device_settings();

// A sink for the encoder that passes every byte on to `out`, but for the
// bytes and flag bits of the settings, which it takes from `settings`.
ByteSink with_device_settings(const DeviceSettings& settings, ByteSink out);

// The settings in words, for the decoder's notices: one line for each byte
// of the global options, bit by bit as far as the bits are known, and one
// line of the four calibration values in decimal.
std::vector<std::string> describe_global_options(const DeviceSettings& settings);
std::string describe_calibration(const DeviceSettings& settings);

// One of the device's own settings by name, for comparing two dumps: every
// bit of the global options (those whose meaning is known by it, the others
// as "bit 3 of data byte 2032") and the four calibration values.
struct NamedSetting {
    std::string owner;  // "the device's global options", "the expression pedals' calibration"
    std::string name;   // "MIDI merge", "bit 3 of data byte 2032", "ExpA min"
    std::string value;  // "on", "off", "1", "0", "36"
};

// The same list, in the same order, for every dump.
std::vector<NamedSetting> named_settings(const DeviceSettings& settings);

}  // namespace kelvorn::dump
