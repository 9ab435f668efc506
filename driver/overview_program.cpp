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
#include "driver/input_stage.h"
#include "driver/options.h"
#include "driver/output_rules.h"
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
    driver::CheckedSheet checked;
    bool is_dump = false;  // a dump holds no names
};

// Reads the dump in the opened input, and the names that go with it, as
// kelvorn-decode does: false, after one line that says why, when it is no
// preset dump or the names cannot be read.
bool read_dump(const driver::OpenedInput& input, const std::string& path, Source& source,
               const driver::Options& options, sheet::Names& names) {
    std::string dump;
    std::vector<std::string> left_out;
    if (!driver::dump_stage(input, path, dump, left_out) ||
        (options.names_from && !driver::read_names_stage(*options.names_from, names))) {
        return false;
    }
    print("Decoding presets\n");
    print_rule_line();
    for (const std::string& line : left_out) {
        print(line);
    }
    dump::decode_table(dump, *source.checked.table);
    source.is_dump = true;
    return true;
}

// Opens the input and reads it as a dump when it holds one, as
// kelvorn-decode would take it, and else as a sheet, checked as kelvorn
// checks it, with kelvorn's lines and notices; then the names of
// --names-from, if given.
bool read_source(const driver::Options& options, Source& source, sheet::Names& names,
                 Notices& notices) {
    const std::string& path = options.positional[0];
    int error = 0;
    driver::OpenedInput input;
    if (!driver::open_input(path, input, error)) {
        print("Unable to open file '" + path + "': " + std::strerror(error) + "\n");
        driver::cannot_open_notices(driver::Program::kelvorn_overview, options, error, false,
                                    notices);
        return false;
    }
    if (driver::holds_a_dump(input)) {
        input.file.reset();
        return read_dump(input, path, source, options, names);
    }
    return driver::read_sheet_stage(input, path, *source.checked.sheet) &&
           driver::check_sheet_stage(source.checked, path, input.contents.format, notices) &&
           (!options.names_from || driver::read_names_stage(*options.names_from, names));
}

// The names that the page shows: from --names-from, or else the sheet's
// own; a dump holds none.
const sheet::Names* names_on_page(const Source& source, const sheet::Names& names_from,
                                  bool names_given) {
    if (names_given) {
        return &names_from;
    }
    return source.is_dump ? nullptr : &source.checked.sheet->names;
}

int write_overview(const driver::Options& options, Notices& notices) {
    driver::print_banner();
    if (options.positional.empty()) {
        driver::no_input_named(driver::Program::kelvorn_overview, notices);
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
    auto names = std::make_unique<sheet::Names>();
    if (!read_source(options, source, *names, notices)) {
        return exit_failed;
    }
    const overview::Overview page = overview::make_overview(
        *source.checked.table, names_on_page(source, *names, options.names_from.has_value()),
        input);
    const std::string_view what = source.is_dump ? "the dump" : "the sheet";
    return driver::write_output(
        output, "Writing page to ", {{input, what}},
        [&page](driver::OutputFile& file) {
            overview::write_page(page, [&file](std::string_view text) { file.put(text); });
        },
        driver::judge_page_output);
}

}  // namespace

int kelvorn::driver::kelvorn_overview_program(const Arguments& args) {
    return run_dialogue(Program::kelvorn_overview, args, write_overview, out_of_memory);
}
