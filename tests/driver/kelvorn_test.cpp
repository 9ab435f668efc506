// The built program, run as a user runs it: in a folder of its own, with
// standard input piped in. Each test compares the whole standard output, the
// exit status and every byte at the output path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "dump/settings.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "support/dialogue.h"
#include "support/documents.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::test {
namespace {

// These tests start the built program in a temporary folder and compare its output text, exit
// status and output file with what the support helpers expect. The fixture puts a valid
// presets.csv into a new folder for each test, and a test adds its own sheets and earlier outputs.
// Runs that need no timing pipe in the whole input at once, while Session feeds it line by line
// where waiting itself is tested. The order follows the program: opening the sheet, checking it,
// looking at what stands at the output path, asking, writing, then the closing prompt.
class Kelvorn : public ::testing::Test {
protected:
    // Every test can name presets.csv as a sheet that passes the check. Tests that list the folder
    // afterwards must therefore count it among the expected contents.
    void SetUp() override { write_file(dir / "presets.csv", valid_sheet().csv()); }

    // The folder becomes the current one, so relative names in args and the default output path
    // resolve inside it. With the default empty input, the question and the closing prompt meet
    // the end of input at once and the run ends by itself. A test that needs an answer has to pass
    // it, line feed included.
    RunResult kelvorn(const std::vector<std::string>& args, const std::string& input = "") {
        return run(program, args, dir.path(), input);
    }

