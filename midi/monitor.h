// Watching what the FCB1010 sends, in the sheet's words: program changes as
// the sheet numbers programs (1 to 128), notes and controllers with their
// MIDI channels, and for each controller the lowest and highest value seen
// and how many distinct values came. When a pedal has been swept and left
// alone, it says whether it reaches 0 and 127, whether only a few values
// arrive (only 0 and 127: the pedal needs calibrating), and, with the sheet,
// whether it arrives on a channel other than the sheet's global channel for
// it. Free of any console and MIDI system: kelvorn-midi --monitor and the
// browser page say the same.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/port.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace kelvorn::midi {

// The roles in which a sheet's presets send a controller, one bit each.
enum ControllerRole : std::uint8_t {
    role_cc1 = 1,
    role_cc2 = 2,
    role_exp_a = 4,
    role_exp_b = 8,
};

// What a sheet says of the messages the device sends.
struct SheetWords {
    // The global values PC1 ch to Note ch, as the sheet writes them (1..16).
    std::array<unsigned, sheet::global_value_count> channels{};
    // For each controller number, the roles in which a preset sends it (its
    // CC1 on, CC2 on, ExpA on or ExpB on flag set).
    std::array<std::uint8_t, 128> roles{};
};

// The words of a checked sheet's preset table.
SheetWords sheet_words(const sheet::PresetTable& table);

// One channel message of the MIDI stream.
struct ChannelMessage {
    enum Kind : std::uint8_t { program_change, control_change, note_on, note_off, other };
    Kind kind = other;
    unsigned channel = 1;  // 1..16
    unsigned number = 0;   // the program (0..127 on the wire), controller or note
    unsigned value = 0;    // a controller's value, a note's velocity
};

// Reads channel messages out of a MIDI stream however it is cut, with
// running status. A note on with velocity 0 is a note off. SysEx and system
// common messages are other messages; real-time bytes are left out.
class MessageReader {
public:
    std::vector<ChannelMessage> feed(std::span<const std::uint8_t> bytes);

private:
    std::uint8_t status_ = 0;  // the running status; 0 for none
    bool in_sysex_ = false;
    std::array<std::uint8_t, 2> data_{};
    std::size_t have_ = 0;
};

// All that came of one controller on one channel.
struct ControllerTally {
    unsigned channel = 1;
    unsigned controller = 0;
    unsigned lowest = 127;
    unsigned highest = 0;
    std::bitset<128> values;
    std::size_t messages = 0;
    std::size_t since_judged = 0;  // messages since its sweep was last judged
    Milliseconds last{0};          // when its last message came

    std::size_t distinct() const { return values.count(); }
};

// How the watch counted what came.
struct MonitorCounts {
    std::size_t program_changes = 0;
    std::size_t control_changes = 0;
    std::size_t notes = 0;
    std::size_t others = 0;

    std::size_t total() const { return program_changes + control_changes + notes + others; }
};

// A controller left alone this long after it moved has been swept.
inline constexpr Milliseconds sweep_rest{1000};
// A sweep is judged only once it brought at least this many messages.
inline constexpr std::size_t sweep_least_messages = 3;
// Fewer distinct values than this from a sweep: the pedal needs calibrating.
inline constexpr std::size_t few_values = 8;
// The cells of a controller's bar, four values each.
inline constexpr std::size_t bar_cells = 32;

class Monitor {
public:
    explicit Monitor(std::optional<SheetWords> sheet = std::nullopt) : sheet_(sheet) {}

    // Takes the bytes that arrived `at` (since the watch began); hands back
    // the lines that say what they were: each program change and note, and
    // each controller on a channel the first time it comes.
    std::vector<std::string> take(std::span<const std::uint8_t> bytes, Milliseconds at);

    // The lines of each controller swept and then left alone for
    // `sweep_rest` by `now`: its bar and what the sweep shows.
    std::vector<std::string> rested(Milliseconds now);

    // The line to redraw in place: the bar of the controller that moved
    // last; empty before any did.
    std::string live_line() const;

    // What the watch of `port` saw: the counts, then each controller's bar
    // and what it shows, in the order they first came.
    std::vector<std::string> summary(const std::string& port) const;

    const std::vector<ControllerTally>& controllers() const { return controllers_; }
    const MonitorCounts& counts() const { return counts_; }

private:
    std::optional<std::string> take_message(const ChannelMessage& message, Milliseconds at);
    std::vector<std::string> judged(const ControllerTally& tally) const;

    std::optional<SheetWords> sheet_;
    MessageReader reader_;
    std::vector<ControllerTally> controllers_;
    std::size_t last_moved_ = 0;  // index in controllers_ of the one that moved last
    MonitorCounts counts_;
};

// The line that begins a watch of `port`, with the channels of the sheet
// named `sheet` when there is one; `stop` is how the watch is ended
// ("Ctrl-C" on the console, "Stop" in the page).
// What a preset sends when its switch is pressed (the page's Try this
// preset): its enabled program changes, control changes and note (note on at
// velocity 127, then its note off), each on its global channel, in that
// order. The pedals send only when moved, so nothing of them. Empty, with
// the check's line in `refusal`, when the preset or a channel it needs is
// refused.
struct PresetMessages {
    std::string refusal;
    std::vector<std::vector<std::uint8_t>> messages;
};
PresetMessages preset_messages(const sheet::Sheet& sheet, std::size_t bank, std::size_t pst);

std::string watching_line(const std::string& port, const std::string& sheet,
                          const std::string& stop);

// "Controller 7 on channel 1 (ExpA)": with the sheet, its roles on that
// channel (all its roles where none is on it).
std::string controller_name(const ControllerTally& tally, const SheetWords* sheet);

// "[#=============================#]  0 to 127, 2 values": '#' where values
// came, '=' between the lowest and the highest where none did.
std::string controller_bar(const ControllerTally& tally);

// What a sweep of the controller shows, one sentence a line: whether it
// reaches 0 and 127, whether only a few values came (not for a controller
// that the sheet's switches alone send on its channel), and with the sheet
// whether its channel is the sheet's.
std::vector<std::string> sweep_verdict(const ControllerTally& tally, const SheetWords* sheet);

}  // namespace kelvorn::midi
