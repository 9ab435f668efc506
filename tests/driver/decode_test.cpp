// kelvorn-decode, run as a user runs it: in a folder of its own, with standard
// input piped in. Each test compares the whole standard output, the exit
// status and every byte at the output path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dump/decoder.h"
#include "sheet/reader.h"
#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

const std::string decoder = KELVORN_DECODE_EXE;
// Binding a reference reads nothing, so this holds even if the string it names is initialized
// later than this line.
const std::string& fixture = test::device_dump_fixture;

// The output up to the point where the dump has been opened. A dump that cannot be opened leaves
// the banner alone, while one that opens but cannot be read, or is no dump, leaves these lines
// before its refusal.
std::string reading(const std::string& dump) {
    return banner() + "Reading dump '" + dump + "'\n" + rule;
}

// The output once the file is accepted as a dump. With --names-from the lines about the names
// stand between the two parts, so those tests put the text together from reading() instead.
std::string decoding(const std::string& dump) {
    return reading(dump) + "Decoding presets\n" + rule;
}

std::string sheet_written(const std::string& out) {
    return written(out, "Writing sheet to ");
}

// 0xC0 has its top bit set, though the bytes between F0 and F7 stay below 0x80: seven data bytes
// take eight bytes in the file, the eighth holding their top bits. Data byte 2032 is 290 groups of
// seven and 2 more, so after the seven header bytes it stands at 7 + 290 * 8 + 2 = 2329 = 0x919.
const std::string fixture_notices =
    "Notice: the device's global options (first at offset 0x919) are not in the sheet; "
    "converting the sheet back replaces them with Kelvorn's fixed values\n"
    "    data byte 2032 = 0xC0: switch 1 output on, switch 2 output on\n"
    "    data byte 2033 = 0x14: direct select off, running status on, MIDI merge on\n"
    "Notice: the expression pedals' calibration values (first at offset 0x927) are not in the "
    "sheet; converting the sheet back replaces them with Kelvorn's fixed values\n"
    "    ExpA min 36, ExpA max 250, ExpB min 37, ExpB max 250\n";

class KelvornDecode : public ::testing::Test {
protected:
    // The dump comes from a sheet without preset names, so the tests can expect exactly what
    // dump::decode makes of it. It is kept in memory as well, to compare with the file after a
    // run.
    void SetUp() override {
        dump = convert_sheet(valid_sheet().csv());
        write_file(dir / "presets.syx", dump);
    }

    // With the default input a question meets the end of input at once, which counts as a refusal.
    // A test that expects a file to be replaced must pass an answer.
    RunResult decode(const std::vector<std::string>& args, const std::string& input = "") {
        return run(decoder, args, dir.path(), input);
    }

    RunResult convert(const std::vector<std::string>& args) {
        return run(program, args, dir.path(), "");
    }

    TempDir dir;
    // This member does not hide the namespace of the same name in dump::decode: before `::` the
    // compiler looks up namespaces and types, not variables.
    std::string dump;
};

// ---- the way back, and forth again -----------------------------------------

TEST_F(KelvornDecode, DeviceDumpComesBackButForTheDeviceSettings) {
    KELVORN_SKIP_WITHOUT_FIXTURE(fixture);
    const RunResult r = decode({fixture, "device.csv"});
    EXPECT_EQ(r.out, decoding(fixture) + fixture_notices +
                         "Notice: to keep the device's settings, convert the sheet with: kelvorn "
                         "--settings-from " +
                         fixture + " device.csv\n" + sheet_written("device.csv"));
    EXPECT_EQ(r.exit_status, 0);
    const std::string device_dump = read_file(fixture);
    // The notices tell what the sheet leaves out, but they do not alter it: the file must hold the
    // same bytes as the library's own result.
    EXPECT_EQ(read_file(dir / "device.csv"), dump::decode(device_dump).sheet);

    ASSERT_EQ(convert({"device.csv", "device.syx"}).exit_status, 0);
    const std::string again = read_file(dir / "device.syx");
    ASSERT_EQ(again.size(), 2352u);
    // The differences are the device's settings and nothing else: 0x919 and 0x91A are the option
    // bytes 2032 and 2033, 0x91E holds the top bits of their group of seven, and 0x927 to 0x92A
    // are the four calibration values. A further offset here would mean that a preset or global
    // value was lost on the way.
    EXPECT_EQ(differing_offsets(device_dump, again),
              (std::set<std::size_t>{0x919, 0x91A, 0x91E, 0x927, 0x928, 0x929, 0x92A}));
}

