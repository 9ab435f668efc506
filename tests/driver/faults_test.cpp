// Faults a user's machine can throw at the program: full disks, files held
// by other programs, missing or read-only folders and files, no input, and
// sheets that are empty, binary or huge. Each ends in one clear message and
// exit status 1, or in the complete dump, and nothing at the output path
// changes unless the complete dump was written. A fault that one system does
// not have is given the fault that stands for it there, or skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

namespace fs = std::filesystem;

void set_mode(const std::string& path, unsigned mode) {
    fs::permissions(fs_path(path), static_cast<fs::perms>(mode));
}

unsigned mode_of(const std::string& path) {
    return static_cast<unsigned>(fs::status(fs_path(path)).permissions() & fs::perms::mask);
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "presets.csv", valid_sheet().csv()); }

    RunResult kelvorn(const std::vector<std::string>& args, const std::string& input = "",
                      RunOptions options = {}) {
        return run(program, args, dir.path(), input, options);
    }

    std::vector<std::string> folder_contents() const { return test::folder_contents(dir.path()); }

    // The program to run for a user without privileges: as root, who may
    // write anywhere, a copy that the user nobody runs on the test's folder.
    std::string program_without_privileges(RunOptions& options) {
        if (!running_as_root()) {
            return program;
        }
        constexpr unsigned nobody = 65534;
        options.user_id = nobody;
        // nobody must reach the program and the sheet, and nothing more.
        const std::string binary = dir / "kelvorn";
        fs::copy_file(fs_path(program), fs_path(binary));
        set_mode(dir.path(), 0755);
        set_mode(binary, 0755);
        set_mode(dir / "presets.csv", 0644);
        return binary;
    }

    TempDir dir;
};

// A disk that fills up while the dump is written: the file that was there
// survives, and no partial file is left beside it.
TEST_F(Faults, FailedWriteKeepsTheExistingFile) {
    KELVORN_SKIP_ON_WINDOWS(
        "no limit on the size of one program's files; FailedReplacementKeepsTheExistingFile "
        "stands for it");
    write_file(dir / "out.syx", previous_dump());
    RunOptions options;
    options.file_size_limit = 1000;
    const RunResult r = kelvorn({"presets.csv", "out.syx"}, "y\n", options);
    EXPECT_EQ(r.out, data_ok("presets.csv") + question_over_previous_dump("out.syx") + rule +
                         "Writing datas to out.syx\n" + rule +
                         "Unable to write file 'out.syx': File too large; no file written\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "out.syx"), previous_dump());
    EXPECT_EQ(folder_contents(), (std::vector<std::string>{"out.syx", "presets.csv"}));
}

TEST_F(Faults, FailedWriteOfANewFileLeavesNothing) {
    KELVORN_SKIP_ON_WINDOWS("no limit on the size of one program's files");
    RunOptions options;
    options.file_size_limit = 1000;
    const RunResult r = kelvorn({"presets.csv"}, "", options);
    EXPECT_EQ(r.out, data_ok("presets.csv") + "Writing datas to FCB1010_preset.syx\n" + rule +
                         "Unable to write file 'FCB1010_preset.syx': File too large; "
                         "no file written\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(folder_contents(), (std::vector<std::string>{"presets.csv"}));
}

// Windows stands in with a file that another program holds open, sharing it
// for reading alone: the complete dump cannot replace it. The file survives, and
// no partial file is left beside it.
TEST_F(Faults, FailedReplacementKeepsTheExistingFile) {
    KELVORN_ONLY_ON_WINDOWS("an open file stops nobody replacing it elsewhere");
    write_file(dir / "out.syx", previous_dump());
    RunResult r;
    {
        const ExclusiveHold held(dir / "out.syx");
        r = kelvorn({"presets.csv", "out.syx"}, "y\n");
    }
    const auto failure = [](unsigned long error) {
        return data_ok("presets.csv") + question_over_previous_dump("out.syx") + rule +
               "Writing datas to out.syx\n" + rule +
               "Unable to write file 'out.syx': " + windows_reason(error) + "; no file written\n" +
               prompt;
    };
    constexpr unsigned long access_denied = 5;
    constexpr unsigned long sharing_violation = 32;
    EXPECT_TRUE(r.out == failure(access_denied) || r.out == failure(sharing_violation)) << r.out;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "out.syx"), previous_dump());
    EXPECT_EQ(folder_contents(), (std::vector<std::string>{"out.syx", "presets.csv"}));
}

