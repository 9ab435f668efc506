// The page's words that restate what the programs hold: the grid of the
// presets and the line of the global values, how the sheet numbers
// programs (in the check's words), the FCB1010's modes for a transfer (in
// kelvorn-midi's words), and what Send does to the device's own settings
// (in the comparison's words). Made here from the core's own facts, so that
// each has one source; the page asks for them once, as JSON.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dump/regions.h"
#include "midi/device_modes.h"
#include "sheet/columns.h"
#include "web/json.h"

namespace kelvorn::web {

// "PC1 to PC5 hold a program number from 1 to 128, as the sheet writes it:
// the FCB1010 sends program change 0 for 1, and 127 for 128."
inline std::string program_number_words() {
    using namespace sheet;
    std::string first;
    std::string last;
    for (const ColumnInfo& column : preset_columns) {
        if (column.kind == Kind::one_based) {
            first = first.empty() ? std::string(column.name) : first;
            last = column.name;
        }
    }
    const std::uint32_t lowest = lowest_entry(Kind::one_based);
    const std::uint32_t highest = highest_entry(Kind::one_based);
    // A 1-based entry n is stored, and sent, as n - 1.
    return first + " to " + last + " hold " + std::string(program_number) +
           ", as the sheet writes it: the FCB1010 sends program change " +
           std::to_string(lowest - 1) + " for " + std::to_string(lowest) + ", and " +
           std::to_string(highest - 1) + " for " + std::to_string(highest) + ".";
}

// kelvorn-midi's words for the mode in which the device sends its dump, as
// a sentence of its own.
inline std::string sysex_send_sentence() {
    std::string sentence = midi::sysex_send_mode;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return sentence + ".";
}

// Before Send, settings that differ are the device's own, which the page's
// dump would replace; the comparison names them.
inline std::string device_settings_words() {
    const std::string options = dump::owner_of({dump::Part::global_options});
    const std::string calibration = dump::owner_of({dump::Part::calibration});
    return "The device's own settings differ from the page's dump (" + options + ", " +
           calibration +
           "), and Send would replace them. To keep them, Receive "
           "the device's dump and open it with “Keep the device's settings from its dump…” "
           "above; then Send, and Verify.";
}

inline std::string page_words_json() {
    using namespace sheet;
    const std::string presets = "The " + std::to_string(preset_count) + " presets";
    Json json;
    json.open_object();
    json.field("presets", presets);
    json.field("presetsCaption", presets + ": a row for each bank, switches 1 to " +
                                     std::to_string(presets_per_bank) + ".");
    json.field("globalsCaption", "The global values: the MIDI channel of each message (line " +
                                     std::to_string(global_row + 1) + ").");
    json.field("programNumbers", program_number_words());
    json.field("deviceSends", sysex_send_sentence());
    json.field("deviceTakes", midi::sysex_rcv_mode);
    json.field("deviceSettings", device_settings_words());
    json.close_object();
    return json.take();
}

}  // namespace kelvorn::web
