// The one test of whether bytes are text as a spreadsheet saves it, shared
// by the reader's findings and by what a file holds (dump/file_contents.h),
// so that no file is text to one of them and data to the other.
#pragma once

#include <cstddef>

namespace kelvorn::sheet {

// A control character, which text holds only as a stray: any below 0x20 but
// the tab and the line ends, and DEL.
constexpr bool is_stray_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
}

// A stray control character (a NUL in a cell) leaves a sheet a sheet; where
// they abound, more than one byte in sixteen (UTF-16 without its mark, a
// picture, a program), the bytes are no text.
inline constexpr std::size_t bytes_per_stray_in_text = 16;
constexpr bool strays_abound(std::size_t strays, std::size_t bytes) {
    return strays * bytes_per_stray_in_text > bytes;
}

}  // namespace kelvorn::sheet
