// The page of an overview: one self-contained HTML file (inline CSS, no
// script, no other file, font or network access) that prints in landscape
// on A4 and on US Letter alike. Page 1 holds all 100 presets, a row for each
// bank; pages 2-11 one bank each, its switches laid out as on the floor
// (6-10 above 1-5) in print to read from standing height. Every page names
// the source file and the ten global channels. The same overview gives the
// same bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "overview/page.h"

namespace kelvorn::overview {

// Takes the page's text piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

void write_page(const Overview& overview, const TextSink& out);

// The whole page as one string.
std::string page_text(const Overview& overview);

// `text` as HTML character data or attribute value: & < > " ' as
// references, everything else as it stands.
std::string escape_html(std::string_view text);

// How many message lines a box on page 1 holds in one column; a box with
// more shows its program changes beside its other lines, in smaller print.
inline constexpr std::size_t single_column_lines = 5;

// How many rows of messages in 20 pt a box on a bank page holds under a
// name of two lines, and under its name cut to one line; and how many
// characters a line may have to take one row (a longer one takes two). A
// box that needs more rows shows each line in one row, in smaller print.
inline constexpr std::size_t floor_rows_under_two_lines = 7;
inline constexpr std::size_t floor_rows_under_one_line = 8;
inline constexpr std::size_t floor_row_characters = 12;

}  // namespace kelvorn::overview
