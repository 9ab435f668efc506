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

}  // namespace

int write_output(const std::string& path, std::string_view announcement,
                 const std::vector<Input>& inputs,
                 const std::function<void(OutputFile&)>& produce) {
    if (const Input* input = input_at(path, inputs)) {
        print("'" + path + "' is " + std::string(input->what) +
              " itself: no file written; name another output file\n");
        return exit_failed;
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
