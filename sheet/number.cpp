/*
 * Reads a cell's text as a number, one byte at a time, so that a long cell can arrive in pieces.
 * NumberScan is a state machine: see() moves its stage, gathers the value and tells whether the
 * byte changed anything, while reading() turns the present stage into a form and a value. A byte
 * that fits nowhere settles the scan for good. unchanging_run() answers for many bytes at once
 * what see() would say of them, so the two must agree stage by stage. read_number() runs the scan
 * over a whole text, with a shortcut for short plain numbers.
 */
#include "sheet/number.h"

#include <algorithm>

namespace kelvorn::sheet {

namespace {

// A byte that a spreadsheet shows as no plain character of a number: a
// control character, or any byte of a character beyond ASCII.
constexpr bool is_unseen(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would compare wrongly without the
    // cast.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte >= 0x7F;
}

}  // namespace

void NumberScan::settle(Form form) {
    stage_ = Stage::settled;
    settled_form_ = form;
}

// A byte that returns false can be left out of the kept text without changing how the cell reads.
// In "007" the first 0 enters the digits, the second changes nothing, and 7 changes the value:
// "07" is kept and still reads as 7.
bool NumberScan::see(char c) {
    if (stage_ == Stage::settled) {
        return false;
    }
    // Tested ahead of the stages, so such a byte decides the form wherever it stands, even among
    // trailing blanks, unless the scan has settled before it.
    if (is_unseen(c)) {
        settle(Form::unseen);
        return true;
    }
    // A digit of a number: whether it changed the value (a leading zero or
    // a digit past the ceiling does not).
    const auto digit_value = [c] { return static_cast<std::uint32_t>(c - '0'); };
    const auto add_digit = [&](Stage digits) {
        // The first digit counts even when the value stays 0; otherwise a cell of "0" would keep
        // nothing and read as blank.
        const bool first = stage_ != digits;
        stage_ = digits;
        const std::uint32_t before = value_;
        if (value_ < number_ceiling) {
            // The value stops at the ceiling, so a reading equal to number_ceiling means that
            // number or a larger one.
            value_ = std::min<std::uint32_t>(value_ * 10 + digit_value(), number_ceiling);
        }
        return first || value_ != before;
    };
    const auto go = [this](Stage next) {
        const bool changed = stage_ != next;
        stage_ = next;
        return changed;
    };
    switch (stage_) {
        case Stage::leading:
            if (is_blank(c)) {
                return false;
            }
            if (is_digit(c)) {
                return add_digit(Stage::digits);
            }
            switch (c) {
                case '+':
                    return go(Stage::plus);
                case '-':
                    return go(Stage::minus);
                case '"':
                    return go(Stage::open_quote);
                case '=':
                    settle(Form::formula);
                    return true;
                default:
                    break;
            }
            break;
        case Stage::plus:
            if (is_digit(c)) {
                return add_digit(Stage::digits);
            }
            break;
        case Stage::digits:
            if (is_digit(c)) {
                return add_digit(Stage::digits);
            }
            if (is_blank(c)) {
                // The first blank after the digits is a change and is kept: without it "1 2" would
                // be kept as "12", a number, instead of settling as other at the 2.
                return go(Stage::trailing);
            }
            // Both marks begin a fraction, so "1,000" reads as a fraction and not as a thousand.
            if (c == '.' || c == ',') {
                return go(Stage::decimal_mark);
            }
            break;
        case Stage::trailing:
        case Stage::close_quote:
        case Stage::minus_trailing:
        case Stage::fraction_trailing:
            if (is_blank(c)) {
                return false;
            }
            break;
        case Stage::open_quote:
            if (c == '+') {
                return go(Stage::quoted_plus);
            }
            if (c == '"') {
                return go(Stage::close_quote);
            }
            if (is_digit(c)) {
                return add_digit(Stage::quoted_digits);
            }
            break;
        case Stage::quoted_plus:
        case Stage::quoted_digits:
            if (is_digit(c)) {
                return add_digit(Stage::quoted_digits);
            }
            // The closing quote needs a digit before it once a plus was seen, so a quoted "+"
            // alone reads as other.
            if (c == '"' && stage_ == Stage::quoted_digits) {
                return go(Stage::close_quote);
            }
            break;
        case Stage::minus:
        case Stage::minus_digits:
            if (is_digit(c)) {
                return add_digit(Stage::minus_digits);
            }
            if (is_blank(c) && stage_ == Stage::minus_digits) {
                return go(Stage::minus_trailing);
            }
            break;
        case Stage::decimal_mark:
        case Stage::fraction:
            if (is_digit(c)) {
                return go(Stage::fraction);
            }
            if (is_blank(c) && stage_ == Stage::fraction) {
                return go(Stage::fraction_trailing);
            }
            break;
        case Stage::settled:
            return false;
    }
    // Reached by each `break` above: the byte does not fit its stage. It is reported as a change,
    // since the kept text must hold it to read as other too.
    settle(Form::other);
    return true;
}

bool NumberScan::settled() const {
    return stage_ == Stage::settled;
}

// Reads the cell as if it ended here, so a stage that still waits for a digit or a closing quote,
// as after "+" or "5.", gives other. A negative form carries the value without its sign: "-5"
// gives 5.
NumberReading NumberScan::reading() const {
    switch (stage_) {
        case Stage::leading:
            return {Form::blank, 0};
        case Stage::digits:
        case Stage::trailing:
            return {Form::number, value_};
        case Stage::close_quote:
            return {Form::quoted, value_};
        case Stage::minus_digits:
        case Stage::minus_trailing:
            return {Form::negative, value_};
        case Stage::fraction:
        case Stage::fraction_trailing:
            return {Form::fraction, 0};
        case Stage::settled:
            return {settled_form_, 0};
        case Stage::plus:
        case Stage::open_quote:
        case Stage::quoted_plus:
        case Stage::quoted_digits:
        case Stage::minus:
        case Stage::decimal_mark:
            break;
    }
    return {Form::other, 0};
}

// May count only bytes for which see() would return false; the scan itself does not move. Digits
// qualify once the value is at the ceiling, because below it the next one may still change the
// value.
std::size_t NumberScan::unchanging_run(std::string_view bytes) const {
    const auto run_of = [bytes](auto belongs) {
        std::size_t n = 0;
        while (n < bytes.size() && belongs(bytes[n])) {
            ++n;
        }
        return n;
    };
    switch (stage_) {
        case Stage::leading:
        case Stage::trailing:
        case Stage::close_quote:
        case Stage::minus_trailing:
        case Stage::fraction_trailing:
            return run_of(is_blank);
        case Stage::digits:
        case Stage::quoted_digits:
        case Stage::minus_digits:
            return value_ >= number_ceiling ? run_of(is_digit) : 0;
        case Stage::fraction:
            return run_of(is_digit);
        case Stage::settled:
            return bytes.size();
        case Stage::plus:
        case Stage::open_quote:
        case Stage::quoted_plus:
        case Stage::minus:
        case Stage::decimal_mark:
            break;
    }
    // In these stages the next byte either moves the scan on or settles it, so none can be passed
    // over.
    return 0;
}

NumberReading read_number(std::string_view text) {
    // The cell of nearly every sheet, a few digits alone, read at once: no
    // more of them than stay below the ceiling.
    constexpr std::size_t digits_below_ceiling = 5;
    static_assert(number_ceiling > 99999);
    // An empty text must go to the scan, which reads it as blank: all_of is true for no
    // characters, and the loop would give the number 0. Five digits make at most 99999, below the
    // ceiling, so the shortcut and the scan agree.
    if (!text.empty() && text.size() <= digits_below_ceiling &&
        std::all_of(text.begin(), text.end(), is_digit)) {
        std::uint32_t value = 0;
        for (const char c : text) {
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        return {Form::number, value};
    }
    NumberScan scan;
    for (std::size_t i = 0; i < text.size() && !scan.settled(); ++i) {
        scan.see(text[i]);
    }
    return scan.reading();
}

}  // namespace kelvorn::sheet
