// The options that may stand before the first file: --help and --version of
// both programs, and kelvorn's --check and --settings-from. Runs without them
// keep the dialogue exactly as it was; the other tests pin that.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

// The build passes the decoder's path in as a macro. The other executable, program, is not defined
// here and comes with the support headers.
const std::string decoder = KELVORN_DECODE_EXE;

class Options : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with a folder that holds
    // just this valid sheet. Tests that compare the folder's contents have to list presets.csv
    // too.
    void SetUp() override { write_file(dir / "presets.csv", valid_sheet().csv()); }

    // The temporary folder is the working directory, so tests can pass bare file names and expect
    // them back in the messages exactly as typed. The input is empty unless a test has an answer
    // to give.
    RunResult kelvorn(const std::vector<std::string>& args, const std::string& input = "") {
        return run(program, args, dir.path(), input);
    }

    // Runs within one test share this folder. A loop that converts several times therefore removes
    // its output between rounds, or the next run would find the file there and ask before
    // replacing it.
    TempDir dir;
};

// Ends by itself, with standard input still open: nothing waits for Enter.
RunResult run_without_waiting(const std::string& binary, const std::vector<std::string>& args,
                              const std::string& cwd) {
    Session session(binary, args, cwd);
    // The check is non-fatal, so finish() still runs after a timeout and the caller gets a result
    // to compare. The label takes args.front(), so args must hold at least one element.
    EXPECT_FALSE(session.still_running_after(std::chrono::seconds(20))) << args.front();
    return session.finish();
}

// ---- --help and --version --------------------------------------------------------

TEST_F(Options, HelpAndVersionPrintAndQuitAtOnce) {
    struct Case {
        std::string binary;
        std::vector<std::string> args;
        std::string first_line;
    };
    const std::string kelvorn_usage = "Usage: kelvorn [OPTION]... SHEET.csv [OUT.syx]\n";
    const std::string decode_usage = "Usage: kelvorn-decode [OPTION]... DUMP.syx [SHEET.csv]\n";
    // The pairs pin which option decides: --help wins over an earlier --check, while -V before
    // --help prints the version. A file name after -h has no effect, not even missing.syx, which
    // does not exist: the status stays 0.
    const Case cases[] = {
        {program, {"--help"}, kelvorn_usage},
        {program, {"-h", "presets.csv"}, kelvorn_usage},
        {program, {"--check", "--help"}, kelvorn_usage},
        {program, {"--version"}, "kelvorn " KELVORN_VERSION "\n"},
        {program, {"-V", "--help"}, "kelvorn " KELVORN_VERSION "\n"},
        {decoder, {"--help"}, decode_usage},
        {decoder, {"-h", "missing.syx"}, decode_usage},
        {decoder, {"-V"}, "kelvorn-decode " KELVORN_VERSION "\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_without_waiting(c.binary, c.args, dir.path());
        // The cut keeps the newline: for "ab\ncd" find gives 2 and the first 3 characters remain.
        // If the output has no newline, npos + 1 wraps to 0, so an empty string is compared and
        // the check fails without an exception.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.first_line) << c.args.front();
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out.find("Press ENTER"), std::string::npos);
    }
    // One case named presets.csv beside -h, so a conversion started by mistake would show up here
    // as an extra file.
    EXPECT_EQ(folder_contents(dir.path()), std::vector<std::string>{"presets.csv"});
}

