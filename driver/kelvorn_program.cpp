// kelvorn [OPTION]... SHEET.csv [OUT.syx]: converts a preset sheet into the
// FCB1010's preset dump. A conversion ends through the closing prompt; its
// exit status is 0 only when the complete dump has been written and closed.
// `--check` only reports on the sheet, and `--help` and `--version` only
// print: none of them asks or waits.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/dump_input.h"
#include "driver/input_stage.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/output_rules.h"
#include "driver/output_stage.h"
#include "driver/platform.h"
#include "driver/programs.h"
#include "dump/decoder.h"
#include "dump/encoder.h"
#include "dump/file_contents.h"
#include "dump/settings.h"
#include "sheet/findings.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace {

using namespace kelvorn;
using driver::exit_failed;
using driver::Notices;
using driver::print;
using driver::print_rule_line;

constexpr const char* default_output_path = "FCB1010_preset.syx";
constexpr const char* out_of_memory = "Out of memory: the sheet is too large to read. EXIT\n";

bool ends_in_csv(const std::string& path) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(ending.begin(), ending.end(), ending.begin(), lower);
    return ending == ".csv";
}

// An output path that is an option typed after the sheet, or an existing
// sheet (kelvorn *.csv in a folder of two sheets names the second as the
// output), or any file that is no dump of this run's device settings:
// refused, where the overwrite question would come. A dump that may be
// replaced is compared with `new_dump`, for the notice before the question.
driver::OutputRule output_rule(const dump::DeviceSettings& written, const std::string& new_dump) {
    return [written, &new_dump](const std::string& path) -> driver::OutputVerdict {
        if (std::string option = driver::option_as_output(path, "kelvorn", "sheet");
            !option.empty()) {
            return {option, {}};
        }
        if (ends_in_csv(path) && driver::file_exists(path)) {
            return {"'" + path +
                        "' is a sheet (its name ends in .csv), not a place for a dump: no file "
                        "written; name an output file that ends in .syx\n",
                    {}};
        }
        return driver::judge_dump_output(path, written, new_dump);
    };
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
        return {sheet::Severity::error, sheet::Topic::device_dump, std::nullopt,
                subject + "cannot be read: " + std::strerror(failure->error) + what_to_do};
    }
    if (const auto refused = dump::classify(bytes).found.refused) {
        return {sheet::Severity::error, sheet::Topic::device_dump, std::nullopt,
                subject + "is no preset dump: " + dump::refusal_reason(*refused) + what_to_do};
    }
    return {sheet::Severity::note, sheet::Topic::device_dump, std::nullopt,
            "the device's own settings come from '" + path + "', as the conversion takes them"};
}

// The dump of `ifields`, with the device's own settings where given, into
// `out`; the encoder's guard messages go to `report`.
void encode(const sheet::PresetTable& ifields, const std::optional<dump::DeviceSettings>& settings,
            dump::ByteSink out, const dump::MessageSink& report) {
    if (settings) {
        out = dump::with_device_settings(*settings, std::move(out));
    }
    dump::encode_dump(ifields, out, report);
}

int write_dump(const sheet::PresetTable& ifields, const std::string& output_path,
               const std::vector<driver::Input>& inputs,
               const std::optional<dump::DeviceSettings>& settings) {
    const dump::DeviceSettings written = settings ? *settings : dump::fixed_device_settings();
    // The dump as it will be, for what it changes in a file it replaces;
    // the guard messages are said as it is written.
    std::string new_dump;
    encode(
        ifields, settings, [&new_dump](std::uint8_t byte) { new_dump += static_cast<char>(byte); },
        [](std::string_view) {});
    return driver::write_output(
        output_path, "Writing datas to ", inputs,
        [&](driver::OutputFile& dump_file) {
            encode(
                ifields, settings, [&dump_file](std::uint8_t byte) { dump_file.put(byte); },
                [](std::string_view line) { print(line); });
        },
        output_rule(written, new_dump));
}

// Where the dump goes when no output path is given: the current folder, or,
// for a sheet dropped on the program, the sheet's own folder.
std::string default_output(const std::string& sheet_path, bool dropped) {
    return dropped ? driver::platform::beside(sheet_path, default_output_path)
                   : default_output_path;
}

int convert(const driver::Options& options, Notices& notices) {
    driver::print_banner();
    std::optional<dump::DeviceSettings> settings;
    if (!load_device_settings(options, settings, notices)) {
        return exit_failed;
    }

    int error = 0;
    driver::OpenedInput input;
    if (options.positional.empty() || !driver::open_sheet(options.positional[0], input, error)) {
        print("Unable to open file. EXIT\n\n");
        print_rule_line();
        driver::cannot_open_notices(driver::Program::kelvorn, options, error, true, notices);
        return exit_failed;
    }
    const std::string& sheet_path = options.positional[0];
    driver::CheckedSheet checked;
    if (!driver::read_sheet_stage(input, sheet_path, *checked.sheet) ||
        !driver::check_sheet_stage(checked, sheet_path, input.contents.format, notices)) {
        return exit_failed;
    }
    print("Datas are OK!!! Let's write sysex file\n");
    print_rule_line();

    std::vector<driver::Input> inputs{{sheet_path, "the sheet"}};
    if (options.settings_from) {
        inputs.push_back({*options.settings_from, "the device's dump"});
    }
    const bool dropped = options.positional.size() < 2 && driver::platform::console_is_own();
    const std::string output_path =
        options.positional.size() > 1 ? options.positional[1] : default_output(sheet_path, dropped);
    const int status = write_dump(*checked.table, output_path, inputs, settings);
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
    auto sheet = std::make_unique<sheet::Sheet>();
    if (!driver::read_sheet_file(options.positional[0], *sheet)) {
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
