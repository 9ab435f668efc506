#include "driver/output_rules.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "driver/dump_input.h"
#include "driver/platform.h"
#include "dump/decoder.h"
#include "dump/format.h"
#include "sheet/columns.h"

namespace kelvorn::driver {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The file at `path` as far as it tells what it holds. `nothing` for no
// file, a device or a pipe (never read: a pipe would wait), or an empty
// file: none of them holds anything to lose.
struct Existing {
    enum State { nothing, unreadable, readable };
    State state = nothing;
    std::string bytes;  // readable: its first bytes
    int error = 0;      // unreadable: the system's error number
};

Existing existing_file(const std::string& path) {
    Existing existing;
    if (!platform::is_regular_file(path)) {
        return existing;
    }
    if (const auto failure = read_dump_file(path, existing.bytes)) {
        existing.state = Existing::unreadable;
        existing.error = failure->error;
        return existing;
    }
    existing.state = existing.bytes.empty() ? Existing::nothing : Existing::readable;
    return existing;
}

// The refusal of a file that cannot be read, without its line end.
std::string unknown_contents(const std::string& path, int error) {
    return quoted(path) + " cannot be read (" + std::strerror(error) +
           "), so what it holds is unknown: no file written; name another output file";
}

std::string line(std::string text) {
    return text.empty() ? text : text + "\n";
}

bool begins_with_ignoring_case(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != start[i]) {
            return false;
        }
    }
    return true;
}

// A page as browsers and kelvorn-overview write it: markup from its start.
bool looks_like_a_page(std::string_view bytes) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark) {
        bytes.remove_prefix(byte_order_mark.size());
    }
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return false;
    }
    bytes.remove_prefix(start);
    return begins_with_ignoring_case(bytes, "<!doctype html") ||
           begins_with_ignoring_case(bytes, "<html");
}

bool looks_like_text(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

bool is_preset_dump(std::string_view bytes) {
    return dump::refusal(bytes).empty();
}

constexpr std::string_view sysex_messages = "SysEx messages";

// A preset sheet as a spreadsheet or kelvorn-decode saves one: text of lines
// and cells whose first preset line (line 3) holds the cells A to AD. A note
// or a list with a comma in it is no sheet to replace.
bool is_preset_sheet(std::string_view head) {
    if (!sheet::looks_like_sheet_text(head)) {
        return false;
    }
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(head, *sheet);
    const std::string& line_3 = sheet->lines[sheet::first_preset_row];
    const auto dividers =
        static_cast<std::size_t>(std::count(line_3.begin(), line_3.end(), sheet->divider));
    return dividers + 1 >= sheet::sheet_columns;
}

// What a file holds, in a user's words, for the line that keeps it.
std::string contents_of(std::string_view bytes) {
    if (is_preset_dump(bytes)) {
        return "a preset dump";
    }
    // A librarian's file, two dumps saved in one, a dump cut short.
    if (static_cast<std::uint8_t>(bytes[0]) == dump::sysex_start ||
        !dump::find_preset_dump(bytes).dump.empty()) {
        return std::string(sysex_messages);
    }
    if (is_preset_sheet(bytes)) {
        return "a preset sheet";
    }
    if (looks_like_a_page(bytes)) {
        return "a page";
    }
    return looks_like_text(bytes) ? "text" : "data of another kind";
}

// "'notes.syx' holds text, not a preset dump"
std::string holds_no_dump(const std::string& path, std::string_view bytes) {
    const std::string held = contents_of(bytes);
    return quoted(path) + " holds " + held +
           (held == sysex_messages ? " other than one preset dump" : ", not a preset dump");
}

// "its global options and pedal calibration": what of the device's own
// settings `existing` holds that `written` would replace.
std::string settings_lost(const dump::DeviceSettings& existing,
                          const dump::DeviceSettings& written) {
    const bool options = existing.global_options != written.global_options;
    const bool calibration = existing.calibration != written.calibration;
    if (options && calibration) {
        return "its global options and pedal calibration";
    }
    return options ? "its global options" : "its pedal calibration";
}

// The names of the preset lines; the header lines' cells in column AE
// name no preset.
constexpr std::size_t presets_end = sheet::first_preset_row + sheet::preset_count;

bool has_names(const sheet::Names& names) {
    for (std::size_t row = sheet::first_preset_row; row < presets_end; ++row) {
        if (!names[row].empty()) {
            return true;
        }
    }
    return false;
}

bool same_names(const sheet::Names& a, const sheet::Names& b) {
    for (std::size_t row = sheet::first_preset_row; row < presets_end; ++row) {
        if (a[row] != b[row]) {
            return false;
        }
    }
    return true;
}

// The names of the presets of the sheet at `path`; false, with the system's
// error number, when it cannot be read whole.
bool names_of_sheet(const std::string& path, sheet::Names& names, int& error) {
    const platform::File file = platform::open_input(path, error);
    if (!file) {
        return false;
    }
    auto sheet = std::make_unique<sheet::Sheet>();
    const sheet::SheetReading reading = sheet::read_sheet(file.get(), *sheet);
    if (reading.outcome == sheet::SheetReading::failed) {
        error = reading.error;
        return false;
    }
    names = sheet->names;
    return true;
}

}  // namespace

