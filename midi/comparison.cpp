/*
 * Compares two dumps byte by byte and words the outcome for the user. compare_dumps yields the
 * differing bytes in ascending offset order, and the other public functions work from that list or
 * one entry of it. owners_of and only_device_settings look up the places behind a byte through
 * places_of, while verify_report combines the count, the owners, the first differences and a
 * verdict. No state is held between calls.
 */
#include "midi/comparison.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dump/regions.h"

namespace kelvorn::midi {

namespace {

std::string hex_byte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

std::vector<dump::Place> places_of(const ByteDifference& difference) {
    // The XOR leaves set just the bits that differ: 0x05 against 0x04 gives 0x01, so the lookup is
    // asked about bit 0 and not about the whole byte.
    return dump::places_at(difference.offset,
                           static_cast<std::uint8_t>(difference.expected ^ difference.actual));
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // Three items read "a; b and c", two read "a and b", and a single one stands alone.
            text += i + 1 == items.size() ? " and " : "; ";
        }
        text += items[i];
    }
    return text;
}

}  // namespace

std::vector<ByteDifference> compare_dumps(std::span<const std::uint8_t> expected,
                                          std::span<const std::uint8_t> actual) {
    std::vector<ByteDifference> differences;
    // Bytes past the end of the shorter dump are not compared. An empty result therefore means
    // equal dumps only if the caller has made sure that the lengths match.
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t offset = 0; offset < common; ++offset) {
        if (expected[offset] != actual[offset]) {
            differences.push_back({offset, expected[offset], actual[offset]});
        }
    }
    return differences;
}

std::string difference_line(const ByteDifference& difference) {
    const auto bits = static_cast<std::uint8_t>(difference.expected ^ difference.actual);
    return dump::hex_offset(difference.offset) + "  " +
           dump::describe_offset(difference.offset, bits) + ": " + hex_byte(difference.expected) +
           " in the file, " + hex_byte(difference.actual) + " on the device";
}

std::string owners_of(const std::vector<ByteDifference>& differences, std::size_t most) {
    std::vector<std::string> owners;
    for (const ByteDifference& difference : differences) {
        for (const dump::Place& place : places_of(difference)) {
            std::string owner = dump::owner_of(place);
            // A linear search keeps the owners in the order they are first met, which a sorted set
            // would lose.
            if (std::find(owners.begin(), owners.end(), owner) == owners.end()) {
                owners.push_back(std::move(owner));
            }
        }
    }
    if (owners.size() > most) {
        // Counted before the resize, which changes size(). With 9 owners and a `most` of 6, six
        // stay and "3 more" becomes the last item, so joined puts " and " before it.
        const std::size_t more = owners.size() - most;
        owners.resize(most);
        owners.push_back(std::to_string(more) + " more");
    }
    return joined(owners);
}

bool only_device_settings(const std::vector<ByteDifference>& differences) {
    // all_of is true for an empty list, so without this check two equal dumps would count as
    // differing in device settings.
    if (differences.empty()) {
        return false;
    }
    return std::all_of(differences.begin(), differences.end(), [](const ByteDifference& d) {
        const auto places = places_of(d);
        return std::all_of(places.begin(), places.end(), [](const dump::Place& place) {
            return place.part == dump::Part::global_options ||
                   place.part == dump::Part::calibration;
        });
    });
}

namespace {

std::string bytes_phrase(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

VerifyReport verify_report(const std::vector<ByteDifference>& differences, const std::string& file,
                           std::size_t shown) {
    const std::string quoted = "'" + file + "'";
    VerifyReport report;
    if (differences.empty()) {
        report.lines.push_back("The FCB1010 holds " + quoted +
                               ": its dump is the same, byte for byte.");
        return report;
    }
    report.lines.push_back("The FCB1010's dump differs from " + quoted + " in " +
                           bytes_phrase(differences.size()) + ", in " + owners_of(differences) +
                           ":");
    for (std::size_t i = 0; i < differences.size() && i < shown; ++i) {
        report.lines.push_back(difference_line(differences[i]));
    }
    // The comparison also guards the unsigned subtraction, which would wrap if fewer differences
    // than `shown` exist. With 25 differences and `shown` at 10, the line reads "and 15 bytes
    // more".
    if (differences.size() > shown) {
        report.lines.push_back("and " + bytes_phrase(differences.size() - shown) + " more");
    }
    report.failure =
        only_device_settings(differences)
            ? "only the device's own settings differ from " + quoted +
                  " (changed on the device since the dump was sent?); its presets and global "
                  "values are the file's"
            : "the FCB1010 does not hold " + quoted + ": send it with --send, then verify again";
    return report;
}

}  // namespace kelvorn::midi
