// Faults a user's machine can throw at the program: full disks, missing or
// read-only folders, no input, and sheets that are empty, binary or huge. Each
// ends in one clear message and exit status 1, or in the complete dump, and
// nothing at the output path changes unless the complete dump was written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

class Faults : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "presets.csv", valid_sheet().csv()); }

    RunResult kelvorn(const std::vector<std::string>& args, const std::string& input = "",
                      RunOptions options = {}) {
        return run(program, args, dir.path(), input, options);
    }

    std::vector<std::string> folder_contents() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

// A disk that fills up while the dump is written: the file that was there
// survives, and no partial file is left beside it.
TEST_F(Faults, FailedWriteKeepsTheExistingFile) {
    write_file(dir / "out.syx", "previous dump");
    RunOptions options;
    options.file_size_limit = 1000;
    const RunResult r = kelvorn({"presets.csv", "out.syx"}, "y\n", options);
    EXPECT_EQ(r.out, data_ok("presets.csv") + question("out.syx") + rule +
                         "Writing datas to out.syx\n" + rule +
                         "Unable to write file 'out.syx': File too large; no file written\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "out.syx"), "previous dump");
    EXPECT_EQ(folder_contents(), (std::vector<std::string>{"out.syx", "presets.csv"}));
}

TEST_F(Faults, FailedWriteOfANewFileLeavesNothing) {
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

// A folder the user may not write to. As root every folder is writable, so
// the program then runs as the unprivileged user nobody.
TEST_F(Faults, ReadOnlyFolderIsReported) {
    constexpr unsigned nobody = 65534;
    RunOptions options;
    std::string binary = program;
    if (::geteuid() == 0) {
        options.user_id = nobody;
        // nobody must reach the program and the sheet, and nothing more.
        binary = dir / "kelvorn";
        std::filesystem::copy_file(program, binary);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(binary.c_str(), 0755);
        ::chmod((dir / "presets.csv").c_str(), 0644);
    }
    ::mkdir((dir / "ro").c_str(), 0555);
    write_file(dir / "ro/out.syx", "previous dump");
    ::chmod((dir / "ro/out.syx").c_str(), 0444);
    ::chmod((dir / "ro").c_str(), 0555);

    for (const std::string out : {"ro/new.syx", "ro/out.syx"}) {
        const RunResult r = run(binary, {"presets.csv", out}, dir.path(), "y\n", options);
        const std::string asked = out == "ro/out.syx" ? question(out) + rule : "";
        EXPECT_EQ(r.out, data_ok("presets.csv") + asked + "Writing datas to " + out + "\n" + rule +
                             "Unable to open file '" + out + "' for writing: Permission denied\n" +
                             prompt)
            << out;
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_FALSE(exists(dir / "ro/new.syx"));
    EXPECT_EQ(read_file(dir / "ro/out.syx"), "previous dump");
}

// No standard input at all, as under a service or a CI job: the question is
// refused and the closing prompt does not wait.
TEST_F(Faults, NoStandardInputAtTheQuestionAndThePrompt) {
    write_file(dir / "out.syx", "previous dump");
    RunOptions options;
    options.no_input = true;
    const RunResult refused_run = kelvorn({"presets.csv", "out.syx"}, "", options);
    EXPECT_EQ(refused_run.out, data_ok("presets.csv") + question("out.syx") + refused());
    EXPECT_EQ(refused_run.exit_status, 1);
    EXPECT_EQ(read_file(dir / "out.syx"), "previous dump");

    const RunResult written_run = kelvorn({"presets.csv", "new.syx"}, "", options);
    EXPECT_EQ(written_run.out, data_ok("presets.csv") + written("new.syx"));
    EXPECT_EQ(written_run.exit_status, 0);
    EXPECT_EQ(read_file(dir / "new.syx"), expected_dump(valid_sheet()));
}

// A sheet that fails while it is read is no sheet to judge: the run names the
// read error instead of a value that only looks missing. Reading the start of
// a process's own memory fails with an I/O error.
TEST_F(Faults, ReadErrorOnTheSheetIsReportedAsSuch) {
    const RunResult r = kelvorn({"/proc/self/mem", "out.syx"});
    EXPECT_EQ(r.out, banner() + "Parsing file '/proc/self/mem'\n" + rule +
                         "Unable to read file '/proc/self/mem': Input/output error\n" + prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "out.syx"));
}

TEST_F(Faults, EmptySheetFailsAtTheFirstPreset) {
    write_file(dir / "empty.csv", "");
    const RunResult r = kelvorn({"empty.csv"});
    EXPECT_EQ(r.out, checked("empty.csv") + "Invalid value found at BANK 0 - PRESET 1\n" + prompt);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
}

// NUL bytes are ordinary characters: in unread cells they change nothing,
// and a number stops at them.
TEST_F(Faults, NulBytesInCells) {
    using namespace std::string_literals;
    SheetGrid grid = valid_sheet();
    grid.set(0, 0, "\0\0header\0"s)
        .set(row_of(1, 1), 0, "\0"s)
        .set(row_of(1, 1), 2,
             "5\0"s
             "9");
    write_file(dir / "nul.csv", grid.csv());
    const RunResult r = kelvorn({"nul.csv", "out.syx"});
    EXPECT_EQ(r.out, data_ok("nul.csv") + written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
    SheetGrid same = valid_sheet();
    same.set(row_of(1, 1), 2, "5");
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(same));

    grid.set(row_of(2, 2), 18,
             "\0"s
             "1");  // a flag cell that reads as 0
    grid.set(row_of(2, 2), 3,
             "\0"s
             "1");  // a PC cell that reads as 0: invalid
    write_file(dir / "nul.csv", grid.csv());
    EXPECT_EQ(kelvorn({"nul.csv", "bad.syx"}).out,
              checked("nul.csv") + "Invalid value found at BANK 2 - PRESET 3\n" + prompt);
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
    EXPECT_EQ(r.out, data_ok("huge.csv") + written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));
}

// The dump replaces a file through a temporary one; what the user set up at
// the output path stays as it was: a symbolic link stays a link to the file it
// names, and a replaced file keeps its permissions.
TEST_F(Faults, ReplacingKeepsTheLinkAndThePermissions) {
    ::mkdir((dir / "library").c_str(), 0755);
    write_file(dir / "library/fcb.syx", "previous dump");
    ::chmod((dir / "library/fcb.syx").c_str(), 0640);
    ASSERT_EQ(::symlink("library/fcb.syx", (dir / "link.syx").c_str()), 0);

    const RunResult r = kelvorn({"presets.csv", "link.syx"}, "y\n");
    EXPECT_EQ(r.out, data_ok("presets.csv") + question("link.syx") + rule + written("link.syx"));
    EXPECT_EQ(r.exit_status, 0);
    struct stat link {};
    ASSERT_EQ(::lstat((dir / "link.syx").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(read_file(dir / "library/fcb.syx"), expected_dump(valid_sheet()));
    struct stat target {};
    ASSERT_EQ(::stat((dir / "library/fcb.syx").c_str(), &target), 0);
    EXPECT_EQ(target.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_contents(), (std::vector<std::string>{"library", "link.syx", "presets.csv"}));
}

}  // namespace
}  // namespace kelvorn::test