TEST_F(Options, HelpNamesEveryOptionAndFile) {
    // Only the presence of each word is checked, so the help may be reworded or laid out anew as
    // long as these spellings stay in it.
    const std::string help = kelvorn({"--help"}).out;
    for (const char* word : {"SHEET.csv", "OUT.syx", "FCB1010_preset.syx", "--check",
                             "--settings-from DEVICE.syx", "-h, --help", "-V, --version", "--"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    const std::string decode_help = run(decoder, {"--help"}, dir.path(), "").out;
    for (const char* word : {"DUMP.syx", "SHEET.csv", "FCB1010_preset.csv", "-h, --help"}) {
        EXPECT_NE(decode_help.find(word), std::string::npos) << word;
    }
}

// ---- options only before the sheet ---------------------------------------------

// The second argument is the output path, whatever it looks like; one of the
// options there was meant as an option, and nothing is written.
TEST_F(Options, AfterTheSheetEveryArgumentIsTakenByItsPosition) {
    // Sheet and output take the first two positions, and --help in the third changes nothing: the
    // conversion runs as usual. The next test covers an option in the second position, which is
    // refused.
    const RunResult r = kelvorn({"presets.csv", "out.syx", "--help"});
    EXPECT_EQ(r.out, data_ok("presets.csv") + written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));
}

TEST_F(Options, AnOptionAfterTheSheetIsNoOutputFile) {
    // Each pair holds the option as typed and the command the message recommends. Short forms are
    // answered with the long one, and a value joined by '=' is answered with the placeholder
    // DEVICE.syx.
    const std::pair<std::string, std::string> cases[] = {
        {"--check", "kelvorn --check SHEET.csv"},
        {"--help", "kelvorn --help"},
        {"-h", "kelvorn --help"},
        {"--version", "kelvorn --version"},
        {"-V", "kelvorn --version"},
        {"--settings-from", "kelvorn --settings-from DEVICE.syx SHEET.csv"},
        {"--settings-from=device.syx", "kelvorn --settings-from DEVICE.syx SHEET.csv"},
    };
    // A file really named --version lies ready, and each run gets "y" as input. Were the word
    // taken for an output path, that answer would let the file be replaced; its content is checked
    // after the loop.
    write_file(dir / "--version", "kept");
    for (const auto& [option, in_place] : cases) {
        const RunResult r = kelvorn({"presets.csv", option}, "y\n");
        EXPECT_EQ(r.out, data_ok("presets.csv") + "'" + option +
                             "' is an option, not an output file: no file written; options come "
                             "before the sheet, as in " +
                             in_place + "\n" + prompt);
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_EQ(read_file(dir / "--version"), "kept");
    EXPECT_FALSE(exists(dir / "--check"));
}

TEST_F(Options, ASheetWhoseNameBeginsWithADash) {
    // The sheet is reached in two ways: "--" ends the options, so the following -h is a file name,
    // and "./-h" does not begin with a dash at all.
    write_file(dir / "-h", valid_sheet().csv());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--", "-h", "out.syx"}, {"./-h", "out.syx"}}) {
        const RunResult r = kelvorn(args);
        // The sheet is the last argument but one in both lists: index 1 of three is "-h", index 0
        // of two is "./-h". The dialogue repeats the path as it was typed.
        EXPECT_EQ(r.out, data_ok(args[args.size() - 2]) + written("out.syx"));
        EXPECT_EQ(r.exit_status, 0);
        std::filesystem::remove(fs_path(dir / "out.syx"));
    }
    // Any other word with a dash is a sheet too, as it always was.
    EXPECT_EQ(kelvorn({"-x"}).out, cannot_open("Notice: '-x' is no option of kelvorn and no file; "
                                               "kelvorn --help lists the options\n"));
    // The decoder honours "--" as well: it opens the file -h instead of printing its help, and
    // then finds a sheet where a dump should be.
    EXPECT_EQ(run(decoder, {"--", "-h"}, dir.path(), "").out,
              banner() + "Reading dump '-h'\n" + rule +
                  "Not a preset dump: the file is a preset sheet (comma-separated text); kelvorn "
                  "turns a sheet into a dump\n" +
                  prompt);
}

TEST_F(Options, SettingsFromWithoutAFile) {
    // With nothing after the option the program stops before the dialogue begins, so neither the
    // banner nor the closing prompt is expected.
    const RunResult r = kelvorn({"--settings-from"});
    EXPECT_EQ(r.out,
              "--settings-from needs the dump that the device saved: kelvorn --settings-from "
              "DEVICE.syx SHEET.csv [OUT.syx]\n");
    EXPECT_EQ(r.exit_status, 1);
}

// --version names the licence; LICENSE holds its text under the same
// copyright line, and the Debian package's copyright file the same text.
TEST_F(Options, VersionNamesTheLicenceThatLicenseHolds) {
    for (const std::string& binary : {program, decoder}) {
        const RunResult r = run_without_waiting(binary, {"--version"}, dir.path());
        // Everything after the first line must equal licence_lines exactly, so additional text in
        // the --version output of either program fails here.
        EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), licence_lines) << binary;
        EXPECT_EQ(r.exit_status, 0);
    }
    const std::string source = KELVORN_SOURCE_DIR;
    const std::string licence = read_file(source + "/LICENSE");
    const std::string copyright_line = licence_lines.substr(0, licence_lines.find('\n') + 1);
    EXPECT_EQ(licence.rfind("MIT License\n\n" + copyright_line + "\n", 0), 0u) << licence;
    // The terms run to the end of the file, final newline included. If the opening words are
    // missing, find returns npos and substr throws, which GoogleTest reports as a failure of this
    // test.
    const std::string terms = licence.substr(licence.find("Permission is hereby granted"));

    // DEP-5: the stand-alone paragraph's lines indented by one blank, its
    // empty lines written " .", up to the empty line that ends it.
    const std::string copyright = read_file(source + "/packaging/debian/copyright");
    // The leading newline ties the match to the start of a line, and the trailing blank demands
    // that indented text follows at once. A License line without text of its own, as a Files
    // paragraph may have, does not match.
    const std::string paragraph = "\nLicense: Expat\n ";
    const std::size_t at = copyright.rfind(paragraph);
    // This has to be an ASSERT, because the position is used for arithmetic right after it.
    ASSERT_NE(at, std::string::npos) << copyright;
    std::string unfolded;
    // One character is taken back from the match so that the text begins with its indenting blank.
    // The first line then looks like the others, and the loop can strip one character from each.
    std::istringstream lines(copyright.substr(at + paragraph.size() - 1));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        // getline drops the newline, so it is put back here. " Permission" becomes "Permission",
        // and " ." becomes an empty line.
        unfolded += (line == " ." ? "" : line.substr(1)) + "\n";
    }
    EXPECT_EQ(unfolded, terms);
}

