// The file that keeps the setting the loopback test found for each
// interface: what it reads, what it refuses as damaged, and how it is
// written.
#include "midi/interface_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace kelvorn::midi {
namespace {

using kelvorn::test::TempDir;

// The port comes first here but last in a line of the file, where its spaces cannot be taken for
// the end of a field.
KeptSetting setting(std::string port, std::size_t bytes, long ms, std::string day) {
    return KeptSetting{std::move(port), Pacing{bytes, Milliseconds(ms)}, std::move(day)};
}

// A file's text and what must come of it: settings and an empty damage, or no settings and the
// damage in words.
struct ParseCase {
    const char* what;
    std::string text;
    std::vector<KeptSetting> settings;
    std::string damage;
};

TEST(InterfaceSettings, ReadsTheFileAndRefusesADamagedOne) {
    const std::string head =
        "# kelvorn-midi: the setting the loopback test found for each MIDI interface.\n"
        "# BYTES MS DATE PORT: sent in blocks of BYTES bytes, MS milliseconds apart.\n";
    // The cases lie close to the limits: 2352 bytes pass and the next multiple of 3, 2355, is
    // refused; 64 is one more than 21 times 3. In the CR LF case port X comes twice and the later
    // line wins, 30 bytes in place of 15. The binary text states its length, 3, because a string
    // made from the bare literal would end at its first zero byte and be empty, which is no
    // damage.
    const std::vector<ParseCase> cases = {
        {"empty", "", {}, ""},
        {"two interfaces, names with spaces",
         head + "63 30 2026-12-16 UM-ONE:UM-ONE MIDI 1 20:0\n2352 0 2026-01-02 MIDI ケーブル\n",
         {setting("UM-ONE:UM-ONE MIDI 1 20:0", 63, 30, "2026-12-16"),
          setting("MIDI ケーブル", 2352, 0, "2026-01-02")},
         ""},
        {"CR LF and blank lines, no last line end",
         "\r\n# note\r\n15 19 2026-12-16 X\r\n\r\n30 19 2026-12-17 X",
         {setting("X", 30, 19, "2026-12-17")},
         ""},
        {"no port", head + "63 30 2026-12-16\n", {}, "line 3 is not \"BYTES MS DATE PORT\""},
        {"no multiple of 3",
         "64 30 2026-12-16 UM-ONE\n",
         {},
         "line 1 is not \"BYTES MS DATE PORT\""},
        {"too large a block",
         "2355 30 2026-12-16 UM-ONE\n",
         {},
         "line 1 is not \"BYTES MS DATE PORT\""},
        {"too long a pause",
         "63 1001 2026-12-16 UM-ONE\n",
         {},
         "line 1 is not \"BYTES MS DATE PORT\""},
        {"a negative pause",
         "63 -1 2026-12-16 UM-ONE\n",
         {},
         "line 1 is not \"BYTES MS DATE PORT\""},
        {"no date", "63 30 yesterday UM-ONE\n", {}, "line 1 is not \"BYTES MS DATE PORT\""},
        {"month 13", "63 30 2026-13-16 UM-ONE\n", {}, "line 1 is not \"BYTES MS DATE PORT\""},
        {"binary", std::string("\x00\x01\x02", 3), {}, "line 1 is not \"BYTES MS DATE PORT\""},
    };
    for (const ParseCase& c : cases) {
        const KeptSettings kept = parse_settings(c.text);
        EXPECT_EQ(kept.settings, c.settings) << c.what;
        EXPECT_EQ(kept.damage, c.damage) << c.what;
    }
}

TEST(InterfaceSettings, IsWrittenWholeInAFolderItMakesAndReadBack) {
    TempDir dir;
    // The folder config is not there yet, so saving has to make it and the kelvorn folder inside
    // it.
    const std::string path = settings_path(dir / "config");
    EXPECT_EQ(path, dir / "config" + "/kelvorn/interfaces.txt");
    // A file that does not exist yet reads as no settings and no damage, so a first run is not
    // taken for a damaged file.
    EXPECT_EQ(load_settings(path).settings, std::vector<KeptSetting>{});
    EXPECT_EQ(load_settings(path).damage, "");
    const std::vector<KeptSetting> settings = {setting("UM-ONE", 63, 30, "2026-12-16"),
                                               setting("MIDI ケーブル", 2352, 0, "2026-01-02")};
    std::string reason;
    ASSERT_TRUE(save_settings(path, settings, reason)) << reason;
    EXPECT_EQ(kelvorn::test::read_file(path),
              "# kelvorn-midi: the setting the loopback test found for each MIDI interface.\n"
              "# BYTES MS DATE PORT: sent in blocks of BYTES bytes, MS milliseconds apart.\n"
              "63 30 2026-12-16 UM-ONE\n"
              "2352 0 2026-01-02 MIDI ケーブル\n");
    EXPECT_EQ(load_settings(path).settings, settings);
    // Only the file itself may be in the folder; a temporary file left behind by the write would
    // show up here.
    EXPECT_EQ(kelvorn::test::folder_contents(dir / "config/kelvorn"),
              std::vector<std::string>{"interfaces.txt"});
    // A setting for the same port takes the place of the old one.
    const auto again = keeping(settings, setting("UM-ONE", 15, 19, "2026-12-18"));
    EXPECT_EQ(again,
              (std::vector<KeptSetting>{setting("UM-ONE", 15, 19, "2026-12-18"), settings[1]}));
}

// No folder gives no path. A slash at the folder's end is not doubled, and a folder written with
// backslashes gets backslashes: the style follows the text given, not the system the test runs on.
TEST(InterfaceSettings, PathsInTheFoldersOwnStyle) {
    EXPECT_EQ(settings_path(""), "");
    EXPECT_EQ(settings_path("/home/ana/.config"), "/home/ana/.config/kelvorn/interfaces.txt");
    EXPECT_EQ(settings_path("/home/ana/.config/"), "/home/ana/.config/kelvorn/interfaces.txt");
    EXPECT_EQ(settings_path("C:\\Users\\Ana\\AppData\\Roaming"),
              "C:\\Users\\Ana\\AppData\\Roaming\\kelvorn\\interfaces.txt");
}

TEST(InterfaceSettings, TheLineThatSaysTheSettingIsUsed) {
    EXPECT_EQ(kept_setting_line(setting("UM-ONE", 63, 30, "2026-12-16")),
              "Sending in blocks of 63 bytes every 30 ms, the setting the loopback test found "
              "for 'UM-ONE' on 2026-12-16.");
    // With a pause of 0 the words depend on the size: 510 bytes are still several blocks of a
    // 2352-byte dump, while 2352 hold it all in one.
    EXPECT_EQ(kept_setting_line(setting("UM-ONE", 510, 0, "2026-12-16")),
              "Sending in blocks of 510 bytes without pauses, the setting the loopback test "
              "found for 'UM-ONE' on 2026-12-16.");
    EXPECT_EQ(kept_setting_line(setting("UM-ONE", 2352, 0, "2026-12-16")),
              "Sending in one block, the setting the loopback test found for 'UM-ONE' on "
              "2026-12-16.");
}

// An interface plugged into another socket gets other client numbers from
// ALSA: its kept setting is found again, and a new one takes its place.
TEST(InterfaceSettings, AKeptSettingIsFoundAgainWithOtherAlsaClientNumbers) {
    const auto kept = [](const char* port, std::size_t block) {
        return KeptSetting{port, Pacing{block, Milliseconds(19)}, "2026-12-16"};
    };
    const KeptSettings settings{{kept("UM-ONE:UM-ONE MIDI 1 20:0", 15), kept("USB Midi 2:0", 63),
                                 kept("A B 1:0", 30), kept("A B 2:0", 63)},
                                {}};
    struct Case {
        const char* port;
        std::optional<std::size_t> block;
    };
    // The same name with other numbers at its end is found: 24:0 finds the entry for 20:0. MIDI 2
    // is another name and finds nothing. A B 3:0 fits two entries, with 30 and 63 bytes, so
    // neither is picked, and UM-ONE without numbers matches none.
    for (const Case& c : std::vector<Case>{{"UM-ONE:UM-ONE MIDI 1 20:0", 15},
                                           {"UM-ONE:UM-ONE MIDI 1 24:0", 15},
                                           {"UM-ONE:UM-ONE MIDI 2 24:0", std::nullopt},
                                           {"USB Midi 3:0", 63},
                                           {"A B 3:0", std::nullopt},
                                           {"UM-ONE", std::nullopt}}) {
        const std::optional<KeptSetting> found = kept_for(settings, c.port);
        EXPECT_EQ(found ? std::optional<std::size_t>(found->pacing.block_size) : std::nullopt,
                  c.block)
            << c.port;
    }
    // The setting is stored under the new name, 28:0, in the place of the one for 20:0.
    EXPECT_EQ(keeping(settings.settings, kept("UM-ONE:UM-ONE MIDI 1 28:0", 30)).front(),
              kept("UM-ONE:UM-ONE MIDI 1 28:0", 30));
}

}  // namespace
}  // namespace kelvorn::midi
