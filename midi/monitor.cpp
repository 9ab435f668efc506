/*
 * Turns the raw bytes of a watched MIDI input into lines about the controllers, programs and notes
 * an FCB1010 sends, and works out which messages a preset of a sheet stands for. Monitor::take
 * passes bytes through the MessageReader, which keeps its state from call to call, and updates one
 * tally for each pair of channel and controller. rested, live_line and summary then read those
 * tallies, so they report only what take was given before. Where there is a sheet, its SheetWords
 * let the lines say how the arriving channels and controllers differ from it. preset_messages
 * stands apart and uses none of that state.
 */
#include "midi/monitor.h"

#include <algorithm>

#include "sheet/columns.h"

namespace kelvorn::midi {

namespace {

using namespace sheet::global_column;

// Ties a role's bit to its name and to the global value that holds its channel. The loops over
// role_infos test the bits one by one, and the order of the table is the order in which roles are
// named in the output.
struct RoleInfo {
    ControllerRole role;
    const char* name;     // "ExpA"
    std::size_t channel;  // its global value
};

constexpr std::array<RoleInfo, 4> role_infos = {{
    {role_exp_a, "ExpA", exp_a_ch},
    {role_exp_b, "ExpB", exp_b_ch},
    {role_cc1, "CC1", cc1_ch},
    {role_cc2, "CC2", cc2_ch},
}};

constexpr std::uint8_t pedal_roles = role_exp_a | role_exp_b;
// The highest value a 7-bit MIDI data byte can hold. It serves both as the full deflection of a
// pedal and as the mask that keeps a controller number within 0 to 127.
constexpr unsigned top_value = 127;

// Puts `last` before the final item only and a comma before the others: three items give "a, b and
// c", two give "a and b", one stands alone, and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& items, const char* last = " and ") {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : (i + 1 == items.size() ? last : ", ")) + items[i];
    }
    return text;
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The sheet's global values `first` to `last` (PC1 ch to PC5 ch), as
// "the sheet's PC1 ch is 1" or "the sheet's PC1 ch to PC5 ch are 1 and 2";
// empty when `channel` is one of them.
std::string other_channel(const SheetWords& sheet, unsigned channel, std::size_t first,
                          std::size_t last) {
    // The channels are sorted and stripped of duplicates so that each is named once: 1, 1, 2, 1, 1
    // becomes "are 1 or 2", while five times 3 becomes "are all 3". `first` must not be above
    // `last`, or there would be no number to name.
    std::vector<unsigned> channels;
    for (std::size_t i = first; i <= last; ++i) {
        channels.push_back(sheet.channels[i]);
    }
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    if (std::find(channels.begin(), channels.end(), channel) != channels.end()) {
        return "";
    }
    std::vector<std::string> numbers;
    for (const unsigned c : channels) {
        numbers.push_back(std::to_string(c));
    }
    const std::string names(sheet::global_columns[first].name);
    if (first == last) {
        return "the sheet's " + names + " is " + numbers.front();
    }
    return "the sheet's " + names + " to " + std::string(sheet::global_columns[last].name) +
           (numbers.size() == 1 ? " are all " : " are ") + joined(numbers, " or ");
}

// The sheet's channels for a controller's roles, "the sheet's ExpA ch is 3"
// or "the sheet's ExpA ch is 3 and its CC1 ch 2"; empty when it arrives on
// one of them, or when no preset sends it.
std::string controller_channel_mismatch(const SheetWords& sheet, const ControllerTally& tally) {
    const std::uint8_t roles = sheet.roles[tally.controller];
    std::vector<std::string> named;
    for (const RoleInfo& info : role_infos) {
        if ((roles & info.role) == 0) {
            continue;
        }
        // One matching role is enough to drop the whole complaint, even if roles before it have
        // already been named, because the controller is then explained by the sheet.
        const unsigned channel = sheet.channels[info.channel];
        if (channel == tally.channel) {
            return "";
        }
        // Only the first role carries "is", and the later ones begin with "its", so that the
        // joined parts read as one sentence after "the sheet's".
        named.push_back(std::string(named.empty() ? "" : "its ") + info.name + " ch " +
                        (named.empty() ? "is " : "") + std::to_string(channel));
    }
    return named.empty() ? "" : "the sheet's " + joined(named);
}

// The roles of a controller that the sheet sends on the channel it arrives
// on: a pedal and a switch may share a controller number on channels of
// their own. All its roles where none is on that channel.
std::uint8_t roles_on_channel(const SheetWords& sheet, const ControllerTally& tally) {
    const std::uint8_t roles = sheet.roles[tally.controller];
    std::uint8_t here = 0;
    for (const RoleInfo& info : role_infos) {
        if ((roles & info.role) != 0 && sheet.channels[info.channel] == tally.channel) {
            here = static_cast<std::uint8_t>(here | info.role);
        }
    }
    // The fallback keeps a controller that arrives on a wrong channel from losing its roles: it is
    // still named, and a pedal is still judged as one.
    return here != 0 ? here : roles;
}

std::string channel_advice(unsigned channel, const std::string& sheet_says) {
    return "It arrives on channel " + std::to_string(channel) + ", but " + sheet_says +
           ": the FCB1010 holds other global channels than the sheet (a calibration can set "
           "them all back to 1); send the dump again, or set the rig to listen there.";
}

}  // namespace

