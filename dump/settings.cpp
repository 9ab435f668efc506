/*
 * Reads, replaces and words six bytes that a dump carries split in two, seven bits in a data byte
 * and the top bit in a flag byte. read_device_settings joins the halves, and with_device_settings
 * splits them again while an encoder's bytes stream through. Both walk settings_indices, so its
 * order, flatten and the DeviceSettings built on reading must agree. The describing and naming
 * functions turn the joined values into text.
 */
#include "dump/settings.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "dump/format.h"
#include "dump/regions.h"

namespace kelvorn::dump {

namespace {

// Every settings byte by its data index, in the order of DeviceSettings.
constexpr std::size_t settings_count = 6;
constexpr std::array<std::size_t, settings_count> settings_indices = {
    global_options_begin,  global_options_begin + 1, calibration_begin,
    calibration_begin + 1, calibration_begin + 2,    calibration_begin + 3,
};
// The table above spells out two and four indices by hand; a region that changes its length stops
// the build here.
static_assert(global_options_begin + 2 == global_options_end);
static_assert(calibration_begin + 4 == calibration_end);

using SettingsBytes = std::array<std::uint8_t, settings_count>;

constexpr std::uint8_t top_bit = 0x80;
constexpr std::uint8_t low_bits = 0x7F;

SettingsBytes flatten(const DeviceSettings& settings) {
    const auto& o = settings.global_options;
    const auto& c = settings.calibration;
    return {o[0], o[1], c[0], c[1], c[2], c[3]};
}

std::uint8_t byte_at(std::string_view dump, std::size_t offset) {
    return offset < dump.size() ? static_cast<std::uint8_t>(dump[offset]) : 0;
}

// The byte at `offset` with the settings in place: a settings data byte
// takes its low seven bits, a flag byte the top bits of its group's
// settings bytes.
std::uint8_t overlay(const SettingsBytes& values, std::size_t offset, std::uint8_t byte) {
    // A data match returns at once, while a flag match goes on, because one flag byte can hold the
    // top bits of several settings.
    for (std::size_t i = 0; i < settings_count; ++i) {
        const std::size_t d = settings_indices[i];
        if (offset == data_offset(d)) {
            return values[i] & low_bits;
        }
        if (offset == flag_offset_of(d)) {
            const auto bit = static_cast<std::uint8_t>(1u << flag_bit_of(d));
            // Clears the setting's bit, then sets it from the value: with bit 0x04, byte 0x7F and
            // value 0x24 the result is 0x7B; with value 0xA4 it stays 0x7F.
            byte = static_cast<std::uint8_t>((byte & ~bit) | ((values[i] & top_bit) ? bit : 0));
        }
    }
    return byte;
}

// What is known of the bits of the global options, by data byte.
struct OptionBit {
    unsigned bit;
    const char* name;
};
constexpr OptionBit first_byte_bits[] = {{7, "switch 1 output"}, {6, "switch 2 output"}};
constexpr OptionBit second_byte_bits[] = {
    {1, "direct select"}, {2, "running status"}, {4, "MIDI merge"}};

constexpr const char* global_options_owner = "the device's global options";
constexpr const char* calibration_owner = "the expression pedals' calibration";

template <std::size_t N>
std::string describe_option_byte(std::size_t data_index, std::uint8_t value,
                                 const OptionBit (&known)[N]) {
    std::string line = "data byte " + std::to_string(data_index) + " = " + hex_byte(value) + ":";
    // Collects the bits that have a name, so that the second loop can list the others, and of
    // those only the ones set. Value 0x11 in the second byte reads direct select off, running
    // status off, MIDI merge on, unknown bit 0 set.
    unsigned described = 0;
    const char* separator = " ";
    for (const OptionBit& option : known) {
        line += separator;
        line += option.name;
        line += (value >> option.bit) & 1u ? " on" : " off";
        described |= 1u << option.bit;
        separator = ", ";
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(described & (1u << bit)) && ((value >> bit) & 1u)) {
            line += separator + std::string("unknown bit ") + std::to_string(bit) + " set";
        }
    }
    return line;
}

template <std::size_t N>
void name_option_bits(std::size_t data_index, std::uint8_t value, const OptionBit (&known)[N],
                      std::vector<NamedSetting>& settings) {
    // Adds eight entries whatever the value, clear bits included, so that the lists of two dumps
    // can be compared entry by entry.
    for (unsigned bit = 0; bit < 8; ++bit) {
        const bool set = ((value >> bit) & 1u) != 0;
        const auto named =
            std::find_if(std::begin(known), std::end(known),
                         [bit](const OptionBit& option) { return option.bit == bit; });
        if (named != std::end(known)) {
            settings.push_back({global_options_owner, named->name, set ? "on" : "off"});
        } else {
            settings.push_back(
                {global_options_owner,
                 "bit " + std::to_string(bit) + " of data byte " + std::to_string(data_index),
                 set ? "1" : "0"});
        }
    }
}

}  // namespace

