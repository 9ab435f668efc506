#include "overview/html.h"

#include <algorithm>
#include <array>
#include <string>

#include "dump/file_contents.h"

namespace kelvorn::overview {

namespace {

// The sheet of paper: landscape A4 is 297 x 210 mm, landscape US Letter
// 279.4 x 215.9 mm, so a page is laid out for the smaller of each: 279.4 x
// 210 mm, less 7 mm of margin all round, and a little to spare for a
// browser's rounding. Each page is a box of exactly that size, so that
// nothing a page holds can push the next one onto a further sheet. Sizes are
// in millimetres and points: the page is meant for paper.
//
// Page 1: ten rows of ten boxes, 25 x 18 mm each. A box shows the switch
// number and the name in two lines at most, then up to five message lines
// in one column; a box with more puts its program changes in a column of
// their own beside the rest, in smaller print, so that even a preset that
// sends everything fits.
//
// Bank pages, to read from standing height: two rows of five boxes, 50.6 x
// 88.75 mm, 46.8 x 85.95 mm inside the border and padding. From the top: the
// switch number in 28 pt (11.3 mm with its frame); the name in 27 pt on two
// lines at most (20.2 mm; a word of ten letters, such as "Soundcheck", just
// fits the width); the messages in 20 pt, 7.4 mm a row. A line of up to
// twelve characters fits one row (the widest, "ExpA 100 0–9", takes 44.4 mm);
// a longer one ("ExpA 11 0–127", "SW1 SW2 closed") breaks once, at a blank
// and never inside a value, its second row indented. Seven rows fit under a
// name of two lines (83.3 mm in all), eight under a name cut to one line
// (81.1 mm): a box that needs eight ("packed") has its name cut so. A box
// that needs more ("dense") has its name cut too, and its messages in 15 pt,
// 5.6 mm a row, each line in one row: all eleven lines of a preset that sends
// everything fit (83.5 mm), the widest taking 45.2 mm.
//
// A name wraps (inside words too, when one word is wider than its box),
// stops after its second line with an ellipsis (-webkit-line-clamp, which
// every current browser knows) and is clipped to its box in any case. Print
// is black on white: browsers leave out backgrounds when printing.
//
// The widths are those of Arial and the fonts made to its measure
// (Liberation Sans, Arimo) or to Helvetica's, which every system has under
// one of these names; names take a narrow face where there is one. In a
// wider font the longest lines may not fit: they end in an ellipsis, which
// says so, and still never run into a neighbouring box.
constexpr std::string_view style = R"(@page { size: landscape; margin: 7mm; }
* { box-sizing: border-box; margin: 0; padding: 0; }
html { font-family: "Liberation Sans", Arimo, Arial, Helvetica, "Nimbus Sans", "Nimbus Sans L", FreeSans, sans-serif; color: #000; background: #fff; }
@media screen { html { background: #999; } body { padding: 7mm 0; } .page { margin: 0 auto 7mm; outline: 7mm solid #fff; } }
.page { width: 263mm; height: 194mm; overflow: hidden; display: flex; flex-direction: column; background: #fff; }
.page + .page { break-before: page; }
header { display: flex; align-items: baseline; gap: 4mm; white-space: nowrap; flex: none; border-bottom: 0.3mm solid #000; }
header h1, .channels { flex: none; }
header .source { flex: 1 1 auto; min-width: 0; overflow: hidden; text-overflow: ellipsis; }
.channels { list-style: none; display: flex; gap: 2.2mm; }
.grid { flex: 1 1 auto; min-height: 0; display: grid; }
.box { border: solid #000; overflow: hidden; min-width: 0; min-height: 0; display: flex; flex-direction: column; }
.name { font-family: "Liberation Sans Narrow", "Arial Narrow", "Nimbus Sans Narrow", "Liberation Sans", Arimo, Arial, Helvetica, "Nimbus Sans", "Nimbus Sans L", FreeSans, sans-serif; font-weight: bold; overflow: hidden; overflow-wrap: anywhere; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 2; line-clamp: 2; flex: none; }
.sw { font-weight: bold; border: solid #000; }
.box ul { list-style: none; }
.box li { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.box li b { font-weight: bold; }
.box li.none { font-style: italic; }
.cols { display: flex; gap: 1.2mm; }

.all header { height: 6mm; margin-bottom: 0.8mm; }
.all h1 { font-size: 11pt; }
.all header .source { font-size: 9pt; }
.all .channels { font-size: 7.5pt; }
.all .grid { grid-template-columns: 7mm repeat(10, 1fr); grid-template-rows: repeat(10, 1fr); gap: 0.6mm; }
.all .bank { display: flex; flex-direction: column; justify-content: center; align-items: center; font-size: 13pt; font-weight: bold; line-height: 1; }
.all .bank small { font-size: 5.5pt; font-weight: normal; }
.all .box { border-width: 0.25mm; border-radius: 0.8mm; padding: 0.4mm 0.6mm; }
.all .name { font-size: 6.5pt; line-height: 2.5mm; max-height: 5mm; }
.all .sw { font-size: 6pt; border-width: 0.2mm; border-radius: 0.5mm; padding: 0 0.4mm; margin-right: 0.6mm; }
.all ul { font-size: 6pt; line-height: 2.3mm; }
.all .dense ul { font-size: 5pt; line-height: 1.9mm; }

.floor header { height: 12mm; margin-bottom: 2mm; }
.floor h1 { font-size: 22pt; }
.floor header .source { font-size: 11pt; }
.floor .channels { font-size: 9pt; }
.floor .grid { grid-template-columns: repeat(5, 1fr); grid-template-rows: repeat(2, 1fr); gap: 2.5mm; }
.floor .box { border-width: 0.5mm; border-radius: 2mm; padding: 0.9mm 1.4mm; }
.floor .sw { display: block; width: fit-content; font-size: 28pt; line-height: 9.9mm; border-width: 0.3mm; border-radius: 1.5mm; padding: 0 1.8mm; margin-bottom: 0.8mm; }
.floor .name { font-size: 27pt; line-height: 9.6mm; max-height: 19.2mm; margin-bottom: 1mm; }
.floor ul { font-size: 20pt; line-height: 7.4mm; }
.floor li { white-space: normal; padding-left: 6mm; text-indent: -6mm; }
.floor li b { white-space: nowrap; }
.floor .packed .name, .floor .dense .name { -webkit-line-clamp: 1; line-clamp: 1; max-height: 9.6mm; }
.floor .dense ul { font-size: 15pt; line-height: 5.6mm; }
.floor .dense li { white-space: nowrap; padding-left: 0; text-indent: 0; }
)";

// The switches of one bank in the order the page lays them out: the row
// farther from the player (6-10) above the nearer one (1-5), as on the floor.
constexpr std::array<std::size_t, 10> floor_order = {6, 7, 8, 9, 10, 1, 2, 3, 4, 5};

// Characters, not bytes: the range's dash is three bytes of UTF-8.
std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// `text` with each of its blank-separated words in bold, apart: a line on a
// bank page may break between the words of a value, never inside one.
std::string bold_words(std::string_view text) {
    std::string bold;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        bold +=
            (start == 0 ? "<b>" : " <b>") + escape_html(text.substr(start, end - start)) + "</b>";
        start = end + 1;
    }
    return bold;
}

class PageWriter {
public:
    PageWriter(const Overview& overview, const TextSink& out) : overview_(overview), out_(out) {}

    void write() {
        put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
        // The mark by which kelvorn-overview knows a page it may replace.
        put(std::string(dump::generator_element) + "\n");
        put("<meta name=\"viewport\" content=\"width=device-width\">\n");
        // The page runs nothing and loads nothing: its style is all it holds.
        put("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n");
        put("<title>FCB1010 presets: " + escape_html(overview_.source) + "</title>\n");
        put("<style>\n");
        put(style);
        put("</style>\n</head>\n<body>\n");
        write_all_presets();
        for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
            write_bank(bank);
        }
        put("</body>\n</html>\n");
    }

private:
    void put(std::string_view text) { out_(text); }

    void write_header(const std::string& title) {
        put("<header><h1>" + title + "</h1><p class=\"source\">" + escape_html(overview_.source) +
            "</p><ul class=\"channels\">");
        for (const Channel& channel : overview_.channels) {
            put("<li>" + std::string(channel.label) + " <b>" + std::to_string(channel.number) +
                "</b></li>");
        }
        put("</ul></header>\n");
    }

    void write_all_presets() {
        put("<section class=\"page all\">\n");
        write_header("All presets");
        put("<div class=\"grid\">\n");
        for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
            put("<div class=\"bank\"><small>Bank</small>" + std::to_string(bank) + "</div>\n");
            for (std::size_t number = 1; number <= sheet::presets_per_bank; ++number) {
                write_box(overview_.box(bank, number), Layout::all);
            }
        }
        put("</div>\n</section>\n");
    }

    void write_bank(std::size_t bank) {
        put("<section class=\"page floor\">\n");
        write_header("Bank " + std::to_string(bank));
        put("<div class=\"grid\">\n");
        for (std::size_t number : floor_order) {
            write_box(overview_.box(bank, number), Layout::floor);
        }
        put("</div>\n</section>\n");
    }

    enum class Layout { all, floor };

    // On page 1 the switch number opens the name's first line; on a bank
    // page it stands above the name, which then has both lines to itself.
    void write_box(const Box& box, Layout layout) {
        const std::string_view print = layout == Layout::all ? page_1_print(box) : floor_print(box);
        put(print.empty() ? "<div class=\"box\">"
                          : "<div class=\"box " + std::string(print) + "\">");
        const std::string number =
            "<span class=\"sw\">" + std::to_string(box.switch_number) + "</span>";
        if (layout == Layout::all) {
            put("<p class=\"name\">" + number + escape_html(box.name) + "</p>");
        } else {
            put(number + "<p class=\"name\">" + escape_html(box.name) + "</p>");
        }
        if (layout == Layout::all && print == "dense") {
            put("<div class=\"cols\">");
            write_lines(box, true);
            write_lines(box, false);
            put("</div>");
        } else {
            put("<ul>");
            for (const Line& line : box.lines) {
                if (layout == Layout::all) {
                    write_line(line);
                } else {
                    write_floor_line(line);
                }
            }
            put("</ul>");
        }
        put("</div>\n");
    }

    // How the box is printed beyond the usual, as its class names it.
    static std::string_view page_1_print(const Box& box) {
        return box.lines.size() > single_column_lines ? "dense" : "";
    }

    static std::string_view floor_print(const Box& box) {
        std::size_t rows = 0;
        for (const Line& line : box.lines) {
            rows += characters(line.text()) > floor_row_characters ? 2 : 1;
        }
        if (rows <= floor_rows_under_two_lines) {
            return "";
        }
        return rows <= floor_rows_under_one_line ? "packed" : "dense";
    }

    // The program changes, or every other line.
    void write_lines(const Box& box, bool program_changes) {
        put("<ul>");
        for (const Line& line : box.lines) {
            if (line.is_program_change() == program_changes) {
                write_line(line);
            }
        }
        put("</ul>");
    }

    void write_line(const Line& line) {
        if (line.value.empty()) {
            put("<li class=\"none\">" + escape_html(line.label) + "</li>");
        } else {
            put("<li>" + escape_html(line.label) + " <b>" + escape_html(line.value) + "</b></li>");
        }
    }

    void write_floor_line(const Line& line) {
        if (line.value.empty()) {
            write_line(line);
        } else {
            put("<li>" + escape_html(line.label) + " " + bold_words(line.value) + "</li>");
        }
    }

    const Overview& overview_;
    const TextSink& out_;
};

}  // namespace

void write_page(const Overview& overview, const TextSink& out) {
    PageWriter(overview, out).write();
}

std::string page_text(const Overview& overview) {
    std::string text;
    write_page(overview, [&text](std::string_view piece) { text += piece; });
    return text;
}

std::string escape_html(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace kelvorn::overview
