// kelvorn SHEET.csv [OUT.syx]: converts a preset sheet into the FCB1010's
// preset dump. Every run ends through the closing prompt; the exit status is
// 0 only when the complete dump has been written and closed.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/console.h"
#include "driver/output_stage.h"
#include "driver/platform.h"
#include "dump/encoder.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace {

using namespace kelvorn;
using driver::print;
using driver::print_rule_line;

using driver::exit_failed;
constexpr const char* default_output_path = "FCB1010_preset.syx";

// Opens the sheet for reading; a folder is no sheet.
driver::platform::File open_sheet(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    int error = 0;
    return driver::platform::open_input(path, error);
}

int write_dump(const sheet::PresetTable& ifields, const std::string& output_path) {
    return driver::write_output(output_path, "Writing datas to ",
                                [&ifields](driver::OutputFile& pFile) {
                                    dump::encode_dump(
                                        ifields, [&pFile](std::uint8_t byte) { pFile.put(byte); },
                                        [](std::string_view line) { print(line); });
                                });
}

int run(int argc, char** argv) {
    // Both are large (the grid alone holds 3150 strings): keep them off the stack.
    auto sheet = std::make_unique<sheet::Sheet>();
    auto ifields = std::make_unique<sheet::PresetTable>();

    driver::print_banner();

    const char* sheet_path = argc > 1 ? argv[1] : nullptr;
    driver::platform::File sheet_file = open_sheet(sheet_path);
    if (!sheet_file) {
        print("Unable to open file. EXIT\n\n");
        print_rule_line();
        return exit_failed;
    }
    print(std::string("Parsing file '") + sheet_path + "'\n");
    print_rule_line();
    if (const int error = sheet::read_sheet(sheet_file.get(), *sheet); error != 0) {
        // Half a sheet is no sheet: judging it would point at a value that is fine.
        print(std::string("Unable to read file '") + sheet_path + "': " + std::strerror(error) +
              "\n");
        return exit_failed;
    }
    // Closed once read: the dump may replace the sheet, and Windows replaces
    // no file that is open.
    sheet_file.reset();

    print("Checking for data integrity\n");
    print_rule_line();
    const sheet::CheckResult check = sheet::check_integrity(sheet->fields, *ifields);
    if (!check.passed) {
        print(check.message);
        return exit_failed;
    }
    print("Datas are OK!!! Let's write sysex file\n");
    print_rule_line();

    return write_dump(*ifields, argc > 2 ? argv[2] : default_output_path);
}

}  // namespace

int kelvorn::driver::program_main(int argc, char** argv) {
    return driver::run_to_closing_prompt(run, argc, argv,
                                         "Out of memory: the sheet is too large to read. EXIT\n");
}
