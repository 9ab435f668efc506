// The page's way into the console programs and the core: each program's run
// as the console runs it, on files in the page's in-memory file system, and
// what the page draws (findings by cell, the presets, the comparisons of the
// MIDI actions) as JSON built from the core's own results and lines. Nothing
// here words anything itself: every sentence comes from the core.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"
#include "driver/dump_input.h"
#include "driver/input_stage.h"
#include "driver/platform.h"
#include "driver/programs.h"
#include "dump/comparison.h"
#include "dump/decoder.h"
#include "dump/file_contents.h"
#include "dump/format.h"
#include "dump/loopback_message.h"
#include "midi/assembler.h"
#include "midi/loopback.h"
#include "midi/monitor.h"
#include "midi/options.h"
#include "midi/transfer.h"
#include "overview/box.h"
#include "overview/page.h"
#include "sheet/cell_edit.h"
#include "sheet/columns.h"
#include "sheet/findings.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"
#include "sheet/shape.h"
#include "sheet/writer.h"
#include "web/edit_json.h"
#include "web/json.h"
#include "web/page_words.h"

namespace {

using namespace kelvorn;
using web::Json;

using web::hand_over;

std::string without_line_end(std::string line) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

const char* severity_word(sheet::Severity severity) {
    switch (severity) {
        case sheet::Severity::error:
            return "error";
        case sheet::Severity::warning:
            return "warning";
        case sheet::Severity::note:
            return "note";
    }
    return "note";
}

const char* topic_word(sheet::Topic topic) {
    switch (topic) {
        case sheet::Topic::not_text:
            return "not_text";
        case sheet::Topic::line_ends:
            return "line_ends";
        case sheet::Topic::divider:
            return "divider";
        case sheet::Topic::line_count:
            return "line_count";
        case sheet::Topic::misplaced_line:
            return "misplaced_line";
        case sheet::Topic::shifted_header:
            return "shifted_header";
        case sheet::Topic::quoted_divider:
            return "quoted_divider";
        case sheet::Topic::value:
            return "value";
        case sheet::Topic::pedal_range:
            return "pedal_range";
        case sheet::Topic::divided_name:
            return "divided_name";
        case sheet::Topic::device_dump:
            return "device_dump";
    }
    return "value";
}

// A finding as the page marks it: at its cell, with kelvorn --check's line.
void add_finding(Json& json, const sheet::Finding& finding) {
    json.open_object();
    json.field("severity", severity_word(finding.severity));
    json.field("topic", topic_word(finding.topic));
    if (finding.cell) {
        json.field("cell", sheet::spreadsheet_name(*finding.cell));
        json.field("row", finding.cell->row);
        json.field("column", finding.cell->column);
    }
    json.field("text", without_line_end(sheet::format_finding(finding)));
    json.close_object();
}

void add_lines(Json& json, const std::vector<overview::Line>& lines) {
    json.key("lines");
    json.open_array();
    for (const overview::Line& line : lines) {
        json.open_object();
        json.field("label", line.label);
        json.field("value", line.value);
        // The cells the line shows: a finding at one of them marks it.
        json.key("columns");
        json.open_array();
        for (const std::size_t column : overview::line_columns(line)) {
            json.value(column);
        }
        json.close_array();
        json.close_object();
    }
    json.close_array();
}

void add_overview(Json& json, const overview::Overview& page) {
    json.key("channels");
    json.open_array();
    for (const overview::Channel& channel : page.channels) {
        json.open_object();
        json.field("label", channel.label);
        json.field("number", static_cast<std::size_t>(channel.number));
        json.close_object();
    }
    json.close_array();
    json.key("presets");
    json.open_array();
    for (const overview::Box& box : page.boxes) {
        json.open_object();
        json.field("bank", box.bank);
        json.field("switch", box.switch_number);
        json.field("row", sheet::preset_row(box.bank, box.switch_number - 1));
        json.field("name", box.name);
        add_lines(json, box.lines);
        json.close_object();
    }
    json.close_array();
}

// What a preset's box shows of the cells of `cells` that can be read alone.
std::vector<overview::Line> readable_lines(const sheet::Row& cells) {
    sheet::TableRow stored{};
    overview::ReadableCells readable{};
    readable.fill(true);
    for (std::size_t column = sheet::first_value_column; column <= sheet::last_flag_column;
         ++column) {
        readable[column] =
            sheet::convert_cell(cells[column], sheet::preset_columns[column].kind, stored[column]);
    }
    return overview::box_lines(stored, readable);
}

// The presets of a sheet that the check refused, each with the lines of what
// it sends as far as its cells can be read on their own, so that a finding
// marks the line it is about. A line whose quoted text holds the divider has
// its cells moved: it shows only its name.
void add_refused_presets(Json& json, const sheet::Sheet& sheet) {
    json.key("presets");
    json.open_array();
    for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
        for (std::size_t pst = 0; pst < sheet::presets_per_bank; ++pst) {
            const std::size_t row = sheet::preset_row(bank, pst);
            json.open_object();
            json.field("bank", bank);
            json.field("switch", pst + 1);
            json.field("row", row);
            json.field("name", sheet.names[row]);
            if (!sheet::quoted_divider(sheet.fields[row])) {
                add_lines(json, readable_lines(sheet.fields[row]));
            }
            json.close_object();
        }
    }
    json.close_array();
}