// A report that never reached its reader is no success.
TEST_F(Options, AReportThatCannotBeWrittenFails) {
    KELVORN_SKIP_ON_WINDOWS("no device that is always full (/dev/full)");
    struct Case {
        std::string binary;
        std::vector<std::string> args;
        std::string line;
    };
    const std::string full = ": cannot write to standard output: No space left on device\n";
    // Opening /dev/full succeeds, but each write to it fails with "No space left on device". The
    // status must be 1 even for --help and --version, which succeed otherwise.
    const Case cases[] = {
        {program, {"--check", "presets.csv"}, "kelvorn" + full},
        {program, {"--help"}, "kelvorn" + full},
        {program, {"--version"}, "kelvorn" + full},
        {decoder, {"--help"}, "kelvorn-decode" + full},
        {decoder, {"-V"}, "kelvorn-decode" + full},
    };
    RunOptions options;
    options.standard_output_file = "/dev/full";
    for (const Case& c : cases) {
        const RunResult r = run(c.binary, c.args, dir.path(), "", options);
        EXPECT_EQ(r.out, c.line) << c.args.front();
        EXPECT_EQ(r.exit_status, 1) << c.args.front();
    }
}

// ---- kelvorn --check ---------------------------------------------------------------

struct CheckCase {
    // The name becomes the last part of the test's name, so it has to be unique within the suite
    // and made of letters, digits and underscores only.
    const char* name;
    std::string sheet;
    std::string out;
    int exit_status;
};

// GoogleTest finds this function through the namespace of CheckCase, so it must stay in the same
// one. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// Options brings the folder, presets.csv and the helpers, and WithParamInterface adds GetParam().
// Tests written for Options are not run again for this class.
class Check : public Options, public ::testing::WithParamInterface<CheckCase> {};

// The findings alone: no banner, no question, no prompt, and nothing written.
TEST_P(Check, ListsEveryFindingAndWritesNothing) {
    const CheckCase& c = GetParam();
    write_file(dir / "sheet.csv", c.sheet);
    // An output path is given on purpose, so that the folder's contents can prove --check leaves
    // it alone. Standard input stays open, so a prompt that waited for an answer would show as a
    // timeout.
    const RunResult r =
        run_without_waiting(program, {"--check", "sheet.csv", "out.syx"}, dir.path());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(folder_contents(dir.path()), (std::vector<std::string>{"presets.csv", "sheet.csv"}));
}

