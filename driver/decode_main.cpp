// kelvorn-decode [OPTION]... DUMP.syx [SHEET.csv]: turns the FCB1010's preset
// dump back into a preset sheet that kelvorn converts into the same dump
// again. A decoding ends through the closing prompt; its exit status is 0
// only when the complete sheet has been written and closed. `--help` and
// `--version` only print.
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/dump_input.h"
#include "driver/options.h"
#include "driver/output_stage.h"
#include "dump/decoder.h"

namespace {

using namespace kelvorn;
using driver::exit_failed;
using driver::print;
using driver::print_rule_line;

constexpr const char* default_sheet_path = "FCB1010_preset.csv";

// How to keep what the device holds beyond the sheet when the sheet goes back.
std::string how_to_keep_the_settings(const std::string& dump_path, const std::string& sheet_path) {
    return "Notice: to keep the device's settings, convert the sheet with: kelvorn "
           "--settings-from " +
           dump_path + " " + sheet_path + "\n";
}

int decode(const driver::Options& options) {
    driver::print_banner();
    if (options.positional.empty()) {
        print("No dump named: kelvorn-decode DUMP [SHEET]\n");
        return exit_failed;
    }
    const std::string& dump_path = options.positional[0];
    std::string bytes;
    if (!driver::load_dump(dump_path, "Reading dump '" + dump_path + "'\n", bytes)) {
        return exit_failed;
    }
    print("Decoding presets\n");
    print_rule_line();
    const dump::Decoded decoded = dump::decode(bytes);
    for (const std::string& line : decoded.notices) {
        print(line);
    }
    const std::string sheet_path =
        options.positional.size() > 1 ? options.positional[1] : default_sheet_path;
    if (decoded.device_settings) {
        print(how_to_keep_the_settings(dump_path, sheet_path));
    }
    return driver::write_output(sheet_path, "Writing sheet to ", {{dump_path, "the dump"}},
                                [&decoded](driver::OutputFile& file) {
                                    for (char c : decoded.sheet) {
                                        file.put(static_cast<std::uint8_t>(c));
                                    }
                                });
}

}  // namespace

int kelvorn::driver::program_main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const driver::Options options = driver::parse_options(driver::Program::kelvorn_decode, args);
    if (driver::print_help_or_version(driver::Program::kelvorn_decode, options)) {
        return driver::exit_written;
    }
    return driver::run_to_closing_prompt([&options] { return decode(options); },
                                         "Out of memory. EXIT\n");
}
