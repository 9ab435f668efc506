// The page's way into kelvorn-midi --monitor: the same midi::Monitor, fed
// what the page's MIDI input delivers on the page's clock, and handing back
// its lines, its live line and each controller's tally as JSON. Nothing here
// words anything itself: every line is the monitor's.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "midi/monitor.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "web/json.h"

namespace {

using namespace kelvorn;
using web::Json;

using web::hand_over;

// The watch under way: its monitor, its port and when it began on the
// page's clock.
struct PageWatch {
    std::optional<midi::SheetWords> words;
    midi::Monitor monitor;
    std::string port;
    double began_ms;
};
std::unique_ptr<PageWatch> watch;

midi::Milliseconds since_began(double now_ms) {
    const double since = now_ms - watch->began_ms;
    return midi::Milliseconds(since > 0 ? static_cast<long long>(since) : 0);
}

// The channels and controllers of the sheet at `path` when kelvorn would
// convert it; none when it cannot be read or does not pass the check.
std::optional<midi::SheetWords> sheet_words_at(const char* path) {
    int error = 0;
    const driver::platform::File file = driver::platform::open_input(path, error);
    if (!file) {
        return std::nullopt;
    }
    auto sheet = std::make_unique<sheet::Sheet>();
    if (sheet::read_sheet(file.get(), *sheet).outcome != sheet::SheetReading::complete) {
        return std::nullopt;
    }
    auto table = std::make_unique<sheet::PresetTable>();
    if (!sheet::check_integrity(sheet->fields, *table).passed) {
        return std::nullopt;
    }
    return midi::sheet_words(*table);
}

void add_lines(Json& json, const char* name, const std::vector<std::string>& lines) {
    json.key(name);
    json.open_array();
    for (const std::string& line : lines) {
        json.value(line);
    }
    json.close_array();
}

// The lines, the live line and each controller's name, bar and tally, in the order the
// controllers first came.
const char* watch_state(const std::vector<std::string>& lines) {
    Json json;
    json.open_object();
    add_lines(json, "lines", lines);
    if (watch) {
        const midi::Monitor& monitor = watch->monitor;
        const midi::SheetWords* sheet = watch->words ? &*watch->words : nullptr;
        json.field("live", monitor.live_line());
        json.key("controllers");
        json.open_array();
        for (const midi::ControllerTally& tally : monitor.controllers()) {
            json.open_object();
            // Its name and its bar, as the monitor's lines show them.
            json.field("name", midi::controller_name(tally, sheet));
            json.field("bar", midi::controller_bar(tally));
            json.field("channel", static_cast<std::size_t>(tally.channel));
            json.field("controller", static_cast<std::size_t>(tally.controller));
            json.field("lowest", static_cast<std::size_t>(tally.lowest));
            json.field("highest", static_cast<std::size_t>(tally.highest));
            json.field("distinct", tally.distinct());
            json.field("messages", tally.messages);
            json.close_object();
        }
        json.close_array();
    }
    json.close_object();
    return hand_over(std::move(json));
}

}  // namespace

extern "C" {

// Begins watching the input `port` at `now_ms`, with the channels of the
// sheet at `sheet_path` (named `sheet_name` as the user knows it) when it is
// given and kelvorn converts it: the line that says so, as kelvorn-midi
// --monitor says it, ended by the page's Stop.
const char* kelvorn_web_monitor_start(const char* port, const char* sheet_path,
                                      const char* sheet_name, double now_ms) {
    std::optional<midi::SheetWords> words;
    if (sheet_path != nullptr && *sheet_path != '\0') {
        words = sheet_words_at(sheet_path);
    }
    const bool with_sheet = words.has_value();
    watch = std::make_unique<PageWatch>(PageWatch{words, midi::Monitor(words), port, now_ms});
    return watch_state(
        {midi::watching_line(port, with_sheet ? sheet_name : std::string(), "Stop")});
}

// Takes the bytes of one message that arrived at `now_ms`: the lines that
// say what came.
const char* kelvorn_web_monitor_take(const std::uint8_t* bytes, int size, double now_ms) {
    if (!watch) {
        return watch_state({});
    }
    const std::span<const std::uint8_t> taken(bytes, static_cast<std::size_t>(size < 0 ? 0 : size));
    return watch_state(watch->monitor.take(taken, since_began(now_ms)));
}

// The lines of the controllers swept and left alone by `now_ms`, called on
// the page's timer as kelvorn-midi calls it between its waits for input.
const char* kelvorn_web_monitor_rested(double now_ms) {
    if (!watch) {
        return watch_state({});
    }
    return watch_state(watch->monitor.rested(since_began(now_ms)));
}

// Ends the watch: its summary, as kelvorn-midi --monitor ends with it.
const char* kelvorn_web_monitor_stop() {
    if (!watch) {
        return watch_state({});
    }
    const std::vector<std::string> summary = watch->monitor.summary(watch->port);
    const char* state = watch_state(summary);
    watch.reset();
    return state;
}

}  // extern "C"
