// How much of a cell's text the reader keeps. A cell is kept as it stands up
// to `cell_kept_whole` bytes, far more than any value a sheet holds; past
// that only the bytes that can still change how the cell reads as a number
// are kept (the rest of a run of leading blanks, digits that still change
// the number, and the first character after it), so that a cell of any size
// converts, and is judged, exactly as the whole cell would, in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvorn::sheet {

inline constexpr std::size_t cell_kept_whole = 128;

// The white space that the decimal conversion of a cell skips before its
// number, as the standard atoi does, and the digits it reads.
constexpr bool is_atoi_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

class CellText {
public:
    // How many of `bytes`, the next bytes of the cell, fall within its first
    // `cell_kept_whole` bytes and are kept as they stand.
    std::size_t take_whole(std::string_view bytes);
    // How many of `bytes`, past the first `cell_kept_whole`, can be passed
    // over at once: bytes that are not kept and change nothing (more blanks,
    // more digits of a number beyond the 32-bit range, anything once the
    // cell's reading is settled).
    std::size_t passes_over(std::string_view bytes) const;
    // Whether the next byte, past the first `cell_kept_whole`, is kept.
    bool keeps(char c);
    // True when no later byte of this cell can be kept: the rest of the
    // cell may be skipped.
    bool settled() const { return size_ >= cell_kept_whole && stage_ == Stage::settled; }

private:
    // Where the reading of the number stands after the bytes seen so far.
    enum class Stage : std::uint8_t {
        blanks,        // nothing but blanks
        sign,          // blanks and a sign
        digits,        // a number, still being read
        after_number,  // a number and blanks after it
        settled,       // nothing later changes how the cell reads
    };
    void see(char c);
    // The stage after the character that may begin the number's digits.
    Stage first_digit_or_settled(char c);

    std::size_t size_ = 0;
    Stage stage_ = Stage::blanks;
    // Digits after the leading zeros: at 11 the number is beyond the 32-bit
    // range in either direction, and no further digit changes the value.
    std::size_t significant_digits_ = 0;
};

}  // namespace kelvorn::sheet
