/*
 * Stores dumps as files in one folder and uses the file names as the index: stamp, number, order
 * and day are all parsed from them. keep_in_history reads the folder, skips a dump equal to the
 * newest, writes the new file and then removes what past_the_limit picks. list_history goes
 * through the same sorted list and describes each readable dump by its change from the readable
 * one before it. Nothing is cached between calls, so the folder itself is the shared state.
 */
#include "midi/history.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>

#include "driver/dump_input.h"
#include "driver/output_file.h"
#include "driver/platform.h"
#include "dump/comparison.h"
#include "dump/decoder.h"

namespace kelvorn::midi {

namespace {

constexpr std::string_view folder_name = "kelvorn";
constexpr std::string_view extension = ".syx";
// "2026-12-17_14-03-22": the date and time the dump came, in a name every
// system takes.
constexpr std::size_t stamp_length = 19;

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "2026-12-17_14-03-22" as "2026-12-17 14:03:22"; nothing when the name does
// not begin so.
std::optional<std::string> stamp_of(std::string_view name) {
    constexpr std::string_view shape = "dddd-dd-dd_dd-dd-dd";
    if (name.size() < shape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // A 'd' in the shape asks for a digit, any other character for itself. Only the form is
        // tested, not the range of month, day or hour.
        if (shape[i] == 'd' ? !is_digit(name[i]) : name[i] != shape[i]) {
            return std::nullopt;
        }
    }
    std::string stamp(name.substr(0, stamp_length));
    // Positions 10, 13 and 16 hold the '_' and the two dashes within the time; the dashes of the
    // date at 4 and 7 stay.
    stamp[10] = ' ';
    stamp[13] = ':';
    stamp[16] = ':';
    return stamp;
}

// The number after the stamp: none for 1, "-2" and on for later dumps of the
// same second.
std::optional<unsigned> number_of(std::string_view rest) {
    if (rest.empty()) {
        return 1;
    }
    // Accepts "-2" to "-999". Leading zeros are refused here and "-1" below, so that a number has
    // one spelling, and the length bound keeps stoul far from overflow. The size test must come
    // before rest[1] is read.
    if (rest.size() > 4 || rest[0] != '-' || rest.size() < 2 || rest[1] == '0' ||
        !std::all_of(rest.begin() + 1, rest.end(), is_digit)) {
        return std::nullopt;
    }
    const unsigned number = static_cast<unsigned>(std::stoul(std::string(rest.substr(1))));
    return number >= 2 ? std::optional<unsigned>(number) : std::nullopt;
}

std::optional<KeptDump> kept_dump(const std::string& name) {
    const auto stamp = stamp_of(name);
    if (!stamp || !name.ends_with(extension)) {
        return std::nullopt;
    }
    // The subtraction cannot wrap: the stamp's 19th character is a digit, so it cannot overlap
    // ".syx", and a name that has both is at least 23 characters long.
    const std::string_view rest =
        std::string_view(name).substr(stamp_length, name.size() - stamp_length - extension.size());
    const auto number = number_of(rest);
    if (!number) {
        return std::nullopt;
    }
    return KeptDump{name, *stamp, *number};
}

bool older(const KeptDump& a, const KeptDump& b) {
    // Comparing the stamps as text gives the order in time because their fields have fixed widths
    // with the largest unit first. The number is compared as an integer, so 10 comes after 9.
    return std::tie(a.stamp, a.number) < std::tie(b.stamp, b.number);
}

// Windows names its folders with backslashes: a path is joined as it does.
std::string joined(const std::string& folder, std::string_view name) {
    // An empty folder stays an empty path; otherwise the name would land under "/", at the root.
    if (folder.empty()) {
        return "";
    }
    const bool backslashes =
        folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : (backslashes ? "\\" : "/")) +
           std::string(name);
}

// The history's files, oldest first; no folder at all holds none.
bool read_history(const std::string& folder, std::vector<KeptDump>& kept, std::string& reason) {
    // A missing folder is a success that leaves `kept` as it came, so callers pass in an empty
    // list.
    if (!driver::platform::exists(folder)) {
        return true;
    }
    std::vector<std::string> names;
    if (!driver::platform::folder_entries(folder, names, reason)) {
        return false;
    }
    kept = history_files(names);
    return true;
}

// The dump kept at `path`, when it can be read and holds one; else why not.
std::optional<std::string> kept_bytes(const std::string& path, std::string& refusal) {
    std::string bytes;
    if (const auto failed = driver::read_dump_file(path, bytes)) {
        refusal = std::string("cannot be read: ") + std::strerror(failed->error);
        return std::nullopt;
    }
    // Callers compare found.dump, not the whole content of the file.
    const dump::FoundDump found = dump::find_preset_dump(bytes);
    if (found.refused) {
        refusal = dump::refusal_sentence(*found.refused);
        return std::nullopt;
    }
    return std::string(found.dump);
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                std::string& reason) {
    driver::OutputFile file;
    if (!file.open(path)) {
        reason = file.reason();
        return false;
    }
    for (const std::uint8_t byte : bytes) {
        file.put(byte);
    }
    if (!file.commit()) {
        reason = file.reason();
        return false;
    }
    return true;
}

Keeping failed(const std::string& reason) {
    return Keeping{Keeping::failed, "", reason};
}

// What differs from the dump kept before, in the sheet's places.
std::string change_from(const std::optional<std::string>& before, const std::string& now) {
    // `before` is empty until a readable dump has been met, so a dump that follows nothing but
    // unreadable files is also called the first.
    if (!before) {
        return "the first dump kept";
    }
    const auto span_of = [](const std::string& bytes) {
        return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    const std::vector<dump::ByteDifference> differences =
        dump::compare_dumps(span_of(*before), span_of(now));
    if (differences.empty()) {
        return "the same as the dump before it";
    }
    return "differs in " + dump::owners_of(differences);
}

}  // namespace

std::string history_folder(const std::string& data_folder) {
    return joined(data_folder, folder_name);
}

std::string history_path(const std::string& folder, const std::string& name) {
    return joined(folder, name);
}

std::vector<KeptDump> history_files(const std::vector<std::string>& names) {
    std::vector<KeptDump> kept;
    for (const std::string& name : names) {
        if (auto dump = kept_dump(name)) {
            kept.push_back(std::move(*dump));
        }
    }
    std::sort(kept.begin(), kept.end(), older);
    return kept;
}

std::string history_name(const std::string& stamp, const std::vector<KeptDump>& kept) {
    std::string base = stamp.substr(0, stamp_length);
    std::replace(base.begin(), base.end(), ' ', '_');
    std::replace(base.begin(), base.end(), ':', '-');
    unsigned number = 1;
    const auto taken = [&](unsigned n) {
        return std::any_of(kept.begin(), kept.end(), [&](const KeptDump& dump) {
            return dump.stamp == stamp && dump.number == n;
        });
    };
    // Takes the lowest free number: when 1 and 2 are taken for "2026-12-17 14:03:22", the name is
    // "2026-12-17_14-03-22-3.syx".
    while (taken(number)) {
        ++number;
    }
    return base + (number == 1 ? "" : "-" + std::to_string(number)) + std::string(extension);
}

std::vector<std::string> past_the_limit(const std::vector<KeptDump>& kept, std::size_t limit) {
    std::vector<std::string> going;
    std::size_t staying = kept.size();
    // Relies on the sorted order: an entry is the newest of its day when the next one has another
    // day or there is none. With a limit of 2 and files a, b of one day and c, d of the next, a
    // goes, b stays, c goes and the loop ends. If each file has a day of its own, none goes and
    // the history stays above the limit.
    for (std::size_t i = 0; i < kept.size() && staying > limit; ++i) {
        const bool newest_of_its_day = i + 1 == kept.size() || kept[i + 1].day() != kept[i].day();
        if (!newest_of_its_day) {
            going.push_back(kept[i].name);
            --staying;
        }
    }
    return going;
}

Keeping keep_in_history(const std::string& folder, const std::vector<std::uint8_t>& dump,
                        const std::string& stamp) {
    std::string reason;
    std::vector<KeptDump> kept;
    // The folder is made before it is read, and the || stops at the first step that fails, so
    // `reason` belongs to that step.
    if (!driver::platform::make_folders(folder, reason) || !read_history(folder, kept, reason)) {
        return failed(reason);
    }
    // Only the newest dump is compared, so a device that goes from one state to another and back
    // gets a file for each of the three.
    if (!kept.empty()) {
        const std::string last = history_path(folder, kept.back().name);
        std::string refusal;
        const auto bytes = kept_bytes(last, refusal);
        // A last file that cannot be read counts as different, and the new dump is written. The
        // cast matters where char is signed: 0xF0 would be -16 there and not equal 240. Passing
        // both ends makes equal compare the lengths too.
        if (bytes &&
            std::equal(bytes->begin(), bytes->end(), dump.begin(), dump.end(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
            return Keeping{Keeping::same_as_last, last, ""};
        }
    }
    const std::string name = history_name(stamp, kept);
    const std::string path = history_path(folder, name);
    // Written before older dumps are removed, so a failed write costs none of them.
    if (!write_file(path, dump, reason)) {
        return failed(reason);
    }
    kept.push_back(*kept_dump(name));
    // The new dump need not be the newest by stamp, for instance after the computer's clock was
    // set back, and past_the_limit needs sorted input.
    std::sort(kept.begin(), kept.end(), older);
    // The dump is kept: a file that cannot go now goes at the next keeping.
    for (const std::string& going : past_the_limit(kept)) {
        std::string ignored;
        driver::platform::remove_file(history_path(folder, going), ignored);
    }
    return Keeping{Keeping::kept, path, ""};
}

HistoryListing list_history(const std::string& folder) {
    HistoryListing listing;
    std::vector<KeptDump> kept;
    std::string reason;
    if (!read_history(folder, kept, reason)) {
        listing.failure = "cannot read " + quoted(folder) + ": " + reason;
        return listing;
    }
    std::optional<std::string> before;
    for (const KeptDump& dump : kept) {
        const std::string path = history_path(folder, dump.name);
        std::string refusal;
        const auto bytes = kept_bytes(path, refusal);
        const std::string change = bytes ? change_from(before, *bytes) : refusal;
        listing.lines.push_back(dump.minute() + "  " + path + "  " + change);
        // An unreadable file is listed with its refusal but does not become the base of
        // comparison: the next readable dump is compared with the last readable one.
        if (bytes) {
            before = bytes;
        }
    }
    return listing;
}

bool history_holds_day(const std::string& folder, const std::string& day) {
    std::vector<KeptDump> kept;
    std::string reason;
    // A folder that cannot be read gives false, the same answer as a day without dumps.
    return read_history(folder, kept, reason) &&
           std::any_of(kept.begin(), kept.end(),
                       [&](const KeptDump& dump) { return dump.day() == day; });
}

std::string keeping_line(const Keeping& keeping, const std::string& folder) {
    switch (keeping.outcome) {
        case Keeping::kept:
            return "Kept the FCB1010's dump in its history (kelvorn-midi --history lists it).";
        case Keeping::same_as_last:
            return "The FCB1010's dump is the same as the last one kept in its history, which "
                   "keeps it once.";
        case Keeping::failed:
            break;
    }
    return "Cannot keep the FCB1010's dump in its history in " + quoted(folder) + ": " +
           keeping.reason +
           "; the transfer goes on: check that you may write there and that its disk has room.";
}

std::string no_backup_today_line(const std::string& port) {
    // A name with a space is quoted so that it reads as one value in the command shown.
    const std::string named = port.find(' ') == std::string::npos ? port : quoted(port);
    return "The FCB1010's history holds no dump from today: to keep what the device holds "
           "before a send replaces it, receive its dump first (kelvorn-midi --port " +
           named + " --receive backup.syx), then send.";
}

}  // namespace kelvorn::midi
