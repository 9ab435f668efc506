#include "dump/encoder.h"

#include <cstdio>

#include "dump/format.h"

namespace kelvorn::dump {

namespace {

using sheet::PresetTable;

// The writer's counters, all zero when a dump begins.
struct WriterState {
    const PresetTable& ifields;
    const ByteSink& out;
    const MessageSink& report;
    std::uint32_t next_offset = 0;     // bytes written so far: the offset of the next byte
    std::int32_t bit_in_group = 0;     // bit of the flag byte that the next data byte takes
    std::int32_t group_flags = 0;      // the flag byte of the current group, as it builds up
    std::int32_t record_position = 0;  // record position (0..15) of the next data byte
    std::int32_t bank = 0;             // preset loop indices, named in the guard messages
    std::int32_t pst = 0;
};

// Framing bytes: written as they are.
void write_framing_byte(WriterState& s, int value) {
    ++s.next_offset;
    s.out(static_cast<std::uint8_t>(value & 0xFF));
}

// Body bytes: the body of a System Exclusive message holds 7-bit bytes only,
// so any other value, negative ones included, is replaced by 0x00 and
// reported.
void write_body_byte(WriterState& s, int value) {
    ++s.next_offset;
    if (value >= 0 && value <= 127) {
        s.out(static_cast<std::uint8_t>(value));
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "ERROR : at %u - %u\n", static_cast<unsigned>(s.bank),
                  static_cast<unsigned>(s.pst));
    s.report(line);
    std::snprintf(line, sizeof line, "ERROR : %u found, greater than 127. Put 0 instead....\n",
                  static_cast<unsigned>(value));
    s.report(line);
    s.out(0x00);
}

int flag_bit(const WriterState& s, std::size_t row) {
    const FlagBit& bit = flag_bit_by_record_position[static_cast<std::size_t>(s.record_position)];
    switch (bit.kind) {
        case FlagBit::inverted:
            return 1 - s.ifields[row][bit.column];
        case FlagBit::direct:
            return s.ifields[row][bit.column];
        case FlagBit::zero:
            break;
    }
    return 0;
}

// Called after every data byte with the table row that holds its flag bit;
// after every seventh data byte it writes the group's flag byte.
void add_flag_bit(WriterState& s, std::size_t row) {
    s.group_flags += flag_bit(s, row) * (1 << s.bit_in_group);
    s.record_position = (s.record_position + 1) % static_cast<std::int32_t>(record_size);
    if (++s.bit_in_group != static_cast<std::int32_t>(data_per_group)) {
        return;
    }
    s.bit_in_group = 0;
    // The record position count runs on past the last record, so the fillers
    // that complete the last computed group take the flag bits of the last
    // preset's first positions, as the device's own dumps have them.
    if (s.next_offset <= last_computed_flag_offset) {
        write_body_byte(s, s.group_flags);
    } else {
        write_body_byte(s, fixed_flag_value(s.next_offset));
    }
    s.group_flags = 0;
}

void write_data(WriterState& s, int value, std::size_t flag_row) {
    write_body_byte(s, value);
    add_flag_bit(s, flag_row);
}

// Writes `value` as data bytes while the next byte's offset is at most `last`.
void fill_through(WriterState& s, std::size_t last, std::uint8_t value, std::size_t flag_row) {
    while (s.next_offset <= last) {
        write_data(s, value, flag_row);
    }
}

}  // namespace

void encode_dump(const PresetTable& ifields, const ByteSink& out, const MessageSink& report) {
    WriterState s{ifields, out, report};

    for (std::uint8_t byte : header) {
        write_framing_byte(s, byte);
    }

    for (s.bank = 0; s.bank < static_cast<std::int32_t>(sheet::bank_count); ++s.bank) {
        for (s.pst = 0; s.pst < static_cast<std::int32_t>(sheet::presets_per_bank); ++s.pst) {
            const std::size_t row = sheet::preset_row(static_cast<std::size_t>(s.bank),
                                                      static_cast<std::size_t>(s.pst));
            for (std::size_t column = sheet::first_value_column; column <= sheet::last_value_column;
                 ++column) {
                write_data(s, ifields[row][column], row);
            }
        }
    }

    // The three fillers that complete the last computed group.
    const std::size_t last_preset_row = record_row(record_count - 1);
    fill_through(s, last_computed_flag_offset, filler, last_preset_row);

    // From here every flag byte is fixed: the rows given no longer matter.
    constexpr std::size_t unused_row = 0;
    fill_through(s, data_offset(globals_begin) - 1, filler, unused_row);
    for (std::size_t column = 0; s.next_offset <= data_offset(globals_end - 1); ++column) {
        write_data(s, ifields[sheet::global_row][column], unused_row);
    }
    fill_through(s, data_offset(zero_filler_begin) - 1, filler, unused_row);
    fill_through(s, body_end - 1, zero_filler, unused_row);

    for (std::uint8_t byte : trailer) {
        write_framing_byte(s, byte);
    }
}

}  // namespace kelvorn::dump
