// The columns of a preset sheet: what each one holds, how its text becomes
// the stored value, and which values are allowed. The check, `kelvorn
// --check`, the sheet writer and the decoder all read them from here, and the
// README's table of columns is tested against them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sheet/reader.h"

namespace kelvorn::sheet {

inline constexpr std::size_t bank_count = 10;
inline constexpr std::size_t presets_per_bank = 10;
inline constexpr std::size_t preset_count = bank_count * presets_per_bank;
inline constexpr std::size_t first_preset_row = 2;
inline constexpr std::size_t global_row = 104;
inline constexpr std::size_t global_value_count = 10;

// The columns of a preset row.
enum Column : std::size_t {
    PC1 = 2,
    PC2,
    PC3,
    PC4,
    PC5,
    CC1_ctrl,
    CC1_value,
    CC2_ctrl,
    CC2_value,
    ExpA_ctrl,
    ExpA_min,
    ExpA_max,
    ExpB_ctrl,
    ExpB_min,
    ExpB_max,
    Note,
    PC1_on,
    PC2_on,
    PC3_on,
    PC4_on,
    PC5_on,
    CC1_on,
    CC2_on,
    ExpA_on,
    ExpB_on,
    SW1,
    SW2,
    Note_on,
};

inline constexpr std::size_t first_value_column = PC1;
inline constexpr std::size_t last_value_column = Note;
inline constexpr std::size_t first_flag_column = PC1_on;
inline constexpr std::size_t last_flag_column = Note_on;

// The sheet row of bank index `bank` (0..9) and preset index `pst` (0..9).
constexpr std::size_t preset_row(std::size_t bank, std::size_t pst) {
    return bank * presets_per_bank + pst + first_preset_row;
}

// How a cell's number n, within the entries of its column, becomes its
// stored value, and which stored values pass.
enum class Kind : std::uint8_t {
    unread,     // never converted: any text
    one_based,  // stored n - 1; entries 1..128, stored 0..127
    // A MIDI channel, stored as a 1-based value is; MIDI has 16 channels,
    // so valid 0..15, entries 1..16.
    channel,
    seven_bit,  // stored n; entries 0..127
    flag,       // stored n; entries 0 and 1
};

struct ColumnInfo {
    std::string_view letter;  // as a spreadsheet heads the column
    std::string_view name;    // as the sheet's header line and the messages name it
    Kind kind;
    std::string_view allowed;  // what to write in the cell, in a musician's words
};

inline constexpr std::string_view program_number = "a program number from 1 to 128";
inline constexpr std::string_view seven_bit_number = "a number from 0 to 127";
inline constexpr std::string_view on_or_off = "1 (on) or 0 (off)";
inline constexpr std::string_view switch_state = "1 (closed) or 0 (open)";
inline constexpr std::string_view midi_channel = "a MIDI channel from 1 to 16";

inline constexpr std::array<ColumnInfo, sheet_columns> preset_columns = {{
    {"A", "Bank", Kind::unread, "anything"},
    {"B", "Preset", Kind::unread, "anything"},
    {"C", "PC1", Kind::one_based, program_number},
    {"D", "PC2", Kind::one_based, program_number},
    {"E", "PC3", Kind::one_based, program_number},
    {"F", "PC4", Kind::one_based, program_number},
    {"G", "PC5", Kind::one_based, program_number},
    {"H", "CC1 ctrl", Kind::seven_bit, seven_bit_number},
    {"I", "CC1 value", Kind::seven_bit, seven_bit_number},
    {"J", "CC2 ctrl", Kind::seven_bit, seven_bit_number},
    {"K", "CC2 value", Kind::seven_bit, seven_bit_number},
    {"L", "ExpA ctrl", Kind::seven_bit, seven_bit_number},
    {"M", "ExpA min", Kind::seven_bit, seven_bit_number},
    {"N", "ExpA max", Kind::seven_bit, seven_bit_number},
    {"O", "ExpB ctrl", Kind::seven_bit, seven_bit_number},
    {"P", "ExpB min", Kind::seven_bit, seven_bit_number},
    {"Q", "ExpB max", Kind::seven_bit, seven_bit_number},
    {"R", "Note", Kind::seven_bit, seven_bit_number},
    {"S", "PC1 on", Kind::flag, on_or_off},
    {"T", "PC2 on", Kind::flag, on_or_off},
    {"U", "PC3 on", Kind::flag, on_or_off},
    {"V", "PC4 on", Kind::flag, on_or_off},
    {"W", "PC5 on", Kind::flag, on_or_off},
    {"X", "CC1 on", Kind::flag, on_or_off},
    {"Y", "CC2 on", Kind::flag, on_or_off},
    {"Z", "ExpA on", Kind::flag, on_or_off},
    {"AA", "ExpB on", Kind::flag, on_or_off},
    {"AB", "SW1", Kind::flag, switch_state},
    {"AC", "SW2", Kind::flag, switch_state},
    {"AD", "Note on", Kind::flag, on_or_off},
}};

// The global row: the MIDI channel of each function. MIDI has channels 1 to
// 16; a dump that holds another channel sends on none the device has.
inline constexpr std::array<ColumnInfo, global_value_count> global_columns = {{
    {"A", "PC1 ch", Kind::channel, midi_channel},
    {"B", "PC2 ch", Kind::channel, midi_channel},
    {"C", "PC3 ch", Kind::channel, midi_channel},
    {"D", "PC4 ch", Kind::channel, midi_channel},
    {"E", "PC5 ch", Kind::channel, midi_channel},
    {"F", "CC1 ch", Kind::channel, midi_channel},
    {"G", "CC2 ch", Kind::channel, midi_channel},
    {"H", "ExpA ch", Kind::channel, midi_channel},
    {"I", "ExpB ch", Kind::channel, midi_channel},
    {"J", "Note ch", Kind::channel, midi_channel},
}};

// The global values by name: their columns in global_columns.
namespace global_column {
enum : std::size_t {
    pc1_ch,
    pc2_ch,
    pc3_ch,
    pc4_ch,
    pc5_ch,
    cc1_ch,
    cc2_ch,
    exp_a_ch,
    exp_b_ch,
    note_ch
};
}  // namespace global_column
static_assert(global_column::note_ch + 1 == global_value_count);

// The two pedal ranges: min must be below max.
struct PedalRange {
    std::size_t min;
    std::size_t max;
    std::string_view pedal;  // as the check's message names it
};
inline constexpr std::array<PedalRange, 2> pedal_ranges = {{
    {ExpA_min, ExpA_max, "ExpA"},
    {ExpB_min, ExpB_max, "ExpB"},
}};

static_assert(preset_columns[PC1].name == "PC1" && preset_columns[Note_on].name == "Note on");
static_assert(preset_columns[ExpB_max].letter == "Q" && preset_columns[Note_on].letter == "AD");

// Stored values and their test, by kind of column.
constexpr std::uint8_t stored_value(Kind kind, std::uint32_t n) {
    const bool counted_from_one = kind == Kind::one_based || kind == Kind::channel;
    return static_cast<std::uint8_t>((n - (counted_from_one ? 1u : 0u)) & 0xFFu);
}
constexpr bool is_valid(Kind kind, std::uint8_t stored) {
    switch (kind) {
        case Kind::flag:
            return stored <= 1;
        case Kind::channel:
            return stored < 16;
        default:
            return stored < 128;
    }
}

// The entries a user writes for the valid stored values: 1..128, 1..16,
// 0..127 or 0..1. No other entry is taken, so no value wraps around 256.
constexpr std::uint32_t lowest_entry(Kind kind) {
    return kind == Kind::one_based || kind == Kind::channel ? 1 : 0;
}
constexpr std::uint32_t highest_entry(Kind kind) {
    switch (kind) {
        case Kind::one_based:
            return 128;
        case Kind::channel:
            return 16;
        case Kind::flag:
            return 1;
        default:
            return 127;
    }
}

}  // namespace kelvorn::sheet