std::string judge_dump_output(const std::string& path, const dump::DeviceSettings& written) {
    const Existing existing = existing_file(path);
    if (existing.state == Existing::unreadable) {
        return line(unknown_contents(path, existing.error));
    }
    if (existing.state == Existing::nothing) {
        return {};
    }
    if (!is_preset_dump(existing.bytes)) {
        return holds_no_dump(path, existing.bytes) +
               ": no file written; name an output file that ends in .syx\n";
    }
    const dump::DeviceSettings held = dump::read_device_settings(existing.bytes);
    if (held == written) {
        return {};
    }
    return quoted(path) + " holds the device's own settings (" + settings_lost(held, written) +
           "), which this dump would not keep: name another output, or keep them with "
           "--settings-from " +
           path + "\n";
}

std::string judge_sheet_output(const std::string& path, const sheet::Names& written) {
    const Existing existing = existing_file(path);
    if (existing.state == Existing::unreadable) {
        return line(unknown_contents(path, existing.error));
    }
    if (existing.state == Existing::nothing) {
        return {};
    }
    if (!is_preset_sheet(existing.bytes)) {
        return quoted(path) + " holds " + contents_of(existing.bytes) +
               ", not a preset sheet: no file written; name an output file that ends in .csv\n";
    }
    sheet::Names held{};
    int error = 0;
    if (!names_of_sheet(path, held, error)) {
        return line(unknown_contents(path, error));
    }
    if (!has_names(held) || same_names(held, written)) {
        return {};
    }
    return quoted(path) +
           " holds the names of its presets (column AE), which this sheet would not keep: name "
           "another output, or keep them with --names-from " +
           path + "\n";
}

std::string judge_page_output(const std::string& path) {
    const Existing existing = existing_file(path);
    if (existing.state == Existing::unreadable) {
        return line(unknown_contents(path, existing.error));
    }
    if (existing.state == Existing::nothing || looks_like_a_page(existing.bytes)) {
        return {};
    }
    return quoted(path) + " holds " + contents_of(existing.bytes) +
           ", not a page: no file written; name another page, such as presets.html\n";
}

std::string judge_received_dump_output(const std::string& path) {
    const Existing existing = existing_file(path);
    if (existing.state == Existing::unreadable) {
        return unknown_contents(path, existing.error);
    }
    if (existing.state == Existing::nothing || is_preset_dump(existing.bytes)) {
        return {};
    }
    return holds_no_dump(path, existing.bytes) +
           ", and is never replaced by one; nothing written: name another file for the dump, "
           "such as device.syx";
}

}  // namespace kelvorn::driver