// The global values of a sheet that the check refused: each channel with
// its label, and its number where its cell passes on its own, as the
// overview shows it.
void add_readable_channels(Json& json, const sheet::Sheet& sheet, const char* path) {
    auto table = std::make_unique<sheet::PresetTable>();
    std::array<bool, sheet::global_value_count> readable{};
    for (std::size_t column = 0; column < sheet::global_value_count; ++column) {
        readable[column] = sheet::convert_cell(sheet.fields[sheet::global_row][column],
                                               sheet::global_columns[column].kind,
                                               (*table)[sheet::global_row][column]);
    }
    const overview::Overview page = overview::make_overview(*table, nullptr, path);
    json.key("channels");
    json.open_array();
    for (std::size_t column = 0; column < sheet::global_value_count; ++column) {
        json.open_object();
        json.field("label", page.channels[column].label);
        if (readable[column]) {
            json.field("number", static_cast<std::size_t>(page.channels[column].number));
        }
        json.close_object();
    }
    json.close_array();
}

// The presets of a dump that the check refuses, as findings at the cell it
// names, in the decoder's words; refused global values for the whole dump.
void add_decoder_refusals(Json& json, const dump::DecodeFindings& findings) {
    json.key("findings");
    json.open_array();
    for (const dump::RefusedPreset& preset : findings.refused_presets) {
        json.open_object();
        json.field("severity", "error");
        json.field("row", sheet::preset_row(preset.bank, preset.pst));
        json.field("column", preset.check.column);
        json.field("text", dump::refused_preset_text(preset));
        json.close_object();
    }
    if (findings.global_values_refused) {
        json.open_object();
        json.field("severity", "error");
        json.field("text", dump::refused_global_values_text());
        json.close_object();
    }
    json.close_array();
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <typename Duration>
std::size_t ms(Duration duration) {
    return static_cast<std::size_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// The page's clock: milliseconds since the page opened (performance.now()).
midi::TimePoint at(double now_ms) {
    return midi::TimePoint(std::chrono::milliseconds(static_cast<long long>(now_ms)));
}

// The wait for the device's dump under way, as kelvorn-midi waits: its port
// and what a wait that ends with no dump leaves undone.
struct PageWait {
    midi::DumpWait wait;
    std::string port;
    std::string nothing;
};
std::unique_ptr<PageWait> dump_wait;
const midi::DumpWaitWords page_waits{"the page", ""};

std::string sentence(std::string line) {
    if (!line.empty() && line.front() >= 'a' && line.front() <= 'z') {
        line.front() = static_cast<char>(line.front() - 'a' + 'A');
    }
    return line + ".";
}

std::chrono::seconds receive_timeout() {
    return std::chrono::duration_cast<std::chrono::seconds>(midi::Options{}.timeout);
}

// A wait's state for the page: its bytes under way and the time left.
void add_wait_state(Json& json, const PageWait& page_wait, midi::TimePoint now) {
    json.field("pending", page_wait.wait.pending());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(page_wait.wait.deadline() - now);
    json.field("left_ms", ms(std::max(left, std::chrono::milliseconds(0))));
}

// Texts handed over one a line, each as its bytes in hexadecimal, so that
// any byte (a divider, a line break, a quotation mark) passes unharmed.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    const auto digit = [](char c) {
        return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0';
    };
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes += static_cast<char>(digit(hex[at]) * 16 + digit(hex[at + 1]));
    }
    return bytes;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// Changes as the page hands them: one a line, row, column and the text in
