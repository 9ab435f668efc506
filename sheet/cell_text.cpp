/*
 * Caps a cell's whole bytes at cell_kept_whole and scans them unless whole_read_ is set.
 */
#include "sheet/cell_text.h"

#include <algorithm>

namespace kelvorn::sheet {

std::size_t CellText::take_whole(std::string_view bytes) {
    // The inner min keeps the unsigned subtraction from wrapping.
    const std::size_t whole =
        std::min(bytes.size(), cell_kept_whole - std::min(size_, cell_kept_whole));
    size_ += whole;
    return whole;
}

void CellText::read_whole(std::string_view whole) {
    if (whole_read_) {
        return;
    }
    for (const char c : whole) {
        scan_.see(c);
    }
    whole_read_ = true;
}

}  // namespace kelvorn::sheet
