// An independent model of the preset dump, built from the description of the
// format (data index, record position, fixed bytes) rather than from the
// encoder's counters, to check the encoder against.
#pragma once

#include <cstdint>
#include <string>

#include "sheet/preset_table.h"

namespace kelvorn::test {

std::string reference_dump(const sheet::PresetTable& ifields);

std::string encode_to_string(const sheet::PresetTable& ifields, std::string* messages = nullptr);

}  // namespace kelvorn::test
