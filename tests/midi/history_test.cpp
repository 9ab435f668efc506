// The device's history: which files belong to it, in what order, which go
// past the limit, and keeping a dump in a folder of the test's own.
#include "midi/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "owner_words.h"
#include "support/documents.h"
#include "support/files.h"

namespace kelvorn::midi {
namespace {

using kelvorn::test::read_file;
using kelvorn::test::TempDir;
using kelvorn::test::write_file;

// Keeps the order of the dumps, so comparing its result checks the sorting as well as the choice
// of files.
std::vector<std::string> names_of(const std::vector<KeptDump>& kept) {
    std::vector<std::string> names;
    for (const KeptDump& dump : kept) {
        names.push_back(dump.name);
    }
    return names;
}

// The tests hold dumps as strings, to compare them with what read_file gives, while
// keep_in_history takes bytes; a char of 0x80 or above keeps its bit pattern in the conversion.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Only names of the history's own shape count, in the order they were kept:
// a later dump of the same second after the first, the tenth after the
// second.
TEST(History, ItsFilesAreKnownByNameAndOrderedByTime) {
    // The names go in out of order, so the order expected below has to come from history_files.
    // Sorting them as text would put -10 before -2; the number has to be compared as a number.
    const std::vector<KeptDump> kept = history_files({
        "2026-12-17_14-03-22-10.syx",
        "2026-12-17_14-03-22-2.syx",
        "2026-12-17_14-03-22.syx",
        "2026-12-16_09-00-00.syx",
        ".kelvorn-a1b2c3",             // a temporary file being written
        "2026-12-17_14-03-22-1.syx",   // the first has no number
        "2026-12-17_14-03-22-02.syx",  // nor a number with a leading zero
        "2026-12-17_14-03-22.csv",     // a sheet of the user's
        "2026-12-17 14-03-22.syx",     // a name of the user's
        "2026-12-17_14-03.syx",
        "backup.syx",
        "interfaces.txt",
    });
    EXPECT_EQ(names_of(kept), (std::vector<std::string>{
                                  "2026-12-16_09-00-00.syx", "2026-12-17_14-03-22.syx",
                                  "2026-12-17_14-03-22-2.syx", "2026-12-17_14-03-22-10.syx"}));
    // Stops the test here on a wrong count, since the lines below index up to kept[3].
    ASSERT_EQ(kept.size(), 4u);
    // The stamp is rebuilt from the file's name, with a space for the underscore and colons in the
    // time; minute() and day() are shorter cuts of it.
    EXPECT_EQ(kept[1].stamp, "2026-12-17 14:03:22");
    EXPECT_EQ(kept[1].minute(), "2026-12-17 14:03");
    EXPECT_EQ(kept[1].day(), "2026-12-17");
    EXPECT_EQ(kept[3].number, 10u);

    // A second with no dump yet gets the plain name. For 14:03:22 the plain name, 2 and 10 are
    // taken, so the new dump gets 3, the first free number, and not 11.
    EXPECT_EQ(history_name("2026-12-18 08:15:00", kept), "2026-12-18_08-15-00.syx");
    EXPECT_EQ(history_name("2026-12-17 14:03:22", kept), "2026-12-17_14-03-22-3.syx");
}

// One row of the table: the names in the folder, how many may stay, and the names expected to go,
// oldest first.
struct LimitCase {
    const char* what;
    std::vector<std::string> kept;  // oldest first
    std::size_t limit;
    std::vector<std::string> going;
};

TEST(History, PastTheLimitTheOldestGoButTheNewestOfEachDayStays) {
    // In the third row five dumps face a limit of 3, so two must go: the 15th has a single dump,
    // which stays, 10:00 of the 16th goes, 11:00 stays as that day's newest, and 10:00 of the 17th
    // goes. In the fourth row each dump is its day's newest, so three stay despite a limit of 2.
    const std::vector<LimitCase> cases = {
        {"within the limit", {"2026-12-17_10-00-00.syx", "2026-12-17_11-00-00.syx"}, 2, {}},
        {"the oldest of a day go first",
         {"2026-12-16_10-00-00.syx", "2026-12-16_11-00-00.syx", "2026-12-16_12-00-00.syx",
          "2026-12-17_10-00-00.syx"},
         2,
         {"2026-12-16_10-00-00.syx", "2026-12-16_11-00-00.syx"}},
        {"a day's newest is passed over for a later day's older",
         {"2026-12-15_10-00-00.syx", "2026-12-16_10-00-00.syx", "2026-12-16_11-00-00.syx",
          "2026-12-17_10-00-00.syx", "2026-12-17_11-00-00.syx"},
         3,
         {"2026-12-16_10-00-00.syx", "2026-12-17_10-00-00.syx"}},
        {"one dump a day stays past the limit",
         {"2026-12-15_10-00-00.syx", "2026-12-16_10-00-00.syx", "2026-12-17_10-00-00.syx"},
         2,
         {}},
        {"a later dump of the same second is newer",
         {"2026-12-17_10-00-00.syx", "2026-12-17_10-00-00-2.syx"},
         1,
         {"2026-12-17_10-00-00.syx"}},
    };
    for (const LimitCase& c : cases) {
        EXPECT_EQ(past_the_limit(history_files(c.kept), c.limit), c.going) << c.what;
    }
}

TEST(History, ItsFolderIsInTheDataFolder) {
    // A slash already at the end is not doubled.
    EXPECT_EQ(history_folder("/home/ana/.local/share"), "/home/ana/.local/share/kelvorn");
    EXPECT_EQ(history_folder("/home/ana/.local/share/"), "/home/ana/.local/share/kelvorn");
    // The separator follows the path given and not the platform the test runs on: both styles are
    // expected in the same run.
    EXPECT_EQ(history_folder("C:\\Users\\Ana\\AppData\\Local"),
              "C:\\Users\\Ana\\AppData\\Local\\kelvorn");
    // With no data folder there is no history folder either, rather than a "/kelvorn" at the root.
    EXPECT_EQ(history_folder(""), "");
    EXPECT_EQ(history_path("C:\\Users\\Ana\\AppData\\Local\\kelvorn", "2026-12-17_14-03-22.syx"),
              "C:\\Users\\Ana\\AppData\\Local\\kelvorn\\2026-12-17_14-03-22.syx");
}

// A dump is kept whole in a folder made for it; the same dump again is not;
// a changed one is, and the listing names what changed.
TEST(History, KeepsEachStateOfTheDeviceOnce) {
    TempDir dir;
    const std::string folder = history_folder(dir / "data");
    const std::string dump = test::dump_text();
    std::string changed = dump;
    // One changed byte is enough to make another state; the listing below places offset 0x400 in
    // bank 5, preset 6.
    changed[0x400] = 0x05;

    const Keeping first = keep_in_history(folder, bytes_of(dump), "2026-12-16 20:11:05");
    EXPECT_EQ(first.outcome, Keeping::kept);
    EXPECT_EQ(first.path, folder + "/2026-12-16_20-11-05.syx");
    EXPECT_EQ(read_file(first.path), dump);

    // A later time alone does not make a new dump: the path returned is that of the file already
    // there.
    const Keeping again = keep_in_history(folder, bytes_of(dump), "2026-12-17 14:03:00");
    EXPECT_EQ(again.outcome, Keeping::same_as_last);
    EXPECT_EQ(again.path, first.path);

    const Keeping second = keep_in_history(folder, bytes_of(changed), "2026-12-17 14:03:22");
    EXPECT_EQ(second.outcome, Keeping::kept);
    EXPECT_EQ(read_file(second.path), changed);
    // These bytes equal the first dump, yet they are kept, because only the latest dump counts for
    // the comparison. The second is already taken, so the name gets -2.
    const Keeping back = keep_in_history(folder, bytes_of(dump), "2026-12-17 14:03:22");
    EXPECT_EQ(back.path, folder + "/2026-12-17_14-03-22-2.syx");
    // Here the names are in text order, where "-" comes before ".", so -2 stands ahead of the
    // older plain name; the listing further down has them by age.
    EXPECT_EQ(kelvorn::test::folder_contents(folder),
              (std::vector<std::string>{"2026-12-16_20-11-05.syx", "2026-12-17_14-03-22-2.syx",
                                        "2026-12-17_14-03-22.syx"}));

    // The name fits the history but the 7 bytes are no dump: the file is still listed, with the
    // reason in place of a difference, and the listing as a whole does not fail. notes.txt is left
    // out by its name.
    write_file(folder + "/2026-12-17_15-00-00.syx", "no dump");
    write_file(folder + "/notes.txt", "the owner's own file");
    const HistoryListing listing = list_history(folder);
    EXPECT_EQ(listing.failure, "");
    EXPECT_EQ(
        listing.lines,
        (std::vector<std::string>{
            "2026-12-16 20:11  " + folder + "/2026-12-16_20-11-05.syx  the first dump kept",
            "2026-12-17 14:03  " + folder + "/2026-12-17_14-03-22.syx  differs in bank 5, preset 6",
            "2026-12-17 14:03  " + folder +
                "/2026-12-17_14-03-22-2.syx  differs in bank 5, preset 6",
            "2026-12-17 15:00  " + folder +
                "/2026-12-17_15-00-00.syx  Not a preset dump: wrong length, the file ends "
                "at offset 0x007 after 7 bytes; a dump has 2352 bytes",
        }));
    EXPECT_TRUE(history_holds_day(folder, "2026-12-17"));
    EXPECT_FALSE(history_holds_day(folder, "2026-12-18"));
    // A folder that does not exist answers like an empty history.
    EXPECT_FALSE(history_holds_day(dir / "nowhere", "2026-12-17"));
    EXPECT_EQ(list_history(dir / "nowhere").lines, std::vector<std::string>{});
}

TEST(History, AFolderThatCannotBeMadeIsSaid) {
    TempDir dir;
    // A plain file in the place of the parent folder makes creating the history folder fail
    // whatever rights the test runs with.
    write_file(dir / "data", "a file where the folder belongs");
    const Keeping keeping = keep_in_history(history_folder(dir / "data"),
                                            bytes_of(test::dump_text()), "2026-12-17 14:03:22");
    EXPECT_EQ(keeping.outcome, Keeping::failed);
    EXPECT_NE(keeping.reason, "");
    EXPECT_EQ(read_file(dir / "data"), "a file where the folder belongs");
}

// doc/messages.md quotes each line the history makes kelvorn-midi say,
// some wrapped within a paragraph.
TEST(History, ItsLinesAreTheOnesTheMessagesShow) {
    std::string words = kelvorn::test::document("doc/messages.md");
    std::replace(words.begin(), words.end(), '\n', ' ');
    // Joining wrapped lines can leave runs of spaces where a line was indented. Each pass shortens
    // the text by one character, so the loop ends with single spaces throughout.
    while (words.find("  ") != std::string::npos) {
        words.replace(words.find("  "), 2, " ");
    }
    // FOLDER, REASON and 1 have to stand in the document just so: the whole line is looked up
    // between backquotes, so a quote with extra or missing words does not match.
    for (const std::string& line : {keeping_line(Keeping{Keeping::kept, "", ""}, "FOLDER"),
                                    keeping_line(Keeping{Keeping::same_as_last, "", ""}, "FOLDER"),
                                    keeping_line(Keeping{Keeping::failed, "", "REASON"}, "FOLDER"),
                                    no_backup_today_line("1")}) {
        EXPECT_NE(words.find("`" + line + "`"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace kelvorn::midi
