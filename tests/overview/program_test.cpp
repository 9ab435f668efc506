// kelvorn-overview, run as a user runs it: in a folder of its own, with
// standard input piped in. Each test compares the whole standard output, the
// exit status and every byte at the output path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "overview/html.h"
#include "overview/page.h"
#include "sheet/reader.h"
#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

// Builds the expected output from helpers that follow the stages of a run: the lines for reading a
// sheet or a dump, then the written page, the question or a refusal. Expected pages come from
// page_of, which takes the same sheet text through the library in process, and a golden file pins
// the example's page to fixed bytes. The fixture puts the example sheet into the folder before
// each test, so a test that lists the folder must count presets.csv. The program's path and the
// source folder come from macros that the build has to define.
const std::string overview_program = KELVORN_OVERVIEW_EXE;
const std::string example_path = std::string(KELVORN_SOURCE_DIR) + "/examples/presets.csv";
const std::string golden_path =
    std::string(KELVORN_SOURCE_DIR) + "/tests/fixtures/presets-overview.html";

// The output of a sheet's run up to its check. An output name that is no page is refused before
// this text, with the banner alone; an existing file that must not be replaced is refused after
// it.
std::string parsed(const std::string& sheet) {
    return banner() + "Parsing file '" + sheet + "'\n" + rule + "Checking for data integrity\n" +
           rule;
}

// Printed before the dump is checked, so a "Not a preset dump" refusal follows it directly.
std::string read_dump(const std::string& dump) {
    return banner() + "Reading dump '" + dump + "'\n" + rule;
}

// Kept apart from read_dump because a run with --names-from prints its own line between the two.
std::string decoded(const std::string& dump) {
    return read_dump(dump) + "Decoding presets\n" + rule;
}

// The path must be spelled as the program names it: relative for a relative input, with its folder
// when the input was given with one.
std::string page_written(const std::string& out) {
    return written(out, "Writing page to ");
}

// The page the model makes of a sheet's text, with or without its names.
std::string page_of(const std::string& csv, const std::string& source, bool with_names) {
    std::string message;
    const auto table = checked_table(csv, &message);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that has a result.
    EXPECT_EQ(message, "");
    sheet::Sheet sheet;
    // The text is read a second time for its names, which come from the Sheet and not from the
    // checked table.
    sheet::read_sheet(csv, sheet);
    return overview::page_text(
        overview::make_overview(*table, with_names ? &sheet.names : nullptr, source));
}

// GoogleTest makes a new object for each test, so a test may overwrite or add files without
// disturbing the next one.
class KelvornOverview : public ::testing::Test {
protected:
    void SetUp() override {
        // Also kept in memory, so that a test can check afterwards that the sheet on disk still
        // has these bytes.
        example = read_file(example_path);
        write_file(dir / "presets.csv", example);
    }

    // The program gets the test's folder to run in, so arguments such as "presets.csv" need no
    // folder, and the paths it prints can be compared as plain text.
    RunResult overview(const std::vector<std::string>& args, const std::string& input = "") {
        return run(overview_program, args, dir.path(), input);
    }

    TempDir dir;
    std::string example;
};

// ---- the page ----------------------------------------------------------------

// The golden file is the page of the example, made by this program; after a
// deliberate change of the page, write it again with
//   build/kelvorn-overview examples/presets.csv tests/fixtures/presets-overview.html
TEST_F(KelvornOverview, ExamplesPageIsTheGoldenFile) {
    const RunResult r = overview({"presets.csv"});
    EXPECT_EQ(r.out, parsed("presets.csv") + page_written("presets.html"));
    EXPECT_EQ(r.exit_status, 0);
    const std::string page = read_file(dir / "presets.html");
    // The two comparisons catch different things. page_of would follow any change of the page
    // writer, which only the golden file notices; page_of in turn ties the program's page to what
    // the library makes of the same text.
    EXPECT_EQ(page, read_file(golden_path));
    EXPECT_EQ(page, page_of(example, "presets.csv", true));
    // Listing the folder shows that the run leaves no other file behind, such as a temporary one.
    EXPECT_EQ(folder_contents(dir.path()),
              (std::vector<std::string>{"presets.csv", "presets.html"}));
}

