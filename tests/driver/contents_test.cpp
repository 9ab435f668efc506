// One file is one thing to every program: what kelvorn --check converts,
// --names-from reads as a sheet, kelvorn-decode replaces as a sheet after
// its question, and kelvorn-overview reads as a sheet; what is no sheet is
// refused as one by each of them, in the same words for what it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

using namespace std::string_literals;

const std::string decoder = KELVORN_DECODE_EXE;
const std::string overview_program = KELVORN_OVERVIEW_EXE;

struct FileCase {
    const char* name;
    std::string bytes;
    std::string holds;  // in the output rules' words; empty for a sheet
    std::string check = "No problems found: kelvorn converts this sheet\n";  // for a sheet
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class OneReading : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        write_file(dir / "presets.syx", convert_sheet(valid_sheet().csv()));
        write_file(dir / "file.csv", GetParam().bytes);
    }

    RunResult run_in_dir(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = "") {
        return run(program, args, dir.path(), input);
    }

    TempDir dir;
};

TEST_P(OneReading, EveryProgramReadsTheFileAlike) {
    const FileCase& c = GetParam();
    const bool sheet = c.holds.empty();

    // kelvorn --check: a sheet converts; anything else is refused.
    const RunResult check = run_in_dir(program, {"--check", "file.csv"});
    EXPECT_EQ(check.exit_status, sheet ? 0 : 1) << check.out;
    if (sheet) {
        EXPECT_EQ(check.out, c.check);
    }

    // --names-from takes the names of a sheet, and of nothing else.
    const RunResult names =
        run_in_dir(decoder, {"--names-from", "file.csv", "presets.syx", "out.csv"});
    EXPECT_EQ(names.exit_status, sheet ? 0 : 1) << names.out;
    EXPECT_EQ(names.out.find("'file.csv' is no preset sheet: --names-from takes the sheet") ==
                  std::string::npos,
              sheet);

    // kelvorn-decode replaces a sheet after its question, and nothing else.
    const RunResult replace = run_in_dir(decoder, {"presets.syx", "file.csv"}, "n\n");
    EXPECT_EQ(replace.exit_status, 1);
    const std::string end =
        sheet ? question("file.csv") + refused()
              : "'file.csv' holds " + c.holds +
                    ", not a preset sheet: no file written; name an output file that ends in "
                    ".csv\n" +
                    prompt;
    EXPECT_EQ(replace.out.substr(replace.out.size() - std::min(end.size(), replace.out.size())),
              end);
    EXPECT_EQ(read_file(dir / "file.csv"), c.bytes);

    // kelvorn-overview reads a sheet as kelvorn does: its page is written.
    const RunResult page = run_in_dir(overview_program, {"file.csv", "out.html"});
    EXPECT_EQ(page.exit_status, sheet ? 0 : 1) << page.out;
}

std::string sheet_with(std::size_t row, std::size_t column, const std::string& text) {
    return valid_sheet().set(row, column, text).csv();
}

INSTANTIATE_TEST_SUITE_P(
    Files, OneReading,
    ::testing::Values(FileCase{"sheet", valid_sheet().csv("\r\n"), ""},
                      // Judged three ways once: "No problems found", "no preset sheet",
                      // and "data of another kind".
                      FileCase{"sheet_with_a_nul_in_an_unread_cell",
                               sheet_with(0, 0, "Kelvorn\0sheet"s), ""},
                      // Control characters abound, yet every cell converts.
                      FileCase{"sheet_with_control_characters_in_a_header_cell",
                               sheet_with(0, 1, std::string(2000, '\x01')), "",
                               "warning: the file holds control characters, which text has none "
                               "of, so it is not plain text; save the sheet as CSV "
                               "(comma-separated text)\n1 warning: kelvorn converts this sheet, "
                               "but check that each cell named says what you mean\n"},
                      FileCase{"list", "Friday,spare cable\nSaturday,spare pedal\n", "text"},
                      FileCase{"utf16_sheet_without_its_mark",
                               [] {
                                   std::string wide;
                                   for (const char c : valid_sheet().csv()) {
                                       wide += c;
                                       wide += '\0';
                                   }
                                   return wide;
                               }(),
                               "data of another kind"},
                      FileCase{"page", previous_page, "a page that kelvorn-overview wrote"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file whose first bytes say what it is gets one line from every program
// that reads it, saying so and that it is no preset sheet (or dump), however
// many cells it would otherwise fill.
struct OtherFileCase {
    const char* name;
    std::string bytes;
    std::string is;  // in the programs' words
};

void PrintTo(const OtherFileCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherFiles : public ::testing::TestWithParam<OtherFileCase> {
protected:
    TempDir dir;
};

TEST_P(OtherFiles, GetOneLineFromEveryProgram) {
    const OtherFileCase& c = GetParam();
    write_file(dir / "file.csv", c.bytes);
    const std::string line =
        "'file.csv' is " + c.is +
        ", not a preset sheet: name the CSV file that your spreadsheet saved\n";

    const RunResult check = run(program, {"--check", "file.csv"}, dir.path(), "");
    EXPECT_EQ(check.out, line);
    EXPECT_EQ(check.exit_status, 1);

    // The plain run fails at the first preset, as ever, and its one notice
    // says what the file is.
    const RunResult plain = run(program, {"file.csv", "out.syx"}, dir.path(), "\n");
    EXPECT_EQ(plain.out, checked("file.csv") + "Invalid value found at BANK 0 - PRESET 1\n" +
                             "Notice: " + line + prompt);
    EXPECT_EQ(plain.exit_status, 1);

    const RunResult page = run(overview_program, {"file.csv", "out.html"}, dir.path(), "\n");
    EXPECT_EQ(page.out, checked("file.csv") + "Invalid value found at BANK 0 - PRESET 1\n" +
                            "Notice: " + line + prompt);
    EXPECT_EQ(page.exit_status, 1);

    const RunResult decoded = run(decoder, {"file.csv", "out.csv"}, dir.path(), "\n");
    EXPECT_EQ(decoded.out, banner() + "Reading dump 'file.csv'\n" + rule +
                               "Not a preset dump: the file is " + c.is + "\n" + prompt);
    EXPECT_EQ(decoded.exit_status, 1);

    EXPECT_EQ(read_file(dir / "file.csv"), c.bytes);
    EXPECT_EQ(folder_contents(dir.path()), std::vector<std::string>{"file.csv"});
}

// A photo's bytes hold few NULs and many other bytes: the few first bytes
// are what tell.
std::string with_noise(std::string start) {
    for (int i = 0; i < 3000; ++i) {
        start += static_cast<char>(0x80 + (i * 37) % 0x7F);
        if (i % 40 == 0) {
            start += ',';
        } else if (i % 97 == 0) {
            start += '\n';
        }
    }
    return start;
}

INSTANTIATE_TEST_SUITE_P(
    Files, OtherFiles,
    ::testing::Values(
        OtherFileCase{"png", with_noise("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s), "a PNG picture"},
        OtherFileCase{"jpeg_with_few_nuls", with_noise("\xFF\xD8\xFF\xE0\0\x10JFIF"s),
                      "a JPEG picture"},
        OtherFileCase{"pdf", with_noise("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"),
                      "a PDF document"},
        OtherFileCase{"zip", with_noise("PK\x03\x04\x14\0\0\0\x08\0notes.txt"s), "a zip archive"},
        OtherFileCase{"empty", "", "empty"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvorn::test
