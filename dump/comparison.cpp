/*
 * Compares two dumps byte by byte and puts the result into the words of the sheet and the device.
 * compare_dumps gives the raw list of unequal bytes, and Walk regroups that list into entries for
 * cells, range bits, settings or bare bytes. verify_report uses both levels: the raw list gives
 * the byte count, the owners, the cut check and the outcome, while the regrouped entries become
 * the detail lines. Nothing is kept between calls; the one running state is the found list and the
 * settings mark inside a Walk.
 */
#include "dump/comparison.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>
#include <utility>

#include "dump/format.h"
#include "dump/settings.h"

namespace kelvorn::dump {

namespace {

// The seven low bits of a flag byte, one for the top bit of each data byte in its group. Bit 7
// stands for no data byte and is masked out before bits are turned into places.
constexpr std::uint8_t flag_bits = 0x7F;

// A view of the same memory, not a copy, so the bytes must outlive it.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The XOR has a 1 for each bit that differs: 0x05 against 0x01 gives 0x04. For a flag byte this
// limits the answer to the values whose top bits changed.
std::vector<Place> places_of(const ByteDifference& difference) {
    return places_at(difference.offset,
                     static_cast<std::uint8_t>(difference.expected ^ difference.actual));
}

// Walk and only_device_settings share this test, so the detail lines and the outcome agree on what
// counts as the device's own.
bool is_device_setting(const Place& place) {
    return place.part == Part::global_options || place.part == Part::calibration;
}

// "; " stands between items except before the last, which gets " and ": three items read "a; b and
// c", two read "a and b". An empty list gives an empty text.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += i + 1 == items.size() ? " and " : "; ";
        }
        text += items[i];
    }
    return text;
}

// Prints both numbers as given; a caller that holds a preset index counted from 0 adds 1 first, as
// cut_line does.
std::string preset_name(std::size_t bank, std::size_t preset) {
    return "bank " + std::to_string(bank) + ", preset " + std::to_string(preset);
}

// The number the sheet writes for the cell of `place`, whose byte (data
// byte, or for a flag its top bit) reads `byte` in one of the dumps.
std::string cell_entry(const Place& place, const SheetCell& cell, std::uint8_t byte, bool flag) {
    if (!flag) {
        return std::to_string(sheet_entry(cell, byte));
    }
    // The caller has already shifted the flag down to bit 0, so the bits above it belong to other
    // values and are dropped here.
    const unsigned bit = byte & 1u;
    // The sheet may write a flag the other way round from its bit: for an inverted source, bit 0
    // is shown as 1 and bit 1 as 0, so the user sees the number that stands in the cell.
    if (place.column >= sheet::first_flag_column) {
        // The flag's own column: find how its bit stands for it.
        for (const FlagBit& source : flag_bit_by_record_position) {
            if (source.kind != FlagBit::zero && source.column == place.column) {
                return std::to_string(source.kind == FlagBit::inverted ? 1 - bit : bit);
            }
        }
    }
    // A range bit has no flag column to translate it, so the bare bit is shown.
    return std::to_string(bit);
}

Difference cell_difference(const Place& place, std::uint8_t in_file, std::uint8_t on_device,
                           bool flag) {
    // The place must have a sheet cell, as the optional is dereferenced below. take_byte tests for
    // it first; take_flag_byte relies on the place lying in a preset.
    Difference difference;
    difference.kind = place.range_flag ? Difference::Kind::range_bit : Difference::Kind::cell;
    difference.place = place;
    difference.cell = sheet_cell(place);
    difference.in_file = cell_entry(place, *difference.cell, in_file, flag);
    difference.on_device = cell_entry(place, *difference.cell, on_device, flag);
    return difference;
}

// Walks the differing bytes in file order and turns them into differences.
class Walk {
public:
    Walk(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> actual)
        : expected_(expected), actual_(actual) {}

