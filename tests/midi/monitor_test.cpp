// Watching the device: the messages read out of a stream however it is cut,
// each controller's bar, and what a sweep of a pedal shows, with and without
// the sheet's channels.
#include "midi/monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "owner_words.h"
#include "sheet/columns.h"
#include "support/sheets.h"

namespace kelvorn::midi {
namespace {

using Lines = std::vector<std::string>;

std::vector<ChannelMessage> read_all(const Bytes& stream, std::size_t piece) {
    MessageReader reader;
    std::vector<ChannelMessage> messages;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t n = std::min(piece, stream.size() - at);
        for (const ChannelMessage& m : reader.feed(std::span(stream).subspan(at, n))) {
            messages.push_back(m);
        }
    }
    return messages;
}

std::string described(const std::vector<ChannelMessage>& messages) {
    std::string text;
    for (const ChannelMessage& m : messages) {
        const char* kinds[] = {"PC", "CC", "NOTE", "OFF", "OTHER"};
        text += std::string(kinds[m.kind]) + " " + std::to_string(m.channel) + " " +
                std::to_string(m.number) + " " + std::to_string(m.value) + "; ";
    }
    return text;
}

// Running status, real-time bytes in the middle of a message, SysEx and
// system common messages between, a note on of velocity 0: the same
// messages however the stream is cut.
TEST(MessageReader, ReadsChannelMessagesHoweverTheStreamIsCut) {
    const Bytes stream = {0xC0, 0x04,                    // program 5, channel 1
                          0xB2, 0x1B, 0x00, 0x1B, 0xF8,  // CC 27 = 0, running status...
                          0x40,                          // ...CC 27 = 64 past a clock byte
                          0xF0, 0x7D, 0x01, 0x02, 0xF7,  // SysEx
                          0x05,                          // a data byte without status: dropped
                          0x9F, 0x3C, 0x64, 0x3C, 0x00,  // note 60 on, then off, channel 16
                          0xF2, 0x01, 0x02,              // song position: other
                          0x3C, 0x00,                    // no running status after it: dropped
                          0xF1, 0x10, 0x3C, 0x00,        // a quarter frame likewise
                          0xB0, 0x07, 0x7F};
    const std::string expected =
        "PC 1 4 0; CC 3 27 0; CC 3 27 64; OTHER 1 0 0; NOTE 16 60 100; OFF 16 60 0; "
        "OTHER 1 0 0; OTHER 1 0 0; CC 1 7 127; ";
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        EXPECT_EQ(described(read_all(stream, piece)), expected) << "pieces of " << piece;
    }
}

ControllerTally swept(const std::vector<unsigned>& values, unsigned channel = 1,
                      unsigned controller = 27) {
    ControllerTally tally;
    tally.channel = channel;
    tally.controller = controller;
    for (const unsigned v : values) {
        tally.lowest = std::min(tally.lowest, v);
        tally.highest = std::max(tally.highest, v);
        tally.values.set(v);
        ++tally.messages;
    }
    return tally;
}

std::vector<unsigned> from_to(unsigned low, unsigned high, unsigned step = 1) {
    std::vector<unsigned> values;
    for (unsigned v = low; v <= high; v += step) {
        values.push_back(v);
    }
    return values;
}

const std::string calibrate = ": the pedal needs calibrating." + test::how_to_calibrate;

struct SweepCase {
    const char* what;
    std::vector<unsigned> values;
    std::string bar;
    Lines verdict;
};

TEST(Sweep, SaysWhetherThePedalReachesBothEndsWithEnoughValues) {
    const std::vector<SweepCase> cases = {
        {"a whole sweep",
         from_to(0, 127),
         "[################################]  0 to 127, 128 values",
         {"It reaches 0 and 127 in 128 values: the pedal sweeps its whole range."}},
        {"only the ends",
         {0, 127, 0, 127},
         "[#==============================#]  0 to 127, 2 values",
         {"Only 0 and 127 arrive" + calibrate}},
        {"a few values",
         {0, 40, 80, 127, 80, 40, 0},
         "[#=========#=========#==========#]  0 to 127, 4 values",
         {"Only 4 values arrive" + calibrate}},
        {"from half the travel",
         from_to(64, 127),
         "[----------------################]  64 to 127, 64 values",
         {"It does not reach 0: calibrate the pedal, unless the preset's min is above 0." +
          test::how_to_calibrate}},
        {"short of the top",
         from_to(0, 100, 2),
         "[##########################------]  0 to 100, 51 values",
         {"It does not reach 127: calibrate the pedal, unless the preset's max is below 127." +
          test::how_to_calibrate}},
        {"neither end",
         from_to(10, 110),
         "[--##########################----]  10 to 110, 101 values",
         {"It reaches neither 0 nor 127: calibrate the pedal, unless the preset's min and max "
          "keep it from them." +
          test::how_to_calibrate}},
        {"one press of a switch",
         {127},
         "[" + std::string(31, '-') + "#]  127 to 127, 1 value",
         {}},
    };
    for (const SweepCase& c : cases) {
        const ControllerTally tally = swept(c.values);
        EXPECT_EQ(controller_bar(tally), c.bar) << c.what;
        EXPECT_EQ(sweep_verdict(tally, nullptr), c.verdict) << c.what;
    }
}

