// kelvorn-midi on ALSA's sequencer, run as a user runs it, for what only this
// system has: RtMidi's MIDI event encoder between the blocks kelvorn-midi
// paces and the events that reach the interface, no ports at all, and a
// port that goes away. The cases every system shares are in device_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alsa_device.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi::test {
namespace {

using kelvorn::test::read_file;
using kelvorn::test::RunResult;
using kelvorn::test::Session;
using kelvorn::test::TempDir;
using kelvorn::test::write_file;
using std::chrono::milliseconds;

const std::string rcv_mode =
    "The FCB1010 must be in SYSEX RCV mode: switch it on holding DOWN, then CONFIG, then switch 7.";

std::string dump_text() {
    return kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
}

std::string text_of(const std::vector<ArrivedBlock>& events) {
    std::string text;
    for (const auto& event : events) {
        text.append(event.bytes.begin(), event.bytes.end());
    }
    return text;
}

// "32 bytes at 0 ms, 32 bytes at 19 ms, ...", for the failure's message.
std::string table_of(const std::vector<ArrivedBlock>& events) {
    std::ostringstream table;
    for (const auto& event : events) {
        table << event.bytes.size() << " bytes at "
              << std::chrono::duration_cast<milliseconds>(event.at - events.front().at).count()
              << " ms\n";
    }
    return table.str();
}

class MidiAlsa : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "presets.syx", dump); }

    MidiRun midi(const std::vector<std::string>& args) { return device.run(args); }

    TempDir dir;
    AlsaDevice device{Interface::device, dir};
    const std::string dump = dump_text();
};

// What reaches the interface when kelvorn-midi sends at `chunk` and `delay`.
TEST_F(MidiAlsa, WhatReachesTheWire) {
    for (const auto& [chunk, delay] : std::vector<std::pair<std::string, std::string>>{
             {"30", "19"}, {"63", "30"}, {"15", "5"}}) {
        TempDir other;
        write_file(other / "presets.syx", dump);
        AlsaDevice fresh{Interface::device, other};
        const MidiRun r = fresh.run({"--port", "stand-in", "--send", "presets.syx", "--chunk", chunk,
                                     "--delay", delay});
        const auto events = fresh.received(dump.size(), milliseconds(3000));
        ADD_FAILURE() << chunk << "/" << delay << ":\n" << r.out << table_of(events);
    }
}

}  // namespace
}  // namespace kelvorn::midi::test
