// Any bytes as a preset sheet, through the reader, the check and, when the
// check passes, the encoder into memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dump/encoder.h"
#include "fuzz/fuzz_check.h"
#include "sheet/findings.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "support/reference_dump.h"

namespace {

using kelvorn::fuzz::require;

bool consume(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// Reads a number from `low` to `high` with no leading zero.
bool consume_number(std::string_view& text, unsigned low, unsigned high) {
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || (digits > 1 && text[0] == '0') || value < low || value > high) {
        return false;
    }
    text.remove_prefix(digits);
    return true;
}

// The line that names a preset line out of its place: "Line 45 is labelled
// bank 4, preset 4, but stands where bank 4, preset 3 belongs: ...", one line.
bool is_line_out_of_place(std::string_view message) {
    return consume(message, "Line ") && consume_number(message, 3, 102) &&
           consume(message, " is labelled ") &&
           message.find(", but stands where ") != std::string_view::npos &&
           message.find(" belongs: ") != std::string_view::npos &&
           message.find('\n') == message.size() - 1;
}

// One of the four failure messages, with a bank 0..9 and a preset 1..10, or
// the line of a preset line out of its place.
bool is_failure_message(std::string_view message) {
    if (message == "Invalid Global value found" || is_line_out_of_place(message)) {
        return true;
    }
    return consume(message, "Invalid value found at BANK ") && consume_number(message, 0, 9) &&
           consume(message, " - PRESET ") && consume_number(message, 1, 10) &&
           (message == "\n" || message == ". ExpA min >= ExpA max.\n" ||
            message == ". ExpB min >= ExpB max.\n");
}

void check_passing_table(const kelvorn::sheet::PresetTable& t) {
    for (std::size_t row = 2; row <= 101; ++row) {
        for (std::size_t column = 2; column <= 17; ++column) {
            require(t[row][column] < 128, "a passing preset value is 0..127");
        }
        for (std::size_t column = 18; column <= 29; ++column) {
            require(t[row][column] <= 1, "a passing flag is 0 or 1");
        }
        require(t[row][12] < t[row][13] && t[row][15] < t[row][16], "passing pedal ranges");
    }
    for (std::size_t column = 0; column < 10; ++column) {
        require(t[104][column] < 16, "a passing global value is a MIDI channel, 0..15");
    }
}

bool is_notice(const std::string& line) {
    return line.rfind("Notice: ", 0) == 0 && line.find('\n') == line.size() - 1;
}

// What `kelvorn --check` says agrees with the plain run, which refuses a
// sheet whose header line or cells show a column added or removed, and else
// what the check refuses: an error exactly when the sheet is refused, and every
// finding one line. The plain run's notices explain every refusal, and name
// the warnings of a sheet that converts.
void check_report(const kelvorn::sheet::Sheet& sheet, const kelvorn::sheet::CheckResult& check) {
    using namespace kelvorn;
    const bool passed = check.passed && !sheet::shifted_header(sheet);
    const sheet::SheetReport report = sheet::examine_sheet(sheet);
    const std::vector<std::string> notices = passed
                                                 ? sheet::warning_notices(report, "s.csv")
                                                 : sheet::refusal_notices(report, check, "s.csv");
    require(passed || !notices.empty(), "a refused sheet gets a notice that explains it");
    for (const std::string& notice : notices) {
        require(is_notice(notice), "a notice is one line");
    }
    require(report.converts == passed, "the report's verdict is the check's");
    bool any_error = false;
    for (const sheet::Finding& finding : report.findings) {
        any_error |= finding.severity == sheet::Severity::error;
        const std::string line = sheet::format_finding(finding);
        require(line.find('\n') == line.size() - 1, "a finding is one line");
    }
    require(any_error == !passed, "an error is found exactly when the check refuses the sheet");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvorn;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(text, *sheet);
    auto table = std::make_unique<sheet::PresetTable>();
    const sheet::CheckResult result = sheet::check_integrity(sheet->fields, *table);
    check_report(*sheet, result);
    if (!result.passed) {
        require(is_failure_message(result.message), "a failing sheet gives one failure message");
        return 0;
    }
    require(result.message.empty(), "a passing sheet prints nothing");
    check_passing_table(*table);

    std::string messages;
    const std::string dump = test::encode_to_string(*table, &messages);
    require(messages.empty(), "a checked table needs no guard message");
    require(dump.size() == 2352, "the dump has 2352 bytes");
    require(dump.compare(0, 7, "\xF0\x00\x20\x32\x01\x0C\x0F", 7) == 0, "the header");
    require(dump.compare(2343, 9, "\x10\x71\x13\x74\x00\x00\x00\x0A\xF7", 9) == 0, "the trailer");
    for (std::size_t i = 1; i < 2351; ++i) {
        require(static_cast<unsigned char>(dump[i]) < 0x80, "7-bit bytes between F0 and F7");
    }
    require(dump == test::reference_dump(*table), "every byte as the format describes it");
    return 0;
}
