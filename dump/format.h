// The FCB1010 preset dump: one MIDI System Exclusive message of 2352 bytes,
// described byte by byte. Both the encoder and the decoder read the layout
// from here.
//
//   0x000..0x006  header   F0 00 20 32 01 0C 0F
//   0x007..0x926  body     292 groups: seven data bytes, then one flag byte
//   0x927..0x92F  trailer  10 71 13 74 00 00 00 0A F7
//
// Bit k of a flag byte is the top bit of the group's k-th data byte. The 2044
// data bytes are the 100 preset records of 16 values, 416 filler bytes, the
// ten global values and 18 more filler bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sheet/preset_table.h"

namespace kelvorn::dump {

inline constexpr std::size_t dump_size = 2352;

// The bytes that open and close every System Exclusive message.
inline constexpr std::uint8_t sysex_start = 0xF0;
inline constexpr std::uint8_t sysex_end = 0xF7;

inline constexpr std::array<std::uint8_t, 7> header = {0xF0, 0x00, 0x20, 0x32, 0x01, 0x0C, 0x0F};
inline constexpr std::array<std::uint8_t, 9> trailer = {0x10, 0x71, 0x13, 0x74, 0x00,
                                                        0x00, 0x00, 0x0A, 0xF7};

inline constexpr std::size_t body_begin = header.size();             // 0x007
inline constexpr std::size_t body_end = dump_size - trailer.size();  // 0x927
inline constexpr std::size_t data_per_group = 7;
inline constexpr std::size_t group_size = data_per_group + 1;
inline constexpr std::size_t group_count = (body_end - body_begin) / group_size;  // 292
inline constexpr std::size_t data_count = group_count * data_per_group;           // 2044

// Offset in the file of the data byte with data index `d`.
constexpr std::size_t data_offset(std::size_t d) {
    return body_begin + d + d / data_per_group;
}

// Offset in the file of the flag byte of group `g`.
constexpr std::size_t flag_offset(std::size_t g) {
    return body_begin + g * group_size + data_per_group;
}

// The data stream.
inline constexpr std::size_t record_size = 16;
inline constexpr std::size_t record_count = sheet::preset_count;
inline constexpr std::size_t records_end = record_count * record_size;  // data index 1600
inline constexpr std::size_t globals_begin = 2016;
inline constexpr std::size_t globals_end = globals_begin + sheet::global_value_count;  // 2026
inline constexpr std::size_t zero_filler_begin = 2032;
inline constexpr std::uint8_t filler = 0x7F;
inline constexpr std::uint8_t zero_filler = 0x00;

// Record n holds columns 2..17 of preset row preset_row(n / 10, n % 10), in
// column order: record position j is column first_value_column + j.
constexpr std::size_t record_row(std::size_t n) {
    return sheet::preset_row(n / sheet::presets_per_bank, n % sheet::presets_per_bank);
}

// Where the flag bit of each record position comes from.
struct FlagBit {
    enum Kind : std::uint8_t { inverted, direct, zero };
    Kind kind;
    std::size_t column;  // the flag column of the same preset row
};

inline constexpr std::array<FlagBit, record_size> flag_bit_by_record_position = {{
    {FlagBit::inverted, sheet::PC1_on},   // PC1
    {FlagBit::inverted, sheet::PC2_on},   // PC2
    {FlagBit::inverted, sheet::PC3_on},   // PC3
    {FlagBit::inverted, sheet::PC4_on},   // PC4
    {FlagBit::inverted, sheet::PC5_on},   // PC5
    {FlagBit::inverted, sheet::CC1_on},   // CC1 ctrl
    {FlagBit::direct, sheet::SW1},        // CC1 value
    {FlagBit::inverted, sheet::CC2_on},   // CC2 ctrl
    {FlagBit::direct, sheet::SW2},        // CC2 value
    {FlagBit::inverted, sheet::ExpA_on},  // ExpA ctrl
    {FlagBit::zero, 0},                   // ExpA min
    {FlagBit::zero, 0},                   // ExpA max
    {FlagBit::inverted, sheet::ExpB_on},  // ExpB ctrl
    {FlagBit::zero, 0},                   // ExpB min
    {FlagBit::zero, 0},                   // ExpB max
    {FlagBit::inverted, sheet::Note_on},  // Note
}};

// Flag bytes up to this offset carry the bits of their data bytes; every later
// one has a fixed value.
inline constexpr std::size_t last_computed_flag_offset = 0x72E;

// The fixed value of the flag byte at `offset` (past the computed ones).
constexpr std::uint8_t fixed_flag_value(std::size_t offset) {
    switch (offset) {
        case 0x90E:
            return 0x00;
        case 0x916:
            return 0x78;
        case 0x91E:
            return 0x03;
        case 0x926:
            return 0x00;
        default:
            return 0x7F;
    }
}

// Where data index `d` has its top bit: bit d % 7 of its group's flag byte.
constexpr std::size_t flag_offset_of(std::size_t d) {
    return flag_offset(d / data_per_group);
}
constexpr unsigned flag_bit_of(std::size_t d) {
    return static_cast<unsigned>(d % data_per_group);
}

// The way back from an offset within the groups: whether it holds a flag
// byte, and which data index it (or bit `bit` of its flag byte) stands for.
constexpr bool is_flag_offset(std::size_t offset) {
    return offset >= body_begin && (offset - body_begin) % group_size == data_per_group;
}
constexpr std::size_t data_index_at(std::size_t offset) {
    const std::size_t in_body = offset - body_begin;
    return in_body / group_size * data_per_group + in_body % group_size;
}
constexpr std::size_t data_index_at(std::size_t flag_byte_offset, unsigned bit) {
    return (flag_byte_offset - body_begin) / group_size * data_per_group + bit;
}

// The device's own settings, which no sheet column carries and Kelvorn writes
// as fixed values. Data bytes 2032 and 2033, zero filler here, hold the global
// options (switch behaviour, direct select, running status, MIDI merge). The
// device counts the first eight trailer bytes as one more group, data indices
// 2044..2050 and their flag byte, and keeps the expression pedals'
// calibration in data bytes 2044..2047; Kelvorn's trailer begins with one
// fixed such group.
inline constexpr std::size_t global_options_begin = zero_filler_begin;
inline constexpr std::size_t global_options_end = global_options_begin + 2;
inline constexpr std::size_t calibration_begin = data_count;
inline constexpr std::size_t calibration_end = calibration_begin + 4;

static_assert(data_offset(calibration_begin) == body_end);
static_assert(flag_offset(group_count) == dump_size - 2);
static_assert(data_index_at(data_offset(2044)) == 2044 && is_flag_offset(flag_offset(7)));

}  // namespace kelvorn::dump
