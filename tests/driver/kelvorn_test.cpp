// The built program, run as a user runs it: in a folder of its own, with
// standard input piped in. Each test compares the whole standard output, the
// exit status and every byte at the output path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

class Kelvorn : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "presets.csv", valid_sheet().csv()); }

    RunResult kelvorn(const std::vector<std::string>& args, const std::string& input = "") {
        return run(program, args, dir.path(), input);
    }

    TempDir dir;
};

// ---- path A: the sheet cannot be opened ------------------------------------

TEST_F(Kelvorn, WithoutArgumentsCannotOpen) {
    const RunResult r = kelvorn({});
    EXPECT_EQ(r.out, cannot_open("Notice: no sheet named: run kelvorn SHEET.csv [OUT.syx], or "
                                 "drop a sheet on the program\n"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
}

TEST_F(Kelvorn, MissingOrFolderSheetCannotOpen) {
    make_folder(dir / "folder.csv");
    const std::string missing =
        ": No such file or directory; check the name and the folder of "
        "the sheet\n";
    const std::pair<std::string, std::string> cases[] = {
        {"missing.csv", "Notice: unable to open 'missing.csv'" + missing},
        {"folder.csv",
         "Notice: unable to open 'folder.csv': Is a directory; name a sheet in that folder\n"},
        {"", "Notice: unable to open ''" + missing},
        {"--chek",
         "Notice: '--chek' is no option of kelvorn and no file; kelvorn --help lists "
         "the options\n"},
    };
    for (const auto& [sheet, notice] : cases) {
        const RunResult r = kelvorn({sheet, "out.syx"});
        EXPECT_EQ(r.out, cannot_open(notice)) << sheet;
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(exists(dir / "out.syx"));
    }
}

// ---- path B: the check fails -----------------------------------------------

TEST_F(Kelvorn, InvalidPresetEndsBeforeTheOutput) {
    write_file(dir / "bad.csv", valid_sheet().set(36, 12, "128").csv("\r\n"));
    const RunResult r = kelvorn({"bad.csv"});
    EXPECT_EQ(r.out,
              checked("bad.csv") +
                  "Invalid value found at BANK 3 - PRESET 5\n"
                  "Notice: M37: ExpA min of bank 3, preset 5 is '128'; write a number from 0 "
                  "to 127\n" +
                  prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
}

TEST_F(Kelvorn, InvalidGlobalValueSharesItsLineWithThePrompt) {
    write_file(dir / "bad.csv", valid_sheet().set(104, 4, "0").csv());
    write_file(dir / "out.syx", "keep");
    const RunResult r = kelvorn({"bad.csv", "out.syx"});
    EXPECT_EQ(r.out, checked("bad.csv") +
                         "Invalid Global value found\n"
                         "Notice: E105: the global value PC5 ch is '0'; write a MIDI channel from "
                         "1 to 16\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "out.syx"), "keep");
}

// ---- path D: the dump is written -------------------------------------------

// Spreadsheets in many European locales divide cells by semicolons: such a
// sheet converts as its comma twin, with nothing more said.
TEST_F(Kelvorn, ASemicolonSheetConvertsAsItsCommaTwin) {
    const SheetGrid grid = worked_example();
    write_file(dir / "semicolons.csv", grid.csv("\r\n", ';'));
    const RunResult r = kelvorn({"semicolons.csv", "out.syx"});
    EXPECT_EQ(r.out, data_ok("semicolons.csv") + written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(grid));
}

// Explorer starts a program for a sheet dropped on it in a folder that has
// nothing to do with the sheet: the dump goes beside the sheet, and a notice
// says where. From a command prompt, the current folder it is.
TEST_F(Kelvorn, ADroppedSheetsDumpLandsBesideIt) {
    make_folder(dir / "gig");
    write_file(dir / "gig/set.csv", valid_sheet().csv());
    RunOptions dropped;
    dropped.own_console = true;
    const RunResult r = run(program, {"gig/set.csv"}, dir.path(), "", dropped);
    EXPECT_EQ(r.exit_status, 0);
    if (on_windows) {
        const std::string out = "gig\\FCB1010_preset.syx";
        EXPECT_EQ(r.out, data_ok("gig/set.csv") +
                             written(out, "Writing datas to ",
                                     "Notice: the dump is in " +
                                         driver::platform::full_path(dir / out) + "\n"));
        EXPECT_EQ(read_file(dir / "gig/FCB1010_preset.syx"), expected_dump(valid_sheet()));
        EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
    } else {
        EXPECT_EQ(r.out, data_ok("gig/set.csv") + written("FCB1010_preset.syx"));
        EXPECT_EQ(read_file(dir / "FCB1010_preset.syx"), expected_dump(valid_sheet()));
    }
}

// kelvorn *.csv in a folder of two sheets names the second as the output:
// an existing sheet is never replaced by a dump, whatever the answer.
TEST_F(Kelvorn, AnExistingSheetIsNeverTheOutput) {
    write_file(dir / "studio.CSV", "my other sheet");
    const RunResult r = kelvorn({"presets.csv", "studio.CSV"}, "\n");
    EXPECT_EQ(r.out, data_ok("presets.csv") +
                         "'studio.CSV' is a sheet (its name ends in .csv), not a place for a dump: "
                         "no file written; name an output file that ends in .syx\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "studio.CSV"), "my other sheet");

    // A new file of that name holds nothing to lose.
    const RunResult fresh = kelvorn({"presets.csv", "new.csv"});
    EXPECT_EQ(fresh.out, data_ok("presets.csv") + written("new.csv"));
    EXPECT_EQ(fresh.exit_status, 0);
}

TEST_F(Kelvorn, WritesTheWorkedExampleToTheDefaultPath) {
    const SheetGrid grid = worked_example();
    write_file(dir / "example.csv", grid.csv("\r\n"));
    const RunResult r = kelvorn({"example.csv"});
    EXPECT_EQ(r.out, data_ok("example.csv") + written("FCB1010_preset.syx"));
    EXPECT_EQ(r.exit_status, 0);
    const std::string dump = read_file(dir / "FCB1010_preset.syx");
    ASSERT_EQ(dump.size(), 2352u);
    EXPECT_EQ(dump.substr(7, 24), std::string("\x00\x01\x02\x03\x04\x07\x64\x5C"
                                              "\x0B\x40\x1B\x0A\x5A\x1C\x00\x21"
                                              "\x7F\x3C\x05\x06\x07\x08\x09\x7C",
                                              24));
    EXPECT_EQ(dump, expected_dump(grid));
}

TEST_F(Kelvorn, ArgumentsAfterTheSecondMakeNoDifference) {
    const RunResult r = kelvorn({"presets.csv", "out.syx", "more.syx", "-h"});
    EXPECT_EQ(r.out, data_ok("presets.csv") + written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));
    EXPECT_FALSE(exists(dir / "more.syx"));
}

// The sheet is never replaced by its own dump, however the output path
// names it: where the question would come, one line says so instead.
TEST_F(Kelvorn, NeverReplacesItsOwnSheet) {
    namespace fs = std::filesystem;
    const std::string sheet = read_file(dir / "presets.csv");
    fs::create_hard_link(fs_path(dir / "presets.csv"), fs_path(dir / "hard.csv"));
    make_folder(dir / "sub");
    std::vector<std::string> spellings{"presets.csv", "./presets.csv", "sub/../presets.csv",
                                       dir / "presets.csv", "hard.csv"};
    if (!on_windows) {  // symbolic links need a privilege there
        fs::create_symlink("presets.csv", fs_path(dir / "link.csv"));
        spellings.push_back("link.csv");
    }
    for (const std::string& out : spellings) {
        const RunResult r = kelvorn({"presets.csv", out}, "y\n");
        EXPECT_EQ(r.out, data_ok("presets.csv") + "'" + out +
                             "' is the sheet itself: no file written; name another output file\n" +
                             prompt)
            << out;
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(read_file(dir / "presets.csv"), sheet);
    }
    // Named through another name, the sheet is still the sheet.
    const RunResult r = kelvorn({"hard.csv", "presets.csv"}, "y\n");
    EXPECT_EQ(r.out, data_ok("hard.csv") +
                         "'presets.csv' is the sheet itself: no file written; name another output "
                         "file\n" +
                         prompt);
}

// ---- the overwrite question ------------------------------------------------

struct AnswerCase {
    const char* name;
    std::string input;
    bool consent;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class Answers : public Kelvorn, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, DecideOnTheExistingFile) {
    const AnswerCase& c = GetParam();
    write_file(dir / "out.syx", "previous dump");
    const RunResult r = kelvorn({"presets.csv", "out.syx"}, c.input);
    if (c.consent) {
        EXPECT_EQ(r.out, data_ok("presets.csv") + question("out.syx") + rule + written("out.syx"));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));
    } else {
        EXPECT_EQ(r.out, data_ok("presets.csv") + question("out.syx") + refused());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(read_file(dir / "out.syx"), "previous dump");
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Answers,
                         ::testing::Values(AnswerCase{"n", "n\n", false},
                                           AnswerCase{"N", "N\n", false},
                                           AnswerCase{"y", "y\n", true},
                                           AnswerCase{"Y", "Y\n", true},
                                           AnswerCase{"bare_enter", "\n", true},
                                           AnswerCase{"no_letter_goes_on", "  ok!\n", true},
                                           AnswerCase{"first_letter_y", "xyn\n", true},
                                           AnswerCase{"first_letter_n", "  nope yes\n", false},
                                           AnswerCase{"end_of_input", "", false},
                                           AnswerCase{"end_of_input_unanswered", "abc", false},
                                           AnswerCase{"letter_without_enter", "n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The question and the closing prompt are on the screen while the program
// waits; after a bare Enter the closing prompt waits for a line of its own.
TEST_F(Kelvorn, WaitsWithTheQuestionAndThePromptOnScreen) {
    write_file(dir / "out.syx", "previous dump");
    Session session(program, {"presets.csv", "out.syx"}, dir.path());
    ASSERT_TRUE(session.wait_for_output_ending(question("out.syx")));
    EXPECT_TRUE(session.still_running_after(std::chrono::milliseconds(300)));
    EXPECT_EQ(read_file(dir / "out.syx"), "previous dump");

    session.send("\n");
    ASSERT_TRUE(session.wait_for_output_ending(written("out.syx")));
    EXPECT_TRUE(session.still_running_after(std::chrono::milliseconds(300)));
    // Complete and closed before the prompt waits.
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));

    session.send("\n");
    const RunResult r = session.finish();
    EXPECT_EQ(r.out, data_ok("presets.csv") + question("out.syx") + rule + written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
}

// After y and Enter the closing prompt takes the line feed left over.
TEST_F(Kelvorn, PromptTakesTheLineFeedLeftByTheAnswer) {
    write_file(dir / "out.syx", "previous dump");
    Session session(program, {"presets.csv", "out.syx"}, dir.path());
    ASSERT_TRUE(session.wait_for_output_ending(question("out.syx")));
    session.send("y\n");
    ASSERT_TRUE(session.wait_for_output_ending(prompt));
    EXPECT_FALSE(session.still_running_after(std::chrono::seconds(10)));
    EXPECT_EQ(session.finish().exit_status, 0);
}

TEST_F(Kelvorn, PromptWaitsForEnterOnEveryPath) {
    Session session(program, {"missing.csv"}, dir.path());
    ASSERT_TRUE(session.wait_for_output_ending(
        cannot_open("Notice: unable to open 'missing.csv': No such file or directory; check the "
                    "name and the folder of the sheet\n")));
    EXPECT_TRUE(session.still_running_after(std::chrono::milliseconds(300)));
    session.send("\n");
    EXPECT_EQ(session.finish().exit_status, 1);
}

// Anything at the output path is asked about, even what cannot be read.
TEST_F(Kelvorn, AsksAboutAnExistingFileThatCannotBeRead) {
    KELVORN_SKIP_ON_WINDOWS(
        "no mode that keeps the owner from reading, and symbolic links need "
        "a privilege");
    namespace fs = std::filesystem;
    write_file(dir / "locked.syx", "previous dump");
    fs::permissions(fs_path(dir / "locked.syx"), fs::perms::none);
    fs::create_symlink("nowhere/target.syx", fs_path(dir / "dangling.syx"));
    for (const std::string out : {"locked.syx", "dangling.syx"}) {
        const RunResult r = kelvorn({"presets.csv", out}, "");
        EXPECT_EQ(r.out, data_ok("presets.csv") + question(out) + refused()) << out;
        EXPECT_EQ(r.exit_status, 1);
    }
    fs::permissions(fs_path(dir / "locked.syx"), static_cast<fs::perms>(0644));
    EXPECT_EQ(read_file(dir / "locked.syx"), "previous dump");
}

// ---- the output file cannot be written -------------------------------------

TEST_F(Kelvorn, OutputThatCannotBeOpenedEndsWithItsReason) {
    make_folder(dir / "folder");
    struct Case {
        std::string out;
        std::string input;
        std::string asked;
        std::string reason;
    };
    const Case cases[] = {
        {"missing/out.syx", "", "", "No such file or directory"},
        {"", "", "", "No such file or directory"},
        {"folder", "y\n", question("folder") + rule, "Is a directory"},
        {"folder/", "y\n", question("folder/") + rule, "Is a directory"},
    };
    for (const Case& c : cases) {
        const RunResult r = kelvorn({"presets.csv", c.out}, c.input);
        EXPECT_EQ(r.out, data_ok("presets.csv") + c.asked + "Writing datas to " + c.out + "\n" +
                             rule + "Unable to open file '" + c.out + "' for writing: " + c.reason +
                             "\n" + prompt)
            << c.out;
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_FALSE(exists(dir / "missing"));
}

TEST_F(Kelvorn, FullDiskIsNeverReportedAsSuccess) {
    KELVORN_SKIP_ON_WINDOWS("no device that is always full (/dev/full)");
    const RunResult r = kelvorn({"presets.csv", "/dev/full"}, "y\n");
    EXPECT_EQ(r.out, data_ok("presets.csv") + question("/dev/full") + rule +
                         "Writing datas to /dev/full\n" + rule +
                         "Unable to write file '/dev/full': No space left on device; "
                         "no file written\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
}

// ---- resources ---------------------------------------------------------------

// A header line far larger than the memory the program may use is read past
// and converts as the short one: only what a cell's number needs is kept.
TEST_F(Kelvorn, AHugeLineIsReadWithinALowMemoryLimit) {
    KELVORN_SKIP_ON_WINDOWS(
        "no limit on one program's address space; a job's memory limit would stand for it, but "
        "wine does not enforce it");
#if defined(KELVORN_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    const SheetGrid grid = valid_sheet();
    const std::string text = grid.csv();
    const std::string huge_line(std::size_t{256} << 20, 'x');
    write_file(dir / "huge.csv", huge_line + text.substr(text.find('\n')));
    RunOptions options;
    options.memory_limit = std::size_t{128} << 20;
    const RunResult r = run(program, {"huge.csv"}, dir.path(), "", options);
    EXPECT_EQ(r.out, data_ok("huge.csv") + written("FCB1010_preset.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "FCB1010_preset.syx"), expected_dump(grid));
#endif
}

}  // namespace
}  // namespace kelvorn::test
