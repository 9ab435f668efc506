#include "overview/box.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kelvorn::overview {

namespace {

using sheet::Column;

// The range dash between a pedal's two ends.
constexpr std::string_view en_dash = "\u2013";

std::string number(std::uint8_t stored) {
    return std::to_string(stored);
}

struct ProgramChange {
    Column value;
    Column on;
    std::string_view label;
};
constexpr std::array<ProgramChange, 5> program_changes = {{
    {sheet::PC1, sheet::PC1_on, "PC1"},
    {sheet::PC2, sheet::PC2_on, "PC2"},
    {sheet::PC3, sheet::PC3_on, "PC3"},
    {sheet::PC4, sheet::PC4_on, "PC4"},
    {sheet::PC5, sheet::PC5_on, "PC5"},
}};

struct ControlChange {
    Column controller;
    Column value;
    Column on;
    std::string_view label;
};
constexpr std::array<ControlChange, 2> control_changes = {{
    {sheet::CC1_ctrl, sheet::CC1_value, sheet::CC1_on, "CC1"},
    {sheet::CC2_ctrl, sheet::CC2_value, sheet::CC2_on, "CC2"},
}};

struct Pedal {
    Column controller;
    Column min;
    Column max;
    Column on;
    std::string_view label;
};
constexpr std::array<Pedal, 2> pedals = {{
    {sheet::ExpA_ctrl, sheet::ExpA_min, sheet::ExpA_max, sheet::ExpA_on, "ExpA"},
    {sheet::ExpB_ctrl, sheet::ExpB_min, sheet::ExpB_max, sheet::ExpB_on, "ExpB"},
}};

// One preset's row as the box reads it: every value with whether it could
// be read.
class Cells {
public:
    Cells(const sheet::TableRow& stored, const ReadableCells& readable)
        : stored_(stored), readable_(readable) {}

    bool readable(Column column) const { return readable_[column]; }
    std::uint8_t operator[](Column column) const { return stored_[column]; }

    // "5", or "?" for a cell that could not be read; `shown` is what the
    // box says for the stored value.
    std::string value(Column column, const std::string& shown) const {
        return readable(column) ? shown : "?";
    }
    std::string value(Column column) const { return value(column, number(stored_[column])); }

    // Whether the box shows the message whose on/off cell is `on` and whose
    // other cells are `values`: where it is on, and where one of its cells
    // could not be read.
    template <typename... Values>
    bool shows(Column on, Values... values) const {
        return !readable(on) || stored_[on] != 0 || (!readable(values) || ...);
    }
    // After a message that is off, shown for a cell that could not be
    // read, or whose on/off cell could not be read.
    std::string off_note(Column on) const {
        if (!readable(on)) {
            return " (on/off?)";
        }
        return stored_[on] == 0 ? " (off)" : "";
    }

private:
    const sheet::TableRow& stored_;
    const ReadableCells& readable_;
};

std::vector<Line> lines_of(const Cells& cells) {
    std::vector<Line> lines;
    for (const ProgramChange& pc : program_changes) {
        if (cells.shows(pc.on, pc.value)) {
            // Stored 0-127, shown as the device's display counts: 1-128.
            lines.push_back(
                {std::string(pc.label), cells.value(pc.value, std::to_string(cells[pc.value] + 1)) +
                                            cells.off_note(pc.on)});
        }
    }
    for (const ControlChange& cc : control_changes) {
        if (cells.shows(cc.on, cc.controller, cc.value)) {
            lines.push_back(
                {std::string(cc.label),
                 cells.value(cc.controller) + "=" + cells.value(cc.value) + cells.off_note(cc.on)});
        }
    }
    for (const Pedal& pedal : pedals) {
        if (cells.shows(pedal.on, pedal.controller, pedal.min, pedal.max)) {
            lines.push_back(
                {std::string(pedal.label), cells.value(pedal.controller) + " " +
                                               cells.value(pedal.min) + std::string(en_dash) +
                                               cells.value(pedal.max) + cells.off_note(pedal.on)});
        }
    }
    if (cells.shows(sheet::Note_on, sheet::Note)) {
        lines.push_back({"Note", cells.value(sheet::Note) + cells.off_note(sheet::Note_on)});
    }
    std::string closed;
    for (const auto& [flag, name] : {std::pair{sheet::SW1, "SW1"}, std::pair{sheet::SW2, "SW2"}}) {
        if (cells.readable(flag) && cells[flag] != 0) {
            closed += closed.empty() ? "" : " ";
            closed += name;
        }
    }
    if (!closed.empty()) {
        lines.push_back({closed, "closed"});
    }
    for (const auto& [flag, name] : {std::pair{sheet::SW1, "SW1"}, std::pair{sheet::SW2, "SW2"}}) {
        if (!cells.readable(flag)) {
            lines.push_back({name, "?"});
        }
    }
    if (lines.empty()) {
        lines.push_back({"sends nothing", ""});
    }
    return lines;
}

}  // namespace

std::string Line::text() const {
    return value.empty() ? label : label + " " + value;
}

bool Line::is_program_change() const {
    return label.size() == 3 && label.compare(0, 2, "PC") == 0;
}

std::vector<Line> box_lines(const sheet::TableRow& stored) {
    ReadableCells all{};
    all.fill(true);
    return lines_of(Cells(stored, all));
}

std::vector<Line> box_lines(const sheet::TableRow& stored, const ReadableCells& readable) {
    return lines_of(Cells(stored, readable));
}

std::vector<std::size_t> line_columns(const Line& line) {
    for (const ProgramChange& pc : program_changes) {
        if (line.label == pc.label) {
            return {pc.value, pc.on};
        }
    }
    for (const ControlChange& cc : control_changes) {
        if (line.label == cc.label) {
            return {cc.controller, cc.value, cc.on};
        }
    }
    for (const Pedal& pedal : pedals) {
        if (line.label == pedal.label) {
            return {pedal.controller, pedal.min, pedal.max, pedal.on};
        }
    }
    if (line.label == "Note") {
        return {sheet::Note, sheet::Note_on};
    }
    // The switch outputs' line names each closed switch.
    std::vector<std::size_t> switches;
    for (const auto& [flag, name] : {std::pair{sheet::SW1, "SW1"}, std::pair{sheet::SW2, "SW2"}}) {
        if (line.label.find(name) != std::string::npos) {
            switches.push_back(flag);
        }
    }
    return switches;
}

}  // namespace kelvorn::overview