// The sheet's global channels: PC1 ch 1 .. PC5 ch 2, CC1 ch 3, CC2 ch 4,
// ExpA ch 5, ExpB ch 6, Note ch 7; its presets send controller 27 from ExpA
// and controller 7 from CC1.
SheetWords words() {
    SheetWords sheet;
    sheet.channels = {1, 1, 2, 2, 2, 3, 4, 5, 6, 7};
    sheet.roles[27] = role_exp_a;
    sheet.roles[7] = role_cc1;
    return sheet;
}

TEST(Sweep, WithTheSheetNamesThePedalAndChecksItsChannel) {
    const SheetWords sheet = words();
    const ControllerTally right = swept(from_to(0, 127), 5);
    EXPECT_EQ(controller_name(right, &sheet), "Controller 27 on channel 5 (ExpA)");
    EXPECT_EQ(sweep_verdict(right, &sheet),
              (Lines{"It reaches 0 and 127 in 128 values: the pedal sweeps its whole range."}));
    EXPECT_EQ(sweep_verdict(swept({0, 127, 0}, 1), &sheet),
              (Lines{"Only 0 and 127 arrive" + calibrate,
                     "It arrives on channel 1, but the sheet's ExpA ch is 5: the FCB1010 holds "
                     "other global channels than the sheet (a calibration can set them all back "
                     "to 1); send the dump again, or set the rig to listen there."}));
    // A switch's controller is no pedal: only its channel is judged.
    EXPECT_EQ(sweep_verdict(swept({0, 127, 0}, 3, 7), &sheet), Lines{});
}

