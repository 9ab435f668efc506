// kelvorn [OPTION]... SHEET.csv [OUT.syx]: converts a preset sheet into the
// FCB1010's preset dump. A conversion ends through the closing prompt; its
// exit status is 0 only when the complete dump has been written and closed.
// `--check` only reports on the sheet, and `--help` and `--version` only
// print: none of them asks or waits.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/dump_input.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/output_stage.h"
#include "driver/platform.h"
#include "driver/programs.h"
#include "dump/decoder.h"
#include "dump/encoder.h"
#include "dump/settings.h"
#include "sheet/findings.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace {

using namespace kelvorn;
using driver::exit_failed;
using driver::print;
using driver::print_rule_line;

constexpr const char* default_output_path = "FCB1010_preset.syx";
constexpr const char* out_of_memory = "Out of memory: the sheet is too large to read. EXIT\n";

using driver::Notices;
using driver::platform::File;

// An output path that is an option typed after the sheet, or an existing
// sheet (kelvorn *.csv in a folder of two sheets names the second as the
// output): refused, where the overwrite question would come.
std::string refuse_output(const std::string& path) {
    if (std::string option = driver::option_as_output(path, "kelvorn", "sheet"); !option.empty()) {
        return option;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(ending.begin(), ending.end(), ending.begin(), lower);
    if (ending == ".csv" && driver::file_exists(path)) {
        return "'" + path +
               "' is a sheet (its name ends in .csv), not a place for a dump: no file written; "
               "name an output file that ends in .syx\n";
    }
    return {};
}

// Reads the open sheet: false, after the line that names it and the
// system's reason, when a read fails.
bool read_sheet(std::FILE* file, const std::string& path, sheet::Sheet& sheet) {
    if (const int error = sheet::read_sheet(file, sheet); error != 0) {
        // Half a sheet is no sheet: judging it would point at a value that is fine.
        print("Unable to read file '" + path + "': " + std::strerror(error) + "\n");
        return false;
    }
    return true;
}

// The device's own settings from the dump it saved, when the user asks for
// them: false, after one line that says why, when that file is no dump.
bool load_device_settings(const driver::Options& options,
                          std::optional<dump::DeviceSettings>& settings, Notices& notices) {
    if (!options.settings_from) {
        return true;
    }
    const std::string& path = *options.settings_from;
    std::string dump;
    if (!driver::load_dump(path, "Reading device settings from '" + path + "'\n", dump, notices)) {
        return false;
    }
    settings = dump::read_device_settings(dump);
    return true;
}

// The device's own settings, for --check: a note where they come from, or
// the error that would end the conversion.
sheet::Finding device_dump_finding(const std::string& path) {
    const std::string subject = "the device's dump '" + path + "' (--settings-from) ";
    const std::string what_to_do = "; name the dump that the device sent";
    std::string bytes;
    if (const auto failure = driver::read_dump_file(path, bytes)) {
        return {sheet::Severity::error, "",
                subject + "cannot be read: " + std::strerror(failure->error) + what_to_do};
    }
    std::string refusal = dump::find_preset_dump(bytes).refusal;
    if (!refusal.empty()) {
        refusal = refusal.substr(refusal.find(": ") + 2);
        refusal.pop_back();  // the line feed
        return {sheet::Severity::error, "", subject + "is no preset dump: " + refusal + what_to_do};
    }
    return {sheet::Severity::note, "",
            "the device's own settings come from '" + path + "', as the conversion takes them"};
}

int write_dump(const sheet::PresetTable& ifields, const std::string& output_path,
               const std::vector<driver::Input>& inputs,
               const std::optional<dump::DeviceSettings>& settings) {
    return driver::write_output(
        output_path, "Writing datas to ", inputs,
        [&](driver::OutputFile& dump_file) {
            dump::ByteSink out = [&dump_file](std::uint8_t byte) { dump_file.put(byte); };
            if (settings) {
                out = dump::with_device_settings(*settings, std::move(out));
            }
            dump::encode_dump(ifields, out, [](std::string_view line) { print(line); });
        },
        refuse_output);
}

// Why the sheet named could not be opened, and what to do.
void cannot_open_notices(const driver::Options& options, int error, Notices& notices) {
    if (options.positional.empty()) {
        notices.push_back(
            "Notice: no sheet named: run kelvorn SHEET.csv [OUT.syx], or drop a sheet on the "
            "program\n");
        return;
    }
    const std::string& path = options.positional[0];
    // A wildcard pattern that matched no file reaches the program as it stands.
    if (path.find_first_of("*?") != std::string::npos && (error == ENOENT || error == EINVAL)) {
        notices.push_back("Notice: no file matches '" + path +
                          "'; check the pattern and the folder of the sheet\n");
        return;
    }
    if (!path.empty() && path.front() == '-' && error == ENOENT) {
        notices.push_back("Notice: '" + path +
                          "' is no option of kelvorn and no file; kelvorn --help lists the "
                          "options\n");
        return;
    }
    std::string advice;
    if (error == ENOENT) {
        advice = "; check the name and the folder of the sheet";
    } else if (error == EISDIR) {
        advice = "; name a sheet in that folder";
    }
    notices.push_back("Notice: unable to open '" + path + "': " + std::strerror(error) + advice +
                      "\n");
}

// Where the dump goes when no output path is given: the current folder, or,
// for a sheet dropped on the program, the sheet's own folder.
std::string default_output(const std::string& sheet_path, bool dropped) {
    return dropped ? driver::platform::beside(sheet_path, default_output_path)
                   : default_output_path;
}

void append(Notices& notices, std::vector<std::string> lines) {
    notices.insert(notices.end(), std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
}

int convert(const driver::Options& options, Notices& notices) {
    // Both are large (the grid alone holds 3150 strings): keep them off the stack.
    auto sheet = std::make_unique<sheet::Sheet>();
    auto ifields = std::make_unique<sheet::PresetTable>();

    driver::print_banner();
    std::optional<dump::DeviceSettings> settings;
    if (!load_device_settings(options, settings, notices)) {
        return exit_failed;
    }

    int error = 0;
    File sheet_file = options.positional.empty()
                          ? nullptr
                          : driver::platform::open_input(options.positional[0], error);
    if (!sheet_file) {
        print("Unable to open file. EXIT\n\n");
        print_rule_line();
        cannot_open_notices(options, error, notices);
        return exit_failed;
    }
    const std::string& sheet_path = options.positional[0];
    print("Parsing file '" + sheet_path + "'\n");
    print_rule_line();
    if (!read_sheet(sheet_file.get(), sheet_path, *sheet)) {
        return exit_failed;
    }
    // Closed as soon as it is read: nothing needs it open any longer, and
    // Windows replaces no file that is open.
    sheet_file.reset();

    print("Checking for data integrity\n");
    print_rule_line();
    const sheet::CheckResult check = sheet::check_integrity(sheet->fields, *ifields);
    if (!check.passed) {
        print(check.message);
        append(notices, sheet::refusal_notices(sheet::examine_sheet(*sheet), check, sheet_path));
        return exit_failed;
    }
    append(notices, sheet::warning_notices(sheet::examine_sheet(*sheet), sheet_path));
    print("Datas are OK!!! Let's write sysex file\n");
    print_rule_line();

    std::vector<driver::Input> inputs{{sheet_path, "the sheet"}};
    if (options.settings_from) {
        inputs.push_back({*options.settings_from, "the device's dump"});
    }
    const bool dropped = options.positional.size() < 2 && driver::platform::console_is_own();
    const std::string output_path =
        options.positional.size() > 1 ? options.positional[1] : default_output(sheet_path, dropped);
    const int status = write_dump(*ifields, output_path, inputs, settings);
    if (status == driver::exit_written && dropped) {
        notices.insert(notices.begin(),
                       "Notice: the dump is in " + driver::platform::full_path(output_path) + "\n");
    }
    return status;
}

// Every finding about the sheet, one a line, and a closing line: exit status
// 0 when kelvorn converts the sheet, warnings or not.
int check(const driver::Options& options) {
    if (options.positional.empty()) {
        print("No sheet named: kelvorn --check SHEET.csv\n");
        return exit_failed;
    }
    const std::string& path = options.positional[0];
    int error = 0;
    const File file = driver::platform::open_input(path, error);
    if (!file) {
        print("Unable to open file '" + path + "': " + std::strerror(error) + "\n");
        return exit_failed;
    }
    auto sheet = std::make_unique<sheet::Sheet>();
    if (!read_sheet(file.get(), path, *sheet)) {
        return exit_failed;
    }
    sheet::SheetReport report = sheet::examine_sheet(*sheet);
    if (options.settings_from) {
        sheet::add_run_finding(report, device_dump_finding(*options.settings_from));
    }
    for (const sheet::Finding& finding : report.findings) {
        print(sheet::format_finding(finding));
    }
    print(sheet::summarize(report));
    return report.converts ? driver::exit_written : exit_failed;
}

int check_within_memory(const driver::Options& options) {
    try {
        return check(options);
    } catch (const std::bad_alloc&) {
        print(out_of_memory);
        return exit_failed;
    }
}

}  // namespace

int kelvorn::driver::kelvorn_program(const Arguments& args) {
    const driver::Options options = driver::parse_options(driver::Program::kelvorn, args);
    // --check reports and ends as --help does, without the closing prompt.
    const std::string_view name = driver::program_name(driver::Program::kelvorn);
    if (driver::print_help_or_version(driver::Program::kelvorn, options)) {
        return driver::end_of_report(name, driver::exit_written);
    }
    if (!options.error.empty()) {
        print(options.error + "\n");
        return driver::end_of_report(name, exit_failed);
    }
    if (options.check) {
        return driver::end_of_report(name, check_within_memory(options));
    }
    return driver::run_to_closing_prompt(
        [&options](Notices& notices) { return convert(options, notices); }, out_of_memory);
}
