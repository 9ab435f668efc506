// kelvorn-overview [OPTION]... SHEET.csv|DUMP.syx [OUT.html]: writes a page
// of all 100 presets, with their names, to print and take on stage. A sheet
// is checked as kelvorn checks it, so that the page shows what the device
// would hold; a dump is read as kelvorn-decode reads it, and has no names.
// The run ends through the closing prompt; its exit status is 0 only when
// the complete page has been written and closed. `--help` and `--version`
// only print.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/console.h"
#include "driver/dump_input.h"
#include "driver/options.h"
#include "driver/output_stage.h"
#include "driver/platform.h"
#include "driver/programs.h"
#include "dump/decoder.h"
#include "overview/html.h"
#include "overview/page.h"
#include "overview/paths.h"
#include "sheet/findings.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace {

using namespace kelvorn;
using driver::exit_failed;
using driver::Notices;
using driver::print;
using driver::print_rule_line;

constexpr const char* out_of_memory = "Out of memory: the sheet is too large to read. EXIT\n";

// The preset table and the names that the page shows, and what the input was.
struct Source {
    std::unique_ptr<sheet::PresetTable> table = std::make_unique<sheet::PresetTable>();
    std::unique_ptr<sheet::Sheet> sheet;  // null for a dump: it holds no names
};

// Reads the dump at `path` as kelvorn-decode does: false, after one line
// that says why, when it cannot be read or is no preset dump.
bool read_dump(const std::string& path, Source& source) {
    std::string dump;
    std::vector<std::string> left_out;
    if (!driver::load_dump(path, "Reading dump '" + path + "'\n", dump, left_out)) {
        return false;
    }
    print("Decoding presets\n");
    print_rule_line();
    for (const std::string& line : left_out) {
        print(line);
    }
    dump::decode_table(dump, *source.table);
    return true;
}

// Reads and checks the open sheet as kelvorn does, with kelvorn's lines and
// notices: false, after the line that says why, when a read fails or a value
// is invalid.
bool read_sheet(driver::platform::File file, const std::string& path, Source& source,
                Notices& notices) {
    print("Parsing file '" + path + "'\n");
    print_rule_line();
    source.sheet = std::make_unique<sheet::Sheet>();
    if (const int error = sheet::read_sheet(file.get(), *source.sheet); error != 0) {
        print("Unable to read file '" + path + "': " + std::strerror(error) + "\n");
        return false;
    }
    // Closed as soon as it is read: Windows replaces no file that is open.
    file.reset();
    print("Checking for data integrity\n");
    print_rule_line();
    const sheet::CheckResult check = sheet::check_integrity(source.sheet->fields, *source.table);
    const sheet::SheetReport report = sheet::examine_sheet(*source.sheet);
    if (!check.passed) {
        print(check.message);
        const std::vector<std::string> lines = sheet::refusal_notices(report, check, path);
        notices.insert(notices.end(), lines.begin(), lines.end());
        return false;
    }
    const std::vector<std::string> lines = sheet::warning_notices(report, path);
    notices.insert(notices.end(), lines.begin(), lines.end());
    return true;
}

// Opens the input and reads it as what its first byte says it is.
bool read_source(const std::string& path, Source& source, Notices& notices) {
    int error = 0;
    driver::platform::File file = driver::platform::open_input(path, error);
    if (!file) {
        print("Unable to open file '" + path + "': " + std::strerror(error) + "\n");
        return false;
    }
    const int first_byte = std::fgetc(file.get());
    if (overview::begins_a_dump(first_byte)) {
        file.reset();
        return read_dump(path, source);
    }
    if (first_byte != EOF) {
        std::ungetc(first_byte, file.get());
    }
    return read_sheet(std::move(file), path, source, notices);
}

int write_overview(const driver::Options& options, Notices& notices) {
    driver::print_banner();
    if (options.positional.empty()) {
        print("No sheet or dump named: kelvorn-overview SHEET.csv|DUMP.syx [OUT.html]\n");
        return exit_failed;
    }
    const std::string& input = options.positional[0];
    const std::string output =
        options.positional.size() > 1 ? options.positional[1] : overview::default_page_path(input);
    if (!overview::names_a_page(output)) {
        print("'" + output +
              "' does not end in .html or .htm: no file written; name a page such as "
              "presets.html\n");
        return exit_failed;
    }
    Source source;
    if (!read_source(input, source, notices)) {
        return exit_failed;
    }
    const overview::Overview page = overview::make_overview(
        *source.table, source.sheet ? &source.sheet->names : nullptr, input);
    const std::string_view what = source.sheet ? "the sheet" : "the dump";
    return driver::write_output(output, "Writing page to ", {{input, what}},
                                [&page](driver::OutputFile& file) {
                                    overview::write_page(page, [&file](std::string_view text) {
                                        for (const char c : text) {
                                            file.put(static_cast<std::uint8_t>(c));
                                        }
                                    });
                                });
}

}  // namespace

int kelvorn::driver::kelvorn_overview_program(const Arguments& args) {
    return run_dialogue(Program::kelvorn_overview, args, write_overview, out_of_memory);
}
