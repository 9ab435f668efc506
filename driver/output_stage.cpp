#include "driver/output_stage.h"

#include "driver/console.h"

namespace kelvorn::driver {

int write_output(const std::string& path, std::string_view announcement,
                 const std::function<void(OutputFile&)>& produce) {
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
