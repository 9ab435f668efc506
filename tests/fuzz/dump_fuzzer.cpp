// Any bytes as a dump, through the decoder: a refusal of one line, or a sheet
// that kelvorn reads back into the same dump, up to what the notices name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dump/decoder.h"
#include "fuzz/fuzz_check.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "support/reference_dump.h"

namespace {

using kelvorn::fuzz::require;

bool is_one_line(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix && !text.empty() && text.back() == '\n' &&
           text.find('\n') == text.size() - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvorn;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string refusal = dump::refusal(bytes);
    if (!refusal.empty()) {
        require(is_one_line(refusal, "Not a preset dump: "), "a refusal is one line");
        return 0;
    }
    const dump::Decoded decoded = dump::decode(bytes);
    bool refused_preset = false;
    for (const std::string& notice : decoded.notices) {
        require(is_one_line(notice, "Notice: "), "a notice is one line");
        refused_preset |= notice.rfind("Notice: kelvorn refuses this preset", 0) == 0;
    }

    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(decoded.sheet, *sheet);
    auto table = std::make_unique<sheet::PresetTable>();
    const sheet::CheckResult check = sheet::check_integrity(sheet->fields, *table);
    require(check.passed != refused_preset, "a preset the check refuses is named in a notice");
    if (!check.passed) {
        return 0;
    }
    const std::string encoded = test::encode_to_string(*table);
    if (decoded.notices.empty()) {
        require(encoded == bytes, "a dump without notices comes back byte for byte");
    }
    const dump::Decoded again = dump::decode(encoded);
    require(again.notices.empty(), "kelvorn's own dump needs no notice");
    require(again.sheet == decoded.sheet, "the sheet of kelvorn's dump is the same sheet");
    return 0;
}