    // Good for one call per Walk, because the result is moved out at the end.
    std::vector<Difference> run() {
        for (const ByteDifference& difference : compare_dumps(expected_, actual_)) {
            // The second condition keeps the dump's last byte out of the flag branch even if its
            // offset fits the flag pattern: it closes the message and carries no top bits.
            if (is_flag_offset(difference.offset) && difference.offset + 1 < dump_size) {
                take_flag_byte(difference);
            } else {
                take_byte(difference);
            }
        }
        return std::move(found_);
    }

private:
    void take_byte(const ByteDifference& difference) {
        // A data byte stands for a single place, so no bits are passed and the first place is
        // taken.
        const Place place = places_at(difference.offset, 0).front();
        if (sheet_cell(place)) {
            found_.push_back(cell_difference(place, difference.expected, difference.actual, false));
        } else if (is_device_setting(place)) {
            take_settings();
        } else {
            take_bytes(difference.offset, 0);
        }
    }

    void take_flag_byte(const ByteDifference& difference) {
        // Each set bit is a data value whose top bit differs. With 0x05 in the file and 0x01 on
        // the device, bit 2 alone is left, and the cell entry gets 1 for the file and 0 for the
        // device.
        const unsigned differing = (difference.expected ^ difference.actual) & flag_bits;
        std::uint8_t unnamed = 0;
        for (unsigned bit = 0; bit < data_per_group; ++bit) {
            if (((differing >> bit) & 1u) == 0) {
                continue;
            }
            const Place place = place_of_data(data_index_at(difference.offset, bit), true);
            // Top bits inside a preset have a name, either a flag column or a range bit, so each
            // one becomes an entry of its own.
            if (place.part == Part::preset) {
                found_.push_back(
                    cell_difference(place, static_cast<std::uint8_t>(difference.expected >> bit),
                                    static_cast<std::uint8_t>(difference.actual >> bit), true));
            } else if (is_device_setting(place)) {
                take_settings();
            } else {
                // Bits with no name, including the top bits of global values, are gathered so that
                // the flag byte yields one bytes entry for them instead of one per bit.
                unnamed = static_cast<std::uint8_t>(unnamed | (1u << bit));
            }
        }
        if (unnamed != 0) {
            take_bytes(difference.offset, unnamed);
        }
    }

    // Every setting of the device that differs, once, where the first of
    // their bytes differs.
    void take_settings() {
        // The first call reports all the settings at once, so later differing bytes of the
        // settings must add nothing, or the same lines would come again.
        if (settings_taken_) {
            return;
        }
        settings_taken_ = true;
        // Both lists come from the same function and are matched by index, which needs the same
        // settings in the same order. The comparison is between the values as text, so bytes that
        // read as the same value give no entry.
        const auto in_file = named_settings(read_device_settings(as_text(expected_)));
        const auto on_device = named_settings(read_device_settings(as_text(actual_)));
        for (std::size_t i = 0; i < in_file.size() && i < on_device.size(); ++i) {
            if (in_file[i].value != on_device[i].value) {
                Difference difference;
                difference.kind = Difference::Kind::setting;
                difference.owner = in_file[i].owner;
                difference.name = in_file[i].name;
                difference.in_file = in_file[i].value;
                difference.on_device = on_device[i].value;
                found_.push_back(std::move(difference));
            }
        }
    }

    // The hex values show the whole byte even when `bits` names a few of its bits. The offset must
    // lie within both dumps, which holds for offsets from compare_dumps.
    void take_bytes(std::size_t offset, std::uint8_t bits) {
        Difference difference;
        difference.kind = Difference::Kind::bytes;
        difference.offset = offset;
        difference.bits = bits;
        difference.in_file = hex_byte(expected_[offset]);
        difference.on_device = hex_byte(actual_[offset]);
        found_.push_back(std::move(difference));
    }

    std::span<const std::uint8_t> expected_;
    std::span<const std::uint8_t> actual_;
    std::vector<Difference> found_;
    bool settings_taken_ = false;
};

std::string bytes_phrase(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::string differences_phrase(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " more difference" : " more differences");
}

}  // namespace

