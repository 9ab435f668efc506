// The one reading of a cell as a number. A cell says a number when, between
// blanks and tabs, it is empty (0) or an optional plus sign followed by the
// ASCII digits 0 to 9, leading zeros allowed. Anything else says no number,
// and what it says instead (a number in quotation marks, a fraction, a
// formula, a character that a spreadsheet does not show) is told apart, so
// that a message can say what to write. The reader, the check and
// `kelvorn --check` all read cells here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvorn::sheet {

// What surrounds a number and may stand on either side of it.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// What a cell holds, read as a number.
enum class Form : std::uint8_t {
    blank,     // nothing but blanks and tabs: 0
    number,    // a whole number, maybe after a plus sign: its value
    quoted,    // a whole number, or nothing, in quotation marks: "127"
    negative,  // a minus sign and digits: -1
    fraction,  // digits, a point or a comma, digits: 1.9, 1,9
    formula,   // a spreadsheet formula, not its result: =A1
    unseen,    // a character that is no ASCII letter, digit, sign or blank:
               // a non-breaking space, a full-width digit, a NUL byte
    other,     // anything else: a word, 12abc, 1e2, 0x10, a date
};

// A value that no column allows, for every number past it: a digit string
// of any length reads without overflow.
inline constexpr std::uint32_t number_ceiling = 100000;

struct NumberReading {
    Form form = Form::blank;
    // For a number, its value, at most `number_ceiling`; 0 for a blank.
    std::uint32_t value = 0;
    // True when the cell is read as a number: blank or a number.
    bool says_a_number() const { return form == Form::blank || form == Form::number; }
};

// Reads a cell byte by byte. The reader feeds it to keep, of a long cell,
// only the bytes that change its reading; `read_number` runs it over a
// whole cell.
class NumberScan {
public:
    // Takes the next byte: true when it changed the reading so far, false
    // when the cell reads the same without it (another blank in a run of
    // blanks, a leading zero, a digit past `number_ceiling`, anything once
    // the form is settled).
    bool see(char c);
    // True when no later byte changes the reading.
    bool settled() const;
    // The reading of the bytes seen, as if the cell ended here.
    NumberReading reading() const;
    // How many of `bytes`, the next bytes of the cell, change nothing and
    // may be passed over at once.
    std::size_t unchanging_run(std::string_view bytes) const;

private:
    enum class Stage : std::uint8_t {
        leading,         // nothing but blanks
        plus,            // a plus sign
        digits,          // a number, still being read
        trailing,        // a number and blanks after it
        open_quote,      // a quotation mark
        quoted_plus,     // a quotation mark and a plus sign
        quoted_digits,   // a quotation mark and digits
        close_quote,     // a number in quotation marks, and blanks after it
        minus,           // a minus sign
        minus_digits,    // a minus sign and digits
        minus_trailing,  // a minus sign, digits, blanks
        decimal_mark,    // digits and a point or a comma
        fraction,        // digits, a point or comma, digits
        fraction_trailing,
        settled,  // no later byte changes the reading
    };
    void settle(Form form);

    Stage stage_ = Stage::leading;
    Form settled_form_ = Form::other;
    std::uint32_t value_ = 0;
};

NumberReading read_number(std::string_view text);

}  // namespace kelvorn::sheet
