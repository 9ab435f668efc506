// How much of a cell's text the reader keeps. A cell is kept as it stands up
// to `cell_kept_whole` bytes, far more than any value a sheet holds; past
// that only the bytes that change how the cell reads as a number
// (sheet/number.h) are kept, so that a cell of any size is judged exactly
// as the whole cell would be, in bounded memory.
#pragma once

#include <cstddef>
#include <string_view>

#include "sheet/number.h"

namespace kelvorn::sheet {

inline constexpr std::size_t cell_kept_whole = 128;

class CellText {
public:
    // How many of `bytes`, the next bytes of the cell, fall within its first
    // `cell_kept_whole` bytes and are kept as they stand.
    std::size_t take_whole(std::string_view bytes);
    // Reads `whole`, the cell's first `cell_kept_whole` bytes, once they
    // are all taken and more follow; a second call changes nothing. Nearly
    // every cell is shorter and kept whole, so only a longer one is read.
    void read_whole(std::string_view whole);
    // How many of `bytes`, past the first `cell_kept_whole`, can be passed
    // over at once: bytes that are not kept and change nothing.
    std::size_t passes_over(std::string_view bytes) const { return scan_.unchanging_run(bytes); }
    // Whether the next byte, past the first `cell_kept_whole`, is kept.
    bool keeps(char c) { return scan_.see(c); }
    // True when no later byte of this cell can be kept: the rest of the
    // cell may be skipped.
    bool settled() const { return whole_read_ && scan_.settled(); }

private:
    std::size_t size_ = 0;
    bool whole_read_ = false;
    NumberScan scan_;
};

}  // namespace kelvorn::sheet