    // A member of the fixture, so it lasts as long as one test: files left by one test cannot be
    // met by the next.
    TempDir dir;
};

// ---- path A: the sheet cannot be opened ------------------------------------

TEST_F(Kelvorn, WithoutArgumentsCannotOpen) {
    const RunResult r = kelvorn({});
    EXPECT_EQ(r.out, cannot_open("Notice: no sheet named: run kelvorn SHEET.csv [OUT.syx], or "
                                 "drop a sheet on the program\n"));
    EXPECT_EQ(r.exit_status, 1);
    // FCB1010_preset.syx is the name used when no output is given, so this is where a dump would
    // have appeared.
    EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
}

TEST_F(Kelvorn, MissingOrFolderSheetCannotOpen) {
    // The folder carries the .csv ending, so the refusal has to come from what it is and not from
    // how it is called.
    make_folder(dir / "folder.csv");
    const std::string missing =
        ": No such file or directory; check the name and the folder of "
        "the sheet\n";
    // An empty name gets the same reason as an absent file. A mistyped option reaches the program
    // as the name of a sheet, and its notice points to --help instead of the folder of the sheet.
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
        // An output is named in every case, so the check below shows that a sheet that does not
        // open leaves no empty file behind.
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
    // Row 104, column 4 is E105, the fifth of the ten channels on the last line. 0 lies just below
    // the range 1 to 16.
    write_file(dir / "bad.csv", valid_sheet().set(104, 4, "0").csv());
    // The output exists already, yet the expected text holds no question: the check ends the run
    // before the output path matters. The word "keep" would show even a file that was only opened
    // and emptied.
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

// What would convert to a dump that says something other than the sheet is
// refused, by the plain run (exit status 1, nothing written, a notice that
// names the cell) and by --check alike: a cell that says no whole number of
// its column, a line out of its place, a column added or removed, a line
// break in a quoted name.
struct Refusal {
    // Only labels the failure messages, since all cases run inside one test and would otherwise be
    // hard to tell apart.
    const char* name;
    std::string sheet;
    std::string refusal;  // the plain run's lines after "Checking for data integrity"
    std::string check;    // kelvorn --check's whole output
};

// Follows the count of errors in the last line of --check, as in "1 error" or "19 errors and 1
// warning". A warning adds to the count that is shown, but the sheets here are refused for their
// errors.
const std::string refuses = ": kelvorn refuses this sheet until the errors are fixed\n";

// One cell of line 37 (bank 3, preset 5), refused with one finding.
Refusal refused_cell(const char* name, std::size_t column, const std::string& text,
                     const std::string& cell, const std::string& finding) {
    // The same finding is said in two forms: after "Notice: " in the plain run, and after "error:
    // " with a count in --check. The caller passes the cell name by hand, so it must agree with
    // the column: column 17 on row 36 is R37. A text with a comma does not fit here, because it
    // would split into two cells of this comma sheet.
    return {name, valid_sheet().set(row_of(3, 4), column, text).csv(),
            "Invalid value found at BANK 3 - PRESET 5\nNotice: " + cell + ": " + finding + "\n",
            cell + ": error: " + finding + "\n1 error" + refuses};
}

// The valid sheet with a name on each preset line, as the example's.
std::vector<std::string> named_lines() {
    // The name becomes a further cell after the last flag, which puts it in column AE. The cases
    // below rely on that place, and on names without commas, so that the last comma of a line is
    // the one before its name.
    std::vector<std::string> lines = lines_of(valid_sheet().csv());
    for (std::size_t row = row_of(0, 0); row <= row_of(9, 9); ++row) {
        // The first preset line is row 2, so row - 1 runs from "Song 1" to "Song 100".
        lines[row] += ",Song " + std::to_string(row - 1);
    }
    return lines;
}

// Builds each broken sheet from a valid one, together with both expected outputs. Single bad cells
// come first, then damage to the layout, where one cause would otherwise show as many wrong values
// and the expected text names the cause instead.
std::vector<Refusal> refusals() {
    const std::string program_number = "write a program number from 1 to 128";
    const std::string put_back =
        "; put every preset line at its place, from bank 0, preset 1 on line 3 to bank 9, "
        "preset 10 on line 102";
    // "C3: text\n" as --check says it: "C3: error: text\n".
    const auto error = [](const std::string& finding) {
        // Only the first ": " is taken, the one after the cell name; later colons in the finding
        // stay as they are. For "C3: text" it is found at 2, so the split is at 4. A finding
        // without a cell name in front must not be passed in.
        const std::size_t after_cell = finding.find(": ") + 2;
        return finding.substr(0, after_cell) + "error: " + finding.substr(after_cell);
    };
    const std::string seven_bit = "write a number from 0 to 127";
    std::vector<Refusal> cases = {
        refused_cell("quoted_number", 17, "\"127\"", "R37",
                     "Note of bank 3, preset 5 is '\"127\"', a number in quotation marks; write "
                     "it without quotation marks: a number from 0 to 127"),
        refused_cell(
            "decimal_point", 3, "1.9", "D37",
            "PC2 of bank 3, preset 5 is '1.9', which is no whole number; " + program_number),
        refused_cell(
            "exponent", 11, "1e2", "L37",
            "ExpA ctrl of bank 3, preset 5 is '1e2', which is no whole number alone; " + seven_bit),
        refused_cell(
            "hexadecimal", 7, "0x10", "H37",
            "CC1 ctrl of bank 3, preset 5 is '0x10', which is no whole number alone; " + seven_bit),
        refused_cell("number_and_letters", 9, "12abc", "J37",
                     "CC2 ctrl of bank 3, preset 5 is '12abc', which is no whole number alone; " +
                         seven_bit),
        refused_cell("date", 8, "1/2/2020", "I37",
                     "CC1 value of bank 3, preset 5 is '1/2/2020', which is no whole number "
                     "alone; " +
                         seven_bit),
        refused_cell("formula", 4, "=A1", "E37",
                     "PC3 of bank 3, preset 5 is '=A1', a formula, not its result; save the "
                     "sheet with the values of its formulas, or " +
                         program_number),
        refused_cell("word", 28, "yes", "AC37",
                     "SW2 of bank 3, preset 5 is 'yes', which is no number; write 1 (closed) or "
                     "0 (open)"),
        refused_cell("beyond_the_column", 5, "257", "F37",
                     "PC4 of bank 3, preset 5 is '257'; " + program_number),
        refused_cell("beyond_a_flag", 18, "256", "S37",
                     "PC1 on of bank 3, preset 5 is '256'; write 1 (on) or 0 (off)"),
        refused_cell("non_breaking_space", 6,
                     "\xC2\xA0"
                     "5",
                     "G37",
                     "PC5 of bank 3, preset 5 is '\xC2\xA0"
                     "5', which holds a character that is no blank and no digit 0 to 9 (a "
                     "non-breaking space or a full-width digit, say); type the cell again: a "
                     "program number from 1 to 128"),
        refused_cell("full_width_digit", 10, "\xEF\xBC\x95", "K37",
                     "CC2 value of bank 3, preset 5 is '\xEF\xBC\x95', which holds a character "
                     "that is no blank and no digit 0 to 9 (a non-breaking space or a full-width "
                     "digit, say); type the cell again: a number from 0 to 127"),
    };
    {
        // A decimal comma can stay inside one cell only when another character divides the cells,
        // so this sheet is written with semicolons. It also shows a difference between the two
        // runs: --check opens with a note about the semicolons, and the plain run leaves it out.
        SheetGrid grid = valid_sheet();
        grid.set(row_of(3, 4), 8, "1,9");
        cases.push_back({"decimal_comma_in_a_semicolon_sheet", grid.csv("\n", ';'),
                         "Invalid value found at BANK 3 - PRESET 5\n"
                         "Notice: I37: CC1 value of bank 3, preset 5 is '1,9', which is no whole "
                         "number; " +
                             seven_bit + "\n",
                         "note: the cells are divided by semicolons, and Kelvorn reads them so\n"
                         "I37: error: CC1 value of bank 3, preset 5 is '1,9', which is no whole "
                         "number; " +
                             seven_bit + "\n1 error" + refuses});
    }
    {
        // A line deleted and one added lower down: 57 presets moved.
        std::vector<std::string> lines = lines_of(valid_sheet().csv());
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(row_of(4, 2)));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(row_of(9, 9)), lines[50]);
        const std::string finding =
            "line 45 is labelled bank 4, preset 4, but stands where bank 4, preset 3 belongs: a "
            "line above it was deleted" +
            put_back;
        // Only the first displaced line is reported, though every preset line below it moved too.
        // The deleted line is given as the cause, and the finding tells how to restore the order.
        cases.push_back({"line_deleted_and_added", text_of(lines),
                         "Line 45 is labelled bank 4, preset 4, but stands where bank 4, preset 3 "
                         "belongs: a line above it was deleted\nNotice: A45: " +
                             finding + "\n",
                         "A45: error: " + finding + "\n1 error" + refuses});
    }
    {
        std::vector<std::string> lines = lines_of(valid_sheet().set(row_of(2, 3), 2, "9").csv());
        std::swap(lines[row_of(2, 3)], lines[row_of(2, 4)]);
        const std::string finding =
            "line 26 is labelled bank 2, preset 5, but stands where bank 2, preset 4 belongs: it "
            "and line 27 were swapped" +
            put_back;
        cases.push_back({"lines_swapped", text_of(lines),
                         "Line 26 is labelled bank 2, preset 5, but stands where bank 2, preset 4 "
                         "belongs: it and line 27 were swapped\nNotice: A26: " +
                             finding + "\n",
                         "A26: error: " + finding + "\n1 error" + refuses});
    }
    {
        // Line 2 cleared and an empty column inserted before S.
        std::vector<std::string> lines = named_lines();
        lines[1] = "";
        for (std::size_t row = row_of(0, 0); row <= row_of(9, 9); ++row) {
            std::size_t at = 0;
            for (int divider = 0; divider < 18; ++divider) {
                // Each round moves to just behind the next comma, so after 18 rounds the position
                // is the start of the nineteenth cell, column S. A comma put there leaves S empty
                // and pushes the old S to T and the last flag from AD to AE, where the names were.
                at = lines[row].find(',', at) + 1;
            }
            lines[row].insert(at, ",");
        }
        const std::string finding =
            "column AE, where the names belong, holds flags on 100 preset lines; a column was "
            "added before it, so every value after it stands in the wrong column: delete the "
            "added column and save the sheet again";
        // One finding stands for all 100 preset lines, and its cell is the first of them, AE3.
        // Without it, every flag that moved could be reported by itself and hide the single cause.
        cases.push_back({"column_added_before_s", text_of(lines),
                         "Column AE, where the names belong, holds flags on 100 preset lines: a "
                         "column was added before it\nNotice: AE3: " +
                             finding + "\n",
                         "AE3: error: " + finding + "\n1 error" + refuses});
    }
    {
        std::vector<std::string> lines = named_lines();
        lines[row_of(0, 1)] =
            lines[row_of(0, 1)].substr(0, lines[row_of(0, 1)].rfind(',')) + ",\"Clean\nChorus\"";
        const std::string line_break =
            "AE4: the text in quotation marks '\"Clean' holds a line break (Alt+Enter), which "
            "ends line 4 there, so every line after it stands one line too low; remove the line "
            "break from the text\n";
        const std::string more_lines =
            "the sheet has more than 105 lines and Kelvorn reads the first 105; if a line was "
            "added above line 105, remove it\n";
        const std::string out_of_place =
            "A6: line 6 is labelled bank 0, preset 3, but stands where bank 0, preset 4 belongs: "
            "a line above it was added" +
            put_back + "\n";
        // The findings come in the order of --check: first the line break as the cause, then the
        // surplus line, then the first label out of place, and after these the cells that suffer
        // from the shift.
        std::string check = error(line_break) + "warning: " + more_lines + error(out_of_place);
        for (const char* column : {"C", "D", "E", "F", "G"}) {
            check += std::string(column) + "5: error: PC" + std::to_string(*column - 'B') +
                     " of bank 0, preset 3 is empty; " + program_number + "\n";
        }
        // An empty minimum and maximum are reported together, once for each pedal, because the
        // rule is about the pair: M5 with N5 for pedal A, P5 with Q5 for pedal B.
        for (const char* pedal : {"A", "B"}) {
            const std::string min = *pedal == 'A' ? "M5" : "P5";
            const std::string max = *pedal == 'A' ? "N5" : "Q5";
            check += min + ": error: Exp" + pedal + " min of bank 0, preset 3 is empty and Exp" +
                     pedal + " max in " + max + " is empty; Exp" + pedal +
                     " min must be below Exp" + pedal + " max, for example 0 and 127\n";
        }
        const char* channels[] = {"PC1", "PC2", "PC3",  "PC4",  "PC5",
                                  "CC1", "CC2", "ExpA", "ExpB", "Note"};
        for (int i = 0; i < 10; ++i) {
            check += std::string(1, static_cast<char>('A' + i)) + "105: error: the global value " +
                     channels[i] + " ch is 'G" + std::to_string(i + 1) +
                     "', which is no number; write a MIDI channel from 1 to 16\n";
        }
        // The plain run stops at three notices and sends the user to --check for the rest. The 19
        // errors are the line break, the label, 5 empty program numbers, 2 pedals and 10 channels;
        // the surplus line is the one warning.
        cases.push_back({"line_break_in_a_name", text_of(lines),
                         "Line 6 is labelled bank 0, preset 3, but stands where bank 0, preset 4 "
                         "belongs: a line above it was added\nNotice: " +
                             line_break + "Notice: " + more_lines + "Notice: " + out_of_place +
                             "Notice: kelvorn --check 'sheet.csv' lists every problem of the "
                             "sheet\n",
                         check + "19 errors and 1 warning" + refuses});
    }
    {
        // A spreadsheet that saved every cell in quotation marks.
        std::string quoted;
        bool cell_begins = true;
        for (const char c : valid_sheet().csv()) {
            const bool divides = c == ',' || c == '\n';
            quoted += std::string(divides != cell_begins ? 1 : 0, '"') + c;
            cell_begins = divides;
        }
        const std::string finding =
            "C3: 2810 cells hold a number in quotation marks, as this one holds '\"1\"'; write "
            "the numbers without quotation marks: save the sheet again as CSV without quotation "
            "marks around every cell\n";
        // The 2810 cells are 28 values, C to AD, on each of 100 preset lines, plus the 10
        // channels. They are reported once at the first of them, C3, instead of cell by cell.
        cases.push_back({"every_cell_quoted", quoted,
                         "Invalid value found at BANK 0 - PRESET 1\nNotice: " + finding,
                         error(finding) + "1 error" + refuses});
    }
    return cases;
}