// The dump of the example gives the example's page without its names: the
// same values, from the same table.
TEST_F(KelvornOverview, DumpsPageIsTheSheetsWithoutNames) {
    write_file(dir / "presets.syx", convert_sheet(example));
    const RunResult r = overview({"presets.syx"});
    EXPECT_EQ(r.out, decoded("presets.syx") + page_written("presets.html"));
    EXPECT_EQ(r.exit_status, 0);
    const std::string page = read_file(dir / "presets.html");
    // Two ways to the same page: the sheet with its names removed, and the full sheet with its
    // names left out of the model. Both must match the dump's page, so removing names changes no
    // value.
    EXPECT_EQ(page, page_of(without_names(example), "presets.syx", false));
    EXPECT_EQ(page, page_of(example, "presets.syx", false));
    EXPECT_EQ(page.find("Midnight Train"), std::string::npos);
}

// A dump is told from a sheet by its content, whatever its name.
TEST_F(KelvornOverview, TellsADumpFromASheetByItsContent) {
    // Each name contradicts its content, so a program that went by the extension would fail both
    // runs.
    write_file(dir / "sheet.syx", example);
    write_file(dir / "dump.csv", convert_sheet(example));
    const RunResult sheet = overview({"sheet.syx", "sheet.html"});
    EXPECT_EQ(sheet.out, parsed("sheet.syx") + page_written("sheet.html"));
    EXPECT_EQ(read_file(dir / "sheet.html"), page_of(example, "sheet.syx", true));
    const RunResult dump = overview({"dump.csv", "dump.html"});
    EXPECT_EQ(dump.out, decoded("dump.csv") + page_written("dump.html"));
    EXPECT_EQ(read_file(dir / "dump.html"), page_of(example, "dump.csv", false));
}

// A SysEx librarian's file may begin with a line end: it is a dump all the
// same, as kelvorn-decode reads it, and --names-from puts the names that
// the dump lacks back on its page.
TEST_F(KelvornOverview, ALibrariansDumpWithNamesFromItsSheet) {
    // The two bytes in front move the dump to offset 2, which is where the notice below gets
    // "0x002" and "2 blanks or line ends".
    write_file(dir / "saved.syx", "\r\n" + convert_sheet(example));
    const RunResult r = overview({"--names-from", "presets.csv", "saved.syx"});
    // The names are read after the dump and before it is decoded. The notice comes before the page
    // is written and leaves the exit status at 0.
    EXPECT_EQ(r.out, read_dump("saved.syx") + "Reading names from 'presets.csv'\n" + rule +
                         "Decoding presets\n" + rule +
                         "Notice: besides the preset dump at offset 0x002, the file holds 2 "
                         "blanks or line ends, which are left out\n" +
                         page_written("saved.html"));
    EXPECT_EQ(r.exit_status, 0);
    // The names are the sheet's, but the source shown is still the dump.
    EXPECT_EQ(read_file(dir / "saved.html"), page_of(example, "saved.syx", true));
}

// --names-from takes whatever names the sheet holds: the first preset's
// alone, or none, when the page is the dump's without names.
TEST_F(KelvornOverview, NamesFromASheetOfFewNamesOrNone) {
    const SheetGrid nameless = valid_sheet();
    SheetGrid first = valid_sheet();
    // Column 30 holds the name. It is the only difference between the two sheets, so one dump
    // serves for both.
    first.set(row_of(0, 0), 30, "Intro");
    write_file(dir / "device.syx", convert_sheet(nameless.csv()));
    const struct {
        std::string names;
        std::string csv;
        std::string page;
    } cases[] = {{"first.csv", first.csv(), "first.html"},
                 {"nameless.csv", nameless.csv(), "nameless.html"}};
    for (const auto& c : cases) {
        write_file(dir / c.names, c.csv);
        const RunResult r = overview({"--names-from", c.names, "device.syx", c.page});
        EXPECT_EQ(r.out, read_dump("device.syx") + "Reading names from '" + c.names + "'\n" + rule +
                             "Decoding presets\n" + rule + page_written(c.page))
            << c.names;
        EXPECT_EQ(r.exit_status, 0);
        // The sheet's text can stand in for the dump here, because the dump was made from the same
        // values; only the source name has to be the dump's.
        EXPECT_EQ(read_file(dir / c.page), page_of(c.csv, "device.syx", true)) << c.names;
    }
    EXPECT_NE(read_file(dir / "first.html").find("<span class=\"sw\">1</span>Intro</p>"),
              std::string::npos);
    // A sheet without a single name must give the same page as no names at all.
    EXPECT_EQ(read_file(dir / "nameless.html"), page_of(nameless.csv(), "device.syx", false));
}

