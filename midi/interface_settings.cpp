/*
 * Keeps the block size and pause to send with for each MIDI port in a small text file.
 * load_settings hands the text to parse_settings, which checks each entry with parse_line and
 * merges it through keeping; save_settings writes the same layout back by way of settings_text.
 * kept_for looks a port up by its full name first and then without its client numbers, the rule by
 * which keeping also decides whether an entry is replaced. One malformed line makes the whole file
 * count as damaged.
 */
#include "midi/interface_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>

#include "driver/dump_input.h"
#include "driver/output_file.h"
#include "driver/platform.h"
#include "midi/options.h"

namespace kelvorn::midi {

namespace {

constexpr std::string_view file_name = "kelvorn/interfaces.txt";
constexpr std::string_view layout = "BYTES MS DATE PORT";

std::optional<long> number(std::string_view text) {
    long value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use up the whole text, so "12x" is refused, and a value too large for long
    // fails through `status`. A minus sign is accepted, which leaves the lower bound to the
    // caller.
    if (text.empty() || status != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// "2026-12-16"
bool is_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !all_digits(text.substr(0, 4)) ||
        !all_digits(text.substr(5, 2)) || !all_digits(text.substr(8, 2))) {
        return false;
    }
    // The digit checks above guarantee that both parses give a value. The day is checked against
    // 31 whatever the month, so "2026-02-31" passes.
    const long month = *number(text.substr(5, 2));
    const long day = *number(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The next word of `line` from `at`, which moves past it and one space.
std::string_view word(std::string_view line, std::size_t& at) {
    // Without a further space find returns npos, which min turns into the line's end. `at` never
    // passes line.size(), so a word asked for at the end is empty and substr does not throw. Two
    // spaces in a row also give an empty word, which the checks in parse_line refuse.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view found = line.substr(at, end - at);
    at = std::min(end + 1, line.size());
    return found;
}

std::optional<KeptSetting> parse_line(std::string_view line) {
    std::size_t at = 0;
    const auto bytes = number(word(line, at));
    const auto pause = number(word(line, at));
    const std::string_view date = word(line, at);
    // The port takes the rest of the line because its name may contain spaces, which is why it
    // comes last in the layout.
    const std::string_view port = line.substr(at);
    // The order of the tests matters: `bytes` and `pause` are read only once they are known to
    // hold a value, and the lower bound rules out negative numbers before the cast to size_t. A
    // block must be a whole number of packets.
    if (!bytes || *bytes < static_cast<long>(usb_midi_packet_bytes) ||
        *bytes > static_cast<long>(max_block_size) ||
        static_cast<std::size_t>(*bytes) % usb_midi_packet_bytes != 0 || !pause || *pause < 0 ||
        *pause > max_pause_ms || !is_date(date) || port.empty()) {
        return std::nullopt;
    }
    return KeptSetting{std::string(port),
                       Pacing{static_cast<std::size_t>(*bytes), Milliseconds(*pause)},
                       std::string(date)};
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// ALSA names a port "CLIENT:PORT C:P", the numbers those the system gave the
// client this time: an interface plugged into another socket gets others.
std::string_view without_client_numbers(std::string_view port) {
    // Only a last word of the form digits:digits is cut: "Interface MIDI 1 24:0" becomes
    // "Interface MIDI 1", while "Interface MIDI 2" has no colon in its last word and stays whole.
    const std::size_t space = port.rfind(' ');
    if (space == std::string_view::npos) {
        return port;
    }
    const std::string_view numbers = port.substr(space + 1);
    const std::size_t colon = numbers.find(':');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (colon == std::string_view::npos || !digits(numbers.substr(0, colon)) ||
        !digits(numbers.substr(colon + 1))) {
        return port;
    }
    return port.substr(0, space);
}

}  // namespace

std::string settings_path(const std::string& folder) {
    if (folder.empty()) {
        return "";
    }
    // Windows names its folders with backslashes: the path is shown as it does.
    const bool backslashes =
        folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    std::string name(file_name);
    // file_name is written with a slash, so it has to change too: "C:\Data" gives
    // "C:\Data\kelvorn\interfaces.txt".
    if (backslashes) {
        std::replace(name.begin(), name.end(), '/', '\\');
    }
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : (backslashes ? "\\" : "/")) + name;
}

KeptSettings parse_settings(std::string_view text) {
    KeptSettings kept;
    std::size_t number_of_line = 0;
    while (!text.empty()) {
        // Blank lines and comments are counted as well, so the number in the damage text is the
        // one an editor shows.
        ++number_of_line;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then end + 1 lies past the text, and remove_prefix
        // must not be given more than its size.
        text.remove_prefix(std::min(end + 1, text.size()));
        // A file saved by a Windows editor ends its lines in CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto setting = parse_line(line);
        if (!setting) {
            // Settings read from earlier lines are dropped too, so a caller gets either the whole
            // file or none of it.
            return KeptSettings{{},
                                "line " + std::to_string(number_of_line) + " is not \"" +
                                    std::string(layout) + "\""};
        }
        // Merging through keeping leaves one entry for a port listed twice: the later line wins,
        // in the position of the earlier one.
        kept.settings = keeping(std::move(kept.settings), *setting);
    }
    return kept;
}

std::string settings_text(const std::vector<KeptSetting>& settings) {
    std::string text =
        "# kelvorn-midi: the setting the loopback test found for each MIDI interface.\n"
        "# " +
        std::string(layout) + ": sent in blocks of BYTES bytes, MS milliseconds apart.\n";
    for (const KeptSetting& setting : settings) {
        // The order of the fields and the single spaces must match what parse_line reads, or the
        // next load reports the file as damaged.
        text += std::to_string(setting.pacing.block_size) + " " +
                std::to_string(setting.pacing.pause.count()) + " " + setting.tested + " " +
                setting.port + "\n";
    }
    return text;
}

KeptSettings load_settings(const std::string& path) {
    // A file that does not exist yet gives no settings and no damage, unlike one that cannot be
    // read.
    if (!driver::platform::exists(path)) {
        return {};
    }
    std::string text;
    if (const auto failed = driver::read_dump_file(path, text)) {
        return KeptSettings{{}, std::strerror(failed->error)};
    }
    return parse_settings(text);
}

bool save_settings(const std::string& path, const std::vector<KeptSetting>& settings,
                   std::string& reason) {
    // Either separator ends the folder part, as settings_path may build the path with both. A bare
    // file name has no folder to make.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos &&
        !driver::platform::make_folders(path.substr(0, slash), reason)) {
        return false;
    }
    driver::OutputFile file;
    if (!file.open(path)) {
        reason = file.reason();
        return false;
    }
    for (const char c : settings_text(settings)) {
        file.put(static_cast<std::uint8_t>(c));
    }
    if (!file.commit()) {
        reason = file.reason();
        return false;
    }
    return true;
}

std::optional<KeptSetting> kept_for(const KeptSettings& kept, const std::string& port) {
    // The exact name goes first, so a port still connected under the same numbers finds its own
    // entry even if another differs from it only in those numbers.
    for (const KeptSetting& setting : kept.settings) {
        if (setting.port == port) {
            return setting;
        }
    }
    // The same interface again, with other client numbers: the one kept
    // setting whose name is the same without them.
    std::optional<KeptSetting> found;
    for (const KeptSetting& setting : kept.settings) {
        if (without_client_numbers(setting.port) == without_client_numbers(port)) {
            // Two entries that match without their numbers leave it open which interface is meant,
            // so neither is used.
            if (found) {
                return std::nullopt;
            }
            found = setting;
        }
    }
    return found;
}

std::vector<KeptSetting> keeping(std::vector<KeptSetting> settings, const KeptSetting& setting) {
    const auto same_port = [&](const KeptSetting& s) {
        return without_client_numbers(s.port) == without_client_numbers(setting.port);
    };
    // The whole entry is replaced, port name included: after "Interface 24:0", a test on
    // "Interface 28:0" leaves one entry, under the new name.
    if (const auto found = std::find_if(settings.begin(), settings.end(), same_port);
        found != settings.end()) {
        *found = setting;
    } else {
        settings.push_back(setting);
    }
    return settings;
}

std::string kept_setting_line(const KeptSetting& setting) {
    const Pacing& pacing = setting.pacing;
    std::string how;
    if (pacing.block_size >= max_block_size) {
        how = "Sending in one block";
    } else {
        // A block size of 48 with a pause of 20 reads "Sending in blocks of 48 bytes every 20 ms".
        how = "Sending in blocks of " + std::to_string(pacing.block_size) + " bytes " +
              (pacing.pause.count() == 0 ? std::string("without pauses")
                                         : "every " + std::to_string(pacing.pause.count()) + " ms");
    }
    return how + ", the setting the loopback test found for " + quoted(setting.port) + " on " +
           setting.tested + ".";
}

std::string damaged_settings_line(const std::string& path, const std::string& damage) {
    return "The settings file " + quoted(path) + " cannot be used (" + damage +
           ") and is ignored: kelvorn-midi sends with its default setting, and the loopback "
           "test writes the file anew.";
}

}  // namespace kelvorn::midi
