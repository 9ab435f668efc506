#include "sheet/name_text.h"

namespace kelvorn::sheet {

namespace {

// Windows-1252's characters for the bytes 0x80..0x9F; 0 where it has none
// (those bytes are dropped, as control characters are).
constexpr char32_t windows_1252_80_9f[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

// How many bytes the UTF-8 sequence that `lead` begins holds; 0 when `lead`
// begins none (a continuation byte, an overlong form or a value past U+10FFFF).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether `byte` may stand at `position` (1..3) of the sequence that `lead`
// begins: the second byte's range rules out overlong forms, surrogates and
// values past U+10FFFF.
bool continues(unsigned char lead, std::size_t position, unsigned char byte) {
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (position == 1) {
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        } else if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    }
    return byte >= low && byte <= high;
}

char32_t decode(const unsigned char* bytes, std::size_t length) {
    static constexpr unsigned char lead_bits[5] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t c = bytes[0] & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (bytes[i] & 0x3Fu);
    }
    return c;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

void NameText::take_code_point(char32_t c) {
    if (is_control(c) || full()) {
        return;
    }
    append_utf8(name_, c);
    ++characters_;
}

void NameText::take_windows_1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        if (const char32_t c = windows_1252_80_9f[byte - 0x80]; c != 0) {
            take_code_point(c);
        }
        return;
    }
    take_code_point(byte);  // the rest of Windows-1252 is Latin-1
}

// A sequence broken off: each of its bytes is a Windows-1252 character.
void NameText::take_pending() {
    for (std::size_t i = 0; i < pending_size_; ++i) {
        take_windows_1252(pending_[i]);
    }
    pending_size_ = 0;
}

void NameText::feed(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (pending_size_ != 0) {
            if (continues(pending_[0], pending_size_, byte)) {
                pending_[pending_size_++] = byte;
                if (pending_size_ == sequence_length(pending_[0])) {
                    take_code_point(decode(pending_, pending_size_));
                    pending_size_ = 0;
                }
                continue;
            }
            // No continuation byte ever begins a sequence, so only `byte`
            // itself may start afresh.
            take_pending();
        }
        if (byte < 0x80) {
            take_code_point(byte);
        } else if (sequence_length(byte) != 0) {
            pending_[pending_size_++] = byte;
        } else {
            take_windows_1252(byte);
        }
    }
}

std::string NameText::finish() {
    take_pending();
    std::string name = std::move(name_);
    name_.clear();
    characters_ = 0;
    return name;
}

std::string name_from(std::string_view bytes) {
    NameText text;
    text.feed(bytes);
    return text.finish();
}

std::string whole_name_from(std::string_view bytes) {
    NameText text(std::string::npos);
    text.feed(bytes);
    return text.finish();
}

}  // namespace kelvorn::sheet