// Condenses the table into what the monitor looks up for each message: the global channels, and
// for each controller number the set of roles in which some preset sends it. A controller whose
// roles stay 0 is sent by no preset of the sheet.
SheetWords sheet_words(const sheet::PresetTable& table) {
    SheetWords words;
    for (std::size_t i = 0; i < sheet::global_value_count; ++i) {
        // The table counts channels from 0 and the reader from 1, so a stored 2 becomes channel 3
        // here. Without the step, every comparison with an arriving channel would be off by one.
        words.channels[i] = table[sheet::global_row][i] + 1u;
    }
    struct Sent {
        std::size_t on;
        std::size_t controller;
        ControllerRole role;
    };
    constexpr std::array<Sent, 4> sent = {{
        {sheet::CC1_on, sheet::CC1_ctrl, role_cc1},
        {sheet::CC2_on, sheet::CC2_ctrl, role_cc2},
        {sheet::ExpA_on, sheet::ExpA_ctrl, role_exp_a},
        {sheet::ExpB_on, sheet::ExpB_ctrl, role_exp_b},
    }};
    for (std::size_t n = 0; n < sheet::preset_count; ++n) {
        // The running number n is split into a bank and a place in it; with ten presets to a bank,
        // 23 would be bank 2, place 3, both counted from 0.
        const sheet::TableRow& row =
            table[sheet::preset_row(n / sheet::presets_per_bank, n % sheet::presets_per_bank)];
        for (const Sent& s : sent) {
            if (row[s.on] == 1) {
                // The mask keeps the index within 0 to 127 whatever byte the table holds. Roles
                // are added with OR, as different presets, or two columns of one preset, may use
                // the same controller number.
                std::uint8_t& roles = words.roles[row[s.controller] & top_value];
                roles = static_cast<std::uint8_t>(roles | s.role);
            }
        }
    }
    return words;
}