// A folder the user may not write to. As root every folder is writable, so
// the program then runs as the unprivileged user nobody.
TEST_F(Faults, ReadOnlyFolderIsReported) {
    KELVORN_SKIP_ON_WINDOWS(
        "a folder's read-only attribute does not stop files being made in it; "
        "ReadOnlyFileIsRefused covers the refusal");
    RunOptions options;
    const std::string binary = program_without_privileges(options);
    make_folder(dir / "ro");
    write_file(dir / "ro/out.syx", previous_dump());
    set_mode(dir / "ro/out.syx", 0444);
    set_mode(dir / "ro", 0555);

    for (const std::string out : {"ro/new.syx", "ro/out.syx"}) {
        const RunResult r = run(binary, {"presets.csv", out}, dir.path(), "y\n", options);
        const std::string asked =
            out == "ro/out.syx" ? question_over_previous_dump(out) + rule : "";
        EXPECT_EQ(r.out, data_ok("presets.csv") + asked + "Writing datas to " + out + "\n" + rule +
                             "Unable to open file '" + out + "' for writing: Permission denied\n" +
                             prompt)
            << out;
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_FALSE(exists(dir / "ro/new.syx"));
    EXPECT_EQ(read_file(dir / "ro/out.syx"), previous_dump());
}

// A read-only file in a folder the user may write to is refused, not
// replaced, while a new file beside it is written. As root, who may write
// any file, the program runs as the unprivileged user nobody.
TEST_F(Faults, ReadOnlyFileIsRefused) {
    RunOptions options;
    const std::string binary = program_without_privileges(options);
    set_mode(dir.path(), 0777);
    write_file(dir / "ro.syx", previous_dump());
    make_read_only(dir / "ro.syx");

    const RunResult refused_run =
        run(binary, {"presets.csv", "ro.syx"}, dir.path(), "y\n", options);
    EXPECT_EQ(refused_run.out, data_ok("presets.csv") + question_over_previous_dump("ro.syx") +
                                   rule + "Writing datas to ro.syx\n" + rule +
                                   "Unable to open file 'ro.syx' for writing: Permission denied\n" +
                                   prompt);
    EXPECT_EQ(refused_run.exit_status, 1);
    EXPECT_EQ(read_file(dir / "ro.syx"), previous_dump());

    const RunResult written_run = run(binary, {"presets.csv", "new.syx"}, dir.path(), "", options);
    EXPECT_EQ(written_run.out, data_ok("presets.csv") + written("new.syx"));
    EXPECT_EQ(written_run.exit_status, 0);
    EXPECT_EQ(read_file(dir / "new.syx"), expected_dump(valid_sheet()));
}

// A file the user may not read cannot tell what it holds: kept, whatever it
// is, with the system's reason. As root, who may read any file, the program
// runs as the unprivileged user nobody.
TEST_F(Faults, UnreadableOutputIsKept) {
    KELVORN_SKIP_ON_WINDOWS("no mode that keeps the owner from reading a file");
    RunOptions options;
    const std::string binary = program_without_privileges(options);
    set_mode(dir.path(), 0777);
    write_file(dir / "locked.syx", previous_dump());
    set_mode(dir / "locked.syx", 0);
    const RunResult r = run(binary, {"presets.csv", "locked.syx"}, dir.path(), "y\n", options);
    EXPECT_EQ(r.out, data_ok("presets.csv") +
                         "'locked.syx' cannot be read (Permission denied), so what it holds is "
                         "unknown: no file written; name another output file\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    set_mode(dir / "locked.syx", 0644);
    EXPECT_EQ(read_file(dir / "locked.syx"), previous_dump());
}

// No standard input at all, as under a service or a CI job: the question is
// refused and the closing prompt does not wait.
TEST_F(Faults, NoStandardInputAtTheQuestionAndThePrompt) {
    write_file(dir / "out.syx", previous_dump());
    RunOptions options;
    options.no_input = true;
    const RunResult refused_run = kelvorn({"presets.csv", "out.syx"}, "", options);
    EXPECT_EQ(refused_run.out,
              data_ok("presets.csv") + question_over_previous_dump("out.syx") + refused());
    EXPECT_EQ(refused_run.exit_status, 1);
    EXPECT_EQ(read_file(dir / "out.syx"), previous_dump());

    const RunResult written_run = kelvorn({"presets.csv", "new.syx"}, "", options);
    EXPECT_EQ(written_run.out, data_ok("presets.csv") + written("new.syx"));
    EXPECT_EQ(written_run.exit_status, 0);
    EXPECT_EQ(read_file(dir / "new.syx"), expected_dump(valid_sheet()));
}

// A sheet that fails while it is read is no sheet to judge: the run names the
// read error instead of a value that only looks missing. Reading the start of
// a process's own memory fails with an I/O error.
TEST_F(Faults, ReadErrorOnTheSheetIsReportedAsSuch) {
    KELVORN_SKIP_ON_WINDOWS(
        "no file whose reads fail at will (/proc/self/mem); a locked byte range would stand "
        "for it, but wine does not enforce such locks");
    const RunResult r = kelvorn({"/proc/self/mem", "out.syx"});
    EXPECT_EQ(r.out, banner() + "Parsing file '/proc/self/mem'\n" + rule +
                         "Unable to read file '/proc/self/mem': Input/output error\n" + prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "out.syx"));
}

TEST_F(Faults, EmptySheetFailsAtTheFirstPreset) {
    write_file(dir / "empty.csv", "");
    const RunResult r = kelvorn({"empty.csv"});
    EXPECT_EQ(r.out, checked("empty.csv") +
                         "Invalid value found at BANK 0 - PRESET 1\n"
                         "Notice: 'empty.csv' is empty, not a preset sheet: name the CSV file "
                         "that your spreadsheet saved\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
}

// NUL bytes are ordinary characters: in unread cells they change nothing,
// and a value cell that holds one says no number: refused, and a notice
// names the cell. (The sheet is not named nul.csv: on Windows that name is
// the null device's.)
TEST_F(Faults, NulBytesInCells) {
    using namespace std::string_literals;
    SheetGrid grid = valid_sheet();
    grid.set(0, 0, "\0\0header\0"s).set(row_of(1, 1), 0, "\0"s);
    write_file(dir / "nul-bytes.csv", grid.csv());
    const RunResult r = kelvorn({"nul-bytes.csv", "out.syx"});
    EXPECT_EQ(r.out, data_ok("nul-bytes.csv") + written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));

    grid.set(row_of(1, 1), 2,
             "5\0"s
             "9");
    grid.set(row_of(2, 2), 18,
             "\0"s
             "1");
    write_file(dir / "nul-bytes.csv", grid.csv());
    EXPECT_EQ(kelvorn({"nul-bytes.csv", "bad.syx"}).out,
              checked("nul-bytes.csv") +
                  "Invalid value found at BANK 1 - PRESET 2\n"
                  "Notice: C14: PC1 of bank 1, preset 2 is '5\\x009', which holds a NUL byte that "
                  "a spreadsheet does not show; type the cell again: a program number from 1 to "
                  "128\n"
                  "Notice: kelvorn --check 'nul-bytes.csv' lists every problem of the sheet\n" +
                  prompt);
    EXPECT_FALSE(exists(dir / "bad.syx"));
}

// Lines of megabytes and of a hundred thousand cells, before, inside and
// after the rows that are read.
TEST_F(Faults, HugeLinesAndManyCells) {
    SheetGrid grid = valid_sheet();
    grid.set(0, 0, std::string(8 << 20, 'h'));
    grid.set(row_of(4, 4), 0, std::string(4 << 20, '7'));
    grid.set(row_of(6, 6), 100000, "999");
    grid.set(103, 99999, "x");
    std::string text = grid.csv("\r\n");
    text += std::string(100000, ',') + "\n" + std::string(8 << 20, 'z') + "\n";
    write_file(dir / "huge.csv", text);
    const RunResult r = kelvorn({"huge.csv", "out.syx"});
    EXPECT_EQ(r.out,
              data_ok("huge.csv") +
                  written("out.syx", "Writing datas to ",
                          "Notice: the sheet has 1 warning: the dump holds what Kelvorn read, so "
                          "check that each cell named says what you mean\n"
                          "Notice: the sheet has more than 105 lines and Kelvorn reads the first "
                          "105; if a line was added above line 105, remove it\n"
                          "Notice: kelvorn --check 'huge.csv' lists every problem of the sheet\n"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));
}

// The dump replaces a file through a temporary one; what the user set up at
// the output path stays as it was: a symbolic link stays a link to the file it
// names, and a replaced file keeps its permissions.
TEST_F(Faults, ReplacingKeepsTheLinkAndThePermissions) {
    KELVORN_SKIP_ON_WINDOWS(
        "symbolic links need a privilege and files have no mode bits; "
        "ReplacingKeepsTheAttributes stands for it");
    make_folder(dir / "library");
    write_file(dir / "library/fcb.syx", previous_dump());
    set_mode(dir / "library/fcb.syx", 0640);
    fs::create_symlink("library/fcb.syx", fs_path(dir / "link.syx"));

    const RunResult r = kelvorn({"presets.csv", "link.syx"}, "y\n");
    EXPECT_EQ(r.out, data_ok("presets.csv") + question_over_previous_dump("link.syx") + rule +
                         written("link.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(fs::is_symlink(fs_path(dir / "link.syx")));
    EXPECT_EQ(read_file(dir / "library/fcb.syx"), expected_dump(valid_sheet()));
    EXPECT_EQ(mode_of(dir / "library/fcb.syx"), 0640u);
    EXPECT_EQ(folder_contents(), (std::vector<std::string>{"library", "link.syx", "presets.csv"}));
}

// A replaced file keeps its permission bits, but a set-user-ID or
// set-group-ID bit would let the written file run as someone else: dropped.
TEST_F(Faults, ReplacingDropsTheSetIdBits) {
    KELVORN_SKIP_ON_WINDOWS("files have no mode bits; ReplacingKeepsTheAttributes stands for it");
    struct Case {
        unsigned before;
        unsigned after;
    };
    for (const Case c : {Case{0755, 0755}, Case{0600, 0600}, Case{04755, 0755}, Case{02750, 0750},
                         Case{06775, 0775}, Case{01644, 01644}}) {
        write_file(dir / "out.syx", previous_dump());
        set_mode(dir / "out.syx", c.before);
        const RunResult r = kelvorn({"presets.csv", "out.syx"}, "y\n");
        EXPECT_EQ(r.exit_status, 0) << std::oct << c.before;
        EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet())) << std::oct << c.before;
        EXPECT_EQ(mode_of(dir / "out.syx"), c.after) << std::oct << c.before;
    }
}

// On Windows a replaced file keeps its attributes: a hidden file stays hidden.
TEST_F(Faults, ReplacingKeepsTheAttributes) {
    KELVORN_ONLY_ON_WINDOWS(
        "file attributes; ReplacingKeepsTheLinkAndThePermissions is their "
        "POSIX counterpart");
    write_file(dir / "out.syx", previous_dump());
    make_hidden(dir / "out.syx");
    const RunResult r = kelvorn({"presets.csv", "out.syx"}, "y\n");
    EXPECT_EQ(r.out, data_ok("presets.csv") + question_over_previous_dump("out.syx") + rule +
                         written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));
    EXPECT_TRUE(is_hidden(dir / "out.syx"));
    EXPECT_EQ(folder_contents(), (std::vector<std::string>{"out.syx", "presets.csv"}));
}

