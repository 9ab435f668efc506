// kelvorn-midi, run as a user runs it, against a stand-in for the FCB1010 and
// its MIDI interface (stand_in.h): every byte that reaches the device, every
// byte written to the file, the whole output and the exit status, the same
// cases on both systems. Standard error is kept apart to show that nothing
// goes there; on Windows the stand-in also reports every misuse of the
// system's MIDI API, and none may happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "owner_words.h"
#include "stand_in.h"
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

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string text_of(const std::vector<ArrivedBlock>& blocks) {
    std::string text;
    for (const auto& block : blocks) {
        text.append(block.bytes.begin(), block.bytes.end());
    }
    return text;
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "'" : (i + 1 == names.size() ? " and '" : ", '")) + names[i] + "'";
    }
    return text;
}

class MidiDevice : public ::testing::Test {
protected:
    void SetUp() override { use(Interface::device); }

    void use(Interface interface) {
        stand_in.reset();  // its device's name may be the new one's
        stand_in = make_stand_in(interface, dir);
        if (const std::string why = stand_in->unavailable(); !why.empty()) {
            if (stand_in->required()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        write_file(dir / "presets.syx", dump);
    }

    // Whatever the case did, the program kept every rule of the MIDI system,
    // sent every byte in the blocks of its messages (no short message) and
    // never reset the device's controllers.
    void TearDown() override {
        if (stand_in && stand_in->unavailable().empty()) {
            EXPECT_EQ(stand_in->misuse(), "");
            EXPECT_EQ(stand_in->other_sends(), "");
        }
    }

    MidiRun midi(const std::vector<std::string>& args) { return stand_in->run(args); }

    std::unique_ptr<Session> start(const std::vector<std::string>& args) {
        return stand_in->start(args);
    }

    // The files in the folder besides the stand-in's own.
    std::set<std::string> files() const {
        std::set<std::string> names;
        const std::vector<std::string> own = stand_in->own_files();
        for (const std::string& name : kelvorn::test::folder_contents(dir.path())) {
            if (std::find(own.begin(), own.end(), name) == own.end()) {
                names.insert(name);
            }
        }
        return names;
    }

    RunResult verify_while_the_device_sends(const std::string& device);

    // `count` blocks of `size` bytes but the last, as the program handed them
    // over; on ALSA's sequencer, events of RtMidi's encoder, 32 bytes but the
    // last (alsa_test.cpp checks their pacing).
    void expect_blocks_of(const std::vector<ArrivedBlock>& blocks, std::size_t size,
                          std::size_t count) const {
        if (!stand_in->hands_on_blocks_as_sent()) {
            size = 32;
            count = (dump.size() + size - 1) / size;
        }
        ASSERT_EQ(blocks.size(), count);
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].bytes.size(), size) << i;
        }
    }

    std::string waiting(int seconds) const {
        return "Waiting up to " + std::to_string(seconds) + " s for the dump on '" +
               stand_in->program_reads() + "': " + send_mode + ".\n";
    }

    // A send says how to keep what the device holds first while the history
    // holds no dump from today, as in a test's own data folder; `named` is
    // the port as --port names it.
    std::string sent_lines(const std::string& file, const std::string& how,
                           const std::string& named = "stand-in") const {
        const std::string port = stand_in->program_sends_to();
        return no_backup_today(named) + "Sending '" + file + "' to '" + port + "' " + how + ".\n" +
               rcv_mode + "\n" + "Sent 2352 bytes to '" + port +
               "'; check what the FCB1010 holds with --verify " + file + ".\n";
    }

    TempDir dir;
    std::unique_ptr<StandIn> stand_in;
    const std::string dump = dump_text();
    const Bytes dump_bytes = bytes_of(dump);
};

// Numbered, as two interfaces of the same model have the same name; the
// number names a port as well as its name does.
TEST_F(MidiDevice, ListShowsEveryPortNumbered) {
    const MidiRun r = midi({"--list"});
    std::string expected;
    const std::vector<std::string> inputs = stand_in->inputs();
    const std::vector<std::string> outputs = stand_in->outputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        expected += "in   " + std::to_string(i + 1) + "  " + inputs[i] + "\n";
    }
    std::string device_number;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        expected += "out  " + std::to_string(i + 1) + "  " + outputs[i] + "\n";
        if (outputs[i] == stand_in->program_sends_to()) {
            device_number = std::to_string(i + 1);
        }
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_NE(device_number, "");

    const MidiRun sent = midi({"--port", device_number, "--send", "presets.syx"});
    EXPECT_EQ(sent.exit_status, 0) << sent.out;
    EXPECT_EQ(text_of(stand_in->received(dump.size(), milliseconds(3000))), dump);
}

