// Preset dump encoder: writes the 2352 bytes of the dump for a checked preset
// table, each byte through the sink as soon as its value is known.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "sheet/preset_table.h"

namespace kelvorn::dump {

// Takes every byte of the dump, in file order.
using ByteSink = std::function<void(std::uint8_t)>;
// Takes each line of the encoder's guard messages, line end included.
using MessageSink = std::function<void(std::string_view)>;

// Writes the whole dump. A body value above 127, which only a table that has
// not passed the integrity check can hold, is written as 0x00 and reported
// through `report`; the dump keeps its length and layout.
void encode_dump(const sheet::PresetTable& ifields, const ByteSink& out, const MessageSink& report);

}  // namespace kelvorn::dump
