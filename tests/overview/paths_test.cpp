// The file rules of kelvorn-overview, in process: the default page beside
// the input, the output names taken as pages, and the source file's name as
// the page shows it.
#include "overview/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kelvorn::overview {
namespace {

TEST(DefaultPage, TheInputsNameWithHtmlBesideIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"presets.csv", "presets.html"},
        {"examples/presets.csv", "examples/presets.html"},
        {"FCB1010_preset.syx", "FCB1010_preset.html"},
        {"my.set.v2.CSV", "my.set.v2.html"},
        {"presets", "presets.html"},
        {"sets.2024/presets", "sets.2024/presets.html"},
        {"sets.2024\\presets", "sets.2024\\presets.html"},
        {"C:\\Users\\me\\Desktop\\presets.csv", "C:\\Users\\me\\Desktop\\presets.html"},
        {".presets", ".presets.html"},
        {"folder/.presets", "folder/.presets.html"},
        {"page.html", "page.html"},  // refused later: it names the input
    };
    for (const auto& [input, page] : cases) {
        EXPECT_EQ(default_page_path(input), page) << input;
    }
}

TEST(OutputName, OnlyPagesAreTaken) {
    for (const char* path : {"out.html", "out.htm", "OUT.HTML", "Out.Htm", "sets/out.html",
                             "a.b.html", "sets\\out.htm"}) {
        EXPECT_TRUE(names_a_page(path)) << path;
    }
    for (const char* path : {"out.csv", "out.syx", "out", "out.html.txt", "out.xhtml ", "out.html/",
                             ".html", "sets/.htm", "", "html", "outhtml"}) {
        EXPECT_FALSE(names_a_page(path)) << path;
    }
}

TEST(SourceName, TheFileNameAlone) {
    const std::pair<std::string, std::string> cases[] = {
        {"presets.csv", "presets.csv"},
        {"/home/me/sets/presets.csv", "presets.csv"},
        {"C:\\Users\\me\\プリセット.csv", "プリセット.csv"},
        {"sets/<b>&\"'.csv", "<b>&\"'.csv"},  // the page escapes it
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(source_name(path), name) << path;
    }
}

TEST(SourceName, BytesThatAreNoUtf8ReadAsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(source_name("caf\xE9.csv"), "caf" + r + ".csv");
    // An overlong form, a surrogate, a code point beyond U+10FFFF and an
    // unfinished sequence: one replacement character for each byte.
    EXPECT_EQ(source_name("a\xC0\xAF"
                          "b\xED\xA0\x80"
                          "c\xF4\x90\x80\x80"
                          "d\xE2\x82"),
              "a" + r + r + "b" + r + r + r + "c" + r + r + r + r + "d" + r + r);
}

}  // namespace
}  // namespace kelvorn::overview