// Both programs in turn: the example sheet and a random one come back to the
// same dump, the example even to the same sheet but for its presets' names,
// which no dump holds.
TEST_F(KelvornDecode, RoundTripThroughBothPrograms) {
    // The fixed seed gives the same random sheet on each run, so that a failure can be repeated.
    std::mt19937 random(1010);
    const std::string example =
        read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv");
    for (const std::string& sheet : {example, random_valid_sheet(random).csv("\r\n")}) {
        write_file(dir / "sheet.csv", sheet);
        ASSERT_EQ(convert({"sheet.csv", "first.syx"}).exit_status, 0);
        // No output is named, so the sheet goes to FCB1010_preset.csv in the working folder.
        const RunResult r = decode({"first.syx"});
        EXPECT_EQ(r.out, decoding("first.syx") + sheet_written("FCB1010_preset.csv"));
        EXPECT_EQ(r.exit_status, 0);
        ASSERT_EQ(convert({"FCB1010_preset.csv", "second.syx"}).exit_status, 0);
        EXPECT_EQ(read_file(dir / "second.syx"), read_file(dir / "first.syx"));
        // The text is compared for the example alone. The random sheet ends its lines with CR LF,
        // where the writer puts a bare line feed, so for that one the equal dumps are the proof.
        if (sheet == example) {
            EXPECT_EQ(read_file(dir / "FCB1010_preset.csv"), without_names(example));
        }
        // The sheet must be gone before the next round: if it were still there, the decoder would
        // ask before replacing it, and the empty input would refuse.
        for (const char* name : {"first.syx", "second.syx", "FCB1010_preset.csv"}) {
            std::filesystem::remove(fs_path(dir / name));
        }
    }
}

// A dump holds no names: --names-from takes them from the sheet the dump
// was made of, and the example comes back byte for byte.
TEST_F(KelvornDecode, NamesFromTheSheetGiveTheExampleBack) {
    const std::string example =
        read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv");
    write_file(dir / "example.csv", example);
    write_file(dir / "example.syx", convert_sheet(example));
    const RunResult r = decode({"--names-from", "example.csv", "example.syx", "back.csv"});
    // The names are read after the dump and before the decoding, which is why their line stands
    // between the two.
    EXPECT_EQ(r.out, reading("example.syx") + "Reading names from 'example.csv'\n" + rule +
                         "Decoding presets\n" + rule + sheet_written("back.csv"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "back.csv"), example);

    // A names sheet that cannot be read, or is no sheet, is refused with
    // its reason, and no sheet is written.
    const std::pair<std::string, std::string> refused_names[] = {
        {"missing.csv", "Unable to open file 'missing.csv': No such file or directory\n"},
        {"example.syx",
         "Reading names from 'example.syx'\n" + rule +
             "'example.syx' is no preset sheet: --names-from takes the sheet whose names go with "
             "the dump, the CSV file that your spreadsheet saved\n"},
    };
    // The missing file is refused before the line that announces the reading of names, the dump
    // given as a names sheet after it; neither run reaches the decoding. The option is written
    // with `=` here and as two arguments above, so both spellings are tried.
    for (const auto& [names, refusal] : refused_names) {
        const RunResult refused_run = decode({"--names-from=" + names, "example.syx", "out.csv"});
        EXPECT_EQ(refused_run.out, reading("example.syx") + refusal + prompt) << names;
        EXPECT_EQ(refused_run.exit_status, 1);
        EXPECT_FALSE(exists(dir / "out.csv"));
    }
}