// hexadecimal, divided by tabs.
std::vector<sheet::CellEdit> read_edits(std::string_view text) {
    std::vector<sheet::CellEdit> edits;
    for (const std::string_view line : lines_of(text)) {
        const std::size_t first = line.find('\t');
        const std::size_t second =
            line.find('\t', first == std::string_view::npos ? first : first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        sheet::CellEdit edit;
        edit.row = std::strtoul(std::string(line.substr(0, first)).c_str(), nullptr, 10);
        edit.column = std::strtoul(std::string(line.substr(first + 1, second - first - 1)).c_str(),
                                   nullptr, 10);
        edit.text = from_hex(line.substr(second + 1));
        edits.push_back(std::move(edit));
    }
    return edits;
}

// The sheet that the editor rewrites, read once: the page writes every
// change of a session into the sheet as it was opened.
const sheet::ReadSheet& sheet_as_opened(std::string bytes) {
    static std::unique_ptr<sheet::ReadSheet> opened;
    if (!opened || opened->text() != bytes) {
        opened = std::make_unique<sheet::ReadSheet>(std::move(bytes));
    }
    return *opened;
}

// The sheet that the last rewrite wrote, as the rewrite read it back: the
// page asks for the findings and presets of just that sheet next.
struct WrittenSheet {
    std::string text;
    std::shared_ptr<const sheet::Sheet> read;
};
WrittenSheet last_written;

// The sheet in the opened `input` as the reader reads it: the last
// rewrite's reading where the file holds just what that wrote, whole in
// the head that opening it read. Null when it cannot be read to its end.
std::shared_ptr<const sheet::Sheet> sheet_in(const driver::OpenedInput& input) {
    const bool whole = input.head.size() <= dump::dump_file_limit;
    if (whole && last_written.read && input.head == last_written.text) {
        return last_written.read;
    }
    auto sheet = std::make_shared<sheet::Sheet>();
    if (sheet::read_sheet(input.file.get(), *sheet, input.head).outcome !=
        sheet::SheetReading::complete) {
        return nullptr;
    }
    return sheet;
}

bool read_whole_file(const char* path, std::string& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, got);
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

bool write_whole_file(const char* path, std::string_view bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

const char* outcome_word(dump::VerifyReport::Outcome outcome) {
    switch (outcome) {
        case dump::VerifyReport::Outcome::same:
            return "same";
        case dump::VerifyReport::Outcome::differs:
            return "differs";
        case dump::VerifyReport::Outcome::only_device_settings:
            return "only_device_settings";
    }
    return "differs";
}

const char* difference_kind_word(dump::Difference::Kind kind) {
    switch (kind) {
        case dump::Difference::Kind::cell:
            return "cell";
        case dump::Difference::Kind::range_bit:
            return "range_bit";
        case dump::Difference::Kind::setting:
            return "setting";
        case dump::Difference::Kind::bytes:
            return "bytes";
    }
    return "bytes";
}

// Every difference, each with the line --verify prints for it; those of a
// sheet cell also with their preset (bank 0..9, preset 1..10, as the
// sheet numbers them) or the global values, and the field by its column
// header, with the numbers as the sheet writes them.
void add_differences(Json& json, std::span<const std::uint8_t> expected,
                     std::span<const std::uint8_t> actual) {
    json.key("differences");
    json.open_array();
    for (const dump::Difference& difference : dump::differences_between(expected, actual)) {
        json.open_object();
        json.field("kind", difference_kind_word(difference.kind));
        json.field("line", dump::difference_line(difference));
        if (difference.cell) {
            const bool preset = difference.place.part == dump::Part::preset;
            json.field("part", preset ? "preset" : "global");
            if (preset) {
                json.field("bank", difference.place.bank);
                json.field("preset", difference.place.preset);
            }
            json.field("row", difference.cell->row);
            json.field("column", difference.cell->column);
            json.field("field", dump::field_name(difference));
            json.field("in_file", difference.in_file);
            json.field("on_device", difference.on_device);
        }
        json.close_object();
    }
    json.close_array();
}

}  // namespace

extern "C" {

// What the page needs to know before it asks anything else: how much of a
// file the programs read, and the size of a dump.
const char* kelvorn_web_facts() {
    Json json;
    json.open_object();
    json.field("sheet_size_limit", sheet::sheet_size_limit);
    json.field("dump_size", dump::dump_size);
    // kelvorn-midi's waits, in milliseconds: for the dump by default, how
    // often a wait looks at the time, and the loopback test's.
    json.field("receive_timeout_ms", ms(midi::Options{}.timeout));
    json.field("poll_interval_ms", ms(midi::poll_interval));
    json.field("loopback_first_byte_wait_ms", ms(midi::loopback_first_byte_wait));
    json.field("loopback_quiet_ms", ms(midi::loopback_quiet));
    // What every run prints first and last, around what it has to say.
    json.field("banner", driver::banner_text());
    json.field("closing_prompt", driver::closing_prompt_text);
    json.close_object();
    return hand_over(std::move(json));
}

// The programs' line for a file at `path` too large to be read: the page
// says it from the file's size alone.
const char* kelvorn_web_too_large(const char* path) {
    Json json;
    json.open_object();
    json.field("text", without_line_end(driver::too_large_sheet_line(path)));
    json.close_object();
    return hand_over(std::move(json));
}

// Runs one console program (0 kelvorn, 1 kelvorn-decode, 2 kelvorn-overview)
// with `count` arguments, each ended by a NUL, one after the other in `args`.
// Standard input and output are the page's; both are left as a new run finds
// them in a console.
int kelvorn_web_run(int program, const char* args, int count) {
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.emplace_back(args);
        args += arguments.back().size() + 1;
    }
    std::clearerr(stdin);
    int status = 1;
    switch (program) {
        case 0:
            status = driver::kelvorn_program(arguments);
            break;
        case 1:
            status = driver::kelvorn_decode_program(arguments);
            break;
        case 2:
            status = driver::kelvorn_overview_program(arguments);
            break;
        default:
            break;
    }
    std::fflush(stdout);
    std::clearerr(stdout);
    return status;
}

// Whether the file at `path` is read as a dump (1) or as a sheet (0), as the
// programs tell them apart; -1 when it cannot be opened.
int kelvorn_web_holds_a_dump(const char* path) {
    driver::OpenedInput input;
    int error = 0;
    if (!driver::open_input(path, input, error)) {
        return -1;
    }
    return driver::holds_a_dump(input) ? 1 : 0;
}

// The sheet at `path` as the page shows it: the divider, every finding by
// its cell as kelvorn --check words it, whether kelvorn converts it, and
// the presets; null when the file cannot be read.
const char* kelvorn_web_sheet(const char* path) {
    int error = 0;
    driver::OpenedInput input;
    if (!driver::open_input(path, input, error) || input.read_error != 0) {
        return nullptr;
    }
    const std::shared_ptr<const sheet::Sheet> sheet = sheet_in(input);
    if (!sheet) {
        return nullptr;
    }
    auto table = std::make_unique<sheet::PresetTable>();
    const sheet::CheckResult check = sheet::check_integrity(sheet->fields, *table);
    sheet::SheetReport report = sheet::examine_sheet(*sheet, check);
    // A picture, a document, an archive or an empty file: one line that says
    // so, as kelvorn --check says it, instead of the findings of its cells.
    const std::string other_format =
        input.contents.format.empty()
            ? std::string()
            : without_line_end(driver::other_format_line(path, input.contents.format));
    if (!other_format.empty()) {
        report.findings.clear();
        report.converts = false;
    }

    Json json;
    json.open_object();
    json.field("divider", std::string(1, sheet->divider));
    json.field("converts", report.converts);
    json.key("findings");
    json.open_array();
    for (const sheet::Finding& finding : report.findings) {
        add_finding(json, finding);
    }
    json.close_array();
    json.field("summary",
               other_format.empty() ? without_line_end(sheet::summarize(report)) : other_format);
    if (check.passed) {
        add_overview(json, overview::make_overview(*table, &sheet->names, path));
    } else {
        json.key("refusal");
        json.open_object();
        json.field("row", check.row);
        json.field("column", check.column);
        json.field("text", without_line_end(check.message));
        json.close_object();
        add_refused_presets(json, *sheet);
        add_readable_channels(json, *sheet, path);
    }
    json.close_object();
    return hand_over(std::move(json));
}

// The dump in the file at `path` as the page shows it: why it is refused,
// or what else the file held, what decoding it tells, and its presets;
// null when the file cannot be read.
const char* kelvorn_web_dump(const char* path) {
    std::string bytes;
    if (driver::read_dump_file(path, bytes)) {
        return nullptr;
    }
    const dump::FileContents contents = dump::classify(bytes);
    const dump::FoundDump& found = contents.found;
    Json json;
    json.open_object();
    json.field("refusal", without_line_end(found.refusal));
    json.key("notices");
    json.open_array();
    for (const std::string& notice : found.notices) {
        json.value(without_line_end(notice));
    }
    bool device_settings = false;
    if (found.refusal.empty()) {
        const dump::Decoded decoded = dump::decode(found.dump);
        for (const std::string& notice : decoded.notices) {
            json.value(without_line_end(notice));
        }
        device_settings = decoded.device_settings;
    }
    json.close_array();
    // Whether converting its sheet keeps what the device holds beyond it
    // only with the device's dump beside the sheet.
    json.field("device_settings", device_settings);
    if (found.refusal.empty()) {
        json.field("offset", static_cast<std::size_t>(found.dump.data() - bytes.data()));
        json.field("size", found.dump.size());
        auto table = std::make_unique<sheet::PresetTable>();
        dump::decode_table(found.dump, *table);
        add_overview(json, overview::make_overview(*table, nullptr, path));
        add_decoder_refusals(json, dump::decode_findings(found.dump, *table));
    }
    json.close_object();
    return hand_over(std::move(json));
}

// The dump that came from the device (`actual`) against the one in the file
// (`expected`), named `name` as the user knows it: the lines that
// kelvorn-midi --verify prints, its failure when they differ, its outcome,
// the line that says the dump looks cut, and every difference on its own.
// `after_send` (1) judges a cut as kelvorn-midi --verify does after a send;
// 0 as the comparison before a send does.
const char* kelvorn_web_verify(const char* expected_path, const char* actual_path, const char* name,
                               int after_send) {
    const dump::Compared compared =
        after_send != 0 ? dump::Compared::after_send : dump::Compared::before_send;
    std::string expected_file;
    std::string actual;
    if (driver::read_dump_file(expected_path, expected_file) ||
        driver::read_dump_file(actual_path, actual)) {
        return nullptr;
    }
    const dump::FileContents contents = dump::classify(expected_file);
    const dump::FoundDump& expected = contents.found;
    if (!expected.refusal.empty() || actual.size() != dump::dump_size) {
        return nullptr;
    }
    const dump::VerifyReport report =
        dump::verify_report(as_bytes(expected.dump), as_bytes(actual), name, compared);
    Json json;
    json.open_object();
    json.key("lines");
    json.open_array();
    for (const std::string& line : report.lines) {
        json.value(line);
    }
    json.close_array();
    json.field("failure", report.failure);
    json.field("outcome", outcome_word(report.outcome));
    const std::optional<std::size_t> cut =
        dump::cut_from(dump::compare_dumps(as_bytes(expected.dump), as_bytes(actual)), compared);
    json.field("cut", cut ? dump::cut_line(*cut) : std::string());
    add_differences(json, as_bytes(expected.dump), as_bytes(actual));
    json.close_object();
    return hand_over(std::move(json));
}

// Starts waiting for the device's dump on the input `port` at `now_ms`, as
// kelvorn-midi --receive waits: the line that says so. `nothing` says what
// a wait that ends with no dump leaves undone ("nothing saved").
const char* kelvorn_web_receive_start(const char* port, const char* nothing, double now_ms) {
    dump_wait = std::make_unique<PageWait>(
        PageWait{midi::DumpWait(at(now_ms), receive_timeout()), port, nothing});
    Json json;
    json.open_object();
    json.field("line", midi::waiting_for_dump_line(port, receive_timeout()));
    json.close_object();
    return hand_over(std::move(json));
}

// Takes bytes that arrived at `now_ms`: the dump when they complete one,
// and a line for each message passed over on the way.
const char* kelvorn_web_receive_take(const std::uint8_t* bytes, int size, double now_ms) {
    Json json;
    json.open_object();
    if (!dump_wait) {
        json.close_object();
        return hand_over(std::move(json));
    }
    std::vector<std::string> passed_over;
    const std::optional<midi::Bytes> dump = dump_wait->wait.take(
        {bytes, static_cast<std::size_t>(size < 0 ? 0 : size)}, at(now_ms), passed_over);
    json.key("lines");
    json.open_array();
    for (const std::string& line : passed_over) {
        json.value(midi::still_waiting_line(line));
    }
    json.close_array();
    if (dump) {
        json.key("dump");
        json.open_array();
        for (const std::uint8_t byte : *dump) {
            json.value(static_cast<std::size_t>(byte));
        }
        json.close_array();
        dump_wait.reset();
    } else {
        add_wait_state(json, *dump_wait, at(now_ms));
    }
    json.close_object();
    return hand_over(std::move(json));
}

// Whether the wait is over at `now_ms` with no dump (`stopped`: the user
// ended it): then the line that says why, as kelvorn-midi says it.
const char* kelvorn_web_receive_tick(double now_ms, int stopped) {
    Json json;
    json.open_object();
    if (!dump_wait) {
        json.close_object();
        return hand_over(std::move(json));
    }
    const midi::TimePoint now = at(now_ms);
    const bool over = stopped != 0 || dump_wait->wait.timed_out(now);
    json.field("over", over);
    if (over) {
        const midi::ReceiveReport report{
            stopped != 0 ? midi::ReceiveReport::interrupted : midi::ReceiveReport::timed_out,
            {},
            dump_wait->wait.pending(),
            {}};
        json.field("line", sentence(midi::no_dump_line(report, dump_wait->port, receive_timeout(),
                                                       dump_wait->nothing, page_waits)));
        dump_wait.reset();
    } else {
        add_wait_state(json, *dump_wait, now);
    }
    json.close_object();
    return hand_over(std::move(json));
}

// The loopback test's line when nothing at all came back on `in`.
const char* kelvorn_web_loopback_nothing(const char* in) {
    Json json;
    json.open_object();
    json.field("line", sentence(midi::nothing_came_back_line(in)));
    json.close_object();
    return hand_over(std::move(json));
}

// The loopback test's message, written to `out` (room for a dump's length);
// hands back its length.
int kelvorn_web_loopback_message(std::uint8_t* out, int room) {
    const std::vector<std::uint8_t> message = dump::loopback_message();
    if (room < static_cast<int>(message.size())) {
        return 0;
    }
    std::copy(message.begin(), message.end(), out);
    return static_cast<int>(message.size());
}

// What came back of the loopback message sent whole, judged and worded as
// kelvorn-midi --loopback-test judges and words it.
const char* kelvorn_web_loopback_judge(const std::uint8_t* received, int size) {
    const dump::Echo echo = dump::judge_echo(
        dump::loopback_message(), {received, static_cast<std::size_t>(size < 0 ? 0 : size)});
    Json json;
    json.open_object();
    json.field("whole", echo.whole());
    json.field("nothing", echo.nothing());
    json.field("received", echo.received);
    json.field("words", dump::echo_words(echo));
    json.close_object();
    return hand_over(std::move(json));
}

// The sheet's layout for the page's editor: rows, columns with their
// headers and ranges, the line of each preset, a blank preset.
const char* kelvorn_web_edit_layout() {
    return hand_over(web::edit_layout_json());
}

// The cells of the sheet at `path` as the reader reads them, for the
// editor; null when the file cannot be read.
const char* kelvorn_web_sheet_cells(const char* path) {
    std::string bytes;
    if (!read_whole_file(path, bytes)) {
        return nullptr;
    }
    return hand_over(web::sheet_cells_json(bytes));
}

// The sheet at `in_path` with the changes in `edits` (see read_edits),
// written to `out_path`: only the changed cells' bytes differ. Why not,
// when the sheet cannot hold them.
const char* kelvorn_web_rewrite(const char* in_path, const char* edits, const char* out_path) {
    std::string bytes;
    Json json;
    json.open_object();
    if (!read_whole_file(in_path, bytes)) {
        json.field("done", false);
        json.field("refusal", std::string("could not read ") + in_path);
    } else {
        const sheet::CellRewrite rewrite =
            sheet_as_opened(std::move(bytes)).rewrite(read_edits(edits));
        const bool written = rewrite.done && write_whole_file(out_path, rewrite.text);
        if (written) {
            last_written = {rewrite.text, rewrite.read};
        }
        json.field("done", written);
        json.field("refusal", rewrite.refusal);
        if (!rewrite.done) {
            json.field("row", rewrite.refused.row);
            json.field("column", rewrite.refused.column);
        }
    }
    json.close_object();
    return hand_over(std::move(json));
}

// Why a sheet divided by `divider` cannot hold `text` at `row`, `column`
// (given in hexadecimal): empty when it can.
const char* kelvorn_web_cell_refusal(int row, int column, const char* text, int divider) {
    const sheet::CellEdit edit{static_cast<std::size_t>(row < 0 ? 0 : row),
                               static_cast<std::size_t>(column < 0 ? 0 : column), from_hex(text)};
    Json json;
    json.open_object();
    json.field("refusal", sheet::cell_refusal(edit, static_cast<char>(divider)));
    json.close_object();
    return hand_over(std::move(json));
}

// A preset's line for the clipboard: `cells` its texts A..AE, one a line in
// hexadecimal; divided by tabs, as spreadsheets put cells on the clipboard.
const char* kelvorn_web_preset_line(const char* cells, int bank, int pst) {
    sheet::PresetCells preset;
    const std::vector<std::string_view> lines = lines_of(cells);
    for (std::size_t column = 0; column < lines.size() && column <= sheet::name_column; ++column) {
        if (column == sheet::name_column) {
            preset.name = from_hex(lines[column]);
        } else {
            preset.cells[column] = from_hex(lines[column]);
        }
    }
    Json json;
    json.open_object();
    json.field("line", sheet::preset_line(preset, static_cast<std::size_t>(bank < 0 ? 0 : bank),
                                          static_cast<std::size_t>(pst < 0 ? 0 : pst)));
    json.close_object();
    return hand_over(std::move(json));
}

// Text pasted from the clipboard, read as presets' lines.
const char* kelvorn_web_pasted_lines(const char* text) {
    return hand_over(web::pasted_lines_json(sheet::read_pasted_lines(text)));
}

// A new sheet written to `out_path` as kelvorn-decode writes one: every
// preset blank (it sends nothing) and every channel 1.
int kelvorn_web_new_sheet(const char* out_path) {
    auto table = std::make_unique<sheet::PresetTable>();
    const sheet::PresetCells blank = sheet::blank_preset();
    for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
        for (std::size_t pst = 0; pst < sheet::presets_per_bank; ++pst) {
            sheet::TableRow& row = (*table)[sheet::preset_row(bank, pst)];
            for (std::size_t column = 0; column < sheet::preset_columns.size(); ++column) {
                if (sheet::preset_columns[column].kind != sheet::Kind::unread) {
                    sheet::convert_cell(blank.cells[column], sheet::preset_columns[column].kind,
                                        row[column]);
                }
            }
        }
    }
    return write_whole_file(out_path, sheet::write_sheet(*table)) ? 1 : 0;
}

