// The actions on a fake MIDI system, for what no stand-in can show: a system
// that cannot send blocks, no MIDI system at all, a port that fails while the
// program waits, a message cut short, and the loopback test's conclusions.
#include "midi/actions.h"

#include "midi/history.h"
#include "midi/interface_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "owner_words.h"
#include "support/dialogue.h"
#include "support/documents.h"
#include "support/files.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::midi {
namespace {

using test::dump_text;
using test::empty_answer;
using test::merge_on;
using test::rcv_mode;

using kelvorn::test::TempDir;
using test::Arrival;
using test::FakeClock;
using test::FakeMidi;
using test::FakePort;
using test::FakeSystems;
using test::RecordingConsole;
using test::WeakLoopback;

// What one run of the program leaves behind: the exit status that act() returned and the text its
// console recorded.
struct Outcome {
    int status;
    std::string out;
};

// Runs whole command lines against fakes. A test first sets the members below, then calls
// act_on(), which hands them to act(); members keep their values from one call to the next, so a
// test can play several runs of the program on the same folder, clock and ports.
class Actions : public ::testing::Test {
protected:
    // Parses the arguments as the program would and carries them out. The systems and the console
    // are new for each call, so `out` holds the text of this run alone, while the clock, the ports
    // and the files go on from the run before. A command line that fails to parse is reported as a
    // test failure here, so these tests are about what act() does, not about parsing.
    Outcome act_on(const std::vector<std::string_view>& args) {
        const ParsedCommandLine parsed = parse_command_line(args);
        EXPECT_EQ(parsed.error, "");
        FakeSystems systems(midi);
        RecordingConsole console;
        // Two sources of time are passed. The fixed day, 2026-12-16, is the date that a setting
        // kept by the loopback test carries; `now` stamps the dumps in the history and decides
        // what counts as today. The lambda reads `now` when it is called, so a test may change it
        // between runs.
        const int status =
            act(parsed.options, Surroundings{systems, console, clock, stop, settings_file,
                                             [] { return std::string("2026-12-16"); }, history,
                                             [this] { return now; }});
        return Outcome{status, console.out};
    }

    // Keeps the settings the loopback test finds in the test's folder.
    void keep_settings() { settings_file = settings_path(dir / "config"); }