// A sheet is replaced only by a sheet that keeps what it holds: not a text
// of the user's, and not the names of its presets, which no dump holds.
TEST_F(KelvornDecode, ReplacesOnlyASheetWhoseNamesItKeeps) {
    const std::string example =
        read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv");
    struct Case {
        std::string out;
        std::string before;
        std::string refusal;
    };
    // Two rules are tried: the first two files are no sheets, and the last two are sheets with
    // names that the new one would drop. The second refusal names the option that lifts it, with
    // the file's own name filled in.
    const Case cases[] = {
        {"notes.csv", "Friday: bring the spare cable\n",
         "'notes.csv' holds text, not a preset sheet: no file written; name an output file that "
         "ends in .csv\n"},
        // Lines and commas alone make no sheet: a list saved as CSV is kept.
        {"list.csv", "Friday,spare cable\nSaturday,spare pedal\n",
         "'list.csv' holds text, not a preset sheet: no file written; name an output file that "
         "ends in .csv\n"},
        {"mysheet.csv", example,
         "'mysheet.csv' holds the names of its presets (column AE), which this sheet would not "
         "keep: name another output, or keep them with --names-from mysheet.csv\n"},
        // The first preset's name alone is a name to keep.
        {"first.csv", valid_sheet().set(row_of(0, 0), sheet::name_column, "Intro").csv(),
         "'first.csv' holds the names of its presets (column AE), which this sheet would not "
         "keep: name another output, or keep them with --names-from first.csv\n"},
    };
    for (const Case& c : cases) {
        write_file(dir / c.out, c.before);
        // The input holds a yes, yet the expected output has no question: consent cannot override
        // these refusals.
        const RunResult r = decode({"presets.syx", c.out}, "y\n");
        EXPECT_EQ(r.out, decoding("presets.syx") + c.refusal + prompt) << c.out;
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(read_file(dir / c.out), c.before);
    }
    // With its names kept, the sheet is replaced after the question.
    const RunResult r =
        decode({"--names-from", "mysheet.csv", "presets.syx", "mysheet.csv"}, "y\n");
    // Five changed cells are spelled out and the rest counted: 5 + 1114 = 1119. C3 to G3 are
    // missing from the list because the example and the dump agree there.
    EXPECT_EQ(r.out, reading("presets.syx") + "Reading names from 'mysheet.csv'\n" + rule +
                         "Decoding presets\n" + rule +
                         "Notice: the new sheet changes 1119 cells of 'mysheet.csv': H3: 80 -> 0; "
                         "J3: 81 -> 0; L3: 4 -> 0; O3: 7 -> 0; R3: 60 -> 0; and 1114 more\n" +
                         question("mysheet.csv") + rule + sheet_written("mysheet.csv"));
    EXPECT_EQ(r.exit_status, 0);
    // The sheet must outlive the call below, which is given a pointer to its names. The expected
    // file has the values of the dump beside the names of the example.
    auto names = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(example, *names);
    EXPECT_EQ(read_file(dir / "mysheet.csv"), dump::decode(dump, &names->names).sheet);

    // A sheet without names keeps none: it is replaced by the dump's sheet.
    write_file(dir / "nameless.csv", valid_sheet().csv());
    const RunResult nameless =
        decode({"--names-from", "nameless.csv", "presets.syx", "nameless.csv"}, "y\n");
    // Changed value cells are listed before header cells, so a list that begins with A1 shows that
    // no value differs: the dump was made from this very sheet. The 40 cells, 5 listed and 35
    // counted, are all titles and column names.
    EXPECT_EQ(nameless.out,
              reading("presets.syx") + "Reading names from 'nameless.csv'\n" + rule +
                  "Decoding presets\n" + rule +
                  "Notice: the new sheet changes 40 cells of 'nameless.csv': A1: Kelvorn test "
                  "sheet -> Kelvorn preset sheet for the FCB1010; B1: (empty) -> rows 3-102 are "
                  "the presets; C1: (empty) -> PC1-PC5 are 1-based (1-128); D1: (empty) -> other "
                  "values 0-127; E1: (empty) -> flags 0 or 1; and 35 more\n" +
                  question("nameless.csv") + rule + sheet_written("nameless.csv"));
    EXPECT_EQ(nameless.exit_status, 0);
    // Names that are all empty must give the same bytes as no names at all, with no comma left at
    // the end of a row.
    EXPECT_EQ(read_file(dir / "nameless.csv"), dump::decode(dump, nullptr).sheet);
}