// What preset `pst` of bank `bank` in the sheet at `path` sends when its
// switch is pressed, for the page to try through Web MIDI
// (midi::preset_messages). Null when the file cannot be read; the check's
// line when the preset or a channel it needs is refused.
const char* kelvorn_web_preset_messages(const char* path, int bank, int pst) {
    std::string bytes;
    if (!read_whole_file(path, bytes) || bank < 0 || pst < 0 ||
        static_cast<std::size_t>(bank) >= sheet::bank_count ||
        static_cast<std::size_t>(pst) >= sheet::presets_per_bank) {
        return nullptr;
    }
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(bytes, *sheet);
    const midi::PresetMessages sent = midi::preset_messages(*sheet, static_cast<std::size_t>(bank),
                                                            static_cast<std::size_t>(pst));
    const std::string& refusal = sent.refusal;
    const std::vector<std::vector<std::uint8_t>>& messages = sent.messages;
    Json json;
    json.open_object();
    json.field("refusal", refusal);
    json.key("messages");
    json.open_array();
    for (const std::vector<std::uint8_t>& message : messages) {
        json.open_array();
        for (const std::uint8_t byte : message) {
            json.value(static_cast<std::size_t>(byte));
        }
        json.close_array();
    }
    json.close_array();
    json.close_object();
    return hand_over(std::move(json));
}

// The page's words that restate the programs' facts (web/page_words.h).
const char* kelvorn_web_words() {
    return hand_over(web::page_words_json());
}

}  // extern "C"
