/*
 * Turns an argument list into an Options record and handles the runs that end with a printed text.
 * parse_options walks the leading options with one index, which take_option and take_file_option
 * share and move forward, and leaves the rest in positional. Parsing prints nothing: a problem
 * stays in options.error until the caller prints it. run_dialogue keeps the order help or version,
 * then error, then the program's own run function.
 */
#include "driver/options.h"

#include <string_view>

#include "driver/console.h"
#include "driver/programs.h"
#include "driver/version.h"

namespace kelvorn::driver {

namespace {

// Spelled without the equals sign: take_file_option compares the bare word and adds the sign
// itself for the joined form.
constexpr std::string_view settings_option = "--settings-from";
constexpr std::string_view names_option = "--names-from";

// Takes an option that names a file, typed `--option FILE` or
// `--option=FILE`: false when args[i] is not `option`. `missing` is the error
// for an option that ends the line.
bool take_file_option(std::string_view option, const std::vector<std::string>& args, std::size_t& i,
                      std::optional<std::string>& file, std::string& error, const char* missing) {
    const std::string& arg = args[i];
    if (arg == option) {
        // With no word left to take, the result is still true: the option was recognised, and the
        // error text is what stops parse_options. False would turn the option itself into the
        // first file.
        if (i + 1 == args.size()) {
            error = missing;
        } else {
            // Moves i onto the value, so that the caller's own ++i passes both words: for
            // --names-from a.csv b.syx, i goes from 0 to 1 here and the loop resumes at 2. The
            // value is taken as it stands, even with a leading dash, and a repeated option
            // replaces the earlier file.
            file = args[++i];
        }
        return true;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The sign in the prefix keeps a longer word that merely begins like the option from matching.
    if (arg.rfind(std::string(option) + "=", 0) == 0) {
        // --names-from has 12 characters, so --names-from=a.csv is cut at 13 and leaves a.csv.
        file = arg.substr(option.size() + 1);
        return true;
    }
    return false;
}

// Takes the option at args[i]; false when it is no option of `program`.
bool take_option(Program program, const std::vector<std::string>& args, std::size_t& i,
                 Options& options) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
        options.help = true;
        return true;
    }
    if (arg == "-V" || arg == "--version") {
        options.version = true;
        return true;
    }
    // Returning from this branch keeps --check and --settings-from unknown to the other two
    // programs: there such a word ends the options and becomes the first positional argument.
    if (program != Program::kelvorn) {
        const char* missing =
            program == Program::kelvorn_decode
                ? "--names-from needs the sheet whose names to keep: kelvorn-decode --names-from "
                  "SHEET.csv DUMP.syx [OUT.csv]"
                : "--names-from needs the sheet whose names to print: kelvorn-overview "
                  "--names-from SHEET.csv DUMP.syx [OUT.html]";
        return take_file_option(names_option, args, i, options.names_from, options.error, missing);
    }
    if (arg == "--check") {
        options.check = true;
        return true;
    }
    return take_file_option(settings_option, args, i, options.settings_from, options.error,
                            "--settings-from needs the dump that the device saved: kelvorn "
                            "--settings-from DEVICE.syx SHEET.csv [OUT.syx]");
}

}  // namespace

// For --check a.csv -h, the loop sets check, stops at a.csv and leaves a.csv and -h in positional,
// so this -h asks for no help.
Options parse_options(Program program, const std::vector<std::string>& args) {
    Options options;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        // Stepping over the dashes keeps them out of positional. Only the first pair counts; a
        // second one directly after it is taken as a file.
        if (args[i] == "--") {
            ++i;
            break;
        }
        // An unknown word with a leading dash is no error at this point: it ends the options as a
        // file name does and becomes positional[0].
        if (!take_option(program, args, i, options)) {
            break;
        }
        // The first of the three ends the parse with positional still empty, so help, version and
        // an error never occur together.
        if (options.help || options.version || !options.error.empty()) {
            return options;  // at once, whatever follows
        }
    }
    // When the options use up every argument, i equals args.size() and the range is empty. The
    // cast is there because iterator offsets are signed.
    options.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return options;
}