TEST_F(Kelvorn, RefusesWhatWouldConvertWrong) {
    for (const Refusal& c : refusals()) {
        write_file(dir / "sheet.csv", c.sheet);
        write_file(dir / "out.syx", "keep");
        // The y is there although no question is expected: a refused sheet must leave the old
        // output alone even when consent is already waiting in the input.
        const RunResult r = kelvorn({"sheet.csv", "out.syx"}, "y\n");
        EXPECT_EQ(r.out, checked("sheet.csv") + c.refusal + prompt) << c.name;
        EXPECT_EQ(r.exit_status, 1) << c.name;
        EXPECT_EQ(read_file(dir / "out.syx"), "keep") << c.name;

        // The check is run on the same sheet and gets no output name. It must agree with the plain
        // run on refusing the sheet and also end with status 1.
        const RunResult check = kelvorn({"--check", "sheet.csv"});
        EXPECT_EQ(check.out, c.check) << c.name;
        EXPECT_EQ(check.exit_status, 1) << c.name;
        EXPECT_EQ(read_file(dir / "out.syx"), "keep") << c.name;
    }
}

// ---- path D: the dump is written -------------------------------------------

// Spreadsheets in many European locales divide cells by semicolons: such a
// sheet converts as its comma twin, with nothing more said.
TEST_F(Kelvorn, ASemicolonSheetConvertsAsItsCommaTwin) {
    const SheetGrid grid = worked_example();
    // Semicolons and CR LF line ends come together here. The expected text is that of any accepted
    // sheet, since the note about semicolons belongs to --check.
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
    // Stands for the start from Explorer, where the program gets a console of its own. The
    // fixture's helper passes no options, so this test calls run itself.
    dropped.own_console = true;
    const RunResult r = run(program, {"gig/set.csv"}, dir.path(), "", dropped);
    EXPECT_EQ(r.exit_status, 0);
    // The console makes a difference only on Windows. There the path in the output has a
    // backslash, though the sheet was named with a slash, and the notice gives the full path.
    // Elsewhere the dump goes to the current folder as usual.
    if (on_windows) {
        const std::string out = "gig\\FCB1010_preset.syx";
        EXPECT_EQ(r.out, data_ok("gig/set.csv") +
                             written(out, "Writing datas to ",
                                     "Notice: the dump is in " +
                                         driver::platform::full_path(dir / out) + "\n"));
        EXPECT_EQ(read_file(dir / "gig/FCB1010_preset.syx"), expected_dump(valid_sheet()));
        // A second copy in the current folder would be just as wrong as a missing one beside the
        // sheet.
        EXPECT_FALSE(exists(dir / "FCB1010_preset.syx"));
    } else {
        EXPECT_EQ(r.out, data_ok("gig/set.csv") + written("FCB1010_preset.syx"));
        EXPECT_EQ(read_file(dir / "FCB1010_preset.syx"), expected_dump(valid_sheet()));
    }
}