// A symbolic link to a file that does not exist yet: the dump is written
// where the link points, and the link stays, however it names its target.
TEST_F(Faults, LinkToNothingGetsItsTargetWritten) {
    KELVORN_SKIP_ON_WINDOWS("symbolic links need a privilege");
    struct Case {
        std::string name;
        std::vector<std::string> links;  // each link names the next; the last names the target
    };
    const Case cases[] = {
        {"relative", {"library/fcb.syx"}},
        {"absolute", {dir / "absolute/library/fcb.syx"}},
        {"chain", {"hop.syx", "library/fcb.syx"}},
    };
    for (const Case& c : cases) {
        const std::string folder = dir / c.name;
        make_folder(folder);
        make_folder(folder + "/library");
        fs::create_symlink(c.links.front(), fs_path(folder + "/link.syx"));
        if (c.links.size() > 1) {
            fs::create_symlink(c.links.back(), fs_path(folder + "/" + c.links.front()));
        }
        const std::string out = c.name + "/link.syx";
        const RunResult r = kelvorn({"presets.csv", out}, "y\n");
        EXPECT_EQ(r.out, data_ok("presets.csv") + question(out) + rule + written(out)) << c.name;
        EXPECT_EQ(r.exit_status, 0) << c.name;
        EXPECT_TRUE(fs::is_symlink(fs_path(folder + "/link.syx"))) << c.name;
        EXPECT_EQ(read_file(folder + "/library/fcb.syx"), expected_dump(valid_sheet())) << c.name;
        EXPECT_EQ(test::folder_contents(folder + "/library"), std::vector<std::string>{"fcb.syx"})
            << c.name;
    }
}

