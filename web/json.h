// A small JSON writer for what the page is handed: objects, arrays, strings,
// counts and truth values, commas placed by the writer. Strings go out as
// their bytes, with quotation marks, backslashes and control characters
// escaped; the page reads them as UTF-8.
#pragma once

#include <cstddef>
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
        text_ += std::to_string(number);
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
    void string(std::string_view text) {
        static constexpr char hex[] = "0123456789abcdef";
        text_ += '"';
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (byte < 0x20) {
                text_ += "\\u00";
                text_ += hex[byte >> 4];
                text_ += hex[byte & 0xF];
            } else {
                text_ += c;
            }
        }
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
