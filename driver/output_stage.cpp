#include "driver/output_stage.h"

#include "driver/console.h"
#include "driver/platform.h"

namespace kelvorn::driver {

namespace {

const Input* input_at(const std::string& path, const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        if (platform::same_file(path, input.path)) {
            return &input;
        }
    }
    return nullptr;
}

// How each option is typed where it belongs, for the line that refuses it
// as a file name.
std::string option_in_place(const std::string& option, std::string_view program) {
    if (option == "--check") {
        return "kelvorn --check SHEET.csv";
    }
    if (option.rfind("--settings-from", 0) == 0) {
        return "kelvorn --settings-from DEVICE.syx SHEET.csv";
    }
    if (option == "-h" || option == "--help") {
        return std::string(program) + " --help";
    }
    return std::string(program) + " --version";
}

// The options of every program, and those of kelvorn alone.
bool is_common_option(const std::string& path) {
    return path == "--help" || path == "-h" || path == "--version" || path == "-V";
}

bool is_kelvorn_option(const std::string& path) {
    return path == "--check" || path == "--settings-from" || path.rfind("--settings-from=", 0) == 0;
}

}  // namespace

std::string option_as_output(const std::string& path, std::string_view program,
                             std::string_view input) {
    const bool kelvorns = is_kelvorn_option(path);
    if (!kelvorns && !is_common_option(path)) {
        return {};
    }
    const std::string in_place = option_in_place(path, program);
    if (kelvorns && program != "kelvorn") {
        return "'" + path + "' is an option of kelvorn, not an output file: no file written; " +
               "kelvorn takes it before the sheet, as in " + in_place + "\n";
    }
    return "'" + path + "' is an option, not an output file: no file written; options come " +
           "before the " + std::string(input) + ", as in " + in_place + "\n";
}

int write_output(const std::string& path, std::string_view announcement,
                 const std::vector<Input>& inputs, const std::function<void(OutputFile&)>& produce,
                 const OutputRule& rule) {
    if (const Input* input = input_at(path, inputs)) {
        print("'" + path + "' is " + std::string(input->what) +
              " itself: no file written; name another output file\n");
        return exit_failed;
    }
    if (rule) {
        if (const std::string refusal = rule(path); !refusal.empty()) {
            print(refusal);
            return exit_failed;
        }
    }
    if (file_exists(path) && !confirm_overwrite(path)) {
        print("Aborting... no file written\n");
        return exit_failed;
    }
    print(std::string(announcement) + path + "\n");
    print_rule_line();

    OutputFile file;
    if (!file.open(path)) {
        print("Unable to open file '" + path + "' for writing: " + file.reason() + "\n");
        return exit_failed;
    }
    produce(file);
    if (!file.commit()) {
        print("Unable to write file '" + path + "': " + file.reason() + "; no file written\n");
        return exit_failed;
    }
    print("Job done! Enjoy!\n\n");
    return exit_written;
}

}  // namespace kelvorn::driver
