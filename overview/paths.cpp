/*
 * Works on the text of paths alone and opens no file. name_begin tells all three public functions
 * where the file name starts, so they agree on what a folder is. source_name then walks that name
 * one UTF-8 sequence at a time, copying well-formed ones and replacing other bytes.
 */
#include "overview/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kelvorn::overview {

namespace {

constexpr std::string_view replacement_character = "\uFFFD";

// Where the file name begins: after the last folder separator.
std::size_t name_begin(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_sequence_length(std::string_view text) {
    // Byte 0 is read unchecked, so `text` must not be empty; the loop in source_name ensures that.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off by the end of the text gives 0 before
    // byte(1) is read. Only the second byte has a narrowed range: E0 80 80 fails because 80 is
    // below A0.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string default_page_path(const std::string& input) {
    const std::size_t begin = name_begin(input);
    const std::size_t dot = input.find_last_of('.');
    // In `a.b/song` the dot is at 1 and the name begins at 4, so the dot belongs to the folder and
    // `.html` is added to the whole path.
    const bool has_extension = dot != std::string::npos && dot > begin;
    return (has_extension ? input.substr(0, dot) : input) + ".html";
}

bool names_a_page(const std::string& path) {
    const std::string_view name = std::string_view(path).substr(name_begin(path));
    for (const std::string_view extension : {".html", ".htm"}) {
        // Strictly longer, so a bare `.html` with no name before it does not count.
        if (name.size() > extension.size() && ends_with_ignoring_case(name, extension)) {
            return true;
        }
    }
    return false;
}

std::string source_name(std::string_view path) {
    std::string_view rest = path.substr(name_begin(path));
    std::string name;
    while (!rest.empty()) {
        const std::size_t length = utf8_sequence_length(rest);
        if (length == 0) {
            name += replacement_character;
            // Only one byte is dropped, so valid text right behind it survives: E2 82 41 gives two
            // replacement characters, then `A`.
            rest.remove_prefix(1);
        } else {
            name += rest.substr(0, length);
            rest.remove_prefix(length);
        }
    }
    return name;
}

}  // namespace kelvorn::overview
