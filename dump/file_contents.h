// What a file holds, judged once from its first bytes: a preset dump, other
// SysEx messages, a preset sheet, a page, other text or other data. Every
// program that takes a file in, every rule about what an output may replace
// and the browser page ask here, so that one file is never a sheet to one of
// them and something else to another.
#pragma once

#include <cstdint>
#include <string_view>

#include "dump/decoder.h"

namespace kelvorn::dump {

enum class Contents : std::uint8_t {
    preset_dump,  // one preset dump, and nothing else
    // SysEx messages other than one preset dump alone: several dumps, a
    // librarian's file that holds one dump among other messages or blanks,
    // messages without a dump, a dump cut short.
    sysex,
    sheet,     // a preset sheet: text whose first preset line (line 3) holds the cells A to AD
    own_page,  // a page that kelvorn-overview wrote: it carries `generator_element`
    page,      // another page: markup from its start
    text,      // any other text
    data,      // anything else: a workbook, UTF-16 text, a picture, a program
};

struct FileContents {
    Contents kind = Contents::data;
    // The preset dump in the file as kelvorn-decode takes it, or why there
    // is none to take (find_preset_dump; a sheet is refused as one).
    FoundDump found;
    // What the file is, where its first bytes say so and it is neither a
    // sheet nor a dump (format_of).
    std::string_view format;
};

// What a file is that holds neither sheet nor dump, in a user's words, where
// its first bytes tell: "a PNG picture", "a JPEG picture", "a PDF document",
// "a zip archive" (not a spreadsheet's workbook), "empty"; else nothing.
std::string_view format_of(std::string_view head);

// `head`: the first bytes of a file, as the programs read them: up to one
// byte past dump_file_limit, which tells a file that goes on. The result
// refers to `head`, which must outlive it.
FileContents classify(std::string_view head);

// True for the contents that the programs read as a dump (and refuse as one
// when there is no dump to take), not as a sheet.
bool read_as_dump(Contents kind);

// The contents in a user's words, for the line that keeps a file: "a preset
// dump", "SysEx messages", "a preset sheet", "a page that kelvorn-overview
// wrote", "a page", "text", "data of another kind".
std::string_view contents_in_words(Contents kind);

// True when the bytes are text as a spreadsheet saves it, rather than data:
// no workbook or UTF-16 mark at the start, and control characters are
// strays (sheet/text_kind.h), the test that the sheet's findings make too.
bool is_text(std::string_view head);

// True when `head` holds a preset sheet (Contents::sheet), judged without
// the rest of the classification.
bool holds_preset_sheet(std::string_view head);

// The element in the head of every page that kelvorn-overview writes, by
// which its pages are known from any other.
inline constexpr std::string_view generator_element =
    "<meta name=\"generator\" content=\"kelvorn-overview\">";

}  // namespace kelvorn::dump