// A preset that kelvorn would refuse does not stop the decoding: the sheet is written with the
// value as it stands, and the exit status stays 0. The place of the changed byte follows from 16
// data bytes a preset: 22 * 16 + 10 = 362, which is 51 groups of seven and 5 more, so 7 + 51 * 8 +
// 5 = 420 = 0x1A4.
TEST_F(KelvornDecode, NamesThePresetsKelvornWouldRefuse) {
    // ExpA min 127 in bank 2 preset 3: record 22, data index 362, at 0x1A4.
    write_file(dir / "odd.syx", std::string(dump).replace(0x1A4, 1, 1, '\x7F'));
    const RunResult r = decode({"odd.syx", "odd.csv"});
    EXPECT_EQ(r.out, decoding("odd.syx") +
                         "Notice: kelvorn refuses this preset until it is changed: Invalid value "
                         "found at BANK 2 - PRESET 3. ExpA min >= ExpA max.\n" +
                         sheet_written("odd.csv"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "odd.csv"), dump::decode(read_file(dir / "odd.syx")).sheet);
}

// The user's only backup of the device is never replaced by its sheet.
TEST_F(KelvornDecode, NeverReplacesItsOwnDump) {
    // A hard link is the same file under an unrelated name, so comparing the paths as text, or
    // even in their shortest form, would not find it out.
    std::filesystem::create_hard_link(fs_path(dir / "presets.syx"), fs_path(dir / "hard.syx"));
    for (const std::string out : {"presets.syx", "./presets.syx", "hard.syx"}) {
        const RunResult r = decode({"presets.syx", out}, "y\n");
        EXPECT_EQ(r.out, decoding("presets.syx") + "'" + out +
                             "' is the dump itself: no file written; name another output file\n" +
                             prompt)
            << out;
        EXPECT_EQ(r.exit_status, 1);
        // Reading the first name is enough for the link too, since both names lead to the same
        // bytes.
        EXPECT_EQ(read_file(dir / "presets.syx"), dump);
    }
}

// A SysEx librarian saves what it received: the dump may come with other
// messages and line ends, which are named and left out.
TEST_F(KelvornDecode, DecodesTheOneDumpAmongOtherMessages) {
    // The length is given because the message holds a zero byte, at which a string made from the
    // bare literal would end.
    const std::string identity = std::string("\xF0\x7E\x00\x06\x02\xF7", 6);
    struct Case {
        std::string bytes;
        std::string notice;
    };
    // The offsets follow from the lengths. The identity message has 6 bytes, so a dump right after
    // it begins at 0x006, and with a line feed between them at 0x007. That dump has 2352 bytes, so
    // the message after it begins at 7 + 2352 = 2359 = 0x937.
    const Case cases[] = {
        {identity + dump + "\r\n",
         "Notice: besides the preset dump at offset 0x006, the file holds 1 other SysEx message "
         "(at 0x000) and 2 blanks or line ends, which are left out\n"},
        {dump + "\n",
         "Notice: besides the preset dump at offset 0x000, the file holds 1 blank or line end, "
         "which is left out\n"},
        {identity + "\n" + dump + identity,
         "Notice: besides the preset dump at offset 0x007, the file holds 2 other SysEx messages "
         "(at 0x000 and 0x937) and 1 blank or line end, which are left out\n"},
    };
    for (const Case& c : cases) {
        write_file(dir / "stream.syx", c.bytes);
        const RunResult r = decode({"stream.syx", "stream.csv"});
        EXPECT_EQ(r.out, decoding("stream.syx") + c.notice + sheet_written("stream.csv"));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(dir / "stream.csv"), dump::decode(dump).sheet);
        // Without this the next case would find a sheet at its output path and be asked about it.
        std::filesystem::remove(fs_path(dir / "stream.csv"));
    }
}