// Links that name each other lead to no file: refused, and both stay links.
TEST_F(Faults, LinksInALoopAreRefused) {
    KELVORN_SKIP_ON_WINDOWS("symbolic links need a privilege");
    fs::create_symlink("other.syx", fs_path(dir / "loop.syx"));
    fs::create_symlink("loop.syx", fs_path(dir / "other.syx"));
    const RunResult r = kelvorn({"presets.csv", "loop.syx"}, "y\n");
    EXPECT_EQ(r.out, data_ok("presets.csv") + question("loop.syx") + rule +
                         "Writing datas to loop.syx\n" + rule +
                         "Unable to open file 'loop.syx' for writing: Too many levels of symbolic "
                         "links\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(fs::is_symlink(fs_path(dir / "loop.syx")));
    EXPECT_TRUE(fs::is_symlink(fs_path(dir / "other.syx")));
    EXPECT_EQ(folder_contents(),
              (std::vector<std::string>{"loop.syx", "other.syx", "presets.csv"}));
}

// A new file gets the permissions of any new file: those the umask leaves.
TEST_F(Faults, NewFileGetsTheModeOfTheUmask) {
    KELVORN_SKIP_ON_WINDOWS("files have no mode bits; a new file takes its folder's permissions");
    struct Case {
        unsigned umask;
        unsigned mode;
    };
    for (const Case c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}, Case{0, 0666}}) {
        RunOptions options;
        options.umask = static_cast<int>(c.umask);
        const std::string out = "umask-" + std::to_string(c.umask) + ".syx";
        const RunResult r = kelvorn({"presets.csv", out}, "", options);
        EXPECT_EQ(r.out, data_ok("presets.csv") + written(out));
        EXPECT_EQ(mode_of(dir / out), c.mode) << "umask " << std::oct << c.umask;
    }
}

}  // namespace
}  // namespace kelvorn::test
