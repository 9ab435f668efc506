// The actions on a fake MIDI system, for what no stand-in can show: a system
// that cannot send blocks, no MIDI system at all, a port that fails while the
// program waits, a message cut short, and the loopback test's conclusions.
#include "midi/actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "support/dialogue.h"
#include "support/documents.h"
#include "support/files.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi {
namespace {

using kelvorn::test::TempDir;
using test::Arrival;
using test::FakeClock;
using test::FakeMidi;
using test::FakePort;
using test::FakeSystems;
using test::RecordingConsole;
using test::WeakLoopback;

std::string dump_text() {
    return kelvorn::test::convert_sheet(kelvorn::test::valid_sheet().csv());
}

struct Outcome {
    int status;
    std::string out;
};

class Actions : public ::testing::Test {
protected:
    Outcome act_on(const std::vector<std::string_view>& args) {
        const ParsedCommandLine parsed = parse_command_line(args);
        EXPECT_EQ(parsed.error, "");
        FakeSystems systems(midi);
        RecordingConsole console;
        const int status =
            act(parsed.options, Surroundings{systems, console, clock, [] { return false; }});
        return Outcome{status, console.out};
    }

    FakeClock clock;
    FakePort input{clock};
    FakePort output{clock};
    FakeMidi midi{{"Fake interface"}, {"Fake interface"}, &input, &output, true, ""};
    TempDir dir;
    const std::string dump = dump_text();
};

TEST_F(Actions, VersionNamesTheMidiLibrary) {
    EXPECT_EQ(act_on({"--version"}).out, std::string("kelvorn-midi ") + KELVORN_VERSION +
                                             " (Fake 1.0)\n" + kelvorn::test::licence_lines);
}

// Where the system sends only whole messages (RtMidi on CoreMIDI), a dump in
// blocks would end after its first one: refused before anything is sent.
TEST_F(Actions, ASystemThatCannotSendBlocksSendsTheDumpOnlyWhole) {
    midi.sends_blocks = false;
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    const Outcome refused = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(
        refused.out,
        "kelvorn-midi: Fake MIDI sends a SysEx message only whole, and a dump in blocks of 30 "
        "bytes would end after its first block; nothing sent: send it whole with --chunk "
        "2352 --delay 0\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(output.sent.empty());

    const Outcome whole =
        act_on({"--port", "fake", "--send", path, "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(whole.status, 0) << whole.out;
    ASSERT_EQ(output.sent.size(), 1u);
    EXPECT_EQ(std::string(output.sent[0].bytes.begin(), output.sent[0].bytes.end()), dump);
}

TEST_F(Actions, NoMidiSystemAtAllIsOneLine) {
    midi.cannot_open = "no MIDI system can be opened: the fake cannot; start it";
    const Outcome r = act_on({"--list"});
    EXPECT_EQ(r.out, "kelvorn-midi: no MIDI system can be opened: the fake cannot; start it\n");
    EXPECT_EQ(r.status, 1);

    midi.cannot_open.clear();
    midi.inputs.clear();
    midi.outputs.clear();
    const Outcome empty = act_on({"--list"});
    // The build has no other MIDI system to choose.
    EXPECT_EQ(empty.out, "kelvorn-midi: Fake MIDI has no MIDI ports; connect the MIDI interface\n");
    EXPECT_EQ(empty.status, 0);
}

// A folder can take no dump: said before anything waits, --force or not.
TEST_F(Actions, ReceivingOntoAFolderIsRefusedBeforeItWaits) {
    kelvorn::test::make_folder(dir / "backups");
    const TimePoint before = clock.now();
    for (const bool force : {false, true}) {
        std::vector<std::string_view> args{"--port", "fake", "--receive", "backups"};
        if (force) {
            args.push_back("--force");
        }
        const std::string folder = dir / "backups";
        args[3] = folder;
        const Outcome r = act_on(args);
        EXPECT_EQ(r.out, "kelvorn-midi: '" + folder +
                             "' is a folder; nothing written: name a file in it for the dump, "
                             "such as device.syx there\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(clock.now(), before);
    }
}

// A SysEx librarian's file: the one dump in it is sent, and what else it
// held is said.
TEST_F(Actions, SendsTheDumpOfALibrariansFile) {
    const std::string path = dir / "stream.syx";
    kelvorn::test::write_file(path, std::string("\xF0\x7E\x00\x06\x02\xF7", 6) + dump + "\n");
    const Outcome r = act_on({"--port", "fake", "--send", path, "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "besides the preset dump at offset 0x006, the file holds 1 other SysEx message (at "
              "0x000) and 1 blank or line end, which are left out\n");
    ASSERT_EQ(output.sent.size(), 1u);
    EXPECT_EQ(std::string(output.sent[0].bytes.begin(), output.sent[0].bytes.end()), dump);
}

TEST_F(Actions, APortThatFailsWhileTheProgramWaitsLeavesNoFile) {
    input.failing_receive = 5;
    const std::string path = dir / "got.syx";
    const Outcome r = act_on({"--port", "fake", "--receive", path});
    EXPECT_EQ(r.out,
              "Waiting up to 60 s for the dump on 'Fake interface': press SYSEX SEND on the "
              "FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6).\n"
              "kelvorn-midi: the interface went away; nothing written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(kelvorn::test::folder_contents(dir.path()), std::vector<std::string>{});
}

TEST_F(Actions, ADumpCutShortIsNamedWithItsBytes) {
    FakePort cut_short(clock, {{Milliseconds(500), Bytes(dump.begin(), dump.begin() + 1000)}});
    midi.input = &cut_short;
    const std::string path = dir / "got.syx";
    const Outcome r = act_on({"--port", "fake", "--receive", path, "--timeout", "1"});
    EXPECT_EQ(r.out,
              "Waiting up to 1 s for the dump on 'Fake interface': press SYSEX SEND on the "
              "FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6).\n"
              "kelvorn-midi: a SysEx message began on 'Fake interface' but 1000 bytes on it "
              "had not ended within 1 s; nothing written: check the connection and send the "
              "dump again\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(kelvorn::test::folder_contents(dir.path()), std::vector<std::string>{});
}

const std::string loopback_heading =
    "Testing 'Fake interface' to 'Fake interface', the interface's MIDI OUT cabled to its MIDI "
    "IN with no device on it: a 2352-byte SysEx message that no device acts on, at 7 "
    "settings.\n";

TEST_F(Actions, TheLoopbackTestNamesTheSettingToSendWith) {
    WeakLoopback cable(clock);
    midi.input = &cable.in;
    midi.output = &cable.out;
    const Outcome r = act_on({"--port", "fake", "--loopback-test"});
    EXPECT_EQ(r.out, loopback_heading +
                         "--chunk 2352 --delay 0    broke at offset 0x040: 2288 of 2352 bytes "
                         "lost\n"
                         "--chunk 510 --delay 200   broke at offset 0x040: 2032 of 2352 bytes "
                         "lost\n"
                         "--chunk 255 --delay 100   broke at offset 0x040: 1719 of 2352 bytes "
                         "lost\n"
                         "--chunk 129 --delay 61    broke at offset 0x040: 1170 of 2352 bytes "
                         "lost\n"
                         "--chunk 63 --delay 30     came back whole\n"
                         "--chunk 30 --delay 19     came back whole\n"
                         "--chunk 15 --delay 19     came back whole\n"
                         "The default works with this interface.\n");
    EXPECT_EQ(r.status, 0);
}

// The README shows the loopback test through an interface that holds 64
// bytes: exactly what the program prints.
TEST_F(Actions, TheLoopbackTestPrintsWhatTheReadmeShows) {
    const std::string command = "kelvorn-midi --port 1 --loopback-test";
    const std::vector<std::string> shown =
        kelvorn::test::shown_output(kelvorn::test::document("README.md"), command);
    ASSERT_FALSE(shown.empty());
    WeakLoopback cable(clock);
    midi = FakeMidi{{"UM-ONE"}, {"UM-ONE"}, &cable.in, &cable.out, true, ""};
    const Outcome r = act_on({"--port", "1", "--loopback-test"});
    EXPECT_EQ(kelvorn::test::lines_of(r.out), shown);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Actions, TheLoopbackTestWithoutACableSaysSo) {
    const Outcome r = act_on({"--port", "fake", "--loopback-test"});
    EXPECT_EQ(r.out, loopback_heading +
                         "--chunk 2352 --delay 0    nothing came back\n"
                         "--chunk 510 --delay 200   nothing came back\n"
                         "--chunk 255 --delay 100   nothing came back\n"
                         "--chunk 129 --delay 61    nothing came back\n"
                         "--chunk 63 --delay 30     nothing came back\n"
                         "--chunk 30 --delay 19     nothing came back\n"
                         "kelvorn-midi: nothing came back on 'Fake interface' within 2 s: cable "
                         "the interface's MIDI OUT to its own MIDI IN, with no device between, "
                         "and test again\n");
    EXPECT_EQ(r.status, 1);
}

// A cable that brings back every block at once, but for the blocks of the
// sizes it loses.
class LossyCable {
public:
    explicit LossyCable(std::vector<std::size_t> lost_sizes) : lost_(std::move(lost_sizes)) {}

    class Out final : public Port {
    public:
        explicit Out(LossyCable& cable) : cable_(cable) {}
        void send(std::span<const std::uint8_t> block) override {
            test::expect_whole_packets(block);
            const bool lost = std::find(cable_.lost_.begin(), cable_.lost_.end(), block.size()) !=
                              cable_.lost_.end();
            cable_.echo_.insert(cable_.echo_.end(), block.begin(),
                                lost ? block.begin() + 1 : block.end());
        }
        Bytes receive(TimePoint) override { throw PortError("an output port"); }

    private:
        LossyCable& cable_;
    };

    class In final : public Port {
    public:
        In(LossyCable& cable, FakeClock& clock) : cable_(cable), clock_(clock) {}
        void send(std::span<const std::uint8_t>) override { throw PortError("an input port"); }
        Bytes receive(TimePoint deadline) override {
            clock_.advance_to(deadline);
            return std::exchange(cable_.echo_, {});
        }

    private:
        LossyCable& cable_;
        FakeClock& clock_;
    };

private:
    std::vector<std::size_t> lost_;
    Bytes echo_;
};

struct LossCase {
    std::vector<std::size_t> lost_sizes;
    std::string ending;
    int status;
};

// What the last line says, by the settings the interface loses: the default
// works (and what is faster), or the setting to use, or that none works.
TEST_F(Actions, TheLoopbackTestEndsWithWhetherTheDefaultWorks) {
    const std::string faster =
        "--chunk 2352 --delay 0    came back whole\n"
        "--chunk 510 --delay 200   came back whole\n"
        "--chunk 255 --delay 100   came back whole\n";
    const std::string slower =
        "--chunk 129 --delay 61    came back whole\n"
        "--chunk 63 --delay 30     came back whole\n";
    const std::vector<LossCase> cases = {
        {{},
         slower + "--chunk 30 --delay 19     came back whole\n"
                  "--chunk 15 --delay 19     came back whole\n"
                  "The default works with this interface; --chunk 510 --delay 200 is faster and "
                  "came back "
                  "whole.\n",
         0},
        // The last block of 129-byte blocks is 30 bytes long too.
        {{30},
         "--chunk 129 --delay 61    broke at offset 0x913: 29 of 2352 bytes lost\n"
         "--chunk 63 --delay 30     came back whole\n"
         "--chunk 30 --delay 19     broke at offset 0x001: 2262 of 2352 bytes lost\n"
         "--chunk 15 --delay 19     came back whole\n"
         "kelvorn-midi: the interface loses SysEx at kelvorn-midi's default setting (--chunk 30 "
         "--delay 19): send with --chunk 15 --delay 19, as tested\n",
         1},
        {{15},
         slower + "--chunk 30 --delay 19     came back whole\n"
                  "--chunk 15 --delay 19     broke at offset 0x001: 2184 of 2352 bytes lost\n"
                  "kelvorn-midi: the interface loses SysEx at every setting tried, the slowest "
                  "included: "
                  "send the dump through another MIDI interface\n",
         1},
    };
    for (const LossCase& c : cases) {
        LossyCable cable(c.lost_sizes);
        LossyCable::Out out(cable);
        LossyCable::In in(cable, clock);
        midi.input = &in;
        midi.output = &out;
        const Outcome r = act_on({"--port", "fake", "--loopback-test"});
        EXPECT_EQ(r.out, loopback_heading + faster + c.ending);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
}  // namespace kelvorn::midi