// kelvorn-decode *.syx in a folder of two dumps takes the second as the
// output path: a dump there, the device's backup maybe, is never replaced.
TEST_F(KelvornDecode, NeverReplacesAnotherDump) {
    // The line end before the dump checks that a dump is recognized even where it does not begin
    // at the first byte.
    write_file(dir / "backup.syx", "\r\n" + dump);
    RunResult r = decode({"presets.syx", "backup.syx"}, "y\n");
    EXPECT_EQ(r.out, decoding("presets.syx") +
                         "'backup.syx' holds a preset dump, maybe the device's backup: no file "
                         "written; name a sheet file that ends in .csv\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "backup.syx"), "\r\n" + dump);

    // An option after the dump stands where the output path belongs. It must be refused by name,
    // or a file called --version would appear in the folder.
    r = decode({"presets.syx", "--version"});
    EXPECT_EQ(r.out, decoding("presets.syx") +
                         "'--version' is an option, not an output file: no file written; options "
                         "come before the dump, as in kelvorn-decode --version\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "--version"));

    // kelvorn's own options are named as kelvorn's, typed as kelvorn takes them.
    const std::pair<std::string, std::string> kelvorns[] = {
        {"--check", "kelvorn --check SHEET.csv"},
        {"--settings-from", "kelvorn --settings-from DEVICE.syx SHEET.csv"},
    };
    for (const auto& [option, in_place] : kelvorns) {
        r = decode({"presets.syx", option});
        EXPECT_EQ(r.out, decoding("presets.syx") + "'" + option +
                             "' is an option of kelvorn, not an output file: no file written; "
                             "kelvorn takes it before the sheet, as in " +
                             in_place + "\n" + prompt);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(exists(dir / option));
    }
}

// ---- refusals: nothing is written ------------------------------------------

TEST_F(KelvornDecode, RefusesWhatIsNoPresetDump) {
    struct Case {
        std::string bytes;
        std::string line;
    };
    const std::string no = "Not a preset dump: ";
    // The length is judged before the content. The fourth case holds the same 0x90 as the last,
    // but four bytes of another message come before it: the damaged dump is not picked out of the
    // stream, and the file as a whole is 2356 bytes long. With two dumps the second begins after
    // 2352 bytes and a line feed, at 0x931.
    const Case cases[] = {
        {dump.substr(0, 100),
         no + "wrong length, the file ends at offset 0x064 after 100 bytes; a dump has 2352 "
              "bytes\n"},
        {dump + "\n" + dump,
         no + "the file holds 2 preset dumps, at offsets 0x000 and 0x931; keep the one you "
              "want in a file of its own\n"},
        {dump + "xyz",
         no + "wrong length, the file goes on past offset 0x92F; a dump has 2352 bytes\n"},
        {std::string("\xF0\x7E\x00\xF7", 4) + std::string(dump).replace(0x400, 1, 1, '\x90'),
         no + "wrong length, the file goes on past offset 0x92F; a dump has 2352 bytes\n"},
        {valid_sheet().csv("\r\n"),
         no + "the file is a preset sheet (comma-separated text); kelvorn turns a sheet into a "
              "dump\n"},
        {std::string(dump).replace(1, 1, 1, '\x41'),
         no + "wrong header, 0x41 at offset 0x001 where a dump has 0x00\n"},
        {std::string(dump).replace(0x92F, 1, 1, '\xF0'),
         no + "no F7 at the end, 0xF0 at offset 0x92F\n"},
        {std::string(dump).replace(0x400, 1, 1, '\x90'),
         no + "byte 0x90 at offset 0x400 between F0 and F7, where every byte is below 0x80\n"},
    };
    for (const Case& c : cases) {
        write_file(dir / "broken.syx", c.bytes);
        const RunResult r = decode({"broken.syx"});
        // The expected text has no line about decoding: the file is refused before that step.
        EXPECT_EQ(r.out, reading("broken.syx") + c.line + prompt);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(exists(dir / "FCB1010_preset.csv"));
    }
}

// The reason depends on how far the program came. A folder can be opened but not read, so its
// refusal follows the reading line; the other cases fail before that line. An argument that looks
// like an option gets a notice on top of the missing file, while missing.syx does not.
TEST_F(KelvornDecode, DumpThatCannotBeReadEndsWithItsReason) {
    make_folder(dir / "folder.syx");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{},
         banner() + "No dump named: kelvorn-decode DUMP [SHEET]\n" +
             "Notice: drop a dump (.syx) on the program, or run kelvorn-decode DUMP.syx "
             "[SHEET.csv]\n" +
             prompt},
        {{"--chek", "out.csv"},
         banner() + "Unable to open file '--chek': No such file or directory\n" +
             "Notice: '--chek' is no option of kelvorn-decode and no file; kelvorn-decode --help "
             "lists the options\n" +
             prompt},
        {{"missing.syx", "out.csv"},
         banner() + "Unable to open file 'missing.syx': No such file or directory\n" + prompt},
        {{"", "out.csv"},
         banner() + "Unable to open file '': No such file or directory\n" + prompt},
        {{"folder.syx", "out.csv"},
         reading("folder.syx") + "Unable to read file 'folder.syx': Is a directory\n" + prompt},
    };
    for (const Case& c : cases) {
        const RunResult r = decode(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(exists(dir / "out.csv"));
        // The case without arguments names no output, so the default name has to be checked as
        // well.
        EXPECT_FALSE(exists(dir / "FCB1010_preset.csv"));
    }
}

// ---- the overwrite question and the output file ----------------------------

struct AnswerCase {
    // This becomes part of the test's name, where googletest allows letters, digits and
    // underscores but no blanks.
    const char* name;
    std::string input;
    bool consent;
};

// googletest finds this by argument type and prints the short name for a case instead of its
// bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameter comes through WithParamInterface because KelvornDecode is already a Test;
// TestWithParam would bring in that base a second time.
class DecodeAnswers : public KelvornDecode, public ::testing::WithParamInterface<AnswerCase> {};

// The notice and the question are the same whatever the answer; the answer decides only what
// follows. After a refusal the old sheet must still be there byte for byte.
TEST_P(DecodeAnswers, DecideOnTheExistingSheet) {
    const AnswerCase& c = GetParam();
    write_file(dir / "out.csv", previous_sheet());
    const RunResult r = decode({"presets.syx", "out.csv"}, c.input);
    // The worked example differs from the test sheet in bank 0, presets 1
    // and 2: 19 cells of line 3 and 5 of line 4.
    const std::string asked = decoding("presets.syx") +
                              "Notice: the new sheet changes 24 cells of 'out.csv': D3: 2 -> 1; "
                              "E3: 3 -> 1; F3: 4 -> 1; G3: 5 -> 1; H3: 7 -> 0; and 19 more\n" +
                              question("out.csv");
    if (c.consent) {
        EXPECT_EQ(r.out, asked + rule + sheet_written("out.csv"));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(dir / "out.csv"), dump::decode(dump).sheet);
    } else {
        EXPECT_EQ(r.out, asked + refused());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(read_file(dir / "out.csv"), previous_sheet());
    }
}