// Nothing ties these texts to take_option, so an option added there has to be added here by hand.
std::string usage(Program program) {
    if (program == Program::kelvorn_overview) {
        return "Usage: kelvorn-overview [OPTION]... SHEET.csv|DUMP.syx [OUT.html]\n"
               "Writes a page of the 100 presets of the Behringer FCB1010, with their names,\n"
               "to print in landscape and take on stage.\n"
               "\n"
               "  SHEET.csv                 a preset sheet, checked as kelvorn checks it\n"
               "  DUMP.syx                  or a preset dump (it holds no names)\n"
               "  OUT.html                  where the page goes (default: the input's name with\n"
               "                            .html, beside the input); must end in .html or .htm\n"
               "\n"
               "Options, before the input:\n"
               "  --names-from SHEET.csv    print the presets' names from this sheet (a dump\n"
               "                            holds none)\n"
               "  -h, --help                show this help and quit\n"
               "  -V, --version             show the version and quit\n"
               "  --                        take the next argument as the input, even if it\n"
               "                            begins with a dash\n"
               "\n"
               "Exit status: 0 when the page has been written, 1 otherwise.\n";
    }
    if (program == Program::kelvorn_decode) {
        return "Usage: kelvorn-decode [OPTION]... DUMP.syx [SHEET.csv]\n"
               "Turns a preset dump of the Behringer FCB1010 back into a preset sheet.\n"
               "\n"
               "  DUMP.syx                  the preset dump, 2352 bytes of SysEx\n"
               "  SHEET.csv                 where the sheet goes (default: FCB1010_preset.csv)\n"
               "\n"
               "Options, before DUMP.syx:\n"
               "  --names-from SHEET.csv    keep the presets' names (column AE) from this\n"
               "                            sheet: a dump holds none\n"
               "  -h, --help                show this help and quit\n"
               "  -V, --version             show the version and quit\n"
               "  --                        take the next argument as the dump, even if it\n"
               "                            begins with a dash\n"
               "\n"
               "Exit status: 0 when the sheet has been written, 1 otherwise.\n";
    }
    // The default name repeats default_output_path in kelvorn's own source; the two have to change
    // together.
    return "Usage: kelvorn [OPTION]... SHEET.csv [OUT.syx]\n"
           "Converts a preset sheet for the Behringer FCB1010 into the device's preset dump,\n"
           "2352 bytes of SysEx to send to it.\n"
           "\n"
           "  SHEET.csv                 the preset sheet: comma-separated text of 105 lines\n"
           "  OUT.syx                   where the dump goes (default: FCB1010_preset.syx)\n"
           "\n"
           "Options, before SHEET.csv:\n"
           "  --check                   check the sheet and list every problem by its cell;\n"
           "                            write nothing\n"
           "  --settings-from DEVICE.syx\n"
           "                            keep the device's own settings (global options and\n"
           "                            pedal calibration) from a dump the device saved\n"
           "  -h, --help                show this help and quit\n"
           "  -V, --version             show the version and quit\n"
           "  --                        take the next argument as the sheet, even if it\n"
           "                            begins with a dash\n"
           "\n"
           "Exit status: 0 when the dump has been written (with --check: when kelvorn\n"
           "converts the sheet), 1 otherwise.\n";
}

// With argc 0 both ends are argv and the list is empty; a fixed step of one would start beyond the
// end.
Arguments arguments_of(int argc, char** argv) {
    return Arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view program_name(Program program) {
    switch (program) {
        case Program::kelvorn:
            return "kelvorn";
        case Program::kelvorn_decode:
            return "kelvorn-decode";
        case Program::kelvorn_overview:
            return "kelvorn-overview";
    }
    return "kelvorn";
}

bool print_help_or_version(Program program, const Options& options) {
    if (options.help) {
        print(usage(program));
    } else if (options.version) {
        print(std::string(program_name(program)) + " " + std::string(version) + "\n" +
              std::string(licence) + "\n");
    }
    return options.help || options.version;
}

int run_dialogue(Program program, const std::vector<std::string>& args,
                 const std::function<int(const Options&, Notices&)>& run,
                 std::string_view out_of_memory) {
    const Options options = parse_options(program, args);
    if (print_help_or_version(program, options)) {
        return end_of_report(program_name(program), exit_written);
    }
    if (!options.error.empty()) {
        print(options.error + "\n");
        return end_of_report(program_name(program), exit_failed);
    }
    // The lambda holds options and run by reference, so it may be called only while this function
    // is still running.
    return run_to_closing_prompt([&](Notices& notices) { return run(options, notices); },
                                 out_of_memory);
}

}  // namespace kelvorn::driver