// A sheet as spreadsheets save it in many European locales on Windows:
// divided by semicolons, its names in Windows-1252.
TEST_F(KelvornOverview, NamesOfASemicolonSheetInWindows1252) {
    SheetGrid grid = valid_sheet();
    // The byte E9 is é in Windows-1252 and would not be valid UTF-8 in this place. The second name
    // contains a semicolon, so its quotes keep it in one cell once semicolons divide the sheet.
    grid.set(row_of(0, 0), 30, "Caf\xE9 Jazz").set(row_of(4, 2), 30, "\"Verse; <clean>\"");
    std::string csv = grid.csv("\r\n");
    // The swap ignores quotes, so a comma inside a name would be changed too; the names set above
    // have none.
    std::replace(csv.begin(), csv.end(), ',', ';');
    write_file(dir / "europe.csv", csv);
    const RunResult r = overview({"europe.csv"});
    EXPECT_EQ(r.out, parsed("europe.csv") + page_written("europe.html"));
    EXPECT_EQ(r.exit_status, 0);
    const std::string page = read_file(dir / "europe.html");
    EXPECT_EQ(page, page_of(csv, "europe.csv", true));
    // The name must come out as UTF-8. This is the form of page 1, where the switch number stands
    // inside the name's paragraph.
    EXPECT_NE(page.find("<span class=\"sw\">1</span>Caf\u00e9 Jazz</p>"), std::string::npos);
    // The form of a bank page, where the name follows the tag directly. The sheet's quotes are
    // gone, and the angle brackets are escaped.
    EXPECT_NE(page.find("<p class=\"name\">Verse; &lt;clean&gt;</p>"), std::string::npos);
}

// ---- where the page goes -------------------------------------------------------

TEST_F(KelvornOverview, DefaultPageIsBesideTheInput) {
    // The folder's name has a dot and the file's has none: cutting the whole path at its last dot
    // would give "sets.html" instead of "sets.v2/friday.html".
    make_folder(dir / "sets.v2");
    write_file(dir / "sets.v2/friday", example);
    struct Case {
        std::string input;
        std::string page;  // as the program names it
        std::string file;  // where the test finds it
        std::string source;
    };
    const Case cases[] = {
        {"sets.v2/friday", "sets.v2/friday.html", dir / "sets.v2/friday.html", "friday"},
        {dir / "presets.csv", dir / "presets.html", dir / "presets.html", "presets.csv"},
    };
    for (const Case& c : cases) {
        const RunResult r = overview({c.input});
        EXPECT_EQ(r.out, parsed(c.input) + page_written(c.page));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(c.file), page_of(example, c.source, true));
    }
}

