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

bool is_on(const sheet::TableRow& stored, Column flag) {
    return stored[flag] != 0;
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

// "SW1 SW2", "SW1", "SW2" or "" for the switch outputs that are closed.
std::string closed_switches(const sheet::TableRow& stored) {
    std::string names;
    for (const auto& [flag, name] : {std::pair{sheet::SW1, "SW1"}, std::pair{sheet::SW2, "SW2"}}) {
        if (is_on(stored, flag)) {
            names += names.empty() ? "" : " ";
            names += name;
        }
    }
    return names;
}

}  // namespace

std::string Line::text() const {
    return value.empty() ? label : label + " " + value;
}

bool Line::is_program_change() const {
    return label.size() == 3 && label.compare(0, 2, "PC") == 0;
}

std::vector<Line> box_lines(const sheet::TableRow& stored) {
    std::vector<Line> lines;
    for (const ProgramChange& pc : program_changes) {
        if (is_on(stored, pc.on)) {
            // Stored 0-127, shown as the device's display counts: 1-128.
            lines.push_back({std::string(pc.label), std::to_string(stored[pc.value] + 1)});
        }
    }
    for (const ControlChange& cc : control_changes) {
        if (is_on(stored, cc.on)) {
            lines.push_back({std::string(cc.label),
                             number(stored[cc.controller]) + "=" + number(stored[cc.value])});
        }
    }
    for (const Pedal& pedal : pedals) {
        if (is_on(stored, pedal.on)) {
            lines.push_back({std::string(pedal.label),
                             number(stored[pedal.controller]) + " " + number(stored[pedal.min]) +
                                 std::string(en_dash) + number(stored[pedal.max])});
        }
    }
    if (is_on(stored, sheet::Note_on)) {
        lines.push_back({"Note", number(stored[sheet::Note])});
    }
    if (const std::string switches = closed_switches(stored); !switches.empty()) {
        lines.push_back({switches, "closed"});
    }
    if (lines.empty()) {
        lines.push_back({"sends nothing", ""});
    }
    return lines;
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
