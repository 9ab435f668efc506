// A preset's name, built from the bytes of its cell as they arrive: text as
// a spreadsheet saved it, in UTF-8 or, byte by byte where the bytes are no
// UTF-8, in Windows-1252 (what Excel's plain "CSV" writes on Windows).
// Control characters are dropped, and the name stops growing at its
// hundredth character, so a cell of any size costs no more than that. The
// page's editor, which shows and changes a name's cell, takes every
// character (`whole_name_from`).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvorn::sheet {

inline constexpr std::size_t name_length_limit = 100;  // characters

class NameText {
public:
    // `limit`: how many characters the name takes at most.
    explicit NameText(std::size_t limit = name_length_limit) : limit_(limit) {}

    void feed(std::string_view bytes);
    // The name in UTF-8; bytes of an unfinished UTF-8 sequence at the end
    // are taken as Windows-1252.
    std::string finish();
    // True once the name has its hundredth character (its limit): nothing
    // more is taken.
    bool full() const { return characters_ >= limit_; }

private:
    void take_pending();
    void take_code_point(char32_t c);
    void take_windows_1252(unsigned char byte);

    std::size_t limit_;
    std::string name_;
    std::size_t characters_ = 0;
    unsigned char pending_[4] = {};  // the start of a UTF-8 sequence
    std::size_t pending_size_ = 0;
};

// A whole cell's text as a name (the same as feeding it at once).
std::string name_from(std::string_view bytes);
// The same with every character, however many.
std::string whole_name_from(std::string_view bytes);

}  // namespace kelvorn::sheet