std::vector<ByteDifference> compare_dumps(std::span<const std::uint8_t> expected,
                                          std::span<const std::uint8_t> actual) {
    std::vector<ByteDifference> differences;
    // Bytes past the end of the shorter dump are not looked at, so an empty result means equal
    // dumps only when the lengths match.
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t offset = 0; offset < common; ++offset) {
        if (expected[offset] != actual[offset]) {
            differences.push_back({offset, expected[offset], actual[offset]});
        }
    }
    return differences;
}

std::vector<Difference> differences_between(std::span<const std::uint8_t> expected,
                                            std::span<const std::uint8_t> actual) {
    return Walk(expected, actual).run();
}

std::string field_name(const Difference& difference) {
    // Settings and bytes entries carry no cell; this test also guards the dereference below.
    if (!difference.cell) {
        return {};
    }
    const std::string column(column_info(*difference.cell).name);
    return difference.kind == Difference::Kind::range_bit
               ? "top bit of " + column + ", which no cell sets"
               : column;
}

std::string difference_line(const Difference& difference) {
    const std::string values =
        ": " + difference.in_file + " in the file, " + difference.on_device + " on the device";
    switch (difference.kind) {
        case Difference::Kind::cell:
        case Difference::Kind::range_bit: {
            const Place& place = difference.place;
            const std::string cell = cell_name(*difference.cell);
            const std::string what = field_name(difference);
            const std::string owner = place.part == Part::preset
                                          ? preset_name(place.bank, place.preset)
                                          : std::string("the global values");
            return owner + " (" + cell + ", " + what + ")" + values;
        }
        case Difference::Kind::setting:
            return difference.owner + ", " + difference.name + values;
        case Difference::Kind::bytes:
            break;
    }
    // Zero bits means that the whole byte is meant, as take_byte passes it; 0xFF then asks for a
    // description without leaving a bit out.
    const std::uint8_t bits = difference.bits != 0 ? difference.bits : 0xFF;
    return hex_offset(difference.offset) + "  " + describe_offset(difference.offset, bits) + values;
}

std::string owners_of(const std::vector<ByteDifference>& differences, std::size_t most) {
    std::vector<std::string> owners;
    for (const ByteDifference& difference : differences) {
        for (const Place& place : places_of(difference)) {
            std::string owner = owner_of(place);
            // The linear search keeps the owners in the order of their first difference, which a
            // sorted set would lose.
            if (std::find(owners.begin(), owners.end(), owner) == owners.end()) {
                owners.push_back(std::move(owner));
            }
        }
    }
    // With eight owners and `most` at 6, the first six stay and "2 more" becomes the last item,
    // which joined puts after " and ".
    if (owners.size() > most) {
        const std::size_t more = owners.size() - most;
        owners.resize(most);
        owners.push_back(std::to_string(more) + " more");
    }
    return joined(owners);
}

bool only_device_settings(const std::vector<ByteDifference>& differences) {
    // all_of is true for an empty list, so without this test two equal dumps would count as
    // differing in their settings.
    if (differences.empty()) {
        return false;
    }
    return std::all_of(differences.begin(), differences.end(), [](const ByteDifference& d) {
        const auto places = places_of(d);
        // All the places of a byte must be settings: a flag byte in which one preset flag differs
        // as well makes the answer false.
        return std::all_of(places.begin(), places.end(), is_device_setting);
    });
}

