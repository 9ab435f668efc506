// The page's HTML, in process: names escaped, nothing fetched from anywhere,
// page 1 and the ten bank pages with their boxes in order, and the same
// bytes through any sink.
#include "overview/html.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sheet/name_text.h"
#include "support/reference_dump.h"
#include "support/sheets.h"

namespace kelvorn::overview {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// The overview of the valid test sheet, with `names` at bank 0 switches 1, 2, ...
Overview overview_with(const std::vector<std::string>& names, const std::string& source) {
    std::string message;
    const auto table = test::checked_table(test::valid_sheet().csv(), &message);
    EXPECT_EQ(message, "");
    sheet::Names sheet_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        sheet_names[test::row_of(0, i)] = names[i];
    }
    return make_overview(*table, &sheet_names, source);
}

TEST(EscapeHtml, MarkupCharactersBecomeReferences) {
    EXPECT_EQ(escape_html("<script>alert(\"x\")</script>"),
              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;");
    EXPECT_EQ(escape_html("Rock & Roll 'n' more"), "Rock &amp; Roll &#39;n&#39; more");
    EXPECT_EQ(escape_html("Café &amp;"), "Café &amp;amp;");
    EXPECT_EQ(escape_html(""), "");
}

// Whatever bytes a name cell holds, the name adds no markup to the page:
// the page of random names has exactly the tags of the page without names.
TEST(Page, NoNameAddsMarkup) {
    std::mt19937 random(14);
    using namespace std::string_literals;
    const std::string bytes = "<>&\"'/=;, aZ\x80\xC3\xA9\xE9\xFF\x00\x0A"s;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        std::string cell;
        for (std::size_t n = random() % 150; n > 0; --n) {
            cell += bytes[random() % bytes.size()];
        }
        names.push_back(sheet::name_from(cell));
    }
    const std::string page = page_text(overview_with(names, "presets.csv"));
    const std::string plain = page_text(overview_with({}, "presets.csv"));
    EXPECT_EQ(count(page, "<"), count(plain, "<"));
    EXPECT_EQ(count(page, ">"), count(plain, ">"));
    EXPECT_EQ(count(page, "\""), count(plain, "\""));
}

TEST(Page, NamesAndTheSourceShowAsText) {
    const std::string page = page_text(overview_with(
        {"<script>alert(1)</script>", "Rock & Roll", "Say \"hi\""}, "<img src=x>.csv"));
    EXPECT_EQ(count(page, "<script"), 0u);
    EXPECT_EQ(count(page, "<img"), 0u);
    // On page 1 and on bank 0's page.
    EXPECT_EQ(count(page, "&lt;script&gt;alert(1)&lt;/script&gt;</p>"), 2u);
    EXPECT_EQ(count(page, "Rock &amp; Roll</p>"), 2u);
    EXPECT_EQ(count(page, "Say &quot;hi&quot;</p>"), 2u);
    // In the title and on every page.
    EXPECT_EQ(count(page, "&lt;img src=x&gt;.csv"), 12u);
}