TEST_F(MidiDevice, SendDeliversTheExactDumpInOneBlock) {
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(r.out, sent_lines("presets.syx", "in one block"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->received(dump.size(), milliseconds(2000));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(text_of(blocks), dump);
}

TEST_F(MidiDevice, SendByDefaultGoesInPacedBlocksWithinThreeSeconds) {
    const MidiRun r = midi({"--port", "STAND-IN", "--send", "presets.syx"});
    EXPECT_EQ(r.out,
              sent_lines("presets.syx", "in 79 blocks of 30 bytes, 19 ms apart", "STAND-IN"));
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->received(dump.size(), milliseconds(2000));
    EXPECT_EQ(text_of(blocks), dump);
    expect_blocks_of(blocks, 30, 79);
    const auto spread = blocks.back().at - blocks.front().at;
    EXPECT_GE(spread, milliseconds(78 * 19 - 20));
    EXPECT_LT(spread, milliseconds(3000));
}

TEST_F(MidiDevice, SendWithSmallBlocksAndDelaysSpreadsTheDumpOverTime) {
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "15", "--delay", "5"});
    EXPECT_EQ(r.out, sent_lines("presets.syx", "in 157 blocks of 15 bytes, 5 ms apart"));
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->received(dump.size(), milliseconds(2000));
    EXPECT_EQ(text_of(blocks), dump);
    expect_blocks_of(blocks, 15, 157);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().bytes.front(), 0xF0);
    EXPECT_EQ(blocks.back().bytes.back(), 0xF7);
    const auto spread = blocks.back().at - blocks.front().at;
    EXPECT_GE(spread, milliseconds(600));
    EXPECT_LT(spread, milliseconds(5000));
}

// A block size that is no multiple of 3 is taken down to one, and further
// while the last block would be 3 bytes or fewer, and said so.
TEST_F(MidiDevice, SendOfAFileNamedInAnyScriptInBlocksTakenDownToWholePackets) {
    write_file(dir / "ダンプ.syx", dump);
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "ダンプ.syx", "--chunk", "2351", "--delay", "0"});
    EXPECT_EQ(r.out,
              "--chunk 2351 is taken down to 2346: the dump's last block would be 3 bytes or "
              "fewer, which Windows 11's MIDI service is reported to lose.\n" +
                  sent_lines("ダンプ.syx", "in 2 blocks of 2346 bytes without pauses"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->received(dump.size(), milliseconds(2000));
    EXPECT_EQ(text_of(blocks), dump);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks.back().bytes, Bytes(dump_bytes.begin() + 2346, dump_bytes.end()));
}

