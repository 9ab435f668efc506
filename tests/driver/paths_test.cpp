// Paths and bytes as users on either system give them: folders named with
// either separator, file names in any script, wildcard patterns, and a
// Ctrl-Z byte, which a sheet read as text would take for its end. Each test
// compares the whole standard output, the exit status and every byte written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/decoder.h"
#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

const std::string decoder = KELVORN_DECODE_EXE;

std::string decoded(const std::string& dump, const std::string& out) {
    return banner() + "Reading dump '" + dump + "'\n" + rule + "Decoding presets\n" + rule +
           written(out, "Writing sheet to ");
}

class Paths : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "presets.csv", valid_sheet().csv()); }

    RunResult kelvorn(const std::vector<std::string>& args, const std::string& input = "") {
        return run(program, args, dir.path(), input);
    }
    RunResult decode(const std::vector<std::string>& args, const std::string& input = "") {
        return run(decoder, args, dir.path(), input);
    }

    TempDir dir;
};

// Ctrl-Z (0x1A) is an ordinary character in a sheet, and an ordinary byte in
// a dump, where it is the value 26.
TEST_F(Paths, CtrlZIsAnOrdinaryByte) {
    SheetGrid grid = valid_sheet();
    grid.set(0, 0,
             "\x1A"
             "Bank")
        .set(1, 3, "PC\x1A")
        .set(row_of(0, 0), 7, "26");
    write_file(dir / "ctrl-z.csv", grid.csv("\r\n"));
    const RunResult converted = kelvorn({"ctrl-z.csv", "ctrl-z.syx"});
    EXPECT_EQ(converted.out, data_ok("ctrl-z.csv") + written("ctrl-z.syx"));
    EXPECT_EQ(converted.exit_status, 0);
    const std::string dump = read_file(dir / "ctrl-z.syx");
    EXPECT_EQ(dump, expected_dump(valid_sheet().set(row_of(0, 0), 7, "26")));
    ASSERT_NE(dump.find('\x1A'), std::string::npos);

    const RunResult back = decode({"ctrl-z.syx", "back.csv"});
    EXPECT_EQ(back.out, decoded("ctrl-z.syx", "back.csv"));
    EXPECT_EQ(back.exit_status, 0);
    EXPECT_EQ(read_file(dir / "back.csv"), dump::decode(dump).sheet);
}

// An output path into a folder, with the separators the system knows: the
// file lands in that folder, first written and then replaced, and nothing
// is left anywhere else.
TEST_F(Paths, OutputIntoAFolder) {
    std::vector<std::string> outputs{"sub/out.syx"};
    if (on_windows) {
        outputs.push_back("sub\\out.syx");
    }
    make_folder(dir / "sub");
    for (const std::string& out : outputs) {
        const RunResult first = kelvorn({"presets.csv", out});
        EXPECT_EQ(first.out, data_ok("presets.csv") + written(out)) << out;
        const RunResult again = kelvorn({"presets.csv", out}, "y\n");
        EXPECT_EQ(again.out, data_ok("presets.csv") +
                                 "Notice: the new dump changes no preset of '" + out + "'\n" +
                                 question(out) + rule + written(out))
            << out;
        EXPECT_EQ(again.exit_status, 0);
        EXPECT_EQ(read_file(dir / "sub/out.syx"), expected_dump(valid_sheet())) << out;
        EXPECT_EQ(folder_contents(dir / "sub"), std::vector<std::string>{"out.syx"}) << out;
        EXPECT_EQ(folder_contents(dir.path()), (std::vector<std::string>{"presets.csv", "sub"}));
        std::filesystem::remove(fs_path(dir / "sub/out.syx"));
    }
}

// File names in a script outside any ANSI code page of Windows's own
// (Japanese on a Western system, say), for the sheet, the dump and the
// sheet decoded from it, and in the question before a file is replaced.
TEST_F(Paths, NamesInAnyScript) {
    const std::string sheet = "プリセット.csv";
    const std::string dump = "ダンプ.syx";
    write_file(dir / sheet, worked_example().csv());
    const RunResult converted = kelvorn({sheet, dump});
    EXPECT_EQ(converted.out, data_ok(sheet) + written(dump));
    EXPECT_EQ(converted.exit_status, 0);
    EXPECT_EQ(read_file(dir / dump), expected_dump(worked_example()));

    const RunResult replaced = kelvorn({sheet, dump}, "y\n");
    EXPECT_EQ(replaced.out, data_ok(sheet) + "Notice: the new dump changes no preset of '" + dump +
                                "'\n" + question(dump) + rule + written(dump));
    EXPECT_EQ(replaced.exit_status, 0);

    const RunResult back = decode({dump, "シート.csv"});
    EXPECT_EQ(back.out, decoded(dump, "シート.csv"));
    EXPECT_EQ(back.exit_status, 0);
    EXPECT_EQ(read_file(dir / "シート.csv"), dump::decode(read_file(dir / dump)).sheet);
    EXPECT_EQ(folder_contents(dir.path()),
              (std::vector<std::string>{"presets.csv", "シート.csv", "ダンプ.syx", sheet}));
}

// On Windows the program expands wildcard patterns itself, as the shell does
// elsewhere: in a folder holding one sheet, *.csv is that sheet. A pattern
// that matches nothing stays as it is.
TEST_F(Paths, WildcardPatternStandsForTheMatchingFile) {
    KELVORN_ONLY_ON_WINDOWS("the shell expands wildcard patterns before any program starts");
    const RunResult converted = kelvorn({"*.csv", "out.syx"});
    EXPECT_EQ(converted.out, data_ok("presets.csv") + written("out.syx"));
    EXPECT_EQ(converted.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));

    const RunResult back = decode({"*.syx", "back.csv"});
    EXPECT_EQ(back.out, decoded("out.syx", "back.csv"));
    EXPECT_EQ(back.exit_status, 0);

    const RunResult unmatched = kelvorn({"*.none", "none.syx"});
    EXPECT_EQ(unmatched.out,
              cannot_open("Notice: no file matches '*.none'; check the pattern and the folder "
                          "of the sheet\n"));
    EXPECT_EQ(unmatched.exit_status, 1);
    EXPECT_FALSE(exists(dir / "none.syx"));
}

}  // namespace
}  // namespace kelvorn::test