TEST_F(KelvornOverview, OutputThatIsNoPageIsRefusedWithOneLine) {
    write_file(dir / "keep.txt", "keep");
    for (const std::string out : {"keep.txt", "presets.csv", "out", "out.html.bak", "sub/.html"}) {
        // A yes waits on standard input, so a run that asked and then wrote would be caught.
        const RunResult r = overview({"presets.csv", out}, "y\n");
        // Only the banner comes first: the name is refused before the sheet is announced.
        // "sub/.html" fails by its name too, having nothing before the extension, and the folder
        // that does not exist goes unmentioned.
        EXPECT_EQ(r.out, banner() + "'" + out +
                             "' does not end in .html or .htm: no file written; name a page such "
                             "as presets.html\n" +
                             prompt)
            << out;
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_EQ(read_file(dir / "keep.txt"), "keep");
    EXPECT_EQ(read_file(dir / "presets.csv"), example);
    EXPECT_EQ(folder_contents(dir.path()), (std::vector<std::string>{"keep.txt", "presets.csv"}));
}

// Only a page that kelvorn-overview wrote is replaced by a page: a dump or
// a sheet saved under a page's name is kept, whatever the answer, and so is
// any other page (a set list named like the sheet, a page written by hand).
TEST_F(KelvornOverview, ReplacesOnlyAPageOfItsOwn) {
    const std::string dump = convert_sheet(example);
    const std::string no_file = ": no file written; name another page, such as presets.html\n";
    struct Case {
        std::string out;
        std::string before;
        std::string refusal;
    };
    // The wording depends on what the file holds: a dump, plain text, or a page without this
    // program's mark. "hand.htm" begins with a byte order mark and an empty line and has no
    // doctype, and must still be taken for a page.
    const Case cases[] = {
        {"set.html", dump, "'set.html' holds a preset dump, not a page" + no_file},
        {"notes.htm", "Friday: bring the spare cable\n",
         "'notes.htm' holds text, not a page" + no_file},
        {"presets.html", "<!DOCTYPE html>\n<title>Set list for Friday</title>\n",
         "'presets.html' holds a page that kelvorn-overview did not write" + no_file},
        {"hand.htm", "\xEF\xBB\xBF\n<html><body>Setlist</body></html>\n",
         "'hand.htm' holds a page that kelvorn-overview did not write" + no_file},
    };
    for (const Case& c : cases) {
        write_file(dir / c.out, c.before);
        const RunResult r = overview({"presets.csv", c.out}, "y\n");
        // The refusal follows the sheet's check and takes the place of the question, so the
        // waiting yes is never used.
        EXPECT_EQ(r.out, parsed("presets.csv") + c.refusal + prompt) << c.out;
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(read_file(dir / c.out), c.before);
    }

    // A folder is refused before the question, with one line.
    make_folder(dir / "pages.html");
    const RunResult r = overview({"presets.csv", "pages.html"}, "y\n");
    EXPECT_EQ(r.out, parsed("presets.csv") +
                         "'pages.html' is a folder, not a file: no file written; name a file in "
                         "that folder\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
}

TEST_F(KelvornOverview, AnyCaseOfHtmlOrHtmIsAPage) {
    for (const std::string out : {"a.htm", "B.HTML", "c.Htm"}) {
        const RunResult r = overview({"presets.csv", out});
        EXPECT_EQ(r.out, parsed("presets.csv") + page_written(out));
        EXPECT_EQ(r.exit_status, 0);
        // The same bytes under three output names: the page shows the name of its source, not its
        // own.
        EXPECT_EQ(read_file(dir / out), read_file(golden_path));
    }
}

// A page never replaces the sheet or the dump it shows, however the output
// path names it.
TEST_F(KelvornOverview, NeverReplacesItsInput) {
    write_file(dir / "presets.syx", convert_sheet(example));
    // A hard link is a second name for the same file, so comparing paths as text would miss that
    // input and output are one. The link's .html ending also gets it past the check of the output
    // name.
    std::filesystem::create_hard_link(fs_path(dir / "presets.csv"), fs_path(dir / "sheet.html"));
    std::filesystem::create_hard_link(fs_path(dir / "presets.syx"), fs_path(dir / "dump.htm"));
    // A sheet under a page's name lets one path be both input and output.
    write_file(dir / "page.html", example);
    struct Case {
        std::string input;
        std::string out;
        std::string before;
        std::string what;
    };
    const Case cases[] = {
        {"presets.csv", "sheet.html", parsed("presets.csv"), "the sheet"},
        {"presets.syx", "./dump.htm", decoded("presets.syx"), "the dump"},
        {"page.html", "page.html", parsed("page.html"), "the sheet"},
    };
    for (const Case& c : cases) {
        const RunResult r = overview({c.input, c.out}, "y\n");
        // dump.htm also holds a dump, yet the message is that it is the input itself, so that
        // check comes before the one on the file's content.
        EXPECT_EQ(r.out, c.before + "'" + c.out + "' is " + c.what +
                             " itself: no file written; name another output file\n" + prompt)
            << c.out;
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_EQ(read_file(dir / "presets.csv"), example);
    EXPECT_EQ(read_file(dir / "page.html"), example);
    EXPECT_EQ(read_file(dir / "presets.syx"), convert_sheet(example));
}

TEST_F(KelvornOverview, AsksBeforeReplacingAPage) {
    struct Case {
        std::string input;
        bool replaced;
    };
    for (const Case& c : {Case{"y\n", true}, Case{"\n", true}, Case{"n\n", false},
                          Case{"quit\n", false}, Case{"", false}}) {
        // Written anew for each answer, because a yes replaces it. It has to pass for a page of
        // the program's own, or the run would refuse it without asking.
        write_file(dir / "presets.html", previous_page);
        const RunResult r = overview({"presets.csv"}, c.input);
        const std::string asked = parsed("presets.csv") + question("presets.html");
        // An accepted question is closed with a rule before the page is written. A declined one
        // ends in the refusal, with status 1 and the earlier page kept.
        EXPECT_EQ(r.out,
                  c.replaced ? asked + rule + page_written("presets.html") : asked + refused());
        EXPECT_EQ(r.exit_status, c.replaced ? 0 : 1);
        EXPECT_EQ(read_file(dir / "presets.html"),
                  c.replaced ? read_file(golden_path) : previous_page);
    }
}

// ---- refusals: nothing is written ---------------------------------------------

// A sheet is refused with kelvorn's own lines, a dump with kelvorn-decode's.
TEST_F(KelvornOverview, RefusesWhatKelvornOrKelvornDecodeRefuses) {
    make_folder(dir / "folder.csv");
    const std::string dump = convert_sheet(example);
    // Row 36 and column 12, counted from 0, are cell M37 in the notice, and 128 is one above the
    // range it names. In the next sheet, row 104 and column 4 are E105, the fifth channel.
    write_file(dir / "bad.csv", valid_sheet().set(36, 12, "128").csv("\r\n"));
    write_file(dir / "bad-global.csv", valid_sheet().set(104, 4, "0").csv());
    // 100 bytes end at offset 0x064, the figure in the message.
    write_file(dir / "short.syx", dump.substr(0, 100));
    // One byte is replaced by one byte, so the length stays right and the dump is refused for the
    // byte alone.
    write_file(dir / "high.syx", std::string(dump).replace(0x400, 1, 1, '\x90'));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The start of each output shows how far the run came: a missing argument or a file that
    // cannot be opened follows the banner, a bad value follows the sheet's check, and a bad dump
    // stops before "Decoding presets".
    const Case cases[] = {
        {{},
         banner() + "No sheet or dump named: kelvorn-overview SHEET.csv|DUMP.syx [OUT.html]\n" +
             "Notice: drop a sheet or a dump on the program, or run kelvorn-overview "
             "SHEET.csv|DUMP.syx [OUT.html]\n" +
             prompt},
        {{"missing.csv"},
         banner() + "Unable to open file 'missing.csv': No such file or directory\n" + prompt},
        {{"--chek", "out.html"},
         banner() + "Unable to open file '--chek': No such file or directory\n" +
             "Notice: '--chek' is no option of kelvorn-overview and no file; kelvorn-overview "
             "--help lists the options\n" +
             prompt},
        {{"folder.csv", "out.html"},
         banner() + "Unable to open file 'folder.csv': Is a directory\n" + prompt},
        {{"bad.csv", "out.html"},
         parsed("bad.csv") +
             "Invalid value found at BANK 3 - PRESET 5\n"
             "Notice: M37: ExpA min of bank 3, preset 5 is '128'; write a number from 0 to 127\n" +
             prompt},
        {{"bad-global.csv", "out.html"},
         parsed("bad-global.csv") +
             "Invalid Global value found\n"
             "Notice: E105: the global value PC5 ch is '0'; write a MIDI channel from 1 to 16\n" +
             prompt},
        {{"short.syx", "out.html"},
         read_dump("short.syx") +
             "Not a preset dump: wrong length, the file ends at offset 0x064 after 100 bytes; a "
             "dump has 2352 bytes\n" +
             prompt},
        {{"high.syx", "out.html"},
         read_dump("high.syx") +
             "Not a preset dump: byte 0x90 at offset 0x400 between F0 and F7, where every byte "
             "is below 0x80\n" +
             prompt},
    };
    for (const Case& c : cases) {
        const RunResult r = overview(c.args, "y\n");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(exists(dir / "out.html"));
        // missing.html is the default page for missing.csv, the one case that names a file but no
        // output.
        EXPECT_FALSE(exists(dir / "missing.html"));
    }
}

TEST_F(KelvornOverview, PageThatCannotBeWrittenEndsWithItsReason) {
    // The name is a proper page name and no such file exists, so nothing is refused early: the
    // sheet is checked and the writing line is already out when opening the file fails.
    const RunResult r = overview({"presets.csv", "missing/out.html"});
    EXPECT_EQ(r.out, parsed("presets.csv") + "Writing page to missing/out.html\n" + rule +
                         "Unable to open file 'missing/out.html' for writing: No such file or "
                         "directory\n" +
                         prompt);
    EXPECT_EQ(r.exit_status, 1);
    // The missing folder is not created to make room for the page.
    EXPECT_FALSE(exists(dir / "missing"));
}

TEST_F(KelvornOverview, HelpAndVersionOnlyPrint) {
    // The sheet named after --help must be ignored; otherwise presets.html would turn up in the
    // folder listing at the end.
    const RunResult help = overview({"--help", "presets.csv"});
    // Searching backwards from position 0 can match only at the very start, so the usage line must
    // come first, without a banner.
    EXPECT_EQ(
        help.out.rfind("Usage: kelvorn-overview [OPTION]... SHEET.csv|DUMP.syx [OUT.html]\n", 0),
        0u);
    EXPECT_NE(help.out.find("must end in .html or .htm"), std::string::npos);
    EXPECT_EQ(help.exit_status, 0);
    const RunResult version = overview({"-V"});
    EXPECT_EQ(version.out,
              "kelvorn-overview " + std::string(KELVORN_VERSION) + "\n" + licence_lines);
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(folder_contents(dir.path()), std::vector<std::string>{"presets.csv"});
}

}  // namespace
}  // namespace kelvorn::test
