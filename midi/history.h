// The device's history: every dump the FCB1010 sends (--receive, --verify)
// is kept in a folder of the user's data folder, one file for each, named by
// the computer's date and time when it came:
//
//   ~/.local/share/kelvorn/2026-12-17_14-03-22.syx
//
// A dump the same as the last one kept is not kept again, so the history
// holds each state the device was in. It stays small: past `history_limit`
// dumps the oldest go, but the newest of each day always stays. A kept dump
// is a dump like any other, for --send, --verify or kelvorn-decode.
//
// Keeping never stops a transfer: a folder that cannot be written is named
// in one line, and the transfer goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvorn::midi {

inline constexpr std::size_t history_limit = 200;

// The history's folder in the user's data folder `data_folder`; empty when
// that is.
std::string history_folder(const std::string& data_folder);

// A file of the history, known by its name.
struct KeptDump {
    std::string name;   // "2026-12-17_14-03-22.syx", "2026-12-17_14-03-22-2.syx"
    std::string stamp;  // "2026-12-17 14:03:22"
    unsigned number;    // 1; 2 and on for later dumps kept within the same second

    std::string day() const { return stamp.substr(0, 10); }
    // "2026-12-17 14:03", as the history is listed.
    std::string minute() const { return stamp.substr(0, 16); }
};

// The files of the history among the names in its folder, oldest first;
// other names (a temporary file, a file of the user's) are left out.
std::vector<KeptDump> history_files(const std::vector<std::string>& names);

// The name for a dump kept at `stamp` ("2026-12-17 14:03:22"), taken by none
// of `kept`.
std::string history_name(const std::string& stamp, const std::vector<KeptDump>& kept);

// The files of `kept` (oldest first) that go to bring it down to `limit`:
// the oldest first, never the newest of a day.
std::vector<std::string> past_the_limit(const std::vector<KeptDump>& kept,
                                        std::size_t limit = history_limit);

// A file in the history's folder.
std::string history_path(const std::string& folder, const std::string& name);

struct Keeping {
    enum Outcome : std::uint8_t { kept, same_as_last, failed };
    Outcome outcome = failed;
    std::string path;    // the file kept, or the last one kept that is the same
    std::string reason;  // failed: what could not be done, and the system's reason
};

// Keeps `dump`, which came at `stamp`, in the history at `folder` (made when
// missing), written through a temporary file; then brings the history down
// to its limit.
Keeping keep_in_history(const std::string& folder, const std::vector<std::uint8_t>& dump,
                        const std::string& stamp);

// What --history lists, one line for each dump kept, oldest first: its date
// and time, its path, and what differs from the dump kept before it.
struct HistoryListing {
    std::vector<std::string> lines;
    std::string failure;  // why the folder cannot be read; empty when it can
};
HistoryListing list_history(const std::string& folder);

// True when the history at `folder` holds a dump kept on `day` ("2026-12-17").
bool history_holds_day(const std::string& folder, const std::string& day);

// The lines kelvorn-midi says.

// What became of the dump: "Kept the FCB1010's dump in its history
// (kelvorn-midi --history lists it).", or why the history at `folder` could
// not keep it.
std::string keeping_line(const Keeping& keeping, const std::string& folder);

// Before a send, when the history holds no dump from today; `port` as the
// user named it.
std::string no_backup_today_line(const std::string& port);

}  // namespace kelvorn::midi