std::optional<std::size_t> cut_from(const std::vector<ByteDifference>& differences,
                                    Compared compared) {
    // For each preset, the values (record positions) that differ, one bit each.
    std::vector<std::uint16_t> differing(record_count, 0);
    // Sets bit d % record_size in the entry of preset d / record_size. A value whose data byte and
    // top bit both differ sets the same bit twice and so counts once. Data from records_end on
    // belongs to no preset and is passed over.
    const auto mark = [&](std::size_t d) {
        if (d < records_end) {
            differing[d / record_size] =
                static_cast<std::uint16_t>(differing[d / record_size] | 1u << (d % record_size));
        }
    };
    for (const ByteDifference& difference : differences) {
        const std::size_t offset = difference.offset;
        if (offset < body_begin || offset >= body_end) {
            continue;
        }
        if (!is_flag_offset(offset)) {
            mark(data_index_at(offset));
            continue;
        }
        const unsigned bits = (difference.expected ^ difference.actual) & flag_bits;
        for (unsigned bit = 0; bit < data_per_group; ++bit) {
            if (((bits >> bit) & 1u) != 0) {
                mark(data_index_at(offset, bit));
            }
        }
    }
    const auto first =
        std::find_if(differing.begin(), differing.end(), [](std::uint16_t d) { return d != 0; });
    // The run has to reach the last preset without a gap and be long enough. If presets 60 to 99
    // all differ, the run is 40 long; if 75 is equal, or the run starts at 91 and is 9 long, there
    // is no cut.
    if (first == differing.end() || differing.end() - first < std::ptrdiff_t{cut_least_presets} ||
        !std::all_of(first, differing.end(), [](std::uint16_t d) { return d != 0; })) {
        return std::nullopt;
    }
    if (compared == Compared::after_send) {
        return static_cast<std::size_t>(first - differing.begin());
    }
    std::size_t values = 0;
    for (auto preset = first; preset != differing.end(); ++preset) {
        values += static_cast<std::size_t>(std::popcount(*preset));
    }
    const auto presets = static_cast<std::size_t>(differing.end() - first);
    // Doubling the count avoids a fraction. Exactly half of the values is not enough: the share
    // must be above half.
    if (values * 2 <= presets * record_size) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(first - differing.begin());
}

std::string cut_line(std::size_t first_preset) {
    // Preset 60 gives 60 / 10 = bank 6 and 60 % 10 + 1 = preset 1, as the user counts them.
    return "from " +
           preset_name(first_preset / sheet::presets_per_bank,
                       first_preset % sheet::presets_per_bank + 1) +
           " to the end, every preset differs: the interface probably cut the dump; try the "
           "loopback test";
}

VerifyReport verify_report(std::span<const std::uint8_t> expected,
                           std::span<const std::uint8_t> actual, const std::string& file,
                           Compared compared, std::size_t shown) {
    const std::string quoted = "'" + file + "'";
    const std::vector<ByteDifference> bytes = compare_dumps(expected, actual);
    VerifyReport report;
    // The report's defaults, outcome `same` and an empty failure, already fit equal dumps, so one
    // line is all that is added.
    if (bytes.empty()) {
        report.lines.push_back("The FCB1010 holds " + quoted +
                               ": its dump is the same, byte for byte.");
        return report;
    }
    report.lines.push_back("The FCB1010's dump differs from " + quoted + " in " +
                           bytes_phrase(bytes.size()) + ", in " + owners_of(bytes) + ":");
    if (const auto cut = cut_from(bytes, compared)) {
        report.lines.push_back(cut_line(*cut));
    }
    const std::vector<Difference> differences = differences_between(expected, actual);
    // `shown` counts entries, not bytes. One flag byte can give several entries and many setting
    // bytes can give one, so the number left over need not fit the byte count in the first line.
    for (std::size_t i = 0; i < differences.size() && i < shown; ++i) {
        report.lines.push_back(difference_line(differences[i]));
    }
    if (differences.size() > shown) {
        report.lines.push_back("and " + differences_phrase(differences.size() - shown));
    }
    // Decided from the raw bytes, not from the entries shown, so the outcome does not depend on
    // `shown`.
    if (only_device_settings(bytes)) {
        report.outcome = VerifyReport::Outcome::only_device_settings;
        report.failure = "only the device's own settings differ from " + quoted +
                         " (changed on the device since the dump was sent?); its presets and "
                         "global values are the file's";
    } else {
        report.outcome = VerifyReport::Outcome::differs;
        report.failure =
            "the FCB1010 does not hold " + quoted + ": send it with --send, then verify again";
    }
    return report;
}

}  // namespace kelvorn::dump