    // Declared before the ports because both are built on it, and members are initialised in the
    // order of their declaration. The ports in turn come before `midi`, which takes their
    // addresses.
    FakeClock clock;
    FakePort input{clock};
    FakePort output{clock};
    // The same name stands in the list of inputs and in the list of outputs, so \"--port fake\"
    // finds both ends of one interface. Tests that need another device put the address of a local
    // port in here.
    FakeMidi midi{{"Fake interface"}, {"Fake interface"}, &input, &output, true, ""};
    TempDir dir;
    const std::string dump = dump_text();
    // By default a wait is not interrupted and ends by its timeout or by a failing port. The
    // monitor has no timeout in these tests, so a test of it needs its own stop condition or a
    // port that fails.
    std::function<bool()> stop = [] { return false; };
    std::string settings_file;  // none: nothing kept, nothing used
    std::string history;        // none: no dump kept
    std::string now = "2026-12-17 14:03:22";
};

TEST_F(Actions, VersionNamesTheMidiLibrary) {
    EXPECT_EQ(act_on({"--version"}).out, std::string("kelvorn-midi ") + KELVORN_VERSION +
                                             " (Fake 1.0)\n" + kelvorn::test::licence_lines);
}

// Where the system sends only whole messages (RtMidi on CoreMIDI), a dump in
// blocks would end after its first one: refused before anything is sent.
TEST_F(Actions, ASystemThatCannotSendBlocksSendsTheDumpOnlyWhole) {
    // This flag alone turns the default setting, blocks of 30 bytes, into one that the system
    // cannot carry out.
    midi.sends_blocks = false;
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    const Outcome refused = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(
        refused.out,
        "kelvorn-midi: Fake MIDI sends a SysEx message only whole, and a dump in blocks of 30 "
        "bytes would end after its first block; nothing sent: send it whole with --chunk "
        "2352 --delay 0\n");
    // Status 2 marks a command line that cannot work as given, apart from status 1 for a run that
    // failed. The empty list below it shows that not even a first block left.
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(output.sent.empty());

    // With --chunk 2352 one block holds the whole dump, so the same system accepts it: one entry
    // in `sent`, equal to the file byte for byte.
    const Outcome whole =
        act_on({"--port", "fake", "--send", path, "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(whole.status, 0) << whole.out;
    ASSERT_EQ(output.sent.size(), 1u);
    EXPECT_EQ(std::string(output.sent[0].bytes.begin(), output.sent[0].bytes.end()), dump);
}

TEST_F(Actions, NoMidiSystemAtAllIsOneLine) {
    // The fake gives this text as the reason it cannot be opened; the program must print it as it
    // stands, adding its own name in front and a line feed at the end.
    midi.cannot_open = "no MIDI system can be opened: the fake cannot; start it";
    const Outcome r = act_on({"--list"});
    EXPECT_EQ(r.out, "kelvorn-midi: no MIDI system can be opened: the fake cannot; start it\n");
    EXPECT_EQ(r.status, 1);

    // The system opens again but has neither inputs nor outputs. An empty list is an answer, not a
    // failure, so the status is 0 where the system that could not be opened gave 1.
    midi.cannot_open.clear();
    midi.inputs.clear();
    midi.outputs.clear();
    const Outcome empty = act_on({"--list"});
    // The build has no other MIDI system to choose.
    EXPECT_EQ(empty.out, "kelvorn-midi: Fake MIDI has no MIDI ports; connect the MIDI interface\n");
    EXPECT_EQ(empty.status, 0);
}

// What no dump may replace is said before anything waits, --force or not: a
// folder, and a librarian's file of several dumps, which one would lose.
TEST_F(Actions, WhatNoDumpMayReplaceIsRefusedBeforeItWaits) {
    kelvorn::test::make_folder(dir / "backups");
    const std::string folder = dir / "backups";
    const std::string library = dir / "library.syx";
    // Two dumps back to back make a file that one received dump would cut down to half, which is
    // the loss the second refusal prevents.
    kelvorn::test::write_file(library, dump + dump);
    const struct {
        std::string path;
        std::string refusal;
    } cases[] = {
        {folder, "kelvorn-midi: '" + folder +
                     "' is a folder; nothing written: name a file in it for the dump, such as "
                     "device.syx there\n"},
        {library, "kelvorn-midi: '" + library +
                      "' holds 2 preset dumps, and is never replaced by one; nothing written: "
                      "name another file for the dump, such as device.syx\n"},
    };
    // The clock is a fake that moves when the program waits, so an unchanged time after the run
    // proves that the refusal came before the wait for the device.
    const TimePoint before = clock.now();
    for (const auto& c : cases) {
        // Without --force a file that exists might be refused for that reason alone; the run with
        // it shows that these two refusals cannot be lifted, and that their wording stays the
        // same.
        for (const bool force : {false, true}) {
            std::vector<std::string_view> args{"--port", "fake", "--receive", c.path};
            if (force) {
                args.push_back("--force");
            }
            const Outcome r = act_on(args);
            EXPECT_EQ(r.out, c.refusal) << c.path << force;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(clock.now(), before);
        }
    }
    // Compared after the four runs, the two with --force among them: the file still holds both
    // dumps.
    EXPECT_EQ(kelvorn::test::read_file(library), dump + dump);
}

// A SysEx librarian's file: the one dump in it is sent, and what else it
// held is said.
TEST_F(Actions, SendsTheDumpOfALibrariansFile) {
    const std::string path = dir / "stream.syx";
    // The length 6 is given because the literal holds a zero byte, where a plain C string would
    // end. The first message fills offsets 0 to 5, so the dump starts at 0x006, and the line feed
    // after it is the one blank or line end that the program reports.
    kelvorn::test::write_file(path, std::string("\xF0\x7E\x00\x06\x02\xF7", 6) + dump + "\n");
    const Outcome r = act_on({"--port", "fake", "--send", path, "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Cuts out the first line with its line feed; the rest is the usual report of a send, which
    // other tests compare in full.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "besides the preset dump at offset 0x006, the file holds 1 other SysEx message (at "
              "0x000) and 1 blank or line end, which are left out\n");
    // A single block in one piece, without the six bytes before the dump or the line feed after
    // it.
    ASSERT_EQ(output.sent.size(), 1u);
    EXPECT_EQ(std::string(output.sent[0].bytes.begin(), output.sent[0].bytes.end()), dump);
}

TEST_F(Actions, APortThatFailsWhileTheProgramWaitsLeavesNoFile) {
    // Makes the fake input fail during the wait, well before the 60 seconds are over, so the run
    // ends by the port's error and not by the timeout.
    input.failing_receive = 5;
    const std::string path = dir / "got.syx";
    const Outcome r = act_on({"--port", "fake", "--receive", path});
    EXPECT_EQ(r.out,
              "Waiting up to 60 s for the dump on 'Fake interface': press SYSEX SEND on the "
              "FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6).\n"
              "kelvorn-midi: the interface went away; nothing written\n");
    EXPECT_EQ(r.status, 1);
    // The folder is listed as a whole, so a file under a temporary name would be noticed as well
    // as a half-written got.syx.
    EXPECT_EQ(kelvorn::test::folder_contents(dir.path()), std::vector<std::string>{});
}

TEST_F(Actions, ADumpCutShortIsNamedWithItsBytes) {
    // The script delivers the first 1000 of the 2352 bytes after half a second and then nothing,
    // so the message has its beginning but not the F7 that ends it. With --timeout 1 the wait runs
    // out, and the report must tell this from a device that sent nothing.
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

// The heading is printed before the first result, so it names 7 settings even where the test ends
// earlier: without a cable six lines follow it. The tests below compare it together with the lines
// that depend on their cable.
const std::string loopback_heading =
    "Testing 'Fake interface' to 'Fake interface', the interface's MIDI OUT cabled to its MIDI "
    "IN with no device on it: a 2352-byte SysEx message that no device acts on, at 7 "
    "settings.\n";

// The figures follow from an interface that passes on the first 64 bytes of a block. Blocks of 510
// bytes make five blocks, the last of 312, so 5 * 64 = 320 bytes return and 2032 are lost. Blocks
// of 129 make 18 full ones and a last one of 30: 18 * 64 + 30 = 1182 return and 1170 are lost.
// Blocks of 63 fit, and come back whole. The first break is at offset 0x040, that is 64, in each
// setting that fails.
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
    // The expected text is taken from the README itself, so a change to the program's wording or
    // to the document fails here until both agree again.
    const std::vector<std::string> shown =
        kelvorn::test::shown_output(kelvorn::test::document("README.md"), command);
    // Stops the test when the README no longer shows this command; without it, a missing example
    // would turn up as a confusing difference between lists.
    ASSERT_FALSE(shown.empty());
    WeakLoopback cable(clock);
    // Replaces the whole fake, because the README's interface has another name and is chosen by
    // its number in the list, not by part of its name.
    midi = FakeMidi{{"UM-ONE"}, {"UM-ONE"}, &cable.in, &cable.out, true, ""};
    keep_settings();
    Outcome r = act_on({"--port", "1", "--loopback-test"});
    // The README's owner keeps the settings in the folder of the usual place.
    const std::string folder = dir / "config";
    // Puts the README's folder in place of the temporary one, at its first occurrence. The
    // replacement throws when the folder is not in the output at all, so the test also depends on
    // the line that says where the setting was kept.
    r.out.replace(r.out.find(folder), folder.size(), "/home/ana/.config");
    EXPECT_EQ(kelvorn::test::lines_of(r.out), shown);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Actions, TheLoopbackTestWithoutACableSaysSo) {
    // The fixture's own input has no script, so nothing arrives at any setting. Six settings are
    // tried and the seventh, --chunk 15, is not; the ending then asks for the cable instead of
    // blaming the interface, and the status is 1.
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
    // Takes the block lengths, in bytes, that do not get through. An empty list makes a perfect
    // cable. A length counts wherever it turns up, also for the shorter block at the end of a
    // message.
    explicit LossyCable(std::vector<std::size_t> lost_sizes) : lost_(std::move(lost_sizes)) {}

    // The end that the program sends to. It stores what survives in the cable's echo_, from which
    // In takes it; both ends refer to the cable, which has to outlive them.
    class Out final : public Port {
    public:
        explicit Out(LossyCable& cable) : cable_(cable) {}
        void send(std::span<const std::uint8_t> block) override {
            test::expect_whole_packets(block);
            // Decided by the length of the block alone, not by its content or by the pause before
            // it, so that a test can tell beforehand which settings fail.
            const bool lost = std::find(cable_.lost_.begin(), cable_.lost_.end(), block.size()) !=
                              cable_.lost_.end();
            // A lost block still leaves its first byte. The break is therefore seen one byte into
            // the block: with 30 lost, a message in blocks of 30 breaks at offset 0x001, and each
            // full block costs 29 bytes.
            cable_.echo_.insert(cable_.echo_.end(), block.begin(),
                                lost ? block.begin() + 1 : block.end());
        }
        // The program has no reason to listen on an output, so doing it is an error and not an
        // empty answer that would hide the mistake.
        Bytes receive(TimePoint) override { throw PortError("an output port"); }

    private:
        LossyCable& cable_;
    };

    // The end that the program listens on. It does not forward bytes by itself: they stay in echo_
    // until the next receive().
    class In final : public Port {
    public:
        In(LossyCable& cable, FakeClock& clock) : cable_(cable), clock_(clock) {}
        void send(std::span<const std::uint8_t>) override { throw PortError("an input port"); }
        Bytes receive(TimePoint deadline) override {
            // Moves the fake clock to the end of the wait even when bytes are there already, so
            // waits and pauses take no real time in the test.
            clock_.advance_to(deadline);
            // Hands over what has gathered and leaves the echo empty in one step; bytes left
            // behind would be counted as part of the next setting's message.
            return std::exchange(cable_.echo_, {});
        }

    private:
        LossyCable& cable_;
        FakeClock& clock_;
    };

private:
    std::vector<std::size_t> lost_;
    // Shared by both ends: Out appends to it and In empties it, so the order of the bytes is the
    // order of sending.
    Bytes echo_;
};

// One cable and what the test prints through it. `ending` is the text after the heading and the
// three results that are the same in all the cases.
struct LossCase {
    std::vector<std::size_t> lost_sizes;
    std::string ending;
    int status;
};

// What the last line says, by the settings the interface loses: the default
// works (and what is faster), or the setting to use, or that none works.
TEST_F(Actions, TheLoopbackTestEndsWithWhetherTheDefaultWorks) {
    // Common to the three cases: neither these block lengths nor the remainders they leave, 312
    // bytes for 510 and 57 for 255, are among the sizes lost.
    const std::string faster =
        "--chunk 2352 --delay 0    came back whole\n"
        "--chunk 510 --delay 200   came back whole\n"
        "--chunk 255 --delay 100   came back whole\n";
    // Shared by the first and the third case. The second spells these lines out, because losing
    // blocks of 30 also harms the run in blocks of 129.
    const std::string slower =
        "--chunk 129 --delay 61    came back whole\n"
        "--chunk 63 --delay 30     came back whole\n";
    // The counts can be worked out from the cable. With 30 lost, blocks of 129 end with one of 30
    // bytes at offset 2322, so the break is at 2323, or 0x913, and 29 bytes are missing; blocks of
    // 30 make 78 full ones, 78 * 29 = 2262. With 15 lost, 156 full blocks lose 14 bytes each, 2184
    // together, and then even a working default does not count, since the slowest setting failed.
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
        // A new cable and new ends for each case, so that no echo is carried over; the clock is
        // the fixture's and simply runs on.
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

// ---- the setting the loopback test keeps -----------------------------------

std::vector<std::size_t> block_sizes(const FakePort& port) {
    // The lengths in the order of sending. The first is the one that shows the block size in use,
    // since the last block may be shorter.
    std::vector<std::size_t> sizes;
    for (const auto& block : port.sent) {
        sizes.push_back(block.bytes.size());
    }
    return sizes;
}

// The loopback test keeps the setting it found for the interface; later
// sends through it use it, and say so, unless --chunk or --delay is given;
// --forget drops it.
TEST_F(Actions, TheLoopbackTestKeepsTheSettingThatLaterSendsUse) {
    keep_settings();
    // Blocks of 63 bytes still get through, yet the setting to be kept is the one with 15: when
    // the default fails, the program settles on the slower setting, not on a larger block that
    // happened to pass.
    LossyCable cable({30, 129, 255, 510, 2352});
    LossyCable::Out out(cable);
    LossyCable::In in(cable, clock);
    midi.input = &in;
    midi.output = &out;
    const Outcome tested = act_on({"--port", "fake", "--loopback-test"});
    // A setting was found and kept, but the default does not work, and that is what the status
    // reports.
    EXPECT_EQ(tested.status, 1);
    const std::string kept_line = "Kept --chunk 15 --delay 19 for 'Fake interface' in '" +
                                  settings_file +
                                  "': sending through this interface uses it from now on.\n";
    // Searches for the two sentences as one text, which also fixes their order: where the setting
    // is kept, then at once the verdict.
    EXPECT_NE(tested.out.find(kept_line +
                              "kelvorn-midi: the interface loses SysEx at kelvorn-midi's default "
                              "setting (--chunk 30 --delay 19): send with --chunk 15 --delay 19, "
                              "as tested\n"),
              std::string::npos)
        << tested.out;
    // The whole file is compared with what settings_text() makes of this one setting, dated with
    // the fixed day that act_on() passes.
    EXPECT_EQ(
        kelvorn::test::read_file(settings_file),
        settings_text({KeptSetting{"Fake interface", Pacing{15, Milliseconds(19)}, "2026-12-16"}}));

    // From here on blocks go to the fixture's recording port. The input is still the cable's end,
    // but nothing feeds the cable now, so no dump comes back to stop the sends.
    midi.output = &output;
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    const std::string sent =
        "Sent 2352 bytes to 'Fake interface'; check what the FCB1010 "
        "holds with --verify " +
        path + ".\n";
    // No --chunk or --delay, so the kept setting applies and is announced first. 2352 bytes in
    // blocks of 15 make 156 full blocks and one of 12, hence 157.
    const Outcome as_kept = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(as_kept.out,
              "Sending in blocks of 15 bytes every 19 ms, the setting the loopback test found for "
              "'Fake interface' on 2026-12-16.\n"
              "Sending '" +
                  path +
                  "' to 'Fake interface' in 157 blocks of 15 bytes, 19 ms "
                  "apart.\n" +
                  rcv_mode + "\n" + sent);
    EXPECT_EQ(as_kept.status, 0);
    EXPECT_EQ(block_sizes(output).front(), 15u);

    // Emptied before the next send, because block_sizes() reads from the front and would otherwise
    // see the blocks of the run before.
    output.sent.clear();
    // Giving --delay alone sets the kept setting aside altogether: the block size goes back to the
    // default 30, not to the kept 15, which makes 79 blocks, and no line announces a kept setting.
    const Outcome given = act_on({"--port", "fake", "--send", path, "--delay", "5"});
    EXPECT_EQ(given.out, "Sending '" + path +
                             "' to 'Fake interface' in 79 blocks of 30 bytes, "
                             "5 ms apart.\n" +
                             rcv_mode + "\n" + sent);
    EXPECT_EQ(block_sizes(output).front(), 30u);

    // Written in capitals to show that case does not matter when a port is matched; the answer
    // uses the name as it was kept.
    const Outcome forgot = act_on({"--port", "FAKE", "--forget"});
    EXPECT_EQ(forgot.out,
              "Forgot --chunk 15 --delay 19, the setting the loopback test found for 'Fake "
              "interface' on 2026-12-16: sending through it uses the default (--chunk 30 --delay "
              "19) again.\n");
    EXPECT_EQ(forgot.status, 0);
    // The file stays, now with no setting in it, instead of being deleted.
    EXPECT_EQ(kelvorn::test::read_file(settings_file), settings_text({}));
    // Forgetting twice is harmless and ends with status 0. With nothing kept there is no full name
    // to quote, so the answer repeats the word that was typed.
    const Outcome again = act_on({"--port", "fake", "--forget"});
    EXPECT_EQ(again.out,
              "No setting is kept for 'fake': sending through it uses the default (--chunk 30 "
              "--delay 19).\n");
    EXPECT_EQ(again.status, 0);

    output.sent.clear();
    const Outcome by_default = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(by_default.out, "Sending '" + path +
                                  "' to 'Fake interface' in 79 blocks of 30 "
                                  "bytes, 19 ms apart.\n" +
                                  rcv_mode + "\n" + sent);
}

// A settings file that cannot be read as one is named and ignored: the send
// goes on with the default, and the next loopback test writes it anew.
TEST_F(Actions, ADamagedSettingsFileIsNamedAndIgnored) {
    keep_settings();
    // The folders are made by hand, outermost first, because here the settings file exists before
    // the program has ever written one.
    kelvorn::test::make_folder(dir / "config");
    kelvorn::test::make_folder(dir / "config/kelvorn");
    // The first line is a good one that asks for blocks of 63 bytes, the second is not a setting.
    // One bad line must make the whole file unusable, not just that line.
    kelvorn::test::write_file(settings_file, "63 30 2026-12-16 Fake interface\n\x01\x02\n");
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    const Outcome r = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "The settings file '" + settings_file +
                  "' cannot be used (line 2 is not \"BYTES MS DATE PORT\") and is ignored: "
                  "kelvorn-midi sends with its default setting, and the loopback test writes "
                  "the file anew.\n");
    EXPECT_EQ(r.status, 0);
    // 30 and not 63: the good line before the damaged one was not used either.
    EXPECT_EQ(block_sizes(output).front(), 30u);

    // A cable on which the default works. The test must still keep that setting, and keeping it is
    // what replaces the damaged file.
    WeakLoopback cable(clock);
    midi.input = &cable.in;
    midi.output = &cable.out;
    const Outcome tested = act_on({"--port", "fake", "--loopback-test"});
    EXPECT_EQ(tested.status, 0) << tested.out;
    // Reading the file back yields this one setting, so neither the bad line nor the good one
    // before it was carried over.
    EXPECT_EQ(load_settings(settings_file).settings,
              (std::vector<KeptSetting>{
                  KeptSetting{"Fake interface", Pacing{30, Milliseconds(19)}, "2026-12-16"}}));
}

// ---- what comes back while a dump goes out ----------------------------------

// The dump coming back on the interface's input stops the send at once, or,
// sent whole, is said when it comes back after it; either way the device may
// hold a garbled dump, and the run fails.
TEST_F(Actions, ADumpThatComesBackStopsTheSendAndSaysWhy) {
    // `pacing` is appended to the command line, `how` is the sending line's description of the
    // blocks, and `came_back` is how far the dump had got when its return was noticed.
    struct Case {
        std::vector<std::string_view> pacing;
        std::string how;
        std::string came_back;
        std::size_t bytes_out;  // the blocks that left, with the F7 that ends them early
    };
    // In blocks, the echo of the first 30 bytes is enough to stop the send. Sent whole, there is
    // no later block to hold back, so the return can be reported but not cut short.
    const std::vector<Case> cases = {
        {{},
         "in 79 blocks of 30 bytes, 19 ms apart",
         "as it went out; sending stopped after 30 of 2352 bytes",
         31},
        {{"--chunk", "2352", "--delay", "0"}, "in one block", "as it went out", 2352},
    };
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    for (const Case& c : cases) {
        // A cable for each case, since bytes left from the first send would look like the second
        // one coming back.
        WeakLoopback cable(clock);
        midi.input = &cable.in;
        midi.output = &cable.out;
        std::vector<std::string_view> args = {"--port", "fake", "--send", path};
        args.insert(args.end(), c.pacing.begin(), c.pacing.end());
        const Outcome r = act_on(args);
        EXPECT_EQ(r.out, "Sending '" + path + "' to 'Fake interface' " + c.how + ".\n" + rcv_mode +
                             "\nkelvorn-midi: the dump came back on 'Fake interface' " +
                             c.came_back + merge_on);
        // Failure in both cases, even where the whole dump went out: what the device now holds is
        // in doubt.
        EXPECT_EQ(r.status, 1);
    }
}

// After the last block the program listens: an empty SysEx message is named
// with what owners check, any other message by its kind; the send itself
// went out, and the run ends as a send does.
TEST_F(Actions, TheDevicesAnswerAfterTheDumpIsNamed) {
    // The times are chosen to fall after the send: 79 blocks have 78 pauses of 19 ms between them,
    // about 1.5 seconds. In the second arrival 0xFE is MIDI's Active Sensing, which the report
    // passes over, and the Program Change behind it is named. The expected text has a single
    // Program Change line, although the script holds another at 2900 ms.
    FakePort device(clock, {{Milliseconds(1600), Bytes{0xF0, 0xF7}},
                            {Milliseconds(1700), Bytes{0xFE, 0xC0, 0x05}},
                            {Milliseconds(2900), Bytes{0xC0, 0x06}}});
    midi.input = &device;
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    const Outcome r = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(r.out, "Sending '" + path +
                         "' to 'Fake interface' in 79 blocks of 30 bytes, 19 ms apart.\n" +
                         rcv_mode +
                         "\nSent 2352 bytes to 'Fake interface'; check what the FCB1010 holds "
                         "with --verify " +
                         path + ".\n" + empty_answer("Fake interface", "--verify " + path) +
                         "A Program Change came back on 'Fake interface' after the dump.\n");
    // An answer from the device, even an empty SysEx message, does not turn a completed send into
    // a failure; the 79 blocks below confirm that it was not stopped.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(output.sent.size(), 79u);
}

// An interface that owners report losing the dump is named before the send,
// which goes on; a port whose input cannot be had is sent to unheard.
TEST_F(Actions, AnInterfaceOwnersReportLosingTheDumpIsNamedBeforeTheSend) {
    // Written in small letters, while the warning names the model in capitals: the model has to be
    // recognised whatever the case of the port's name.
    midi.outputs = {"x-touch compact MIDI 1"};
    midi.inputs = {"Something else"};
    // No input bears the output's name and there is no port behind the list either, so a send that
    // insisted on listening would fail here.
    midi.input = nullptr;
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    const Outcome r =
        act_on({"--port", "x-touch", "--send", path, "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(r.out,
              "'x-touch compact MIDI 1' looks like the Behringer X-TOUCH COMPACT: owners report "
              "that it cannot carry the FCB1010's dump. If the FCB1010 does not take the dump, "
              "test the interface with kelvorn-midi --loopback-test, or send through another MIDI "
              "interface.\n"
              "Sending '" +
                  path + "' to 'x-touch compact MIDI 1' in one block.\n" + rcv_mode +
                  "\nSent 2352 bytes to 'x-touch compact MIDI 1'; check what the FCB1010 holds "
                  "with --verify " +
                  path + ".\n");
    // The warning is advice and does not hold the send back: the status is 0 and the one block
    // went out.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(output.sent.size(), 1u);
}

// Where the system has words for a wait that timed out (Windows 11's MIDI
// service), they end the line; a stopped wait goes without them.
TEST_F(Actions, AWaitThatTimesOutEndsWithTheSystemsWords) {
    // Stands for words that a system adds on its own; the leading semicolon lets them continue the
    // program's sentence.
    midi.timed_out_words = "; the system's words";
    const std::string path = dir / "got.syx";
    const Outcome r = act_on({"--port", "fake", "--receive", path, "--timeout", "1"});
    // Starts the comparison at the program's own message and so skips the line about waiting,
    // which is printed first.
    EXPECT_EQ(r.out.substr(r.out.find("kelvorn-midi: ")),
              "kelvorn-midi: no preset dump arrived on 'Fake interface' within 1 s; nothing "
              "written: press SYSEX SEND on the FCB1010 while kelvorn-midi waits, or wait longer "
              "with --timeout; the system's words\n");
    EXPECT_EQ(r.status, 1);
    // Now the wait ends because it is told to stop. The system's words explain a timeout, so the
    // line has to end without them although the fake still offers them.
    stop = [] { return true; };
    const Outcome stopped = act_on({"--port", "fake", "--receive", path, "--timeout", "1"});
    EXPECT_EQ(stopped.out.substr(stopped.out.find("kelvorn-midi: ")),
              "kelvorn-midi: interrupted while waiting for the dump; nothing written\n");
}

// --forget names the interface by part of its name among those kept,
// connected or not, and opens no MIDI system: a number in --list, which only
// the MIDI system knows, is refused where a setting is kept.
TEST_F(Actions, ForgetNamesTheInterfaceByNameAlone) {
    keep_settings();
    // Any attempt to open the MIDI system would end the run with this text, so the expected
    // answers below also prove that --forget does its work from the settings file alone.
    midi.cannot_open = "no MIDI system can be opened: the fake cannot; start it";
    // Makes settings that differ in nothing but the name of the port, so the name is what decides
    // which one goes.
    const auto kept = [](const char* port) {
        return KeptSetting{port, Pacing{63, Milliseconds(30)}, "2026-12-16"};
    };
    std::string reason;
    // An assertion that ends the test, since the steps below build on these three settings.
    ASSERT_TRUE(save_settings(settings_file,
                              {kept("Fake interface"), kept("UM-ONE 1"), kept("UM-ONE 2")}, reason))
        << reason;
    // The digit is also part of the name 'UM-ONE 1', but it is not matched as one: a bare number
    // reads as a place in --list, and the wrong setting might be dropped. The refusal lists the
    // names to choose from.
    const Outcome by_number = act_on({"--port", "1", "--forget"});
    EXPECT_EQ(by_number.out,
              "kelvorn-midi: --forget takes the port's name, not its number in --list: settings "
              "are kept for 'Fake interface', 'UM-ONE 1' and 'UM-ONE 2'; name one of them with "
              "--port\n");
    EXPECT_EQ(by_number.status, 2);
    const Outcome by_name = act_on({"--port", "fake", "--forget"});
    EXPECT_EQ(by_name.status, 0) << by_name.out;
    // Finding the text at position 0 tests how the line begins; what follows the date is compared
    // in full in the test that keeps and forgets a setting.
    EXPECT_EQ(by_name.out.rfind("Forgot --chunk 63 --delay 30, the setting the loopback test "
                                "found for 'Fake interface' on 2026-12-16",
                                0),
              0u)
        << by_name.out;
    // Two names contain this text, so neither setting is dropped and the status is 2.
    const Outcome several = act_on({"--port", "um-one", "--forget"});
    EXPECT_EQ(several.out,
              "kelvorn-midi: 'um-one' matches 2 interfaces with a kept setting, 'UM-ONE 1' and "
              "'UM-ONE 2': name one of them with more of its name\n");
    EXPECT_EQ(several.status, 2);
    // Matches in the middle of 'UM-ONE 2' and nowhere else. Together with the removal by \"fake\"
    // before it, this leaves exactly one setting in the file.
    const Outcome gone = act_on({"--port", "one 2", "--forget"});
    EXPECT_EQ(gone.status, 0) << gone.out;
    EXPECT_EQ(load_settings(settings_file).settings, std::vector<KeptSetting>{kept("UM-ONE 1")});
    // With a single setting left the choice would be clear, and the number is refused all the
    // same; only the wording changes to the singular. The file is read again afterwards to show
    // that the setting is still there.
    const Outcome last_by_number = act_on({"--port", "1", "--forget"});
    EXPECT_EQ(last_by_number.out,
              "kelvorn-midi: --forget takes the port's name, not its number in --list: a setting "
              "is kept for 'UM-ONE 1'; name it with --port\n");
    EXPECT_EQ(last_by_number.status, 2);
    EXPECT_EQ(load_settings(settings_file).settings, std::vector<KeptSetting>{kept("UM-ONE 1")});
    // Where nothing is kept, a number has nothing to forget either.
    ASSERT_TRUE(save_settings(settings_file, {}, reason)) << reason;
    // The refusal of numbers is meant to protect a kept setting. With none there, the plain answer
    // that nothing is kept is given, with status 0.
    const Outcome nothing = act_on({"--port", "1", "--forget"});
    EXPECT_EQ(nothing.out,
              "No setting is kept for '1': sending through it uses the default (--chunk 30 "
              "--delay 19).\n");
    EXPECT_EQ(nothing.status, 0);
    midi.cannot_open.clear();
}

// ---- watching the device ---------------------------------------------------

const std::string watching =
    "Watching 'Fake interface': press the switches and sweep each pedal from heel to toe and "
    "back; Ctrl-C ends it with a summary.\n";

// A sweep of CC 27 in steps of 8 on channel 1, 20 ms apart, from `at`.
std::vector<Arrival> sweep_from(Milliseconds at) {
    // Moves a pedal from heel to toe as a list of messages. The values run 0, 8, 16 up to 120,
    // then a step of 7 lands on 127 instead of 128, which is no valid data byte; the next step
    // passes 127 and ends the loop. That makes 17 values over 320 ms.
    std::vector<Arrival> arrivals;
    for (unsigned v = 0; v <= 127; v = v < 120 ? v + 8 : v + 7) {
        arrivals.push_back({at, Bytes{0xB0, 27, static_cast<std::uint8_t>(v)}});
        at += Milliseconds(20);
    }
    return arrivals;
}

// What the device sends, said as it comes; a pedal swept and left alone is
// judged; the stop ends it with a summary and exit status 0.
TEST_F(Actions, TheMonitorSaysWhatComesAndSumsUpAtTheStop) {
    // Program numbers are sent from 0 and shown from 1, so 0x00 becomes program change 1. The
    // second arrival holds two messages in one piece: a Note On, and the same note with velocity
    // 0, which in MIDI means Note Off; together they count as one note.
    std::vector<Arrival> script = {{Milliseconds(100), Bytes{0xC0, 0x00}},
                                   {Milliseconds(150), Bytes{0x90, 60, 100, 0x90, 60, 0}}};
    for (Arrival& a : sweep_from(Milliseconds(200))) {
        script.push_back(std::move(a));
    }
    FakePort device(clock, script);
    midi.input = &device;
    // Five seconds by the fake clock. The sweep ends at 520 ms, so the pedal has been still long
    // enough to be judged before the stop.
    stop = [this] { return clock.since_start() >= Milliseconds(5000); };
    const Outcome r = act_on({"--port", "fake", "--monitor"});
    // Expected twice: once when the pedal comes to rest and again in the summary. The bar has 32
    // places of four values each, so steps of 8 mark every second place, and 120 and 127 fill the
    // last two.
    const std::string judged =
        "Controller 27 on channel 1: [#=#=#=#=#=#=#=#=#=#=#=#=#=#=#=##]  0 to 127, 17 values\n"
        "It reaches 0 and 127 in 17 values: the pedal sweeps its whole range.\n";
    // The sweep sends 17 control changes, but while it lasts only the first value gets a line; the
    // others are left to the judgement.
    EXPECT_EQ(r.out, watching +
                         "Program change 1 on channel 1\n"
                         "Note 60 on channel 1\n"
                         "Controller 27 on channel 1: 0\n" +
                         judged +
                         "Watched 'Fake interface': 1 program change, 17 control changes and 1 "
                         "note.\n" +
                         judged);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Actions, TheMonitorWithTheSheetChecksItsChannels) {
    // The first preset's ExpA sends controller 27, on ExpA ch 5.
    kelvorn::test::SheetGrid sheet = kelvorn::test::valid_sheet();
    sheet.set(2, 11, "27").set(2, 25, "1").set(104, 7, "5");
    const std::string sheet_path = dir / "presets.csv";
    kelvorn::test::write_file(sheet_path, sheet.csv());
    // The first message uses MIDI's running status: one status byte, then three pairs of
    // controller and value, 0, 127 and 0. With the message for controller 50 that makes the four
    // control changes of the summary.
    FakePort device(clock, {{Milliseconds(100), Bytes{0xB0, 27, 0, 27, 127, 27, 0}},
                            {Milliseconds(200), Bytes{0xB0, 50, 1}}});
    midi.input = &device;
    stop = [this] { return clock.since_start() >= Milliseconds(3000); };
    const Outcome r = act_on({"--port", "fake", "--monitor", "--sheet", sheet_path});
    // Three messages but two different values, so the bar is marked at its ends alone. Both
    // findings are expected together: the pedal jumps between its extremes, and it sends on
    // channel 1 where the sheet says 5.
    const std::string judged =
        "Controller 27 on channel 1 (ExpA): [#" + std::string(30, '=') +
        "#]  0 to 127, 2 values\n"
        "Only 0 and 127 arrive: the pedal needs calibrating." +
        test::how_to_calibrate +
        "\n"
        "It arrives on channel 1, but the sheet's ExpA ch is 5: the FCB1010 holds other global "
        "channels than the sheet (a calibration can set them all back to 1); send the dump "
        "again, or set the rig to listen there.\n";
    // The channel that differs and the unknown controller are each pointed out as soon as they
    // arrive. Controller 50 is judged in the summary and not before it, while ExpA's judgement is
    // printed at both places.
    EXPECT_EQ(r.out, "Watching 'Fake interface' with the channels of '" + sheet_path +
                         "': press the switches and sweep each pedal from heel to toe and back; "
                         "Ctrl-C ends it with a summary.\n"
                         "Controller 27 on channel 1 (ExpA): 0; the sheet's ExpA ch is 5\n"
                         "Controller 50 on channel 1: 1; no preset of the sheet sends it\n" +
                         judged + "Watched 'Fake interface': 4 control changes.\n" + judged +
                         "Controller 50 on channel 1: [#" + std::string(31, '-') +
                         "]  1 to 1, 1 value\n"
                         "No preset of the sheet sends controller 50: the FCB1010 holds other "
                         "presets than the sheet; check with kelvorn-midi --verify.\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Actions, TheMonitorRefusesASheetThatFailsItsCheck) {
    const std::string sheet_path = dir / "broken.csv";
    // A file that exists and can be read but is no preset sheet, so the refusal comes from the
    // check and not from opening the file.
    kelvorn::test::write_file(sheet_path, "not a sheet\n");
    const Outcome r = act_on({"--port", "fake", "--monitor", "--sheet", sheet_path});
    // The beginning and the end of the message are tested, with the path in both; the reason
    // between them is the check's own wording and is left open.
    EXPECT_EQ(r.out.rfind("kelvorn-midi: '" + sheet_path + "': ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("; nothing watched: mend the sheet (kelvorn --check " + sheet_path +
                         "), or watch without --sheet\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(Actions, TheMonitorOfAPortThatFailsSumsUpAndSaysSo) {
    // The port fails early, before anything has arrived. The fixture's stop does not end the
    // watch, so the failure is what does.
    input.failing_receive = 3;
    const Outcome r = act_on({"--port", "fake", "--monitor"});
    // What the watch found is still summed up before the error, here as advice about the cable
    // since nothing came. Status 1 sets this end apart from the wanted stop, which gives 0.
    EXPECT_EQ(r.out, watching +
                         "Nothing arrived on 'Fake interface': check that the FCB1010's MIDI OUT "
                         "is cabled to the interface's MIDI IN, then press a switch or move a "
                         "pedal.\n"
                         "kelvorn-midi: the interface went away; check the interface and watch "
                         "again\n");
    EXPECT_EQ(r.status, 1);
}

// ---- the device's history --------------------------------------------------

// The dump with the PC1 of preset `n` (0..99) changed.
std::string with_preset_changed(std::string dump, std::size_t n) {
    // The dump has a header of 7 bytes, and one flag byte follows each 7 data bytes, so data byte
    // d stands at 7 + d + d / 7. Preset n starts at d = 16 * n: for n = 12 that is 192, and 7 +
    // 192 + 27 = 226. Flipping the lowest bit changes the value for certain and keeps it below
    // 128, as SysEx data must be. The dump is taken by value, so the caller's stays as it was.
    dump[7 + n * 16 + n * 16 / 7] ^= 0x01;
    return dump;
}

// The README shows the history of an owner who received the device's dump
// on three days: exactly what the program lists.
TEST_F(Actions, TheHistoryPrintsWhatTheReadmeShows) {
    const std::string command = "kelvorn-midi --history";
    const std::vector<std::string> shown =
        kelvorn::test::shown_output(kelvorn::test::document("README.md"), command);
    ASSERT_FALSE(shown.empty());
    history = history_folder(dir / "share");
    kelvorn::test::write_file(dir / "presets.syx", dump);
    // Built on the dump of the second day: preset 12 is changed in both, so the byte at 0x919 is
    // all that can set the third day's dump apart from the second's.
    std::string options_changed = with_preset_changed(dump, 12);
    options_changed[0x919] = 0x14;
    const std::vector<std::pair<std::string, std::string>> received = {
        {"2026-12-15 20:11:05", dump},
        {"2026-12-16 18:40:12", with_preset_changed(dump, 12)},
        {"2026-12-17 14:03:22", options_changed},
    };
    // Plays the three days in order, oldest first. Each round moves `now` and connects a device
    // that sends that day's dump.
    for (const auto& [when, bytes] : received) {
        now = when;
        FakePort device(clock, {{Milliseconds(500), Bytes(bytes.begin(), bytes.end())}});
        midi.input = &device;
        // The sheet of bytes on disk stays the first day's, so the later two do not match it. The
        // line about the history is expected in each round, which shows that a dump is kept
        // whether or not it verifies.
        const Outcome r = act_on({"--port", "fake", "--verify", dir / "presets.syx"});
        EXPECT_NE(r.out.find("\nKept the FCB1010's dump in its history (kelvorn-midi --history "
                             "lists it).\n"),
                  std::string::npos)
            << r.out;
    }
    Outcome r = act_on({"--history"});
    const std::string folder = dir / "share";
    // The folder may appear more than once in the list, so the replacement goes on until none is
    // left; the path put in its place does not contain the temporary folder, or the loop would not
    // end.
    while (r.out.find(folder) != std::string::npos) {
        r.out.replace(r.out.find(folder), folder.size(), "/home/ana/.local/share");
    }
    EXPECT_EQ(kelvorn::test::lines_of(r.out), shown);
    EXPECT_EQ(r.status, 0);
}

// Past 200 dumps the oldest go, but never the newest of a day; the dump
// just kept stays.
TEST_F(Actions, TheHistoryStaysWithinItsLimit) {
    history = history_folder(dir / "share");
    kelvorn::test::make_folder(dir / "share");
    kelvorn::test::make_folder(history);
    std::vector<std::string> before;
    // 20 days with 10 dumps each give 200 files, exactly the limit, so the one received next is
    // the first too many. The names sort by time, which makes the first entry of `before` the
    // oldest.
    for (int day = 1; day <= 20; ++day) {
        for (int hour = 10; hour < 20; ++hour) {
            char name[32];
            std::snprintf(name, sizeof name, "2026-11-%02d_%02d-00-00.syx", day, hour);
            before.push_back(name);
            // These differ in preset 0 from the dump the device sends below, so the dump just
            // received can be told from the older ones by its content.
            kelvorn::test::write_file(history + "/" + name, with_preset_changed(dump, 0));
        }
    }
    // Holds a good dump but has no date for a name: it neither counts towards the limit nor may be
    // removed.
    kelvorn::test::write_file(history + "/backup.syx", dump);
    const std::string got = dir / "got.syx";
    FakePort device(clock, {{Milliseconds(500), Bytes(dump.begin(), dump.end())}});
    midi.input = &device;
    const Outcome r = act_on({"--port", "fake", "--receive", got});
    EXPECT_EQ(r.status, 0) << r.out;
    // 201 dumps: the oldest of the first day goes, the owner's own file stays.
    std::vector<std::string> after(before.begin() + 1, before.end());
    // The name comes from `now`, 2026-12-17 14:03:22, with an underscore for the space and hyphens
    // for the colons.
    after.push_back("2026-12-17_14-03-22.syx");
    after.push_back("backup.syx");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(kelvorn::test::folder_contents(history), after);
    // The file new to the history must hold what the device sent, byte for byte.
    EXPECT_EQ(kelvorn::test::read_file(history + "/2026-12-17_14-03-22.syx"), dump);

    // One dump a day stays, past the limit too.
    std::filesystem::remove_all(kelvorn::test::fs_path(history));
    kelvorn::test::make_folder(history);
    // 203 files, each with a date of its own in its name. That is over the limit, but each one is
    // the newest of its day and so may not go.
    for (int month = 1; month <= 7; ++month) {
        for (int day = 1; day <= 29; ++day) {
            char name[32];
            std::snprintf(name, sizeof name, "2026-%02d-%02d_12-00-00.syx", month, day);
            kelvorn::test::write_file(history + "/" + name, dump);
        }
    }
    now = "2026-12-18 09:00:00";
    const std::string other = with_preset_changed(dump, 5);
    FakePort other_device(clock, {{Milliseconds(500), Bytes(other.begin(), other.end())}});
    midi.input = &other_device;
    // --force is needed because the first half of the test already wrote got.syx.
    EXPECT_EQ(act_on({"--port", "fake", "--receive", got, "--force"}).status, 0);
    // The 203 files and the new one are all there: the rule of one dump a day wins over the limit
    // of 200.
    EXPECT_EQ(kelvorn::test::folder_contents(history).size(), 7u * 29u + 1u);
}

// With no dump of today's, a send first says how to keep what the device
// holds, and goes on; a dump received today silences it.
TEST_F(Actions, ASendWithoutTodaysDumpSaysHowToKeepWhatTheDeviceHolds) {
    history = history_folder(dir / "share");
    const std::string path = dir / "presets.syx";
    kelvorn::test::write_file(path, dump);
    // What a send prints when there is nothing to say about the history; the tests below expect it
    // alone or with the advice in front.
    const std::string sent = "Sending '" + path +
                             "' to 'Fake interface' in 79 blocks of 30 bytes, 19 ms apart.\n" +
                             rcv_mode +
                             "\nSent 2352 bytes to 'Fake interface'; check what the "
                             "FCB1010 holds with --verify " +
                             path + ".\n";
    // The history's folder does not exist yet, which counts as having no dump from today. The
    // advice repeats the port as it was typed, so the command can be copied, and the send goes on
    // with status 0.
    const Outcome first = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(first.out,
              "The FCB1010's history holds no dump from today: to keep what the device holds "
              "before a send replaces it, receive its dump first (kelvorn-midi --port fake "
              "--receive backup.syx), then send.\n" +
                  sent);
    EXPECT_EQ(first.status, 0);

    // One second before midnight. The dump received now belongs to the 16th, and two seconds
    // later, on the 17th, it no longer counts: the calendar day decides, not the age of the dump.
    now = "2026-12-16 23:59:59";
    FakePort device(clock, {{Milliseconds(500), Bytes(dump.begin(), dump.end())}});
    midi.input = &device;
    EXPECT_EQ(act_on({"--port", "fake", "--receive", dir / "got.syx"}).status, 0);
    now = "2026-12-17 00:00:01";
    EXPECT_EQ(act_on({"--port", "fake", "--send", path})
                  .out.rfind("The FCB1010's history holds no dump from today: ", 0),
              0u);
    // Back on the day of the received dump, where the same send must print no advice.
    now = "2026-12-16 23:59:59";
    // Drops the blocks of the two earlier sends, so that the count below is this send's alone.
    output.sent.clear();
    const Outcome later = act_on({"--port", "fake", "--send", path});
    EXPECT_EQ(later.out, sent);
    EXPECT_EQ(output.sent.size(), 79u);
}

// Tells two cases apart. An empty path means that there is no place for a history, which is an
// error with status 1. A path whose folder has not been made yet means that no dump has been kept
// so far, which is a plain answer with status 0.
TEST_F(Actions, TheHistoryWithNothingKeptOrNoFolderSaysSo) {
    const Outcome none = act_on({"--history"});
    EXPECT_EQ(none.out,
              "kelvorn-midi: no history is kept: the environment names no data folder (HOME, "
              "XDG_DATA_HOME or LOCALAPPDATA)\n");
    EXPECT_EQ(none.status, 1);

    history = history_folder(dir / "share");
    const Outcome empty = act_on({"--history"});
    EXPECT_EQ(empty.out, "No dump of the FCB1010 is kept in '" + history +
                             "' yet: --receive and --verify keep each dump the device sends.\n");
    EXPECT_EQ(empty.status, 0);
}

}  // namespace
}  // namespace kelvorn::midi
