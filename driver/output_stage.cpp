/*
 * Takes a run from an output path to a finished file: refuses paths that must not be written, asks
 * before replacing a file, then lets the caller's function produce the bytes and commits them. The
 * checks hand back a refusal as text, empty when there is no objection, and write_output prints
 * the first one it meets and stops. Typed options are judged apart from that path, by
 * option_as_output, which write_output does not call.
 */
#include "driver/output_stage.h"

#include "driver/console.h"
#include "driver/platform.h"

namespace kelvorn::driver {

namespace {

// The result points into the caller's `inputs`, so it is valid only as long as that vector is
// unchanged; null when no input is the file at `path`.
const Input* input_at(const std::string& path, const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        if (platform::same_file(path, input.path)) {
            return &input;
        }
    }
    return nullptr;
}

// Each option that names no file where an output file stands, the program
// it belongs to (empty: every program), and how it is typed there.
struct OptionUse {
    std::string_view option;
    std::string_view owner;
    std::string_view typed;  // after the program's name
};
constexpr OptionUse option_uses[] = {
    {"--check", "kelvorn", "--check SHEET.csv"},
    {"--settings-from", "kelvorn", "--settings-from DEVICE.syx SHEET.csv"},
    {"--names-from", "kelvorn-decode", "--names-from SHEET.csv DUMP.syx"},
    {"--help", "", "--help"},
    {"-h", "", "--help"},
    {"--version", "", "--version"},
    {"-V", "", "--version"},
};

const OptionUse* option_named(const std::string& path) {
    for (const OptionUse& use : option_uses) {
        // A space in `typed` means that a file follows the option, so "--check=a.csv" matches as
        // well as "--check", while "--help=x" matches nothing and stays a file name.
        const bool takes_file = use.typed.find(' ') != std::string_view::npos;
        if (path == use.option ||
            (takes_file && path.rfind(std::string(use.option) + "=", 0) == 0)) {
            return &use;
        }
    }
    return nullptr;
}

// Whether `program` takes `use`: --names-from belongs to kelvorn-overview as
// well as to kelvorn-decode.
bool takes(std::string_view program, const OptionUse& use) {
    return use.owner.empty() || use.owner == program ||
           (use.option == "--names-from" && program == "kelvorn-overview");
}

}  // namespace

std::string option_as_output(const std::string& path, std::string_view program,
                             std::string_view input) {
    const OptionUse* use = option_named(path);
    if (use == nullptr) {
        return {};
    }
    // An option without an owner passes takes for every program, so `owner` is not empty here.
    // "--check" typed to kelvorn-decode gives "as in kelvorn --check SHEET.csv".
    if (!takes(program, *use)) {
        const std::string owner(use->owner);
        return "'" + path + "' is an option of " + owner +
               ", not an output file: no file written; " + owner + " takes it before the " +
               (owner == "kelvorn" ? "sheet" : "dump") + ", as in " + owner + " " +
               std::string(use->typed) + "\n";
    }
    return "'" + path + "' is an option, not an output file: no file written; options come " +
           "before the " + std::string(input) + ", as in " + std::string(program) + " " +
           std::string(use->typed) + "\n";
}

std::string device_as_output(const std::string& path) {
    std::string device;
    if (!platform::names_a_device(path, device)) {
        return {};
    }
    return "'" + path + "' names the device " + device +
           " of Windows, not a file: no file written; name the output file another way";
}

std::string folder_as_output(const std::string& path) {
    if (!platform::names_a_folder(path)) {
        return {};
    }
    return "'" + path + "' is a folder, not a file: no file written; name a file in that folder\n";
}

int write_output(const std::string& path, std::string_view announcement,
                 const std::vector<Input>& inputs, const std::function<void(OutputFile&)>& produce,
                 const OutputRule& rule) {
    if (const std::string device = device_as_output(path); !device.empty()) {
        print(device + "\n");
        return exit_failed;
    }
    // Comes before the rule and the question, so that no answer at the prompt can replace a file
    // this run reads.
    if (const Input* input = input_at(path, inputs)) {
        print("'" + path + "' is " + std::string(input->what) +
              " itself: no file written; name another output file\n");
        return exit_failed;
    }
    if (const std::string folder = folder_as_output(path); !folder.empty()) {
        print(folder);
        return exit_failed;
    }
    // Calling an empty std::function throws, so a missing rule becomes a verdict that refuses
    // nothing and has no notices.
    const OutputVerdict verdict = rule ? rule(path) : OutputVerdict{};
    if (!verdict.refusal.empty()) {
        print(verdict.refusal);
        return exit_failed;
    }
    if (file_exists(path)) {
        for (const std::string& notice : verdict.before_question) {
            print(notice);
        }
        if (!confirm_overwrite(path)) {
            print("Aborting... no file written\n");
            return exit_failed;
        }
    }
    print(std::string(announcement) + path + "\n");
    print_rule_line();

    OutputFile file;
    if (!file.open(path)) {
        print("Unable to open file '" + path + "' for writing: " + file.reason() + "\n");
        return exit_failed;
    }
    // `produce` returns no status: OutputFile remembers the first failed write, and commit reports
    // it. If `produce` throws, the destructor of `file` removes the temporary file.
    produce(file);
    if (!file.commit()) {
        print("Unable to write file '" + path + "': " + file.reason() + "; no file written\n");
        return exit_failed;
    }
    print("Job done! Enjoy!\n\n");
    return exit_written;
}

}  // namespace kelvorn::driver
