// What the README and doc/messages.md show the programs print, they print:
// each example is run as the document shows it, and compared line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/documents.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"

namespace kelvorn::test {
namespace {

const std::string decoder = KELVORN_DECODE_EXE;
const std::string example_path = std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv";
// The sheet of the README's examples: the example with five cells spoilt.
const std::string readme_sheet =
    std::string(KELVORN_SOURCE_DIR) + "/tests/fixtures/readme-sheet.csv";

class Readme : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "presets.csv", read_file(readme_sheet)); }

    TempDir dir;
    const std::string readme = document("README.md");
};

TEST_F(Readme, CheckListsWhatTheReadmeShows) {
    const std::vector<std::string> shown = shown_output(readme, "kelvorn --check presets.csv");
    ASSERT_FALSE(shown.empty());
    const RunResult r = run(program, {"--check", "presets.csv"}, dir.path(), "");
    EXPECT_EQ(lines_of(r.out), shown);
    EXPECT_EQ(r.exit_status, 1);
}

// The README shows the end of the plain run, from the check's message on.
TEST_F(Readme, APlainRunEndsAsTheReadmeShows) {
    const std::vector<std::string> shown = shown_output(readme, "kelvorn presets.csv");
    ASSERT_FALSE(shown.empty());
    const RunResult r = run(program, {"presets.csv"}, dir.path(), "");
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), shown.size());
    EXPECT_EQ(
        std::vector<std::string>(out.end() - static_cast<std::ptrdiff_t>(shown.size()), out.end()),
        shown);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
}

// The example comes back from its own dump byte for byte, names and all,
// through the command the README gives for bringing a sheet up to date.
TEST_F(Readme, TheExampleComesBackFromItsDump) {
    const std::string command = "kelvorn-decode --names-from presets.csv device.syx presets.csv";
    EXPECT_NE(readme.find(command), std::string::npos);
    const std::string example = read_file(example_path);
    write_file(dir / "presets.csv", example);
    write_file(dir / "device.syx", convert_sheet(example));
    const RunResult r = run(decoder, {"--names-from", "presets.csv", "device.syx", "presets.csv"},
                            dir.path(), "y\n");
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "presets.csv"), example);
}

// An edit of the sheet that never reached the device is named before the
// question, in the notice the README shows, and the sheet is kept on n.
TEST_F(Readme, TheNoticeBeforeTheQuestionIsTheOneShown) {
    const std::string notice = "Notice: the new sheet changes 1 cell of 'presets.csv': I3: 99 -> 0";
    EXPECT_NE(readme.find("    " + notice + "\n"), std::string::npos);
    const std::string example = read_file(example_path);
    write_file(dir / "device.syx", convert_sheet(example));
    const std::string line_3 = "\n0,1,1,1,1,1,1,80,0,81,";
    ASSERT_NE(example.find(line_3), std::string::npos);
    std::string edited = example;
    edited.replace(edited.find(line_3), line_3.size(), "\n0,1,1,1,1,1,1,80,99,81,");
    write_file(dir / "presets.csv", edited);
    const RunResult r = run(decoder, {"--names-from", "presets.csv", "device.syx", "presets.csv"},
                            dir.path(), "n\n");
    EXPECT_NE(r.out.find("\n" + notice + "\n" + question("presets.csv") + refused()),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(dir / "presets.csv"), edited);
}

// doc/messages.md quotes kelvorn-decode's refusals with their offsets.
TEST_F(Readme, TheDecodersRefusalsAreThoseTheMessagesShow) {
    const std::string messages = document("doc/messages.md");
    const std::string dump = convert_sheet(read_file(example_path));
    struct Case {
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {dump.substr(0, 1234),
         "Not a preset dump: wrong length, the file ends at offset 0x4D2 after 1234 bytes; a "
         "dump has 2352 bytes"},
        {dump + "x",
         "Not a preset dump: wrong length, the file goes on past offset 0x92F; a dump has 2352 "
         "bytes"},
        {std::string(dump).replace(1, 1, "A"),
         "Not a preset dump: wrong header, 0x41 at offset 0x001 where a dump has 0x00"},
        {std::string(dump).replace(0x92F, 1, 1, '\0'),
         "Not a preset dump: no F7 at the end, 0x00 at offset 0x92F"},
        {std::string(dump).replace(0x400, 1, 1, '\x90'),
         "Not a preset dump: byte 0x90 at offset 0x400 between F0 and F7, where every byte is "
         "below 0x80"},
        {dump + dump,
         "Not a preset dump: the file holds 2 preset dumps, at offsets 0x000 and 0x930; keep the "
         "one you want in a file of its own"},
        {read_file(example_path),
         "Not a preset dump: the file is a preset sheet (comma-separated text); kelvorn turns a "
         "sheet into a dump"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(messages.find("`" + c.line + "`"), std::string::npos) << c.line;
        write_file(dir / "in.syx", c.bytes);
        const RunResult r = run(decoder, {"in.syx", "out.csv"}, dir.path(), "");
        EXPECT_NE(r.out.find("\n" + c.line + "\n" + prompt), std::string::npos) << c.line;
        EXPECT_EQ(r.exit_status, 1);
    }
}

}  // namespace
}  // namespace kelvorn::test
