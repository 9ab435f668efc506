// Any bytes as a dump, through the classifier and the decoder: a refusal of
// one line, or a sheet that kelvorn reads back into the same dump, up to what
// the notices name; and one answer to what the file holds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dump/decoder.h"
#include "dump/file_contents.h"
#include "dump/settings.h"
#include "fuzz/fuzz_check.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "support/reference_dump.h"

namespace {

using kelvorn::fuzz::require;

// The first line feed must also be the last character, so a second line or a missing line end
// fails. Empty text is ruled out before back() is called on it, since an empty prefix alone would
// let it through.
bool is_one_line(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix && !text.empty() && text.back() == '\n' &&
           text.find('\n') == text.size() - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvorn;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const dump::FileContents contents = dump::classify(file);
    const dump::FoundDump& found = contents.found;
    // Two routes to one answer must agree: the kind that classify() gave, and holds_preset_sheet()
    // asked of the same bytes. A file whose kind is read as a dump does not count as a sheet,
    // whatever the second route says.
    require((contents.kind == dump::Contents::sheet) ==
                (dump::holds_preset_sheet(file) && !dump::read_as_dump(contents.kind)),
            "a sheet is a sheet to every question");
    require(found.dump.empty() || dump::read_as_dump(contents.kind),
            "a file with a dump to take is read as a dump");
    require(!found.refused || found.refused->kind != dump::Refusal::Kind::a_sheet ||
                contents.kind == dump::Contents::sheet,
            "a dump refused as a sheet is a sheet");
    if (!found.refusal.empty()) {
        require(found.dump.empty() && found.notices.empty(), "a refused file yields nothing");
        require(is_one_line(found.refusal, "Not a preset dump: "), "a refusal is one line");
        return 0;
    }
    const std::string_view bytes = found.dump;
    require(dump::refusal(bytes).empty(), "what is found is a preset dump");
    // When the dump is the whole file there is nothing else to report; one byte more, before or
    // after it, calls for exactly one notice.
    require(found.notices.size() == (bytes.size() == size ? 0u : 1u),
            "what else the file holds is said in one notice");
    for (const std::string& notice : found.notices) {
        require(is_one_line(notice, "Notice: besides the preset dump"), "a notice is one line");
    }
    const dump::Decoded decoded = dump::decode(bytes);
    bool refused_preset = false;
    bool settings_noticed = false;
    bool only_settings = true;  // nothing but the device's settings is noticed
    for (const std::string& notice : decoded.notices) {
        // Lines indented by four spaces are details: they neither count as a settings notice nor
        // clear only_settings, while a notice of another kind clears it for good.
        const bool details = is_one_line(notice, "    ");
        require(is_one_line(notice, "Notice: ") || details, "a notice is one line");
        refused_preset |= notice.rfind("Notice: kelvorn refuses ", 0) == 0;
        const bool settings = notice.rfind("Notice: the device's global options", 0) == 0 ||
                              notice.rfind("Notice: the expression pedals' calibration", 0) == 0;
        settings_noticed |= settings;
        only_settings &= settings || details;
    }
    require(decoded.device_settings == settings_noticed,
            "the device's settings are flagged exactly when they are noticed");

    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(decoded.sheet, *sheet);
    auto table = std::make_unique<sheet::PresetTable>();
    const sheet::CheckResult check = sheet::check_integrity(sheet->fields, *table);
    // Comparing the two flags for inequality tests both directions: a failing check needs its
    // notice, and a passing one must not have it.
    require(check.passed != refused_preset,
            "a preset or global value the check refuses is named in a notice");
    // A table that failed its check is not encoded, so the round trip ends here, after the notice
    // was tested.
    if (!check.passed) {
        return 0;
    }
    const std::string encoded = test::encode_to_string(*table);
    if (decoded.notices.empty()) {
        require(encoded == bytes, "a dump without notices comes back byte for byte");
    }
    // Also entered when there are no notices at all, since the flag starts true. The settings are
    // read from the original bytes and passed beside the table, because the sheet does not carry
    // them.
    if (only_settings) {
        std::string with_settings;
        dump::encode_dump(
            *table,
            dump::with_device_settings(dump::read_device_settings(bytes),
                                       [&with_settings](std::uint8_t byte) {
                                           with_settings.push_back(static_cast<char>(byte));
                                       }),
            [](std::string_view) {});
        require(with_settings == bytes,
                "a dump that holds nothing but the sheet and the device's settings comes back "
                "byte for byte with its settings");
    }
    // Runs even when the first decoding had notices: what the sheet could not hold was dropped
    // there, so a second pass must lose nothing more.
    const dump::Decoded again = dump::decode(encoded);
    require(again.notices.empty(), "kelvorn's own dump needs no notice");
    require(again.sheet == decoded.sheet, "the sheet of kelvorn's dump is the same sheet");
    return 0;
}