// kelvorn *.csv in a folder of two sheets names the second as the output:
// an existing sheet is never replaced by a dump, whatever the answer.
TEST_F(Kelvorn, AnExistingSheetIsNeverTheOutput) {
    // The ending is in capitals and the text is no sheet at all, so the refusal rests on the name
    // alone, whatever its case. The input is a bare Enter, which would count as yes if the
    // question were asked.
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

// Only a dump that holds what this run writes is replaced, after the
// question: not a sheet or a text of the user's, whatever its name, and not
// a device's backup, whose own settings the new dump would lose.
TEST_F(Kelvorn, ReplacesOnlyADumpOfItsOwn) {
    // The device's dump comes from a fixture file; where that is absent the test is skipped, not
    // failed.
    KELVORN_SKIP_WITHOUT_FIXTURE(device_dump_fixture);
    const std::string device = read_file(device_dump_fixture);
    const std::string sheet = valid_sheet().csv();
    struct Case {
        std::string out;
        std::string before;
        std::string refusal;  // empty: asked, and replaced after y
        std::string notice;   // said before the question
    };
    // Only the fourth channel differs from the sheet, so every preset stays equal and the notice
    // has to speak of the global values alone.
    const std::string other_channels = expected_dump(valid_sheet().set(104, 3, "9"));
    // Several refused files end in .syx, so their content decides and not their name. Where the
    // question is asked, the notice tells beforehand what the replacement would change. The empty
    // file holds nothing to compare and gets the question without a notice.
    const Case cases[] = {
        {"mysheet.txt", sheet,
         "'mysheet.txt' holds a preset sheet, not a preset dump: no file written; name an output "
         "file that ends in .syx\n",
         ""},
        {"notes.syx", "set list for Friday\n",
         "'notes.syx' holds text, not a preset dump: no file written; name an output file that "
         "ends in .syx\n",
         ""},
        {"two.syx", previous_dump() + previous_dump(),
         "'two.syx' holds 2 preset dumps: no file written; name an output file that ends in "
         ".syx\n",
         ""},
        {"device.syx", device,
         "'device.syx' holds the device's own settings (its global options and pedal "
         "calibration), which this dump would not keep: name another output, or keep them with "
         "--settings-from device.syx\n",
         ""},
        {"page.syx", "<!DOCTYPE html>\n<title>Set list</title>\n",
         "'page.syx' holds a page, not a preset dump: no file written; name an output file that "
         "ends in .syx\n",
         ""},
        {"earlier.syx", previous_dump(), "",
         "Notice: the new dump changes 2 presets of 'earlier.syx': bank 0, preset 1; bank 0, "
         "preset 2\n"},
        {"channels.syx", other_channels, "",
         "Notice: the new dump changes the global values of 'channels.syx', and no preset\n"},
        {"same.syx", expected_dump(valid_sheet()), "",
         "Notice: the new dump changes no preset of 'same.syx'\n"},
        {"empty.syx", "", "", ""},
    };
    for (const Case& c : cases) {
        write_file(dir / c.out, c.before);
        const RunResult r = kelvorn({"presets.csv", c.out}, "y\n");
        // A refusal takes the place of the question, and the y in the input must not bring the
        // file into danger: its bytes are compared as well as the output.
        if (c.refusal.empty()) {
            EXPECT_EQ(r.out,
                      data_ok("presets.csv") + c.notice + question(c.out) + rule + written(c.out))
                << c.out;
            EXPECT_EQ(read_file(dir / c.out), expected_dump(valid_sheet()));
        } else {
            EXPECT_EQ(r.out, data_ok("presets.csv") + c.refusal + prompt) << c.out;
            EXPECT_EQ(read_file(dir / c.out), c.before) << c.out;
        }
        EXPECT_EQ(r.exit_status, c.refusal.empty() ? 0 : 1) << c.out;
    }

    // Kept with --settings-from, the device's settings are what this run
    // writes: its backup may then be replaced by the new dump.
    write_file(dir / "backup.syx", device);
    // This reads device.syx as the loop above left it: that case was refused, so the device's
    // bytes are still there. Taking the case out of the table, or letting it be replaced, would
    // break this run.
    const RunResult r =
        kelvorn({"--settings-from", "device.syx", "presets.csv", "backup.syx"}, "y\n");
    // The line about the device settings comes between the banner and the check of the sheet. The
    // expected text therefore starts with the banner itself and cuts it off the front of
    // checked(), which begins with the same banner. The notice names five presets and counts the
    // rest: 5 + 95 = 100.
    EXPECT_EQ(r.out, banner() + "Reading device settings from 'device.syx'\n" + rule +
                         checked("presets.csv").substr(banner().size()) +
                         "Datas are OK!!! Let's write sysex file\n" + rule +
                         "Notice: the new dump changes 100 presets of 'backup.syx': bank 0, "
                         "preset 1; bank 0, preset 2; bank 0, preset 3; bank 0, preset 4; bank 0, "
                         "preset 5; and 95 more\n" +
                         question("backup.syx") + rule + written("backup.syx"));
    EXPECT_EQ(r.exit_status, 0);
    // That the file was replaced is not enough: the settings read from the new dump must equal the
    // device's own.
    EXPECT_EQ(dump::read_device_settings(read_file(dir / "backup.syx")),
              dump::read_device_settings(device));
}

// Windows names its devices AUX, NUL, COM1 and so on, with any extension and
// in any folder: writing there leaves no file, so the name is refused.
TEST_F(Kelvorn, RefusesAWindowsDeviceName) {
    KELVORN_ONLY_ON_WINDOWS("elsewhere these are names of files like any other");
    // The folder has to exist, or sub/Con.txt could fail for want of it and not for its name.
    make_folder(dir / "sub");
    // The names cover small and mixed letters, a folder in front, no extension, two extensions,
    // and a blank before the dot. In each the part before the first dot, without its closing
    // blank, is the device.
    const std::pair<std::string, std::string> cases[] = {
        {"aux.syx", "AUX"},     {"sub/Con.txt", "CON"}, {"nul", "NUL"},
        {"COM1.x.syx", "COM1"}, {"lpt9 .syx", "LPT9"},
    };
    for (const auto& [out, device] : cases) {
        const RunResult r = kelvorn({"presets.csv", out}, "y\n");
        EXPECT_EQ(r.out, data_ok("presets.csv") + "'" + out + "' names the device " + device +
                             " of Windows, not a file: no file written; name the output file "
                             "another way\n" +
                             prompt)
            << out;
        EXPECT_EQ(r.exit_status, 1);
    }
    // Nothing was written under another name either: the folder holds only the sheet and the
    // folder made above.
    EXPECT_EQ(folder_contents(dir.path()), (std::vector<std::string>{"presets.csv", "sub"}));
}

TEST_F(Kelvorn, WritesTheWorkedExampleToTheDefaultPath) {
    const SheetGrid grid = worked_example();
    write_file(dir / "example.csv", grid.csv("\r\n"));
    const RunResult r = kelvorn({"example.csv"});
    EXPECT_EQ(r.out, data_ok("example.csv") + written("FCB1010_preset.syx"));
    EXPECT_EQ(r.exit_status, 0);
    const std::string dump = read_file(dir / "FCB1010_preset.syx");
    // An assertion that ends the test, because substr below throws when the dump is shorter than
    // its start position.
    ASSERT_EQ(dump.size(), 2352u);
    // These bytes are written out here and so check the dump without the help of expected_dump.
    // The length 24 must be given: the literal starts with a zero byte, and without a count the
    // string would be empty.
    EXPECT_EQ(dump.substr(7, 24), std::string("\x00\x01\x02\x03\x04\x07\x64\x5C"
                                              "\x0B\x40\x1B\x0A\x5A\x1C\x00\x21"
                                              "\x7F\x3C\x05\x06\x07\x08\x09\x7C",
                                              24));
    EXPECT_EQ(dump, expected_dump(grid));
}

TEST_F(Kelvorn, ArgumentsAfterTheSecondMakeNoDifference) {
    // The third name is not written to, and -h is not taken as an option in that place.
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
    // A hard link is the same file under a name that has nothing in common with the first.
    // Comparing the paths as text would miss it, so this case needs the identity of the files
    // themselves.
    fs::create_hard_link(fs_path(dir / "presets.csv"), fs_path(dir / "hard.csv"));
    // The spelling sub/../presets.csv resolves on every platform only if sub exists.
    make_folder(dir / "sub");
    std::vector<std::string> spellings{"presets.csv", "./presets.csv", "sub/../presets.csv",
                                       dir / "presets.csv", "hard.csv"};
    if (!on_windows) {  // symbolic links need a privilege there
        fs::create_symlink("presets.csv", fs_path(dir / "link.csv"));
        spellings.push_back("link.csv");
    }
    for (const std::string& out : spellings) {
        // These outputs exist and end in .csv, so the rule for other sheets would fit them too.
        // The expected text shows that the comparison with the input comes first and gives the
        // closer reason.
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

// Lets the test library print the name of a case in place of its raw bytes. It is found through
// the namespace of AnswerCase and has to stay in it.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture to the table of answers, so each answer runs as a test of its own with a new
// folder and a new presets.csv.
class Answers : public Kelvorn, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, DecideOnTheExistingFile) {
    const AnswerCase& c = GetParam();
    // An earlier dump is a file the program is willing to replace. Any other content could be
    // refused before the question, and the answer would then decide nothing.
    write_file(dir / "out.syx", previous_dump());
    const RunResult r = kelvorn({"presets.csv", "out.syx"}, c.input);
    const std::string asked = data_ok("presets.csv") + question_over_previous_dump("out.syx");
    if (c.consent) {
        EXPECT_EQ(r.out, asked + rule + written("out.syx"));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));
    } else {
        EXPECT_EQ(r.out, asked + refused());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(read_file(dir / "out.syx"), previous_dump());
    }
}

