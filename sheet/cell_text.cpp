#include "sheet/cell_text.h"

#include <algorithm>

namespace kelvorn::sheet {

std::size_t CellText::take_whole(std::string_view bytes) {
    const std::size_t whole =
        std::min(bytes.size(), cell_kept_whole - std::min(size_, cell_kept_whole));
    for (std::size_t i = 0; i < whole; ++i) {
        scan_.see(bytes[i]);
    }
    size_ += whole;
    return whole;
}

}  // namespace kelvorn::sheet
