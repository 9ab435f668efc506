#include "sheet/cell_text.h"

#include <algorithm>

namespace kelvorn::sheet {

namespace {

constexpr std::size_t saturating_digits = 11;

}  // namespace

CellText::Stage CellText::first_digit_or_settled(char c) {
    if (!is_digit(c)) {
        return Stage::settled;
    }
    significant_digits_ = c == '0' ? 0 : 1;
    return Stage::digits;
}

// Follows the decimal conversion through the cell: blanks, one sign, digits,
// and whether anything but blanks comes after the number.
void CellText::see(char c) {
    switch (stage_) {
        case Stage::blanks:
            if (is_atoi_blank(c)) {
                return;
            }
            stage_ = c == '+' || c == '-' ? Stage::sign : first_digit_or_settled(c);
            return;
        case Stage::sign:
            stage_ = first_digit_or_settled(c);
            return;
        case Stage::digits:
            if (is_digit(c)) {
                if (significant_digits_ != 0 || c != '0') {
                    ++significant_digits_;
                }
            } else {
                stage_ = is_atoi_blank(c) ? Stage::after_number : Stage::settled;
            }
            return;
        case Stage::after_number:
            if (!is_atoi_blank(c)) {
                stage_ = Stage::settled;
            }
            return;
        case Stage::settled:
            return;
    }
}

std::size_t CellText::take_whole(std::string_view bytes) {
    const std::size_t whole =
        std::min(bytes.size(), cell_kept_whole - std::min(size_, cell_kept_whole));
    for (std::size_t i = 0; i < whole; ++i) {
        see(bytes[i]);
    }
    size_ += whole;
    return whole;
}

std::size_t CellText::passes_over(std::string_view bytes) const {
    const auto run_of = [bytes](auto belongs) {
        std::size_t n = 0;
        while (n < bytes.size() && belongs(bytes[n])) {
            ++n;
        }
        return n;
    };
    switch (stage_) {
        case Stage::blanks:
        case Stage::after_number:
            return run_of(is_atoi_blank);
        case Stage::digits:
            return significant_digits_ >= saturating_digits ? run_of(is_digit) : 0;
        case Stage::sign:
            return 0;
        case Stage::settled:
            return bytes.size();
    }
    return 0;
}

bool CellText::keeps(char c) {
    switch (stage_) {
        case Stage::blanks:
        case Stage::after_number:
            // Another blank changes nothing; the first other character does.
            see(c);
            return !is_atoi_blank(c);
        case Stage::sign:
            see(c);
            return true;
        case Stage::digits: {
            // A leading zero, or a digit past the point where the number has
            // left the 32-bit range, changes nothing.
            const std::size_t before = significant_digits_;
            const bool digit = is_digit(c);
            see(c);
            if (digit) {
                return significant_digits_ != before && significant_digits_ <= saturating_digits;
            }
            return !is_atoi_blank(c);
        }
        case Stage::settled:
            return false;
    }
    return false;
}

}  // namespace kelvorn::sheet