// Reads a MIDI stream byte by byte and returns the messages completed by these bytes. Status, data
// bytes and the SysEx flag live in members, so a message may be split between two calls: B0 1B at
// the end of one and 40 at the start of the next give controller 27, value 64, on channel 1.
std::vector<ChannelMessage> MessageReader::feed(std::span<const std::uint8_t> bytes) {
    std::vector<ChannelMessage> messages;
    for (const std::uint8_t byte : bytes) {
        // This test comes before all others because real-time bytes may fall in the middle of
        // another message, even inside SysEx; they must leave the status and the collected data
        // untouched.
        if (byte >= 0xF8) {
            continue;  // real time (clock, active sensing): noise here
        }
        if (byte == 0xF7) {
            in_sysex_ = false;
            continue;
        }
        if (byte >= 0xF0) {
            // SysEx and system common messages end the running status.
            in_sysex_ = byte == 0xF0;
            // Their data bytes then find no status and are passed over.
            status_ = 0;
            // The message is reported at its first byte, with the default fields of
            // ChannelMessage, so a SysEx dump of any length gives one entry here and its contents
            // give none.
            messages.push_back(ChannelMessage{});
            continue;
        }
        if ((byte & 0x80) != 0) {
            // A new status discards a half-collected message. If have_ were kept, the old data
            // byte would be taken for the first one of the new message.
            status_ = byte;
            in_sysex_ = false;
            have_ = 0;
            continue;
        }
        if (in_sysex_ || status_ == 0) {
            continue;
        }
        data_[have_++] = byte;
        const unsigned kind = status_ & 0xF0u;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        // As have_ goes back to 0 once that count is reached, data_ is never written past its
        // second element.
        const std::size_t needed = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        if (have_ < needed) {
            continue;
        }
        // Only the data count is cleared. The status stays for running status, where a sender
        // leaves out a repeated status byte: B0 1B 00 1B 05 gives two control changes, with values
        // 0 and 5.
        have_ = 0;
        ChannelMessage message;
        message.channel = (status_ & 0x0Fu) + 1;
        message.number = data_[0];
        message.value = needed == 2 ? data_[1] : 0;
        if (kind == 0xC0) {
            message.kind = ChannelMessage::program_change;
        } else if (kind == 0xB0) {
            message.kind = ChannelMessage::control_change;
        } else if (kind == 0x90 && message.value > 0) {
            // A note on with velocity 0 is a note off by the MIDI standard, so it falls through to
            // the next branch. Kinds without a branch, such as pitch bend, keep the default kind.
            message.kind = ChannelMessage::note_on;
        } else if (kind == 0x80 || kind == 0x90) {
            message.kind = ChannelMessage::note_off;
        }
        messages.push_back(message);
    }
    return messages;
}

