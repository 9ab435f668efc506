// A valid preset table built from any bytes, through the encoder: every data
// byte and every computed flag bit where the record-position table puts it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "sheet/preset_table.h"
#include "support/reference_dump.h"

namespace {

using kelvorn::fuzz::require;
using kelvorn::sheet::PresetTable;

// Takes the input's bytes one after the other, then zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::unique_ptr<PresetTable> valid_table(Bytes& bytes) {
    auto t = std::make_unique<PresetTable>();
    for (std::size_t row = 2; row <= 101; ++row) {
        for (std::size_t column = 2; column <= 17; ++column) {
            (*t)[row][column] = bytes.next() & 0x7F;
        }
        // Pedal ranges with min below max, as the check demands.
        for (std::size_t min : {std::size_t{12}, std::size_t{15}}) {
            if ((*t)[row][min] >= (*t)[row][min + 1]) {
                (*t)[row][min] = 0;
                (*t)[row][min + 1] = 127;
            }
        }
        const std::uint16_t flags = static_cast<std::uint16_t>(bytes.next() | bytes.next() << 8);
        for (std::size_t column = 18; column <= 29; ++column) {
            (*t)[row][column] = (flags >> (column - 18)) & 1;
        }
    }
    for (std::size_t column = 0; column < 10; ++column) {
        (*t)[104][column] = bytes.next() & 0x7F;
    }
    return t;
}

// The flag bit of record position j of a preset row.
int expected_bit(const PresetTable& t, std::size_t row, std::size_t j) {
    switch (j) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            return 1 - t[row][18 + j];
        case 6:
            return t[row][27];
        case 7:
            return 1 - t[row][24];
        case 8:
            return t[row][28];
        case 9:
            return 1 - t[row][25];
        case 12:
            return 1 - t[row][26];
        case 15:
            return 1 - t[row][29];
        default:
            return 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const auto table = valid_table(bytes);
    std::string messages;
    const std::string dump = kelvorn::test::encode_to_string(*table, &messages);
    require(messages.empty(), "a valid table needs no guard message");
    require(dump.size() == 2352, "the dump has 2352 bytes");
    for (std::size_t d = 0; d < 1600; ++d) {
        const std::size_t n = d / 16;
        const std::size_t j = d % 16;
        const std::size_t row = n + 2;
        const auto byte = static_cast<unsigned char>(dump[7 + d + d / 7]);
        require(byte == (*table)[row][2 + j], "a record value at its offset");
        const auto flag = static_cast<unsigned char>(dump[7 + (d / 7) * 8 + 7]);
        require(((flag >> (d % 7)) & 1) == expected_bit(*table, row, j),
                "a record's flag bit at its place");
    }
    for (std::size_t k = 0; k < 10; ++k) {
        const std::size_t d = 2016 + k;
        require(static_cast<unsigned char>(dump[7 + d + d / 7]) == (*table)[104][k],
                "a global value at its offset");
    }
    // The fillers that complete the last computed group take the last
    // preset's bits of record positions 0..2.
    const auto last_flag = static_cast<unsigned char>(dump[0x72E]);
    for (std::size_t j = 0; j < 3; ++j) {
        require(((last_flag >> (4 + j)) & 1) == expected_bit(*table, 101, j),
                "the last computed flag byte");
    }
    require(dump == kelvorn::test::reference_dump(*table), "every byte as the format describes it");
    return 0;
}
