// kelvorn-decode [OPTION]... DUMP.syx [SHEET.csv]: turns the FCB1010's preset
// dump back into a preset sheet that kelvorn converts into the same dump
// again. A decoding ends through the closing prompt; its exit status is 0
// only when the complete sheet has been written and closed. `--help` and
// `--version` only print.
#include <memory>
#include <string>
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

namespace {

using namespace kelvorn;
using driver::exit_failed;
using driver::Notices;
using driver::print;
using driver::print_rule_line;

constexpr const char* default_sheet_path = "FCB1010_preset.csv";

// How to keep what the device holds beyond the sheet when the sheet goes back.
std::string how_to_keep_the_settings(const std::string& dump_path, const std::string& sheet_path) {
    return "Notice: to keep the device's settings, convert the sheet with: kelvorn "
           "--settings-from " +
           dump_path + " " + sheet_path + "\n";
}

// A device's backup is never replaced by a sheet: an output path that holds
// a preset dump is refused, as is one of the options typed after the dump,
// and any file that is no sheet or holds names this run would not keep. A
// sheet that may be replaced is compared with `new_sheet`, for the notice
// before the question.
driver::OutputRule output_rule(const sheet::Names& written, const std::string& new_sheet) {
    return [&written, &new_sheet](const std::string& path) -> driver::OutputVerdict {
        if (std::string option = driver::option_as_output(path, "kelvorn-decode", "dump");
            !option.empty()) {
            return {option, {}};
        }
        return driver::judge_sheet_output(path, written, new_sheet);
    };
}

int decode(const driver::Options& options, Notices& notices) {
    driver::print_banner();
    if (options.positional.empty()) {
        driver::no_input_named(driver::Program::kelvorn_decode, notices);
        return exit_failed;
    }
    const std::string& dump_path = options.positional[0];
    std::string dump;
    std::vector<std::string> left_out;
    int open_error = 0;
    if (!driver::load_dump(dump_path, "Reading dump '" + dump_path + "'\n", dump, left_out,
                           &open_error)) {
        driver::cannot_open_notices(driver::Program::kelvorn_decode, options, open_error, false,
                                    notices);
        return exit_failed;
    }
    auto names = std::make_unique<sheet::Names>();
    if (options.names_from && !driver::read_names_stage(*options.names_from, *names)) {
        return exit_failed;
    }
    print("Decoding presets\n");
    print_rule_line();
    for (const std::string& line : left_out) {
        print(line);
    }
    const dump::Decoded decoded = dump::decode(dump, names.get());
    for (const std::string& line : decoded.notices) {
        print(line);
    }
    const bool dropped = options.positional.size() < 2 && driver::platform::console_is_own();
    const std::string sheet_path = options.positional.size() > 1 ? options.positional[1]
                                   : dropped
                                       ? driver::platform::beside(dump_path, default_sheet_path)
                                       : std::string(default_sheet_path);
    if (decoded.device_settings) {
        print(how_to_keep_the_settings(dump_path, sheet_path));
    }
    const int status = driver::write_output(
        sheet_path, "Writing sheet to ", {{dump_path, "the dump"}},
        [&decoded](driver::OutputFile& file) { file.put(decoded.sheet); },
        output_rule(*names, decoded.sheet));
    if (status == driver::exit_written && dropped) {
        notices.push_back("Notice: the sheet is in " + driver::platform::full_path(sheet_path) +
                          "\n");
    }
    return status;
}

}  // namespace

int kelvorn::driver::kelvorn_decode_program(const Arguments& args) {
    return run_dialogue(Program::kelvorn_decode, args, decode, "Out of memory. EXIT\n");
}