// Consent is a line with y or an empty line. A blank is not an empty line, and input that ends
// without a line, with or without text before the end, counts as a refusal, so a closed input
// cannot replace a file.
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeAnswers,
    ::testing::Values(AnswerCase{"n", "n\n", false}, AnswerCase{"y", "y\n", true},
                      AnswerCase{"bare_enter", "\n", true}, AnswerCase{"quit", "quit\n", false},
                      AnswerCase{"oui", "oui\n", false}, AnswerCase{"blank", " \n", false},
                      AnswerCase{"end_of_input", "", false},
                      AnswerCase{"end_of_input_unanswered", "abc", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The cell `column` of line `row` + 1 of a sheet's text whose lines up to
// that one hold no quotation marks, set to `text`.
std::string with_cell(const std::string& csv, std::size_t row, std::size_t column,
                      const std::string& text) {
    // For row 2 and column 8 this passes two line feeds and then eight commas, and so stops at the
    // start of I3. The row and the column must exist: a search that finds nothing gives npos, and
    // adding 1 wraps to 0, the start of the text.
    std::size_t begin = 0;
    for (std::size_t r = 0; r < row; ++r) {
        begin = csv.find('\n', begin) + 1;
    }
    for (std::size_t c = 0; c < column; ++c) {
        begin = csv.find(',', begin) + 1;
    }
    // The cell ends at a comma or, as the last one on its line, at the line feed. Either mark
    // stays in the text, since the rest is copied from `end` on.
    const std::size_t end = csv.find_first_of(",\n", begin);
    return csv.substr(0, begin) + text + csv.substr(end);
}

// Bringing a sheet up to date from the device, as the README shows, says
// before the question which of the sheet's cells the device's dump changes:
// edits that were never sent are not lost unseen.
TEST_F(KelvornDecode, SaysWhatTheNewSheetChangesBeforeTheQuestion) {
    const std::string example =
        read_file(std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv");
    // The dump is made from the example itself, so what a notice reports can come from the edits
    // below alone.
    write_file(dir / "device.syx", convert_sheet(example));
    std::string five_pcs = example;
    for (std::size_t column = 2; column <= 8; ++column) {
        five_pcs = with_cell(five_pcs, 2, column, "5");
    }
    struct Case {
        const char* name;
        std::string sheet;
        std::string notice;
    };
    // Value cells are compared as numbers, so ` 00` and an empty cell both equal 0 and count as
    // unchanged. Header cells are compared as text, so an emptied one is a change. The edit of A1
    // comes after that of I3 in the list, though it stands higher in the sheet.
    const Case cases[] = {
        {"unchanged", example, "changes no cell of 'presets.csv'"},
        {"the_same_number_spelled_otherwise", with_cell(example, 2, 8, " 00"),
         "changes no cell of 'presets.csv'"},
        {"an_edit_never_sent", with_cell(example, 2, 8, "99"),
         "changes 1 cell of 'presets.csv': I3: 99 -> 0"},
        {"values_first_then_the_header", with_cell(with_cell(example, 0, 0, "My gig"), 2, 8, "99"),
         "changes 2 cells of 'presets.csv': I3: 99 -> 0; A1: My gig -> Kelvorn preset sheet for "
         "the FCB1010"},
        {"the_first_five_and_a_count", five_pcs,
         "changes 7 cells of 'presets.csv': C3: 5 -> 1; D3: 5 -> 1; E3: 5 -> 1; F3: 5 -> 1; G3: "
         "5 -> 1; and 2 more"},
        // An empty value cell says 0, as the check reads it.
        {"an_empty_cell_for_0", with_cell(example, 2, 8, ""), "changes no cell of 'presets.csv'"},
        {"an_empty_header_cell", with_cell(example, 0, 3, ""),
         "changes 1 cell of 'presets.csv': D1: (empty) -> other values 0-127"},
    };
    for (const Case& c : cases) {
        write_file(dir / "presets.csv", c.sheet);
        // The same file gives the names and is replaced. Without the option the example's names
        // would make the program refuse before the question.
        const RunResult r =
            decode({"--names-from", "presets.csv", "device.syx", "presets.csv"}, "y\n");
        EXPECT_EQ(r.out, reading("device.syx") + "Reading names from 'presets.csv'\n" + rule +
                             "Decoding presets\n" + rule + "Notice: the new sheet " + c.notice +
                             "\n" + question("presets.csv") + rule + sheet_written("presets.csv"))
            << c.name;
        EXPECT_EQ(r.exit_status, 0) << c.name;
        // Whatever was edited, the values from the dump and the names kept from the sheet give the
        // example back byte for byte.
        EXPECT_EQ(read_file(dir / "presets.csv"), example) << c.name;
    }
}

// Nothing exists at the path, so no question is asked, and the failure follows the line that
// announces the writing. The program does not create the folder that is missing.
TEST_F(KelvornDecode, SheetThatCannotBeWrittenEndsWithItsReason) {
    struct Case {
        std::string out;
        std::string input;
        std::string asked;
        std::string failure;
    };
    const Case cases[] = {
        {"missing/out.csv", "", "",
         "Unable to open file 'missing/out.csv' for writing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = decode({"presets.syx", c.out}, c.input);
        EXPECT_EQ(r.out, decoding("presets.syx") + c.asked + "Writing sheet to " + c.out + "\n" +
                             rule + c.failure + prompt);
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_FALSE(exists(dir / "missing"));
}

// /dev/full can be opened, and the error comes when bytes are written to it. A program that
// checked the opening alone would report success here. As the path exists, the question comes
// first and needs its yes.
TEST_F(KelvornDecode, FullDiskIsNeverReportedAsSuccess) {
    KELVORN_SKIP_ON_WINDOWS("no device that is always full (/dev/full)");
    const RunResult r = decode({"presets.syx", "/dev/full"}, "y\n");
    EXPECT_EQ(r.out, decoding("presets.syx") + question("/dev/full") + rule +
                         "Writing sheet to /dev/full\n" + rule +
                         "Unable to write file '/dev/full': No space left on device; "
                         "no file written\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
}  // namespace kelvorn::test
