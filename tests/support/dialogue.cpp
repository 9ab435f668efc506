/*
 * Builds the console text that tests compare with a program's output, in stages that extend one
 * another: checked begins with banner, data_ok continues checked, and the later stages are pieces
 * to append. It also makes the dumps and the sheet that tests use as expected or earlier files.
 */
#include "support/dialogue.h"

#include <gtest/gtest.h>

#include "dump/decoder.h"
#include "support/reference_dump.h"

namespace kelvorn::test {

std::string banner() {
    std::string text(47, '\n');
    for (int i = 0; i < 4; ++i) {
        text += rule;
    }
    text += "Kelvorn v0.2 - team@kelvorn.org\n";
    for (int i = 0; i < 4; ++i) {
        text += rule;
    }
    return text + "\n";
}

std::string cannot_open(const std::string& notices) {
    return banner() + "Unable to open file. EXIT\n\n" + rule + notices + prompt;
}

std::string checked(const std::string& sheet_arg) {
    return banner() + "Parsing file '" + sheet_arg + "'\n" + rule +
           "Checking for data integrity\n" + rule;
}

std::string data_ok(const std::string& sheet_arg) {
    return checked(sheet_arg) + "Datas are OK!!! Let's write sysex file\n" + rule;
}

std::string question(const std::string& out) {
    return "File " + out + " already exists. Confirm overwrite? [Y/n] ";
}

// The count and the two presets are fixed text, so they hold only while worked_example() and
// valid_sheet() differ in just those presets.
std::string question_over_previous_dump(const std::string& out) {
    return "Notice: the new dump changes 2 presets of '" + out +
           "': bank 0, preset 1; bank 0, preset 2\n" + question(out);
}

std::string written(const std::string& out, const std::string& announcement,
                    const std::string& notices) {
    return announcement + out + "\n" + rule + "Job done! Enjoy!\n\n" + notices + prompt;
}

std::string refused() {
    return rule + "Aborting... no file written\n" + prompt;
}

const std::string& previous_dump() {
    // Built on the first call, so it does not depend on the order in which globals of different
    // files are initialised; the returned reference stays valid between tests.
    static const std::string dump = expected_dump(worked_example());
    return dump;
}

const std::string& previous_sheet() {
    static const std::string sheet = dump::decode(previous_dump()).sheet;
    return sheet;
}

std::string expected_dump(const SheetGrid& grid) {
    std::string message;
    const auto table = checked_table(grid.csv(), &message);
    EXPECT_EQ(message, "");
    return reference_dump(*table);
}

}  // namespace kelvorn::test