// All messages of one call get the same time `at`. It must come from the same clock as the `now`
// given to rested, which subtracts one from the other.
std::vector<std::string> Monitor::take(std::span<const std::uint8_t> bytes, Milliseconds at) {
    std::vector<std::string> lines;
    for (const ChannelMessage& message : reader_.feed(bytes)) {
        if (auto line = take_message(message, at)) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

// Counts one message and returns the line to print for it, if there is one. Program changes and
// notes give a line each time; a controller gives one only when it first appears on a channel,
// since a sweep would otherwise print a line for every step. Its later movement shows through
// live_line, rested and summary.
std::optional<std::string> Monitor::take_message(const ChannelMessage& message, Milliseconds at) {
    const std::string on_channel = " on channel " + std::to_string(message.channel);
    const SheetWords* sheet = sheet_ ? &*sheet_ : nullptr;
    switch (message.kind) {
        case ChannelMessage::program_change: {
            ++counts_.program_changes;
            std::string line = "Program change " + std::to_string(message.number + 1) + on_channel;
            if (sheet) {
                if (const auto other = other_channel(*sheet, message.channel, pc1_ch, pc5_ch);
                    !other.empty()) {
                    line += "; " + other;
                }
            }
            return line;
        }
        case ChannelMessage::note_on: {
            ++counts_.notes;
            std::string line = "Note " + std::to_string(message.number) + on_channel;
            if (sheet) {
                if (const auto other = other_channel(*sheet, message.channel, note_ch, note_ch);
                    !other.empty()) {
                    line += "; " + other;
                }
            }
            return line;
        }
        case ChannelMessage::note_off:
            return std::nullopt;  // each note is counted once, as it begins
        case ChannelMessage::other:
            ++counts_.others;
            return std::nullopt;
        case ChannelMessage::control_change:
            break;
    }
    ++counts_.control_changes;
    const auto same = [&](const ControllerTally& t) {
        return t.channel == message.channel && t.controller == message.number;
    };
    auto found = std::find_if(controllers_.begin(), controllers_.end(), same);
    const bool first = found == controllers_.end();
    if (first) {
        ControllerTally tally;
        tally.channel = message.channel;
        tally.controller = message.number;
        controllers_.push_back(tally);
        // Adding the tally may have moved the list's storage, so the iterator is taken anew before
        // it is used.
        found = controllers_.end() - 1;
    }
    ControllerTally& tally = *found;
    tally.lowest = std::min(tally.lowest, message.value);
    tally.highest = std::max(tally.highest, message.value);
    tally.values.set(message.value);
    ++tally.messages;
    ++tally.since_judged;
    tally.last = at;
    // Kept as an index and not as a pointer, so that it stays valid when later controllers make
    // the list grow.
    last_moved_ = static_cast<std::size_t>(found - controllers_.begin());
    if (!first) {
        return std::nullopt;
    }
    std::string line = controller_name(tally, sheet) + ": " + std::to_string(message.value);
    if (sheet) {
        if (sheet->roles[tally.controller] == 0) {
            line += "; no preset of the sheet sends it";
        } else if (const auto other = controller_channel_mismatch(*sheet, tally); !other.empty()) {
            line += "; " + other;
        }
    }
    return line;
}

std::vector<std::string> Monitor::judged(const ControllerTally& tally) const {
    const SheetWords* sheet = sheet_ ? &*sheet_ : nullptr;
    std::vector<std::string> lines = {controller_name(tally, sheet) + ": " + controller_bar(tally)};
    for (std::string& line : sweep_verdict(tally, sheet)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// Judges each pedal that has come to rest. Both conditions are needed: enough messages since the
// last verdict, and a pause of at least sweep_rest. Clearing since_judged keeps a resting pedal
// from being judged again on the next call. Lowest, highest and the values seen are not cleared,
// so a later verdict covers everything since watching began: a first sweep of 0 to 90 and a second
// of 40 to 127 count together as 0 to 127.
std::vector<std::string> Monitor::rested(Milliseconds now) {
    std::vector<std::string> lines;
    for (ControllerTally& tally : controllers_) {
        if (tally.since_judged >= sweep_least_messages && now - tally.last >= sweep_rest) {
            tally.since_judged = 0;
            for (std::string& line : judged(tally)) {
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

std::string Monitor::live_line() const {
    if (controllers_.empty()) {
        return "";
    }
    const ControllerTally& tally = controllers_[last_moved_];
    return controller_name(tally, sheet_ ? &*sheet_ : nullptr) + ": " + controller_bar(tally);
}

std::vector<std::string> Monitor::summary(const std::string& port) const {
    if (counts_.total() == 0) {
        return {"Nothing arrived on " + quoted(port) +
                ": check that the FCB1010's MIDI OUT is cabled to the interface's MIDI IN, then "
                "press a switch or move a pedal."};
    }
    std::vector<std::string> counted_kinds;
    const std::array<std::pair<std::size_t, std::pair<const char*, const char*>>, 4> kinds = {{
        {counts_.program_changes, {"program change", "program changes"}},
        {counts_.control_changes, {"control change", "control changes"}},
        {counts_.notes, {"note", "notes"}},
        {counts_.others, {"other message", "other messages"}},
    }};
    for (const auto& [n, words] : kinds) {
        if (n > 0) {
            counted_kinds.push_back(counted(n, words.first, words.second));
        }
    }
    std::vector<std::string> lines = {"Watched " + quoted(port) + ": " + joined(counted_kinds) +
                                      "."};
    // Each controller is judged here even if rested has already done so, because the summary
    // stands on its own and changes no tally.
    for (const ControllerTally& tally : controllers_) {
        for (std::string& line : judged(tally)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string watching_line(const std::string& port, const std::string& sheet,
                          const std::string& stop) {
    return "Watching " + quoted(port) +
           (sheet.empty() ? std::string() : " with the channels of " + quoted(sheet)) +
           ": press the switches and sweep each pedal from heel to toe and back; " + stop +
           " ends it with a summary.";
}

// Names a controller by number and channel, followed by the sheet's roles for it, as in
// "Controller 27 on channel 1 (ExpA)". Without a sheet, or when no preset sends the controller,
// the brackets are left out.
std::string controller_name(const ControllerTally& tally, const SheetWords* sheet) {
    std::string name = "Controller " + std::to_string(tally.controller) + " on channel " +
                       std::to_string(tally.channel);
    if (sheet == nullptr) {
        return name;
    }
    const std::uint8_t here = roles_on_channel(*sheet, tally);
    std::vector<std::string> roles;
    for (const RoleInfo& info : role_infos) {
        if ((here & info.role) != 0) {
            roles.push_back(info.name);
        }
    }
    return roles.empty() ? name : name + " (" + joined(roles, ", ") + ")";
}

std::string controller_bar(const ControllerTally& tally) {
    // bar_cells has to divide 128 evenly, or the highest values would have no cell. With 32 cells
    // each would stand for 4 values, and cell 3 for 12 to 15.
    constexpr std::size_t per_cell = 128 / bar_cells;
    std::string bar = "[";
    for (std::size_t cell = 0; cell < bar_cells; ++cell) {
        const std::size_t low = cell * per_cell;
        const std::size_t high = low + per_cell - 1;
        bool seen = false;
        for (std::size_t v = low; v <= high; ++v) {
            seen = seen || tally.values.test(v);
        }
        // A cell between the lowest and highest value in which nothing arrived is drawn as '=', so
        // jumps stand out: a pedal that sends only 0 and 127 shows '#' at both ends and '='
        // between them. The test for messages keeps an empty tally from being drawn as a range.
        const bool within = tally.messages > 0 && high >= tally.lowest && low <= tally.highest;
        bar += seen ? '#' : (within ? '=' : '-');
    }
    return bar + "]  " + std::to_string(tally.lowest) + " to " + std::to_string(tally.highest) +
           ", " + counted(tally.distinct(), "value", "values");
}

std::vector<std::string> sweep_verdict(const ControllerTally& tally, const SheetWords* sheet) {
    std::vector<std::string> lines;
    const std::uint8_t roles = sheet ? sheet->roles[tally.controller] : 0;
    // A controller that the sheet's switches alone send on this channel is no
    // pedal to judge.
    const bool pedal = roles == 0 || (roles_on_channel(*sheet, tally) & pedal_roles) != 0;
    // The full self-test is the documented calibration; owners report that
    // the shortcut clears the global settings.
    const std::string how =
        " Back up the FCB1010 first (kelvorn-midi --receive, or the page's Receive), then use "
        "its full self-test calibration: switch it on holding switches 1 and 3, and follow its "
        "steps; not the shortcut (switches 1 and 5 held), which owners report clears the global "
        "settings.";
    const std::string calibrate = ": the pedal needs calibrating." + how;
    if (pedal && tally.messages >= sweep_least_messages) {
        const std::size_t distinct = tally.distinct();
        // The cases run from the most specific to the least. Two values at the ends get words of
        // their own before the test for few values, and "neither" comes before the single ends: 5
        // to 120 reaches neither, 5 to 127 misses 0, and 0 to 120 misses 127. What is left for the
        // last branch has reached both.
        if (distinct == 2 && tally.values.test(0) && tally.values.test(top_value)) {
            lines.push_back("Only 0 and 127 arrive" + calibrate);
        } else if (distinct < few_values) {
            lines.push_back("Only " + counted(distinct, "value arrives", "values arrive") +
                            calibrate);
        } else if (tally.lowest > 0 && tally.highest < top_value) {
            lines.push_back(
                "It reaches neither 0 nor 127: calibrate the pedal, unless the preset's min and "
                "max keep it from them." +
                how);
        } else if (tally.lowest > 0) {
            lines.push_back(
                "It does not reach 0: calibrate the pedal, unless the preset's min is above 0." +
                how);
        } else if (tally.highest < top_value) {
            lines.push_back(
                "It does not reach 127: calibrate the pedal, unless the preset's max is below "
                "127." +
                how);
        } else {
            lines.push_back("It reaches 0 and 127 in " + counted(distinct, "value", "values") +
                            ": the pedal sweeps its whole range.");
        }
    }
    // This part does not depend on the number of messages or on the controller being a pedal, so a
    // switch that sent a single control change is still compared with the sheet.
    if (sheet != nullptr) {
        if (roles == 0) {
            lines.push_back("No preset of the sheet sends controller " +
                            std::to_string(tally.controller) +
                            ": the FCB1010 holds other presets than the sheet; check with "
                            "kelvorn-midi --verify.");
        } else if (const auto other = controller_channel_mismatch(*sheet, tally); !other.empty()) {
            lines.push_back(channel_advice(tally.channel, other));
        }
    }
    return lines;
}

// Works out the messages a preset sends, in order: program changes, CC1, CC2, then the note. Every
// check comes before the first message is added, so a result with a refusal has no messages. A
// preset with everything switched off gives neither.
PresetMessages preset_messages(const sheet::Sheet& sheet, std::size_t bank, std::size_t pst) {
    PresetMessages sent;
    const std::size_t row = sheet::preset_row(bank, pst);
    sheet::TableRow stored{};
    const sheet::CheckResult check = sheet::check_preset(sheet.fields[row], bank, pst, stored);
    if (!check.passed) {
        sent.refusal = check.message;
        if (!sent.refusal.empty() && sent.refusal.back() == '\n') {
            sent.refusal.pop_back();
        }
        return sent;
    }
    std::array<std::uint8_t, sheet::global_value_count> channel{};
    for (std::size_t column = 0; column < sheet::global_value_count; ++column) {
        // All the global values must convert, even those this preset does not use. The limit of 15
        // also protects the status byte: 16 would spill into the bits of the kind and turn C0 into
        // D0.
        if (!sheet::convert_cell(sheet.fields[sheet::global_row][column],
                                 sheet::global_columns[column].kind, channel[column]) ||
            channel[column] > 15) {
            sent.refusal = std::string("the global value ") +
                           std::string(sheet::global_columns[column].name) +
                           " is no MIDI channel from 1 to 16";
            return sent;
        }
    }
    // Joins the kind in the upper four bits with the channel, counted from 0, in the lower four:
    // B0 with a stored 2 gives B2, a control change on channel 3.
    const auto status = [&](std::uint8_t kind, std::size_t global) {
        return static_cast<std::uint8_t>(kind | channel[global]);
    };
    for (std::size_t pc = 0; pc < 5; ++pc) {
        // Stepping by `pc` relies on the five switches, the five program numbers and the five
        // channels each lying in consecutive columns.
        if (stored[sheet::PC1_on + pc] != 0) {
            sent.messages.push_back({status(0xC0, pc1_ch + pc), stored[sheet::PC1 + pc]});
        }
    }
    if (stored[sheet::CC1_on] != 0) {
        sent.messages.push_back(
            {status(0xB0, cc1_ch), stored[sheet::CC1_ctrl], stored[sheet::CC1_value]});
    }
    if (stored[sheet::CC2_on] != 0) {
        sent.messages.push_back(
            {status(0xB0, cc2_ch), stored[sheet::CC2_ctrl], stored[sheet::CC2_value]});
    }
    if (stored[sheet::Note_on] != 0) {
        sent.messages.push_back({status(0x90, note_ch), stored[sheet::Note], 127});
        // The note off follows at once with the same status channel and note number, so that the
        // note on before it does not leave the note sounding.
        sent.messages.push_back({status(0x80, note_ch), stored[sheet::Note], 0});
    }
    return sent;
}

}  // namespace kelvorn::midi
