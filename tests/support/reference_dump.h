// An independent model of the preset dump, built from the description of the
// format (data index, record position, fixed bytes) rather than from the
// encoder's counters, to check the encoder against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "sheet/preset_table.h"

namespace kelvorn::test {

std::string reference_dump(const sheet::PresetTable& ifields);

std::string encode_to_string(const sheet::PresetTable& ifields, std::string* messages = nullptr);

// A sheet's text read and checked in process: the preset table as far as
// the check got, and the check's message in `message`.
std::unique_ptr<sheet::PresetTable> checked_table(const std::string& csv,
                                                  std::string* message = nullptr);

// What kelvorn makes of a sheet's text, in process: its dump, or an empty
// string and the check's message in `message` when the check refuses it.
std::string convert_sheet(const std::string& csv, std::string* message = nullptr);

// The offsets at which two dumps differ.
std::set<std::size_t> differing_offsets(const std::string& a, const std::string& b);

}  // namespace kelvorn::test