// One controller number sent by a pedal and by a switch, each on its own
// global channel: what arrives on the switch's channel is the switch.
TEST(Sweep, AControllerInTwoRolesIsNamedByItsChannel) {
    SheetWords sheet = words();
    sheet.roles[11] = role_exp_a | role_cc1;  // ExpA ch 5, CC1 ch 3
    const struct {
        ControllerTally tally;
        std::string name;
        Lines verdict;
    } cases[] = {
        {swept({0, 127, 0}, 3, 11), "Controller 11 on channel 3 (CC1)", {}},
        {swept({0, 127, 0}, 5, 11),
         "Controller 11 on channel 5 (ExpA)",
         {"Only 0 and 127 arrive" + calibrate}},
        {swept({0, 127, 0}, 1, 11),
         "Controller 11 on channel 1 (ExpA, CC1)",
         {"Only 0 and 127 arrive" + calibrate,
          "It arrives on channel 1, but the sheet's ExpA ch is 5 and its CC1 ch 3: the FCB1010 "
          "holds other global channels than the sheet (a calibration can set them all back to "
          "1); send the dump again, or set the rig to listen there."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controller_name(c.tally, &sheet), c.name) << c.tally.channel;
        EXPECT_EQ(sweep_verdict(c.tally, &sheet), c.verdict) << c.tally.channel;
    }
    EXPECT_EQ(sweep_verdict(swept(from_to(0, 127), 1, 50), &sheet),
              (Lines{"It reaches 0 and 127 in 128 values: the pedal sweeps its whole range.",
                     "No preset of the sheet sends controller 50: the FCB1010 holds other "
                     "presets than the sheet; check with kelvorn-midi --verify."}));
}

// What the owner reads while the device plays and a pedal is swept and left
// alone, and at the end.
TEST(Monitor, SaysWhatArrivesAndJudgesASweepOnceThePedalRests) {
    const SheetWords sheet = words();
    Monitor monitor(sheet);
    EXPECT_EQ(monitor.summary("UM-ONE"),
              (Lines{"Nothing arrived on 'UM-ONE': check that the FCB1010's MIDI OUT is cabled to "
                     "the interface's MIDI IN, then press a switch or move a pedal."}));
    EXPECT_EQ(monitor.take(Bytes{0xC0, 0x04, 0xC3, 0x05, 0x96, 0x3C, 0x40}, Milliseconds(10)),
              (Lines{"Program change 5 on channel 1",
                     "Program change 6 on channel 4; the sheet's PC1 ch to PC5 ch are 1 or 2",
                     "Note 60 on channel 7"}));
    EXPECT_EQ(monitor.take(Bytes{0xB0, 0x1B, 0x00, 0x1B, 0x7F}, Milliseconds(20)),
              (Lines{"Controller 27 on channel 1 (ExpA): 0; the sheet's ExpA ch is 5"}));
    EXPECT_EQ(monitor.live_line(),
              "Controller 27 on channel 1 (ExpA): [#==============================#]  0 to 127, "
              "2 values");
    EXPECT_EQ(monitor.rested(Milliseconds(500)), Lines{});  // two messages: no sweep yet
    EXPECT_EQ(monitor.take(Bytes{0xB0, 0x1B, 0x00}, Milliseconds(600)), Lines{});
    EXPECT_EQ(monitor.rested(Milliseconds(1599)), Lines{});
    const Lines judged = {
        "Controller 27 on channel 1 (ExpA): [#==============================#]  0 to 127, 2 "
        "values",
        "Only 0 and 127 arrive" + calibrate,
        "It arrives on channel 1, but the sheet's ExpA ch is 5: the FCB1010 holds other global "
        "channels than the sheet (a calibration can set them all back to 1); send the dump "
        "again, or set the rig to listen there."};
    EXPECT_EQ(monitor.rested(Milliseconds(1600)), judged);
    EXPECT_EQ(monitor.rested(Milliseconds(5000)), Lines{});  // judged once for each sweep
    Lines summary = {"Watched 'UM-ONE': 2 program changes, 3 control changes and 1 note."};
    summary.insert(summary.end(), judged.begin(), judged.end());
    EXPECT_EQ(monitor.summary("UM-ONE"), summary);
}

// What a preset sends when its switch is pressed: each enabled program
// change, control change and note on its own global channel, in that order;
// nothing where the preset or a channel it needs is refused.
TEST(PresetMessages, AreWhatTheSwitchSendsOnTheSheetsChannels) {
    using Messages = std::vector<std::vector<std::uint8_t>>;
    struct Case {
        const char* what;
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> cells;
        Messages messages;
        std::string refusal;
    };
    const std::size_t row = kelvorn::test::row_of(2, 4);  // bank 2, preset 5
    const std::size_t global = sheet::global_row;
    const std::vector<Case> cases = {
        {"nothing on", {}, {}, ""},
        {"every message on, on channels 1 to 10",
         {{row, sheet::PC1, "10"},
          {row, sheet::PC5, "128"},
          {row, sheet::PC1_on, "1"},
          {row, sheet::PC5_on, "1"},
          {row, sheet::CC1_ctrl, "7"},
          {row, sheet::CC1_value, "99"},
          {row, sheet::CC1_on, "1"},
          {row, sheet::CC2_ctrl, "11"},
          {row, sheet::CC2_value, "0"},
          {row, sheet::CC2_on, "1"},
          {row, sheet::Note, "60"},
          {row, sheet::Note_on, "1"},
          {global, sheet::global_column::pc1_ch, "1"},
          {global, sheet::global_column::pc5_ch, "5"},
          {global, sheet::global_column::cc1_ch, "6"},
          {global, sheet::global_column::cc2_ch, "7"},
          {global, sheet::global_column::note_ch, "10"}},
         {{0xC0, 9}, {0xC4, 127}, {0xB5, 7, 99}, {0xB6, 11, 0}, {0x99, 60, 127}, {0x89, 60, 0}},
         ""},
        {"the pedals send only when moved",
         {{row, sheet::ExpA_on, "1"}, {row, sheet::ExpB_on, "1"}},
         {},
         ""},
        {"a refused preset",
         {{row, sheet::PC1, "129"}, {row, sheet::PC1_on, "1"}},
         {},
         "Invalid value found at BANK 2 - PRESET 5"},
        {"a refused channel",
         {{row, sheet::PC1_on, "1"}, {global, sheet::global_column::pc1_ch, "17"}},
         {},
         "the global value PC1 ch is no MIDI channel from 1 to 16"},
    };
    for (const Case& c : cases) {
        kelvorn::test::SheetGrid grid = kelvorn::test::valid_sheet();
        for (const auto& [r, column, text] : c.cells) {
            grid.set(r, column, text);
        }
        auto read = std::make_unique<sheet::Sheet>();
        sheet::read_sheet(grid.csv(), *read);
        const PresetMessages sent = preset_messages(*read, 2, 4);
        EXPECT_EQ(sent.messages, c.messages) << c.what;
        EXPECT_EQ(sent.refusal, c.refusal) << c.what;
    }
}

}  // namespace
}  // namespace kelvorn::midi