// The dump coming back on the interface's input (merge on, or a cable from
// its OUT to its IN) fails the send, and says why: at once where the system
// hands over a SysEx message's bytes as they come, else when its F7 is back.
TEST_F(MidiDevice, ADumpThatComesBackFailsTheSend) {
    use(Interface::weak_loopback);
    const MidiRun r = midi({"--port", "weak interface", "--send", "presets.syx"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
    std::string head = no_backup_today("'weak interface'") + "Sending 'presets.syx' to '" +
                       stand_in->program_sends_to() + "' in 79 blocks of 30 bytes, 19 ms apart.\n" +
                       rcv_mode + "\nkelvorn-midi: the dump came back on '" +
                       stand_in->program_reads() + "' as it went out";
    if (!stand_in->hands_over_sysex_as_it_comes()) {
        EXPECT_EQ(r.out, head + merge_on);
        return;
    }
    head += "; sending stopped after ";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    ASSERT_GT(r.out.size(), head.size() + merge_on.size());
    EXPECT_EQ(r.out.substr(r.out.size() - merge_on.size()), merge_on);
    const std::string sent =
        r.out.substr(head.size(), r.out.size() - head.size() - merge_on.size());
    EXPECT_LT(std::stoul(sent), dump.size()) << sent;
    EXPECT_EQ(sent.substr(sent.find(' ')), " of 2352 bytes") << sent;
}

// A device that answers a dump with an empty SysEx message: named after the
// send, with what owners check.
TEST_F(MidiDevice, TheDevicesEmptyAnswerIsNamedAfterTheSend) {
    use(Interface::answering_device);
    const MidiRun r = midi({"--port", "stand-in", "--send", "presets.syx"});
    EXPECT_EQ(r.out, sent_lines("presets.syx", "in 79 blocks of 30 bytes, 19 ms apart") +
                         empty_answer(stand_in->program_reads(), "--verify presets.syx"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(text_of(stand_in->received(dump.size(), milliseconds(2000))), dump);
}

// An interface that owners report losing the dump is named before the send.
TEST_F(MidiDevice, AnInterfaceOwnersReportIsNamedBeforeTheSend) {
    use(Interface::reported_interface);
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "2352", "--delay", "0"});
    const std::string sent = sent_lines("presets.syx", "in one block");
    const std::string backup = no_backup_today("stand-in");
    EXPECT_EQ(r.out, backup + "'" + stand_in->program_sends_to() +
                         "' looks like the Behringer BCR2000: owners report that it damages SysEx "
                         "messages longer than 1019 bytes when used as a MIDI interface. If the "
                         "FCB1010 does not take the dump, test the interface with kelvorn-midi "
                         "--loopback-test, or send through another MIDI interface.\n" +
                         sent.substr(backup.size()));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(text_of(stand_in->received(dump.size(), milliseconds(2000))), dump);
}

struct NoDump {
    const char* what;
    std::string bytes;  // written to no-dump.syx
    enum { file, missing, folder } kind;
    std::string error;
};

TEST_F(MidiDevice, SendsNothingThatIsNoDump) {
    std::string wrong_end = dump;
    wrong_end.back() = 0x00;
    const std::vector<NoDump> cases = {
        {"missing", "", NoDump::missing,
         "kelvorn-midi: cannot open 'no-dump.syx': No such file or directory; nothing sent: "
         "check the path of the dump\n"},
        {"a folder", "", NoDump::folder,
         "kelvorn-midi: cannot open 'no-dump.syx': Is a directory; nothing sent: check the path "
         "of the dump\n"},
        {"a sheet", kelvorn::test::valid_sheet().csv(), NoDump::file,
         "kelvorn-midi: 'no-dump.syx': Not a preset dump: the file is a preset sheet "
         "(comma-separated text); kelvorn turns a sheet into a dump; nothing sent: name a dump "
         "that kelvorn wrote or --receive saved\n"},
        {"cut short", dump.substr(0, 1000), NoDump::file,
         "kelvorn-midi: 'no-dump.syx': Not a preset dump: wrong length, the file ends at offset "
         "0x3E8 after 1000 bytes; a dump has 2352 bytes; nothing sent: name a dump that kelvorn "
         "wrote or --receive saved\n"},
        {"no F7", wrong_end, NoDump::file,
         "kelvorn-midi: 'no-dump.syx': Not a preset dump: no F7 at the end, 0x00 at offset "
         "0x92F; nothing sent: name a dump that kelvorn wrote or --receive saved\n"},
    };
    for (const NoDump& c : cases) {
        std::filesystem::remove_all(kelvorn::test::fs_path(dir / "no-dump.syx"));
        if (c.kind == NoDump::file) {
            write_file(dir / "no-dump.syx", c.bytes);
        } else if (c.kind == NoDump::folder) {
            kelvorn::test::make_folder(dir / "no-dump.syx");
        }
        const MidiRun r = midi({"--port", "stand-in", "--send", "no-dump.syx"});
        EXPECT_EQ(r.out, c.error) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.exit_status, 1) << c.what;
    }
    EXPECT_TRUE(stand_in->received(1, milliseconds(300)).empty());
}

TEST_F(MidiDevice, ReceiveWritesTheDumpTheDeviceSent) {
    const auto session = start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    stand_in->send(bytes_of(dump));
    const RunResult r = session->finish();
    EXPECT_EQ(r.out, waiting(20) + kept_in_history +
                         "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it into a "
                         "sheet with: kelvorn-decode got.syx\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "got.syx"), dump);
    EXPECT_EQ(files(), (std::set<std::string>{"got.syx", "presets.syx"}));
}

TEST_F(MidiDevice, ReceivePassesOverWhatIsNoDumpAndGoesOnWaiting) {
    const auto session = start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    const std::string passed_over =
        "Not a preset dump: wrong length, the message ends at offset 0x006 after 6 bytes; a dump "
        "has 2352 bytes. Still waiting: press SYSEX SEND on the FCB1010.\n";
    stand_in->send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    ASSERT_TRUE(session->wait_for_output_ending(passed_over)) << session->out();
    stand_in->send(bytes_of(dump));
    const RunResult r = session->finish();
    EXPECT_EQ(r.out, waiting(20) + passed_over + kept_in_history +
                         "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it into a "
                         "sheet with: kelvorn-decode got.syx\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "got.syx"), dump);
}

TEST_F(MidiDevice, ReceiveTimesOutWithoutWritingAFile) {
    const MidiRun r = midi({"--port", "stand-in", "--receive", "got.syx", "--timeout", "1"});
    EXPECT_EQ(r.out, waiting(1) + "kelvorn-midi: no preset dump arrived on '" +
                         stand_in->program_reads() +
                         "' within 1 s; nothing written: press SYSEX SEND on the FCB1010 "
                         "while kelvorn-midi waits, or wait longer with --timeout" +
                         stand_in->timed_out_words() + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_GE(r.took, milliseconds(1000));
    EXPECT_LT(r.took, milliseconds(5000));
    EXPECT_EQ(files(), (std::set<std::string>{"presets.syx"}));
}

// A dump that breaks off is no dump, and no file is written. Both systems
// (RtMidi, and a WinMM driver with the rest of its buffer free) hold the bytes
// of a SysEx message back until it ends, so the program never sees them: the
// wait ends as when nothing came. (What it says of bytes it did see is tested
// on a fake system, in actions_test.cpp.)
TEST_F(MidiDevice, ReceiveOfADumpCutShortWritesNoFile) {
    const auto session = start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "1"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(1))) << session->out();
    stand_in->send(bytes_of(dump.substr(0, 1000)));
    const RunResult r = session->finish();
    EXPECT_EQ(r.out, waiting(1) + "kelvorn-midi: no preset dump arrived on '" +
                         stand_in->program_reads() +
                         "' within 1 s; nothing written: press SYSEX SEND on the FCB1010 while "
                         "kelvorn-midi waits, or wait longer with --timeout" +
                         stand_in->timed_out_words() + "\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(files(), (std::set<std::string>{"presets.syx"}));
}

TEST_F(MidiDevice, ReceiveReplacesAnExistingFileOnlyWithForce) {
    const std::string older = kelvorn::test::convert_sheet(kelvorn::test::worked_example().csv());
    write_file(dir / "got.syx", older);
    const MidiRun kept = midi({"--port", "stand-in", "--receive", "got.syx", "--timeout", "1"});
    EXPECT_EQ(kept.out,
              "kelvorn-midi: 'got.syx' already exists; add --force to replace it, or name "
              "another file\n");
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(kept.exit_status, 1);
    EXPECT_EQ(read_file(dir / "got.syx"), older);

    // A sheet, or any file that is no dump, is never replaced by one.
    const std::string sheet = kelvorn::test::valid_sheet().csv();
    write_file(dir / "mysheet.csv", sheet);
    const MidiRun never =
        midi({"--port", "stand-in", "--receive", "mysheet.csv", "--timeout", "1", "--force"});
    EXPECT_EQ(never.out,
              "kelvorn-midi: 'mysheet.csv' holds a preset sheet, not a preset dump, and is never "
              "replaced by one; nothing written: name another file for the dump, such as "
              "device.syx\n");
    EXPECT_EQ(never.exit_status, 1);
    EXPECT_EQ(read_file(dir / "mysheet.csv"), sheet);

    const auto session =
        start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20", "--force"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    stand_in->send(bytes_of(dump));
    EXPECT_EQ(session->finish().exit_status, 0);
    EXPECT_EQ(read_file(dir / "got.syx"), dump);
}

// --verify of presets.syx while the stand-in sends `device` as its dump.
RunResult MidiDevice::verify_while_the_device_sends(const std::string& device) {
    const auto session =
        start({"--port", "stand-in", "--verify", "presets.syx", "--timeout", "20"});
    EXPECT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    stand_in->send(bytes_of(device));
    return session->finish();
}

TEST_F(MidiDevice, VerifyPassesForTheSameDump) {
    const RunResult r = verify_while_the_device_sends(dump);
    EXPECT_EQ(r.out, waiting(20) + kept_in_history +
                         "The FCB1010 holds 'presets.syx': its dump is the same, byte "
                         "for byte.\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 0);
}

TEST_F(MidiDevice, VerifyNamesWhereTheDeviceDiffers) {
    std::string device = dump;
    device[0x400] = 0x05;
    const RunResult r = verify_while_the_device_sends(device);
    EXPECT_EQ(r.out, waiting(20) + kept_in_history +
                         "The FCB1010's dump differs from 'presets.syx' in 1 byte, in bank 5, "
                         "preset 6:\n"
                         "bank 5, preset 6 (M58, ExpA min): 0 in the file, 5 on the device\n"
                         "kelvorn-midi: the FCB1010 does not hold 'presets.syx': send it with "
                         "--send, then verify again\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 1);
}

// An interface that cut the dump left every preset from the cut on with its
// old values: said in presets before the details, however few values each
// old preset differs in.
TEST_F(MidiDevice, VerifySaysWhenTheDumpLooksCut) {
    for (const std::size_t values : {std::size_t{16}, std::size_t{1}}) {
        std::string device = dump;
        for (std::size_t n = 60; n < 100; ++n) {
            for (std::size_t d = n * 16; d < n * 16 + values; ++d) {
                device[7 + d + d / 7] ^= 0x01;  // the first `values` of each preset from bank 6 on
            }
        }
        const RunResult r = verify_while_the_device_sends(device);
        std::vector<std::string> lines;
        std::istringstream out(r.out);
        for (std::string line; std::getline(out, line);) {
            lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 16u) << r.out;
        EXPECT_EQ(lines[0] + "\n" + lines[1] + "\n", waiting(20) + kept_in_history);
        lines.erase(lines.begin());
        EXPECT_EQ(lines[1],
                  "The FCB1010's dump differs from 'presets.syx' in " +
                      std::to_string(40 * values) +
                      " bytes, in bank 6, preset 1; bank 6, preset 2; bank 6, preset 3; "
                      "bank 6, preset 4; bank 6, preset 5; bank 6, preset 6 and 34 more:");
        EXPECT_EQ(
            lines[2],
            "from bank 6, preset 1 to the end, every preset differs: the interface probably cut "
            "the dump; try the loopback test");
        EXPECT_EQ(lines[3].substr(0, 28), "bank 6, preset 1 (C63, PC1):") << lines[3];
        EXPECT_EQ(lines[13].substr(0, 4), "and ") << lines[13];
        EXPECT_EQ(
            lines[14],
            "kelvorn-midi: the FCB1010 does not hold 'presets.syx': send it with --send, then "
            "verify again");
        EXPECT_EQ(read_file(dir / ".stderr"), "");
        EXPECT_EQ(r.exit_status, 1);
    }
}

// The last two presets changed by a value each, as an ordinary edit or a
// switch-off without DOWN leaves them, are listed alone: no cut is claimed.
TEST_F(MidiDevice, VerifyListsAFewChangedPresetsWithoutCallingThemCut) {
    std::string device = dump;
    for (std::size_t n = 98; n < 100; ++n) {
        device[7 + n * 16 + n * 16 / 7] ^= 0x01;  // the PC1 of the last two presets
    }
    const RunResult r = verify_while_the_device_sends(device);
    EXPECT_EQ(r.out, waiting(20) + kept_in_history +
                         "The FCB1010's dump differs from 'presets.syx' in 2 bytes, in bank 9, "
                         "preset 9 and bank 9, preset 10:\n"
                         "bank 9, preset 9 (C101, PC1): 1 in the file, 2 on the device\n"
                         "bank 9, preset 10 (C102, PC1): 1 in the file, 2 on the device\n"
                         "kelvorn-midi: the FCB1010 does not hold 'presets.syx': send it with "
                         "--send, then verify again\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 1);
}

TEST_F(MidiDevice, VerifySaysWhenOnlyTheDevicesOwnSettingsDiffer) {
    std::string device = dump;
    device[0x919] = 0x14;  // two bits of the global options whose meaning is not known
    device[0x927] = 0x24;  // ExpA calibrated again
    const RunResult r = verify_while_the_device_sends(device);
    EXPECT_EQ(r.out, waiting(20) + kept_in_history +
                         "The FCB1010's dump differs from 'presets.syx' in 2 bytes, in the "
                         "device's global options and the expression pedals' calibration:\n"
                         "the device's global options, bit 2 of data byte 2032: 0 in the file, 1 "
                         "on the device\n"
                         "the device's global options, bit 4 of data byte 2032: 0 in the file, 1 "
                         "on the device\n"
                         "the expression pedals' calibration, ExpA min: 16 in the file, 36 on the "
                         "device\n"
                         "kelvorn-midi: only the device's own settings differ from 'presets.syx' "
                         "(changed on the device since the dump was sent?); its presets and "
                         "global values are the file's\n");
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 1);
}

TEST_F(MidiDevice, VerifyRefusesAFileThatIsNoDumpBeforeWaiting) {
    write_file(dir / "short.syx", dump.substr(0, 100));
    const MidiRun r = midi({"--port", "stand-in", "--verify", "short.syx", "--timeout", "20"});
    EXPECT_EQ(r.out,
              "kelvorn-midi: 'short.syx': Not a preset dump: wrong length, the file ends at offset "
              "0x064 after 100 bytes; a dump has 2352 bytes; nothing to compare with: name a dump "
              "that kelvorn wrote or --receive saved\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_LT(r.took, milliseconds(5000));
}

TEST_F(MidiDevice, APortNameThatMatchesNoneOrSeveralIsRefusedWithThePorts) {
    const MidiRun none = midi({"--port", "no such port", "--send", "presets.syx"});
    EXPECT_EQ(none.err, "");
    EXPECT_EQ(none.out,
              "kelvorn-midi: no MIDI output port matches 'no such port'; the output ports are " +
                  quoted_list(stand_in->outputs()) + ": name one of them with --port\n");
    EXPECT_EQ(none.exit_status, 2);

    const std::string second = stand_in->add_second_device();
    ASSERT_NE(second, "");
    const MidiRun several = midi({"--port", "stand-in", "--receive", "got.syx"});
    EXPECT_EQ(several.out, "kelvorn-midi: 'stand-in' matches 2 input ports, '" +
                               stand_in->program_reads() + "' and '" + second +
                               "': name one of them with more of its name, or by its number in "
                               "kelvorn-midi --list\n");
    EXPECT_EQ(several.err, "");
    EXPECT_EQ(several.exit_status, 2);
    EXPECT_FALSE(kelvorn::test::exists(dir / "got.syx"));
}

// ---- the device's history ----------------------------------------------------

// The history's files, oldest first, each with its bytes.
std::vector<std::pair<std::string, std::string>> kept_files(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const std::string& name : kelvorn::test::folder_contents(folder)) {
        kept.emplace_back(name, read_file(folder + "/" + name));
    }
    // Later dumps of the same second end "-2.syx", "-3.syx".
    const auto stem = [](const std::string& name) { return name.substr(0, name.rfind('.')); };
    std::sort(kept.begin(), kept.end(),
              [&](const auto& a, const auto& b) { return stem(a.first) < stem(b.first); });
    return kept;
}

// "2026-12-17_14-03-22.syx" as --history shows it: "2026-12-17 14:03".
std::string minute_of(const std::string& name) {
    return name.substr(0, 10) + " " + name.substr(11, 2) + ":" + name.substr(14, 2);
}

// Each dump the device sends is kept once, named by the date and time, as
// the same bytes; --history lists them with what changed; with a dump of
// today's kept, a send says nothing more than before.
TEST_F(MidiDevice, EveryDumpTheDeviceSendsIsKeptOnceAndListed) {
    const std::string folder = stand_in->history_folder();
    const auto receiving = start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    ASSERT_TRUE(receiving->wait_for_output_ending(waiting(20))) << receiving->out();
    stand_in->send(bytes_of(dump));
    const RunResult received = receiving->finish();
    EXPECT_EQ(received.out, waiting(20) + kept_in_history +
                                "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it "
                                "into a sheet with: kelvorn-decode got.syx\n");
    EXPECT_EQ(received.exit_status, 0);
    auto kept = kept_files(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, dump);
    EXPECT_EQ(kept[0].first.size(), std::string("2026-12-17_14-03-22.syx").size()) << kept[0].first;

    const RunResult same = verify_while_the_device_sends(dump);
    EXPECT_EQ(same.out, waiting(20) +
                            "The FCB1010's dump is the same as the last one kept in its "
                            "history, which keeps it once.\n"
                            "The FCB1010 holds 'presets.syx': its dump is the same, byte for "
                            "byte.\n");
    EXPECT_EQ(kept_files(folder).size(), 1u);

    std::string changed = dump;
    changed[0x400] = 0x05;
    const RunResult differs = verify_while_the_device_sends(changed);
    EXPECT_EQ(differs.exit_status, 1);
    EXPECT_EQ(differs.out.substr(0, waiting(20).size() + kept_in_history.size()),
              waiting(20) + kept_in_history);
    kept = kept_files(folder);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].second, dump);
    EXPECT_EQ(kept[1].second, changed);

    const std::string separator =
        stand_in->history_folder().find('\\') == std::string::npos ? "/" : "\\";
    const MidiRun listed = midi({"--history"});
    EXPECT_EQ(listed.out, "The FCB1010's dumps kept in '" + folder +
                              "', oldest first; each file is a dump like any other:\n" +
                              minute_of(kept[0].first) + "  " + folder + separator + kept[0].first +
                              "  the first dump kept\n" + minute_of(kept[1].first) + "  " + folder +
                              separator + kept[1].first + "  differs in bank 5, preset 6\n");
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.exit_status, 0);

    // A kept dump is sent as any dump, by the path --history shows.
    const MidiRun sent = midi({"--port", "stand-in", "--send", folder + separator + kept[0].first});
    const std::string all =
        sent_lines(folder + separator + kept[0].first, "in 79 blocks of 30 bytes, 19 ms apart");
    EXPECT_EQ(sent.out, all.substr(no_backup_today("stand-in").size()));
    EXPECT_EQ(sent.exit_status, 0);
    EXPECT_EQ(text_of(stand_in->received(dump.size(), milliseconds(3000))), dump);
}

// A history that cannot be written is named, and the dump is still written.
TEST_F(MidiDevice, AHistoryThatCannotBeWrittenIsNamedAndTheReceiveGoesOn) {
    const std::string folder = stand_in->history_folder();
    const std::string data = folder.substr(0, folder.size() - std::string("/kelvorn").size());
    write_file(data, "a file where the data folder belongs");
    const auto session = start({"--port", "stand-in", "--receive", "got.syx", "--timeout", "20"});
    ASSERT_TRUE(session->wait_for_output_ending(waiting(20))) << session->out();
    stand_in->send(bytes_of(dump));
    const RunResult r = session->finish();
    const std::string cannot =
        "Cannot keep the FCB1010's dump in its history in '" + folder + "': ";
    const std::string goes_on =
        "; the transfer goes on: check that you may write there and that its disk has room.\n"
        "Wrote the FCB1010's dump (2352 bytes) to 'got.syx'; turn it into a sheet with: "
        "kelvorn-decode got.syx\n";
    ASSERT_GT(r.out.size(), waiting(20).size() + cannot.size() + goes_on.size()) << r.out;
    EXPECT_EQ(r.out.substr(0, waiting(20).size() + cannot.size()), waiting(20) + cannot);
    EXPECT_EQ(r.out.substr(r.out.size() - goes_on.size()), goes_on);
    EXPECT_EQ(read_file(dir / ".stderr"), "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "got.syx"), dump);
    EXPECT_EQ(read_file(data), "a file where the data folder belongs");
}

// ---- the setting the loopback test keeps -----------------------------------

// A setting kept for the interface is used, and said, until --forget drops
// it; --chunk and --delay set it aside.
TEST_F(MidiDevice, SendUsesTheSettingKeptForTheInterfaceUntilItIsForgotten) {
    const std::string port = stand_in->program_sends_to();
    const std::string path = stand_in->settings_file();
    std::filesystem::create_directories(kelvorn::test::fs_path(path).parent_path());
    write_file(path, "# kept\n63 30 2026-12-16 " + port + "\n");
    const MidiRun r = midi({"--port", "stand-in", "--send", "presets.syx"});
    EXPECT_EQ(r.out,
              "Sending in blocks of 63 bytes every 30 ms, the setting the loopback test "
              "found for '" +
                  port + "' on 2026-12-16.\n" +
                  sent_lines("presets.syx", "in 38 blocks of 63 bytes, 30 ms apart"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    const auto blocks = stand_in->received(dump.size(), milliseconds(3000));
    EXPECT_EQ(text_of(blocks), dump);
    if (stand_in->sees_blocks_when_handed_over()) {
        ASSERT_EQ(blocks.size(), 38u);
        EXPECT_EQ(blocks.front().bytes.size(), 63u);
    }

    const MidiRun given =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(given.out, sent_lines("presets.syx", "in one block"));

    const MidiRun forgot = midi({"--port", "stand-in", "--forget"});
    EXPECT_EQ(forgot.out,
              "Forgot --chunk 63 --delay 30, the setting the loopback test found for '" + port +
                  "' on 2026-12-16: sending through it uses the default "
                  "(--chunk 30 --delay 19) again.\n");
    EXPECT_EQ(forgot.err, "");
    EXPECT_EQ(forgot.exit_status, 0);
    EXPECT_EQ(read_file(path).find(port), std::string::npos);
    const MidiRun plain = midi({"--port", "stand-in", "--send", "presets.syx"});
    EXPECT_EQ(plain.out, sent_lines("presets.syx", "in 79 blocks of 30 bytes, 19 ms apart"));
}

// A damaged settings file is named and ignored, never a reason to stop.
TEST_F(MidiDevice, ADamagedSettingsFileIsNamedAndTheSendGoesOn) {
    const std::string path = stand_in->settings_file();
    std::filesystem::create_directories(kelvorn::test::fs_path(path).parent_path());
    write_file(path, std::string("\x89PNG\r\n", 6));
    const MidiRun r = midi({"--port", "stand-in", "--send", "presets.syx"});
    EXPECT_EQ(r.out, "The settings file '" + path +
                         "' cannot be used (line 1 is not \"BYTES MS DATE PORT\") and is "
                         "ignored: kelvorn-midi sends with its default setting, and the loopback "
                         "test writes the file anew.\n" +
                         sent_lines("presets.syx", "in 79 blocks of 30 bytes, 19 ms apart"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(text_of(stand_in->received(dump.size(), milliseconds(3000))), dump);
}

// ---- watching the device ---------------------------------------------------

// A program change, a note, a pedal swept from heel to toe, and one that
// sends only its ends.
Bytes played() {
    Bytes bytes = {0xC0, 0x00, 0x90, 60, 100, 0x80, 60, 0};
    for (std::uint8_t v = 0; v < 128; ++v) {
        bytes.insert(bytes.end(), {0xB0, 27, v});
    }
    for (const std::uint8_t v : {0, 127, 0, 127}) {
        bytes.insert(bytes.end(), {0xB0, 28, v});
    }
    return bytes;
}

const std::string calibrate = ": the pedal needs calibrating." + how_to_calibrate + "\n";

// What the device sends is said as it comes; each pedal, once swept and
// left alone, is judged; the stop (Ctrl-C) ends it with a summary and exit
// status 0. On Windows the stop is sent in winmm_test.cpp.
struct WatchCase {
    const char* what;
    bool with_sheet;
    std::string firsts;  // the lines said as the messages first come
    std::string judged;  // each pedal's bar and what it shows
};

TEST_F(MidiDevice, MonitorSaysWhatTheDeviceSendsAndJudgesEachPedal) {
    kelvorn::test::SheetGrid sheet = kelvorn::test::valid_sheet();
    // The first preset's ExpA sends controller 27, its ExpB 28; ExpB ch is 3.
    sheet.set(2, 11, "27").set(2, 14, "28").set(2, 25, "1").set(2, 26, "1").set(104, 8, "3");
    write_file(dir / "presets.csv", sheet.csv());
    const std::string swept =
        "[" + std::string(32, '#') +
        "]  0 to 127, 128 values\n"
        "It reaches 0 and 127 in 128 values: the pedal sweeps its whole range.\n";
    const std::string ends = "[#" + std::string(30, '=') + "#]  0 to 127, 2 values\n" +
                             "Only 0 and 127 arrive" + calibrate;
    const std::vector<WatchCase> cases = {
        {"without the sheet", false,
         "Controller 27 on channel 1: 0\n"
         "Controller 28 on channel 1: 0\n",
         "Controller 27 on channel 1: " + swept + "Controller 28 on channel 1: " + ends},
        {"with the sheet", true,
         "Controller 27 on channel 1 (ExpA): 0\n"
         "Controller 28 on channel 1 (ExpB): 0; the sheet's ExpB ch is 3\n",
         "Controller 27 on channel 1 (ExpA): " + swept +
             "Controller 28 on channel 1 (ExpB): " + ends +
             "It arrives on channel 1, but the sheet's ExpB ch is 3: the FCB1010 holds other "
             "global channels than the sheet (a calibration can set them all back to 1); send "
             "the dump again, or set the rig to listen there.\n"},
    };
    const std::string port = stand_in->program_reads();
    for (const WatchCase& c : cases) {
        std::vector<std::string> args = {"--port", "stand-in", "--monitor"};
        if (c.with_sheet) {
            args.insert(args.end(), {"--sheet", "presets.csv"});
        }
        const auto session = stand_in->start_stoppable(args);
        const std::string watching =
            "Watching '" + port + "'" +
            (c.with_sheet ? " with the channels of 'presets.csv'" : "") +
            ": press the switches and sweep each pedal from heel to toe and back; Ctrl-C ends it "
            "with a summary.\n";
        ASSERT_TRUE(session->wait_for_output_ending(watching)) << c.what << session->out();
        stand_in->send(played());
        const std::string live = watching +
                                 "Program change 1 on channel 1\n"
                                 "Note 60 on channel 1\n" +
                                 c.firsts + c.judged;
        EXPECT_TRUE(session->wait_for_output_ending(live)) << c.what << session->out();
        if (!stand_in->stop(*session)) {
            EXPECT_EQ(session->out(), live) << c.what;
            continue;
        }
        const RunResult r = session->finish();
        EXPECT_EQ(r.out, live + "Watched '" + port +
                             "': 1 program change, 132 control changes and 1 note.\n" + c.judged)
            << c.what;
        EXPECT_EQ(read_file(dir / ".stderr"), "") << c.what;
        EXPECT_EQ(r.exit_status, 0) << c.what;
    }
}

// Nothing sent: the stop says so, with what to check.
TEST_F(MidiDevice, MonitorStoppedBeforeAnythingCameSaysWhatToCheck) {
    const auto session = stand_in->start_stoppable({"--port", "stand-in", "--monitor"});
    const std::string watching =
        "Watching '" + stand_in->program_reads() +
        "': press the switches and sweep each pedal from heel to toe and back; Ctrl-C ends it "
        "with a summary.\n";
    ASSERT_TRUE(session->wait_for_output_ending(watching)) << session->out();
    if (!stand_in->stop(*session)) {
        GTEST_SKIP() << "the stop is sent in winmm_test.cpp on this system";
    }
    const RunResult r = session->finish();
    EXPECT_EQ(r.out, watching + "Nothing arrived on '" + stand_in->program_reads() +
                         "': check that the FCB1010's MIDI OUT is cabled to the interface's MIDI "
                         "IN, then press a switch or move a pedal.\n");
    EXPECT_EQ(r.exit_status, 0);
}

// ---- through an interface with a 64-byte buffer -----------------------------

class MidiWeakInterface : public MidiDevice {
protected:
    void SetUp() override { use(Interface::weak_loopback); }
};

// The device behind the weak interface, with no cable that sends the dump
// back (which fails a send).
TEST_F(MidiWeakInterface, TheDefaultPacingGetsTheDumpThroughWhole) {
    use(Interface::weak);
    const MidiRun r = midi({"--port", "stand-in", "--send", "presets.syx"});
    EXPECT_EQ(r.out, sent_lines("presets.syx", "in 79 blocks of 30 bytes, 19 ms apart"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(text_of(stand_in->received(dump.size(), milliseconds(2000))), dump);
}

TEST_F(MidiWeakInterface, TheDumpAtOnceLosesAllButWhatFitsTheBuffer) {
    use(Interface::weak);
    const MidiRun r =
        midi({"--port", "stand-in", "--send", "presets.syx", "--chunk", "2352", "--delay", "0"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(text_of(stand_in->received(dump.size(), milliseconds(500))), dump.substr(0, 64));
}

// The loopback test's lines; how many bytes each setting loses depends on
// when the interface gets each block, exact only where the stand-in sees
// them as they are handed over. A JACK server that runs late passes several
// blocks on at once, as a busy computer may pass them to a real interface:
// there only what does not depend on timing is compared.
TEST_F(MidiWeakInterface, TheLoopbackTestSaysWhetherTheDefaultGetsTheDumpThrough) {
    const MidiRun r = midi({"--port", "stand-in", "--loopback-test"});
    const std::string heading =
        "Testing '" + stand_in->program_sends_to() + "' to '" + stand_in->program_reads() +
        "', the interface's MIDI OUT cabled to its MIDI IN with no device on it: a 2352-byte "
        "SysEx message that no device acts on, at 7 settings.\n";
    std::vector<std::string> too_fast = {
        "--chunk 2352 --delay 0    broke at offset 0x040: 2288 of 2352 bytes lost",
        "--chunk 510 --delay 200   broke at offset 0x040: 2032 of 2352 bytes lost",
        "--chunk 255 --delay 100   broke at offset 0x040: 1719 of 2352 bytes lost",
        "--chunk 129 --delay 61    broke at offset 0x040: 1170 of 2352 bytes lost",
    };
    if (!stand_in->sees_messages_that_lost_their_end()) {
        // The first two settings lose the message's F7, and nothing of them
        // comes back; RtMidi keeps what came of the second in 256-byte
        // events and puts it before the next message, whose last block gets
        // through whole with its F7.
        too_fast[0] = "--chunk 2352 --delay 0    nothing came back";
        too_fast[1] = "--chunk 510 --delay 200   nothing came back";
        too_fast[2] = "--chunk 255 --delay 100   broke at offset 0x040: 1463 of 2352 bytes lost";
    }
    EXPECT_EQ(r.err, "");
    if (stand_in->sees_blocks_when_handed_over()) {
        std::string expected = heading;
        for (const std::string& line : too_fast) {
            expected += line + "\n";
        }
        EXPECT_EQ(r.out, expected +
                             "--chunk 63 --delay 30     came back whole\n"
                             "--chunk 30 --delay 19     came back whole\n"
                             "--chunk 15 --delay 19     came back whole\n"
                             "Kept --chunk 30 --delay 19 for '" +
                             stand_in->program_sends_to() + "' in '" + stand_in->settings_file() +
                             "': sending through this interface uses it from now on.\n"
                             "The default works with this interface.\n");
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_NE(read_file(stand_in->settings_file()).find("\n30 19 "), std::string::npos);
        return;
    }
    // Each block larger than the buffer breaks the message where the buffer
    // is full; the last line says whether the default came back whole, or
    // (where blocks that come late come together) which setting to use.
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line + "\n", heading);
    for (const std::string& fast : too_fast) {
        ASSERT_TRUE(std::getline(lines, line)) << r.out;
        const std::string shared = fast.substr(0, fast.find(": ") + 2);
        EXPECT_EQ(line.substr(0, shared.size()), shared) << r.out;
    }
    std::string last;
    std::string kept;
    while (std::getline(lines, line)) {
        if (line.rfind("Kept ", 0) == 0) {
            kept = line;
        }
        last = line;
    }
    // The setting that came back whole is kept, however fast the server.
    EXPECT_NE(kept.find("' in '" + stand_in->settings_file() +
                        "': sending through this interface uses it from now on."),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(kelvorn::test::exists(stand_in->settings_file()));
    const bool works = last.rfind("The default works with this interface", 0) == 0;
    const bool fails = last.rfind("kelvorn-midi: the interface loses SysEx at ", 0) == 0;
    EXPECT_TRUE(works || fails) << r.out;
    EXPECT_EQ(r.exit_status, works ? 0 : 1) << r.out;
}

}  // namespace
}  // namespace kelvorn::midi::test
