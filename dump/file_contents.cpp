#include "dump/file_contents.h"

#include <algorithm>
#include <memory>

#include "dump/format.h"
#include "sheet/findings.h"
#include "sheet/reader.h"
#include "sheet/text_kind.h"

namespace kelvorn::dump {

namespace {

bool begins_with(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool begins_with_ignoring_case(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != start[i]) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view blanks = " \t\r\n";

// Files that are no text from their first bytes on: a spreadsheet's own
// workbook (xlsx, ods: a zip; xls: a compound document) and UTF-16 text.
bool has_data_mark(std::string_view head) {
    using namespace std::string_view_literals;
    return begins_with(head, "PK\x03\x04"sv) || begins_with(head, "\xD0\xCF\x11\xE0"sv) ||
           begins_with(head, "\xFF\xFE"sv) || begins_with(head, "\xFE\xFF"sv);
}

// A page as browsers and kelvorn-overview write it: markup from its start.
bool is_page(std::string_view head) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (begins_with(head, byte_order_mark)) {
        head.remove_prefix(byte_order_mark.size());
    }
    const std::size_t start = head.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return false;
    }
    head.remove_prefix(start);
    return begins_with_ignoring_case(head, "<!doctype html") ||
           begins_with_ignoring_case(head, "<html");
}

// SysEx messages begin with F0, which no text does, after any blanks a
// librarian put before them.
bool begins_a_message(std::string_view head) {
    const std::size_t first = head.find_first_not_of(blanks);
    return first != std::string_view::npos && static_cast<std::uint8_t>(head[first]) == sysex_start;
}

Contents kind_of_dump(const FoundDump& found, std::string_view head) {
    if (!found.dump.empty()) {
        return found.left_out ? Contents::sysex : Contents::preset_dump;
    }
    if ((found.refused && found.refused->kind == Refusal::Kind::several_dumps) ||
        begins_a_message(head)) {
        return Contents::sysex;
    }
    return Contents::data;  // none of the dump's kinds
}

}  // namespace

bool is_text(std::string_view head) {
    if (has_data_mark(head)) {
        return false;
    }
    const auto strays =
        static_cast<std::size_t>(std::count_if(head.begin(), head.end(), sheet::is_stray_control));
    return !sheet::strays_abound(strays, head.size());
}

std::string_view format_of(std::string_view head) {
    using namespace std::string_view_literals;
    if (head.empty()) {
        return "empty";
    }
    if (begins_with(head, "\x89PNG\r\n\x1A\n"sv)) {
        return "a PNG picture";
    }
    if (begins_with(head, "\xFF\xD8\xFF"sv)) {
        return "a JPEG picture";
    }
    if (begins_with(head, "%PDF-"sv)) {
        return "a PDF document";
    }
    // A spreadsheet's workbook (xlsx, ods) is a zip too, and named as such
    // where a sheet is read.
    const bool workbook =
        head.find("[Content_Types].xml") != std::string_view::npos ||
        head.find("mimetypeapplication/vnd.oasis.opendocument") != std::string_view::npos;
    if (begins_with(head, "PK\x03\x04"sv) && !workbook) {
        return "a zip archive";
    }
    return {};
}

namespace {

// The text through the end of the first preset line (line 3): the reader
// ends a line at each line feed and nowhere else, and chooses the divider
// once that line has ended, so this much reads that line as the whole does.
std::string_view through_first_preset_line(std::string_view head) {
    std::size_t end = 0;
    for (std::size_t row = 0; row <= sheet::first_preset_row; ++row) {
        end = head.find('\n', end);
        if (end == std::string_view::npos) {
            return head;
        }
        ++end;
    }
    return head.substr(0, end);
}

}  // namespace

bool holds_preset_sheet(std::string_view head) {
    // A file of a known other kind (a picture, a document, an archive) is
    // none, whatever its lines read as: its mark says what it is.
    if (head.empty() || begins_a_message(head) || has_data_mark(head) || !format_of(head).empty()) {
        return false;
    }
    // Every program asks this of every file it reads, so the first three
    // lines alone are read, unless the whole sheet is needed below.
    auto first_lines = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(through_first_preset_line(head), *first_lines);
    const std::string& line_3 = first_lines->lines[sheet::first_preset_row];
    const auto dividers =
        static_cast<std::size_t>(std::count(line_3.begin(), line_3.end(), first_lines->divider));
    if (dividers + 1 < sheet::sheet_columns) {
        return false;
    }
    if (is_text(head)) {
        return true;
    }
    // Where control characters abound the file is no text; yet a sheet
    // whose cells kelvorn converts all the same (a header cell full of them)
    // is a sheet to every program, as kelvorn --check reads it.
    first_lines.reset();
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(head, *sheet);
    return sheet::examine_sheet(*sheet).converts;
}

FileContents classify(std::string_view head) {
    FileContents contents{Contents::data, find_preset_dump(head), format_of(head)};
    const Contents dump_kind = kind_of_dump(contents.found, head);
    if (dump_kind != Contents::data) {
        contents.kind = dump_kind;
        return contents;
    }
    if (!contents.format.empty()) {
        // What a program that takes a dump says of it.
        Refusal refusal{Refusal::Kind::other_format, head.size(), 0, 0, 0, {}, contents.format};
        contents.found.refusal = refusal_sentence(refusal) + "\n";
        contents.found.refused = std::move(refusal);
        contents.kind = head.empty() ? Contents::text : Contents::data;
    } else if (holds_preset_sheet(head)) {
        contents.kind = Contents::sheet;
        // What a program that takes a dump says of it.
        Refusal refusal{Refusal::Kind::a_sheet, head.size(), 0, 0, 0, {}};
        contents.found.refusal = refusal_sentence(refusal) + "\n";
        contents.found.refused = std::move(refusal);
    } else if (!is_text(head)) {
        contents.kind = Contents::data;
    } else if (is_page(head)) {
        contents.kind = head.find(generator_element) != std::string_view::npos ? Contents::own_page
                                                                               : Contents::page;
    } else {
        contents.kind = Contents::text;
    }
    return contents;
}

bool read_as_dump(Contents kind) {
    return kind == Contents::preset_dump || kind == Contents::sysex;
}

std::string_view contents_in_words(Contents kind) {
    switch (kind) {
        case Contents::preset_dump:
            return "a preset dump";
        case Contents::sysex:
            return "SysEx messages";
        case Contents::sheet:
            return "a preset sheet";
        case Contents::own_page:
            return "a page that kelvorn-overview wrote";
        case Contents::page:
            return "a page";
        case Contents::text:
            return "text";
        case Contents::data:
            break;
    }
    return "data of another kind";
}

}  // namespace kelvorn::dump