DeviceSettings read_device_settings(std::string_view dump) {
    SettingsBytes values{};
    for (std::size_t i = 0; i < settings_count; ++i) {
        const std::size_t d = settings_indices[i];
        // A set flag bit becomes 0x80 of the value: data byte 0x24 with its flag set reads as
        // 0xA4, which is 164.
        const bool top = (byte_at(dump, flag_offset_of(d)) >> flag_bit_of(d)) & 1u;
        values[i] = static_cast<std::uint8_t>((byte_at(dump, data_offset(d)) & low_bits) |
                                              (top ? top_bit : 0));
    }
    return DeviceSettings{{values[0], values[1]}, {values[2], values[3], values[4], values[5]}};
}

// Encodes an empty table and reads the settings back, so the values come from the encoder itself
// and no second list of them has to be kept in step. The text the encoder reports is dropped.
DeviceSettings fixed_device_settings() {
    std::string dump;
    encode_dump(
        sheet::PresetTable{},
        [&dump](std::uint8_t byte) { dump.push_back(static_cast<char>(byte)); },
        [](std::string_view) {});
    return read_device_settings(dump);
}

ByteSink with_device_settings(const DeviceSettings& settings, ByteSink out) {
    // The sink counts offsets from 0 and never starts over, so each dump needs a fresh one and its
    // bytes must arrive in order from the first. It holds its own flattened copy of the settings.
    return [values = flatten(settings), out = std::move(out), offset = std::size_t{0}](
               std::uint8_t byte) mutable { out(overlay(values, offset++, byte)); };
}

std::vector<std::string> describe_global_options(const DeviceSettings& settings) {
    return {
        describe_option_byte(global_options_begin, settings.global_options[0], first_byte_bits),
        describe_option_byte(global_options_begin + 1, settings.global_options[1],
                             second_byte_bits),
    };
}

std::string describe_calibration(const DeviceSettings& settings) {
    const auto& c = settings.calibration;
    return "ExpA min " + std::to_string(c[0]) + ", ExpA max " + std::to_string(c[1]) +
           ", ExpB min " + std::to_string(c[2]) + ", ExpB max " + std::to_string(c[3]);
}

}  // namespace kelvorn::dump

namespace kelvorn::dump {

std::vector<NamedSetting> named_settings(const DeviceSettings& settings) {
    std::vector<NamedSetting> named;
    name_option_bits(global_options_begin, settings.global_options[0], first_byte_bits, named);
    name_option_bits(global_options_begin + 1, settings.global_options[1], second_byte_bits, named);
    // Must follow the order of DeviceSettings::calibration, whose index picks the name.
    constexpr std::array<const char*, 4> pedal_ends = {"ExpA min", "ExpA max", "ExpB min",
                                                       "ExpB max"};
    for (std::size_t i = 0; i < pedal_ends.size(); ++i) {
        named.push_back(
            {calibration_owner, pedal_ends[i], std::to_string(settings.calibration[i])});
    }
    return named;
}

}  // namespace kelvorn::dump
