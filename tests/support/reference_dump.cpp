/*
 * Builds the expected dump from a preset table by computing where each byte goes, and runs the
 * reader, the check and the encoder in process to compare with it. After a 7-byte head come 292
 * groups of seven data bytes and one flag byte, then a 9-byte tail, 2352 bytes in all.
 * convert_sheet chains checked_table and encode_to_string, and goes on to encode only when the
 * check's message is empty.
 */
#include "support/reference_dump.h"

#include <memory>

#include "dump/encoder.h"
#include "sheet/reader.h"

namespace kelvorn::test {

namespace {

// The flag column behind each record position, -1 where the bit is always 0;
// `inverted` marks the enable flags, whose bit is set when the flag is 0.
struct Source {
    int column;
    bool inverted;
};
constexpr Source sources[16] = {{18, true},  {19, true},  {20, true},  {21, true},
                                {22, true},  {23, true},  {27, false}, {24, true},
                                {28, false}, {25, true},  {-1, false}, {-1, false},
                                {26, true},  {-1, false}, {-1, false}, {29, true}};

// Expects flags of 0 or 1, as 1 - flag must stay a single bit.
int bit_of(const sheet::PresetTable& t, std::size_t row, int position) {
    const Source s = sources[position];
    if (s.column < 0) {
        return 0;
    }
    const int flag = t[row][static_cast<std::size_t>(s.column)];
    return s.inverted ? 1 - flag : flag;
}

}  // namespace

std::string reference_dump(const sheet::PresetTable& t) {
    std::string dump(2352, '\0');
    const unsigned char head[] = {0xF0, 0x00, 0x20, 0x32, 0x01, 0x0C, 0x0F};
    const unsigned char tail[] = {0x10, 0x71, 0x13, 0x74, 0x00, 0x00, 0x00, 0x0A, 0xF7};
    for (int i = 0; i < 7; ++i) {
        dump[static_cast<std::size_t>(i)] = static_cast<char>(head[i]);
    }
    for (int i = 0; i < 9; ++i) {
        dump[2343 + static_cast<std::size_t>(i)] = static_cast<char>(tail[i]);
    }
    // These bytes last only in the flag positions from 0x72F on: the loop below overwrites every
    // data byte, and computes flag bits only before that offset.
    for (std::size_t offset = 0x72F; offset <= 0x926; ++offset) {
        dump[offset] = 0x7F;
    }
    for (std::size_t d = 0; d < 2044; ++d) {
        // d / 7 skips the flag bytes of the groups before. For d = 37 the offset is 49, the value
        // comes from row 4, column 7, and column 23 supplies bit 2 of the flag byte at 54.
        const std::size_t offset = 7 + d + d / 7;
        std::uint8_t value = d >= 2032 ? 0x00 : 0x7F;
        if (d < 1600) {
            const std::size_t n = d / 16;
            value = t[n / 10 * 10 + n % 10 + 2][2 + d % 16];
        } else if (d >= 2016 && d < 2026) {
            value = t[104][d - 2016];
        }
        dump[offset] = static_cast<char>(value);
        if (offset < 0x72F) {
            // The last preset's row supplies the bits of the three fillers
            // that complete the last computed group.
            const std::size_t row = d < 1600 ? d / 16 + 2 : 101;
            const std::size_t flag = 7 + (d / 7) * 8 + 7;
            dump[flag] = static_cast<char>(dump[flag] |
                                           (bit_of(t, row, static_cast<int>(d % 16)) << (d % 7)));
        }
    }
    // The last four flag bytes cover data 2016 to 2043. Their bits are 0 for the ten global
    // values, 1 for the fillers 2026 to 2031 (0x78 and 0x03) and 0 for the zeros from 2032 on.
    dump[0x90E] = 0x00;
    dump[0x916] = 0x78;
    dump[0x91E] = 0x03;
    dump[0x926] = 0x00;
    return dump;
}

// Lines are appended to `messages` with no divider, after whatever it already holds.
std::string encode_to_string(const sheet::PresetTable& ifields, std::string* messages) {
    std::string out;
    dump::encode_dump(
        ifields, [&out](std::uint8_t byte) { out.push_back(static_cast<char>(byte)); },
        [messages](std::string_view line) {
            if (messages != nullptr) {
                messages->append(line);
            }
        });
    return out;
}

std::unique_ptr<sheet::PresetTable> checked_table(const std::string& csv, std::string* message) {
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(csv, *sheet);
    auto table = std::make_unique<sheet::PresetTable>();
    const sheet::CheckResult check = sheet::check_integrity(sheet->fields, *table);
    if (message != nullptr) {
        *message = check.message;
    }
    return table;
}

std::string convert_sheet(const std::string& csv, std::string* message) {
    std::string check_message;
    const auto table = checked_table(csv, &check_message);
    if (message != nullptr) {
        *message = check_message;
    }
    return check_message.empty() ? encode_to_string(*table) : std::string();
}

// Compares only the length that both share, so a difference in size has to be tested apart.
std::set<std::size_t> differing_offsets(const std::string& a, const std::string& b) {
    std::set<std::size_t> offsets;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            offsets.insert(i);
        }
    }
    return offsets;
}

}  // namespace kelvorn::test
