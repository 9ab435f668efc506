// A small JSON writer for what the page is handed: objects, arrays, strings,
// counts and truth values, commas placed by the writer. Strings go out as
// their bytes, with quotation marks, backslashes and control characters
// escaped; the page reads them as UTF-8.
#pragma once

#include <charconv>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvorn::web {

class Json {
public:
    void open_object() { open('{'); }
    void close_object() { close('}'); }
    void open_array() { open('['); }
    void close_array() { close(']'); }

    // The name of the next member of the object being written.
    void key(std::string_view name) {
        separate();
        string(name);
        text_ += ':';
        after_key_ = true;
    }

    void value(std::string_view text) {
        separate();
        string(text);
    }
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(std::size_t number) {
        separate();
        char digits[std::numeric_limits<std::size_t>::digits10 + 1];
        const std::to_chars_result written =
            std::to_chars(std::begin(digits), std::end(digits), number);
        text_.append(std::begin(digits), written.ptr);
    }
    void value(bool truth) {
        separate();
        text_ += truth ? "true" : "false";
    }

    template <typename T>
    void field(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    std::string take() { return std::move(text_); }

private:
    void open(char bracket) {
        separate();
        text_ += bracket;
        first_.push_back(true);
    }
    void close(char bracket) {
        text_ += bracket;
        first_.pop_back();
    }
    // A comma before every item but the first of its object or array; none
    // between a key and its value.
    void separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) {
                text_ += ',';
            }
            first_.back() = false;
        }
    }
    // The bytes between those escaped go out in one piece: an answer holds
    // thousands of strings, nearly none with anything to escape.
    void string(std::string_view text) {
        static constexpr char hex[] = "0123456789abcdef";
        text_ += '"';
        std::size_t plain = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            const auto byte = static_cast<unsigned char>(c);
            if (c != '"' && c != '\\' && byte >= 0x20) {
                continue;
            }
            text_.append(text.data() + plain, at - plain);
            plain = at + 1;
            if (byte < 0x20) {
                text_ += "\\u00";
                text_ += hex[byte >> 4];
                text_ += hex[byte & 0xF];
            } else {
                text_ += '\\';
                text_ += c;
            }
        }
        text_.append(text.data() + plain, text.size() - plain);
        text_ += '"';
    }

    std::string text_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

// Hands an answer to the page: its text stays valid until the next call
// hands over another, and the page reads each answer at once.
inline const char* hand_over(std::string text) {
    static std::string answer;
    answer = std::move(text);
    return answer.c_str();
}

inline const char* hand_over(Json json) {
    return hand_over(json.take());
}

}  // namespace kelvorn::web