// A bare Enter is yes, but a line of blanks is no, even when it ends in CR LF. The end of the
// input is no as well, so a run without a user never replaces a file. The names become parts of
// the test names and must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Lines, Answers,
    ::testing::Values(
        AnswerCase{"n", "n\n", false}, AnswerCase{"N", "N\n", false}, AnswerCase{"y", "y\n", true},
        AnswerCase{"Y", "Y\n", true}, AnswerCase{"bare_enter", "\n", true},
        AnswerCase{"bare_enter_cr_lf", "\r\n", true}, AnswerCase{"y_cr_lf", "y\r\n", true},
        // The first character that is not a blank or a tab decides.
        AnswerCase{"blank_then_y", "  y\n", true}, AnswerCase{"tab_then_y", "\ty\n", true},
        AnswerCase{"yes", "yes\n", true}, AnswerCase{"Yes", "Yes please\n", true},
        AnswerCase{"x_before_y", "xyn\n", false}, AnswerCase{"blank_then_n", "  nope yes\n", false},
        AnswerCase{"keep_my_file", "keep my file\n", false}, AnswerCase{"okay", "okay\n", false},
        AnswerCase{"stay", "stay\n", false}, AnswerCase{"blanks_cr_lf", "  \r\n", false},
        // Neither y nor n first: kept.
        AnswerCase{"q", "q\n", false}, AnswerCase{"quit", "quit\n", false},
        AnswerCase{"exit", "exit\n", false}, AnswerCase{"abort", "abort\n", false},
        AnswerCase{"oui", "oui\n", false}, AnswerCase{"ok", "  ok!\n", false},
        AnswerCase{"esc", "\x1B\n", false}, AnswerCase{"blank", " \n", false},
        AnswerCase{"tab", "\t\n", false}, AnswerCase{"end_of_input", "", false},
        AnswerCase{"end_of_input_unanswered", "abc", false},
        AnswerCase{"letter_without_enter", "n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The question and the closing prompt are on the screen while the program
// waits; after a bare Enter the closing prompt waits for a line of its own.
TEST_F(Kelvorn, WaitsWithTheQuestionAndThePromptOnScreen) {
    write_file(dir / "out.syx", previous_dump());
    Session session(program, {"presets.csv", "out.syx"}, dir.path());
    // The answer may be sent only after the question has appeared; otherwise the test would not
    // show that the program asked first. The assertion stops the test here, as the later steps
    // mean nothing without the question.
    ASSERT_TRUE(session.wait_for_output_ending(question("out.syx")));
    EXPECT_TRUE(session.still_running_after(std::chrono::milliseconds(300)));
    // While the question is open, the old file is whole: it is not emptied in advance.
    EXPECT_EQ(read_file(dir / "out.syx"), previous_dump());

    // The line feed is the whole answer here and is used up by the question. Nothing is left for
    // the closing prompt, which is why a second one is sent below.
    session.send("\n");
    ASSERT_TRUE(session.wait_for_output_ending(written("out.syx")));
    EXPECT_TRUE(session.still_running_after(std::chrono::milliseconds(300)));
    // Complete and closed before the prompt waits.
    EXPECT_EQ(read_file(dir / "out.syx"), expected_dump(valid_sheet()));

    session.send("\n");
    const RunResult r = session.finish();
    EXPECT_EQ(r.out, data_ok("presets.csv") + question_over_previous_dump("out.syx") + rule +
                         written("out.syx"));
    EXPECT_EQ(r.exit_status, 0);
}

// A line that begins with neither y nor n (a word, a blank) keeps the file,
// and its line feed goes with the answer: the closing prompt waits for a line
// of its own.
TEST_F(Kelvorn, AWordKeepsTheFileAndThePromptWaits) {
    for (const std::string answer : {"quit\n", " \n", "keep my file\n"}) {
        // The file and the session are new for each answer, so a file lost in one round would not
        // be taken for a fault of the next.
        write_file(dir / "out.syx", previous_dump());
        Session session(program, {"presets.csv", "out.syx"}, dir.path());
        ASSERT_TRUE(session.wait_for_output_ending(question("out.syx")));
        session.send(answer);
        ASSERT_TRUE(session.wait_for_output_ending(refused()));
        EXPECT_TRUE(session.still_running_after(std::chrono::milliseconds(300)));
        session.send("\n");
        const RunResult r = session.finish();
        EXPECT_EQ(r.out,
                  data_ok("presets.csv") + question_over_previous_dump("out.syx") + refused());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(read_file(dir / "out.syx"), previous_dump());
    }
}

// After y and Enter the closing prompt takes the line feed left over.
TEST_F(Kelvorn, PromptTakesTheLineFeedLeftByTheAnswer) {
    write_file(dir / "out.syx", previous_dump());
    Session session(program, {"presets.csv", "out.syx"}, dir.path());
    ASSERT_TRUE(session.wait_for_output_ending(question("out.syx")));
    // Here the y is the answer and the line feed behind it is left in the input. This differs from
    // the bare Enter and from a word, where the line feed goes with the answer.
    session.send("y\n");
    ASSERT_TRUE(session.wait_for_output_ending(prompt));
    // No second line is sent, so the program can end only by taking the line feed that was left.
    // Ten seconds give a slow machine time for that.
    EXPECT_FALSE(session.still_running_after(std::chrono::seconds(10)));
    EXPECT_EQ(session.finish().exit_status, 0);
}

TEST_F(Kelvorn, PromptWaitsForEnterOnEveryPath) {
    // A failure waits for Enter too, so that its notice can be read before a window of its own
    // closes. The status still tells of the failure after the wait.
    Session session(program, {"missing.csv"}, dir.path());
    ASSERT_TRUE(session.wait_for_output_ending(
        cannot_open("Notice: unable to open 'missing.csv': No such file or directory; check the "
                    "name and the folder of the sheet\n")));
    EXPECT_TRUE(session.still_running_after(std::chrono::milliseconds(300)));
    session.send("\n");
    EXPECT_EQ(session.finish().exit_status, 1);
}

// A symbolic link to nothing holds nothing to lose: asked about, as
// anything at the output path is.
TEST_F(Kelvorn, AsksAboutALinkToNothing) {
    KELVORN_SKIP_ON_WINDOWS("symbolic links need a privilege");
    std::filesystem::create_symlink("nowhere/target.syx", fs_path(dir / "dangling.syx"));
    // The link exists though its target does not, so a test that follows the link would find
    // nothing and skip the question. There is no dump to compare, hence no notice, and the empty
    // input keeps the link.
    const RunResult r = kelvorn({"presets.csv", "dangling.syx"}, "");
    EXPECT_EQ(r.out, data_ok("presets.csv") + question("dangling.syx") + refused());
    EXPECT_EQ(r.exit_status, 1);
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
    // Nothing exists at either path, so no question comes. The line about writing appears first
    // and the reason follows it, and an empty name gives the same reason as a missing folder.
    const Case cases[] = {
        {"missing/out.syx", "", "", "No such file or directory"},
        {"", "", "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const RunResult r = kelvorn({"presets.csv", c.out}, c.input);
        EXPECT_EQ(r.out, data_ok("presets.csv") + c.asked + "Writing datas to " + c.out + "\n" +
                             rule + "Unable to open file '" + c.out + "' for writing: " + c.reason +
                             "\n" + prompt)
            << c.out;
        EXPECT_EQ(r.exit_status, 1);
    }
    // The program reports the missing folder and does not create it.
    EXPECT_FALSE(exists(dir / "missing"));
}

// A folder is refused before the question, with one line.
TEST_F(Kelvorn, AFolderIsNoOutput) {
    make_folder(dir / "folder");
    make_folder(dir / "gig.syx");
    // The trailing slash, a folder with the ending of a dump and the current folder itself must
    // all be recognised. The text repeats the name as it was typed.
    for (const std::string out : {"folder", "folder/", "gig.syx", "."}) {
        const RunResult r = kelvorn({"presets.csv", out}, "y\n");
        EXPECT_EQ(r.out, data_ok("presets.csv") + "'" + out +
                             "' is a folder, not a file: no file written; name a file in that "
                             "folder\n" +
                             prompt)
            << out;
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_EQ(folder_contents(dir.path()),
              (std::vector<std::string>{"folder", "gig.syx", "presets.csv"}));
}

TEST_F(Kelvorn, FullDiskIsNeverReportedAsSuccess) {
    KELVORN_SKIP_ON_WINDOWS("no device that is always full (/dev/full)");
    // This device can be opened, but every write to it fails for lack of space. The line about
    // writing has therefore already been printed when the failure is known, and success may be
    // told only once the bytes have been accepted. The question comes first because something
    // exists at that path.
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
    // The limit applies to address space, not to memory in use, so such a build could not even
    // start under it.
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    const SheetGrid grid = valid_sheet();
    const std::string text = grid.csv();
    // Just under the 64 MiB that is read of a sheet.
    const std::string huge_line(std::size_t{60} << 20, 'x');
    write_file(dir / "huge.csv", huge_line + text.substr(text.find('\n')));
    RunOptions options;
    // 128 << 20 is 134,217,728 bytes, against 62,914,560 for the long line. Keeping two copies of
    // that line would leave about 8 MiB for everything else.
    options.memory_limit = std::size_t{128} << 20;
    const RunResult r = run(program, {"huge.csv"}, dir.path(), "", options);
    EXPECT_EQ(r.out, data_ok("huge.csv") + written("FCB1010_preset.syx"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "FCB1010_preset.syx"), expected_dump(grid));
#endif
}

}  // namespace
}  // namespace kelvorn::test
