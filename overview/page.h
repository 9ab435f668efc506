// The overview of a preset table, as the page shows it: the source file's
// name, the ten global channels and one box for each of the 100 presets.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "overview/box.h"
#include "sheet/columns.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace kelvorn::overview {

struct Box {
    std::size_t bank = 0;           // 0-9
    std::size_t switch_number = 0;  // 1-10, as the device's foot switches are numbered
    std::string name;               // UTF-8, empty when the preset has none
    std::vector<Line> lines;
};

struct Channel {
    std::string_view label;  // "PC1 ch", ..., "Note ch"
    int number = 0;          // 1-128, as the sheet writes it
};

struct Overview {
    std::string source;  // the source file's name, as overview::source_name gives it
    std::array<Channel, sheet::global_value_count> channels;
    std::array<Box, sheet::preset_count> boxes;  // bank 0 switch 1 first

    const Box& box(std::size_t bank, std::size_t switch_number) const {
        return boxes[bank * sheet::presets_per_bank + switch_number - 1];
    }
};

// The overview of `table` (filled by the integrity check or by the decoder)
// read from the file at `source_path`, with the presets' names from `names`
// (sheet rows as the reader keeps them), or none when it is null: a dump
// holds no names.
Overview make_overview(const sheet::PresetTable& table, const sheet::Names* names,
                       std::string_view source_path);

}  // namespace kelvorn::overview