// Nothing on the page is fetched from anywhere, and nothing runs.
TEST(Page, IsSelfContained) {
    const std::string page = page_text(overview_with({}, "presets.csv"));
    for (const char* outside :
         {"<script", "<link", "<img", "<iframe", "<object", "src=", "href=", "url(", "@import",
          "@font-face", "http:", "https:", "file:", "//"}) {
        EXPECT_EQ(count(page, outside), 0u) << outside;
    }
    EXPECT_EQ(
        page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
    EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
}

// Every page carries the mark by which kelvorn-overview knows a page it may
// replace, in its head.
TEST(Page, CarriesTheMarkOfItsWriter) {
    const std::string page = page_text(overview_with({}, "presets.csv"));
    EXPECT_EQ(count(page, "<meta name=\"generator\" content=\"kelvorn-overview\">\n"), 1u);
    EXPECT_LT(page.find("kelvorn-overview"), page.find("</head>"));
}

// Page 1 in bank order, switch 1 to 10; each bank page in the floor layout,
// 6-10 above 1-5; the source and the channels on all eleven.
TEST(Page, ElevenPagesWithTheBoxesInOrder) {
    const std::string page = page_text(overview_with({}, "presets.csv"));
    EXPECT_EQ(count(page, "<section class=\"page all\">"), 1u);
    EXPECT_EQ(count(page, "<section class=\"page floor\">"), 10u);
    EXPECT_EQ(count(page, "<p class=\"source\">presets.csv</p>"), 11u);
    EXPECT_EQ(count(page, "<li>PC1 ch <b>1</b></li>"), 11u);
    EXPECT_EQ(count(page, "<li>Note ch <b>1</b></li>"), 11u);

    std::vector<std::string> sections;
    for (std::size_t at = page.find("<section"); at != std::string::npos;) {
        const std::size_t next = page.find("<section", at + 1);
        sections.push_back(page.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    ASSERT_EQ(sections.size(), 11u);
    const auto numbers = [](const std::string& section) {
        std::string order;
        const std::string badge = "<span class=\"sw\">";
        for (std::size_t at = section.find(badge); at != std::string::npos;
             at = section.find(badge, at + 1)) {
            order +=
                section.substr(at + badge.size(), section.find('<', at + 1) - at - badge.size()) +
                " ";
        }
        return order;
    };
    std::string all;
    for (int bank = 0; bank < 10; ++bank) {
        all += "1 2 3 4 5 6 7 8 9 10 ";
        EXPECT_NE(sections[0].find("<small>Bank</small>" + std::to_string(bank) + "</div>"),
                  std::string::npos);
        EXPECT_NE(sections[1 + bank].find("<h1>Bank " + std::to_string(bank) + "</h1>"),
                  std::string::npos);
        EXPECT_EQ(numbers(sections[1 + bank]), "6 7 8 9 10 1 2 3 4 5 ");
    }
    EXPECT_EQ(numbers(sections[0]), all);
}

// A box of more lines than one column holds on page 1 puts its program
// changes beside the rest; on its bank page it keeps one column.
TEST(Page, ABoxOfManyLinesTakesTwoColumnsOnPage1) {
    test::SheetGrid grid = test::valid_sheet();
    grid.set_row(test::row_of(0, 0), 18, std::vector<std::string>(12, "1"));
    grid.set_row(test::row_of(0, 1), 18, {"1", "1", "1", "1", "1"});
    std::string message;
    const auto table = test::checked_table(grid.csv(), &message);
    ASSERT_EQ(message, "");
    const std::string page = page_text(make_overview(*table, nullptr, "x.csv"));
    EXPECT_EQ(count(page, "<div class=\"box dense\"><p class=\"name\">"), 1u);
    EXPECT_EQ(count(page, "<div class=\"cols\">"), 1u);
    EXPECT_NE(page.find("<div class=\"box dense\"><p class=\"name\"><span class=\"sw\">1</span></p>"
                        "<div class=\"cols\"><ul><li>PC1 <b>1</b></li><li>PC2 <b>1</b></li>"
                        "<li>PC3 <b>1</b></li><li>PC4 <b>1</b></li><li>PC5 <b>1</b></li></ul>"
                        "<ul><li>CC1 <b>0=0</b></li>"),
              std::string::npos);
    // Five lines still take one column.
    EXPECT_NE(page.find("<div class=\"box\"><p class=\"name\"><span class=\"sw\">2</span></p><ul>"
                        "<li>PC1 <b>1</b></li>"),
              std::string::npos);
    EXPECT_NE(page.find("<li class=\"none\">sends nothing</li>"), std::string::npos);
}

// The class of the box of bank 0's switch `number` on its bank page, where
// the switch number stands before the name.
std::string bank_page_box(const std::string& page, int number) {
    const std::string badge =
        "\"><span class=\"sw\">" + std::to_string(number) + "</span><p class=\"name\">";
    const std::size_t at = page.find(badge);
    const std::size_t open = page.rfind("<div class=\"", at) + std::string("<div class=\"").size();
    return at == std::string::npos ? "" : page.substr(open, at - open);
}

// On a bank page a box prints its lines in large print while they fit: a
// line of more than twelve characters takes two rows, broken only between
// the words of its value; seven rows fit under a name of two lines, eight
// under a name cut to one ("packed"); a box of more rows prints each line in
// one row, in smaller print ("dense").
TEST(Page, ABankPageBoxKeepsItsLargePrintWhileItsRowsFit) {
    struct Case {
        const char* lines;
        std::vector<std::string> flags;  // PC1 on ... PC5 on, CC1, CC2, ExpA, ExpB, SW1, SW2, Note
        std::string box;
    };
    const Case cases[] = {
        {"PC1, ExpA 11 0-127, ExpB 100 20-127, SW1 SW2 closed: seven rows",
         {"1", "0", "0", "0", "0", "0", "0", "1", "1", "1", "1", "0"},
         "box"},
        {"the same and Note 60: eight rows",
         {"1", "0", "0", "0", "0", "0", "0", "1", "1", "1", "1", "1"},
         "box packed"},
        {"PC1 to PC5, CC1, CC2: seven rows",
         {"1", "1", "1", "1", "1", "1", "1", "0", "0", "0", "0", "0"},
         "box"},
        {"the same and ExpA 11 0-127: nine rows",
         {"1", "1", "1", "1", "1", "1", "1", "1", "0", "0", "0", "0"},
         "box dense"},
        {"everything", std::vector<std::string>(12, "1"), "box dense"},
    };
    test::SheetGrid grid = test::valid_sheet();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        grid.set_row(test::row_of(0, i), 11, {"11", "0", "127", "100", "20", "127", "60"});
        grid.set_row(test::row_of(0, i), 18, cases[i].flags);
    }
    std::string message;
    const auto table = test::checked_table(grid.csv(), &message);
    ASSERT_EQ(message, "");
    const std::string page = page_text(make_overview(*table, nullptr, "x.csv"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(bank_page_box(page, static_cast<int>(i) + 1), cases[i].box) << cases[i].lines;
    }
    const std::string bank_0 = page.substr(page.find("<h1>Bank 0</h1>"));
    EXPECT_NE(
        bank_0.find("<ul><li>PC1 <b>1</b></li><li>ExpA <b>11</b> <b>0\u2013127</b></li>"
                    "<li>ExpB <b>100</b> <b>20\u2013127</b></li><li>SW1 SW2 <b>closed</b></li>"
                    "</ul>"),
        std::string::npos);
    // Page 1 as it was.
    EXPECT_NE(page.find("<ul><li>PC1 <b>1</b></li><li>ExpA <b>11 0\u2013127</b></li>"),
              std::string::npos);
}

TEST(Page, TheSameBytesThroughAnySink) {
    const Overview overview = overview_with({"Clean", "Lead"}, "presets.csv");
    std::string pieces;
    std::size_t calls = 0;
    write_page(overview, [&](std::string_view piece) {
        pieces += piece;
        ++calls;
    });
    EXPECT_GT(calls, 100u);
    EXPECT_EQ(pieces, page_text(overview));
    EXPECT_EQ(page_text(overview), page_text(overview_with({"Clean", "Lead"}, "presets.csv")));
}

}  // namespace
}  // namespace kelvorn::overview