// Rows and columns given to set() count from 0, while findings use spreadsheet names: row 104,
// column 2 is C105, and bank 1, preset 2 in column 8 is I14, since two header lines and 11 presets
// precede it. Findings follow the order of the lines, not of the set() calls. Warnings and notes
// leave the status at 0.
INSTANTIATE_TEST_SUITE_P(
    Sheets, Check,
    ::testing::Values(
        CheckCase{"valid", valid_sheet().csv("\r\n"),
                  "No problems found: kelvorn converts this sheet\n", 0},
        // A warning changes nothing in the dump: a name cut short.
        CheckCase{"warnings_only",
                  valid_sheet().set(row_of(1, 1), 30, "Verse").set(row_of(1, 1), 31, "clean").csv(),
                  "AE14: warning: the name of bank 1, preset 2 is 'Verse', and 'clean' follows it "
                  "in a cell of its own: a comma divides the name; put the whole name in "
                  "quotation marks, as \"Verse,clean\"\n"
                  "1 warning: kelvorn converts this sheet, but check that each cell named says "
                  "what you mean\n",
                  0},
        CheckCase{"values_that_say_no_number_of_their_column",
                  valid_sheet().set(104, 2, "257").set(row_of(1, 1), 8, "on").csv(),
                  "I14: error: CC1 value of bank 1, preset 2 is 'on', which is no number; write a "
                  "number from 0 to 127\n"
                  "C105: error: the global value PC3 ch is '257'; write a MIDI channel from 1 to "
                  "16\n"
                  "2 errors: kelvorn refuses this sheet until the errors are fixed\n",
                  1},
        CheckCase{"errors",
                  valid_sheet().set(row_of(4, 2), 7, "128").set(row_of(0, 0), 29, "2").csv(),
                  "AD3: error: Note on of bank 0, preset 1 is '2'; write 1 (on) or 0 (off)\n"
                  "H45: error: CC1 ctrl of bank 4, preset 3 is '128'; write a number from 0 to "
                  "127\n"
                  "2 errors: kelvorn refuses this sheet until the errors are fixed\n",
                  1},
        CheckCase{"divided_by_semicolons", valid_sheet().csv("\r\n", ';'),
                  "note: the cells are divided by semicolons, and Kelvorn reads them so\n"
                  "No problems found: kelvorn converts this sheet\n",
                  0},
        CheckCase{"semicolons", "1;2;3\n4;5;6\n",
                  "error: the cells are divided by semicolons; save the sheet as comma-separated "
                  "text\n"
                  "error: the sheet has 2 lines; a sheet has 105: 2 header lines, the 100 presets "
                  "on lines 3 to 102, 2 more header lines and the global values on line 105\n"
                  "2 errors: kelvorn refuses this sheet until the errors are fixed\n",
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// The verdict of --check is the conversion's, sheet by sheet.
TEST_F(Options, CheckAgreesWithTheConversion) {
    // The fixed seed makes the engine yield the same numbers on each run, so a round that fails
    // can be met again by its number.
    std::mt19937 random(105);
    for (int round = 0; round < 20; ++round) {
        SheetGrid grid = random_valid_sheet(random);
        if (round % 2 == 1) {
            // Odd rounds overwrite one cell of the 100 preset lines, rows 2 to 101, in columns 2
            // to 29, which leaves the name in column 30 alone. Values go from 0 to 299, so a draw
            // of 200 breaks a limit of 127 while 5 may pass. Either verdict is fine as long as
            // both runs agree.
            grid.set(2 + random() % 100, 2 + random() % 28, std::to_string(random() % 300));
        }
        write_file(dir / "sheet.csv", grid.csv());
        const int checked = kelvorn({"--check", "sheet.csv"}).exit_status;
        const int converted = kelvorn({"sheet.csv", "out.syx"}).exit_status;
        EXPECT_EQ(checked, converted) << "round " << round;
        // A refused sheet leaves no out.syx, and remove() then just returns false. After a
        // conversion the file must go, or the next round would meet the question about replacing
        // it.
        std::filesystem::remove(fs_path(dir / "out.syx"));
    }
}

// With --settings-from, --check judges the device's dump as the conversion
// would, and its verdict is the conversion's.
TEST_F(Options, CheckJudgesTheDevicesDumpToo) {
    write_file(dir / "device.syx", convert_sheet(valid_sheet().csv()));
    struct Case {
        std::string settings;
        std::string first_line;
        int exit_status;
    };
    const std::string subject = "error: the device's dump '";
    const std::string what_to_do = "; name the dump that the device sent\n";
    // presets.csv serves here both as the sheet and as a wrong dump: it can be read, but its
    // content is refused. That separates a file that cannot be opened from one that is no dump.
    const Case cases[] = {
        {"device.syx",
         "note: the device's own settings come from 'device.syx', as the conversion takes them\n",
         0},
        {"missing.syx",
         subject + "missing.syx' (--settings-from) cannot be read: No such file or directory" +
             what_to_do,
         1},
        {"presets.csv",
         subject +
             "presets.csv' (--settings-from) is no preset dump: the file is a preset sheet "
             "(comma-separated text); kelvorn turns a sheet into a dump" +
             what_to_do,
         1},
    };
    for (const Case& c : cases) {
        const RunResult check = kelvorn({"--check", "--settings-from", c.settings, "presets.csv"});
        // The sheet itself is valid in each case, so a bad dump is the only finding and the total
        // is exactly "1 error".
        EXPECT_EQ(
            check.out,
            c.first_line + (c.exit_status == 0 ? "No problems found: kelvorn converts this sheet\n"
                                               : "1 error: kelvorn refuses this sheet until "
                                                 "the errors are fixed\n"));
        EXPECT_EQ(check.exit_status, c.exit_status);
        const RunResult conversion =
            kelvorn({"--settings-from", c.settings, "presets.csv", "x.syx"});
        EXPECT_EQ(conversion.exit_status, c.exit_status) << c.settings;
        std::filesystem::remove(fs_path(dir / "x.syx"));
    }
}

TEST_F(Options, CheckOfASheetThatCannotBeRead) {
    make_folder(dir / "folder.csv");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--check"}, "No sheet named: kelvorn --check SHEET.csv\n"},
        {{"--check", "missing.csv"},
         "Unable to open file 'missing.csv': No such file or directory\n"},
        {{"--check", "folder.csv"}, "Unable to open file 'folder.csv': Is a directory\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = kelvorn(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exit_status, 1);
    }
}

TEST_F(Options, CheckOfASheetWhoseReadFails) {
    KELVORN_SKIP_ON_WINDOWS("no file whose reads fail at will (/proc/self/mem)");
    // On Linux this file opens, but a read at offset 0 fails because nothing is mapped at that
    // address. The run thus gets past opening and reaches the message for a failed read, unlike
    // the missing file in the test before.
    const RunResult r = kelvorn({"--check", "/proc/self/mem"});
    EXPECT_EQ(r.out, "Unable to read file '/proc/self/mem': Input/output error\n");
    EXPECT_EQ(r.exit_status, 1);
}

// ---- kelvorn --settings-from --------------------------------------------------------

std::string settings_read(const std::string& path) {
    // A dump that cannot be opened gets no such stage in the dialogue; one that opens and then
    // proves unreadable or wrong does.
    return "Reading device settings from '" + path + "'\n" + rule;
}

// The dialogue of a conversion with the device's settings: one more stage
// after the banner.
std::string data_ok_with_settings(const std::string& dump, const std::string& sheet) {
    // data_ok() begins with the banner itself, so that many characters are cut from it. The banner
    // then appears once, with the settings stage between it and the sheet's stage.
    return banner() + settings_read(dump) + data_ok(sheet).substr(banner().size());
}

// The whole way: the device's dump decoded, the sheet converted back with
// the device's settings, and the device's dump comes back byte for byte.
TEST_F(Options, DeviceDumpComesBackWithItsSettings) {
    for (const std::string& fixture : {example_settings_fixture, device_dump_fixture}) {
        // A fixture that is not there is passed over with a note in the output, and the test can
        // still pass. Read that note before relying on the result.
        if (!exists(fixture)) {
            std::cout << "skipped, no fixture at " << fixture << "\n";
            continue;
        }
        const std::string device_dump = read_file(fixture);
        write_file(dir / "device.syx", device_dump);
        ASSERT_EQ(run(decoder, {"device.syx", "device.csv"}, dir.path(), "").exit_status, 0);

        const RunResult r = kelvorn({"--settings-from", "device.syx", "device.csv", "again.syx"});
        EXPECT_EQ(r.out, data_ok_with_settings("device.syx", "device.csv") + written("again.syx"));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(dir / "again.syx"), device_dump) << fixture;

        // Without the option, the device's settings are Kelvorn's fixed values.
        ASSERT_EQ(kelvorn({"device.csv", "plain.syx"}).exit_status, 0);
        // The set is exact: an offset that does not differ fails the test just as an extra one
        // does. All seven lie near the end of the dump, whose 2352 bytes end at 0x92F.
        EXPECT_EQ(differing_offsets(read_file(dir / "plain.syx"), device_dump),
                  (std::set<std::size_t>{0x919, 0x91A, 0x91E, 0x927, 0x928, 0x929, 0x92A}));
        for (const char* name : {"device.csv", "again.syx", "plain.syx"}) {
            std::filesystem::remove(fs_path(dir / name));
        }
    }
}

// A device's dump as a SysEx librarian saved it, with another message
// before it: its settings are taken, and a notice says what was left out.
TEST_F(Options, SettingsFromALibrariansFile) {
    const std::string device_dump = read_file(example_settings_fixture);
    // The length 6 is needed because the message contains a zero byte, where a plain C string
    // would end after two characters. F0 to F7 is one complete message of six bytes, which puts
    // the dump at offset 0x006.
    write_file(dir / "device.syx", std::string("\xF0\x7E\x00\x06\x02\xF7", 6) + device_dump);
    const RunResult r = kelvorn({"--settings-from", "device.syx", "presets.csv", "out.syx"});
    EXPECT_EQ(r.out, data_ok_with_settings("device.syx", "presets.csv") +
                         written("out.syx", "Writing datas to ",
                                 "Notice: besides the preset dump at offset 0x006, the file holds "
                                 "1 other SysEx message (at 0x000), which is left out\n"));
    EXPECT_EQ(r.exit_status, 0);
    // The same dump without the message in front is the reference: equal outputs show that the
    // additional bytes had no influence on the settings taken.
    write_file(dir / "bare.syx", device_dump);
    ASSERT_EQ(kelvorn({"--settings-from", "bare.syx", "presets.csv", "bare-out.syx"}).exit_status,
              0);
    EXPECT_EQ(read_file(dir / "out.syx"), read_file(dir / "bare-out.syx"));
}

TEST_F(Options, SettingsFromAFileThatIsNoDump) {
    make_folder(dir / "folder.syx");
    write_file(dir / "short.syx", std::string(100, '\x00'));
    struct Case {
        std::string settings;
        std::string out;
    };
    // The cases fail at successive stages: opening, reading, and judging the content. The 100 zero
    // bytes of short.syx give the offset 0x064 in its message. In each case the valid sheet is
    // never reported on, so the settings are dealt with first.
    const Case cases[] = {
        {"missing.syx",
         banner() + "Unable to open file 'missing.syx': No such file or directory\n" + prompt},
        {"short.syx", banner() + settings_read("short.syx") +
                          "Not a preset dump: wrong length, the file ends at offset 0x064 after "
                          "100 bytes; a dump has 2352 bytes\n" +
                          prompt},
        {"presets.csv",
         banner() + settings_read("presets.csv") +
             "Not a preset dump: the file is a preset sheet (comma-separated text); kelvorn "
             "turns a sheet into a dump\n" +
             prompt},
        {"folder.syx", banner() + settings_read("folder.syx") +
                           "Unable to read file 'folder.syx': Is a directory\n" + prompt},
    };
    for (const Case& c : cases) {
        const RunResult r = kelvorn({"--settings-from", c.settings, "presets.csv", "out.syx"});
        EXPECT_EQ(r.out, c.out) << c.settings;
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(exists(dir / "out.syx"));
    }
}

// The device's dump is the user's backup: it is never replaced by the new one.
TEST_F(Options, NeverReplacesTheDevicesDump) {
    const std::string device_dump = expected_dump(valid_sheet());
    write_file(dir / "device.syx", device_dump);
    // The output is spelled "./device.syx" and the source "device.syx", so comparing the two
    // strings would not reveal that they are one file. The "y" stands ready for a question about
    // replacing it, which must not come.
    const RunResult r =
        kelvorn({"--settings-from", "device.syx", "presets.csv", "./device.syx"}, "y\n");
    EXPECT_EQ(r.out, data_ok_with_settings("device.syx", "presets.csv") +
                         "'./device.syx' is the device's dump itself: no file written; name "
                         "another output file\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "device.syx"), device_dump);
}

}  // namespace
}  // namespace kelvorn::test
