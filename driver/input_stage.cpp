/*
 * Takes an input from its path to a checked sheet, a set of names or an extracted dump, one stage
 * after another. Opening with open_input also reads the file's head and classifies it; the sheet
 * stages then pass that head on with the open file, while dump_stage works from the classification
 * alone. After open_sheet the head is still unread, and read_sheet_stage fetches it. Stage
 * headings and failure lines are printed at once, whereas notices are gathered in the caller's
 * list.
 */
#include "driver/input_stage.h"

#include <cerrno>
#include <cstring>

#include "driver/dump_input.h"
#include "dump/format.h"
#include "sheet/findings.h"

namespace kelvorn::driver {

namespace {

// What each program takes first, in the notices' words.
std::string_view input_noun(Program program) {
    switch (program) {
        case Program::kelvorn:
            return "sheet";
        case Program::kelvorn_decode:
            return "dump";
        case Program::kelvorn_overview:
            return "sheet or dump";
    }
    // A program without a case above still gets a word that fits the notices' sentences.
    return "file";
}

std::string usage_line(Program program) {
    switch (program) {
        case Program::kelvorn:
            return "Notice: no sheet named: run kelvorn SHEET.csv [OUT.syx], or drop a sheet on "
                   "the "
                   "program\n";
        case Program::kelvorn_decode:
            return "Notice: drop a dump (.syx) on the program, or run kelvorn-decode DUMP.syx "
                   "[SHEET.csv]\n";
        case Program::kelvorn_overview:
            return "Notice: drop a sheet or a dump on the program, or run kelvorn-overview "
                   "SHEET.csv|DUMP.syx [OUT.html]\n";
    }
    return {};
}

std::string unreadable_line(const std::string& path, int error) {
    return "Unable to read file '" + path + "': " + std::strerror(error) + "\n";
}

// The line for a sheet that could not be read to its end.
std::string unread_sheet_line(const std::string& path, const sheet::SheetReading& reading) {
    if (reading.outcome == sheet::SheetReading::too_large) {
        return "'" + path +
               "' is no preset sheet: it goes on past 64 MiB, and a sheet's 105 lines take a few "
               "kilobytes; name the CSV file that your spreadsheet saved\n";
    }
    // Every outcome but too_large is worded as a system error, so call this only for a reading
    // that is not complete.
    return unreadable_line(path, reading.error);
}

void append(Notices& notices, std::vector<std::string> lines) {
    notices.insert(notices.end(), std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
}

}  // namespace

std::string other_format_line(const std::string& path, std::string_view format) {
    return "'" + path + "' is " + std::string(format) +
           ", not a preset sheet: name the CSV file that your spreadsheet saved\n";
}

std::string too_large_sheet_line(const std::string& path) {
    // The error number can be 0 here because the too_large wording does not use it.
    return unread_sheet_line(path, {sheet::SheetReading::too_large, 0});
}

// The cases run from the most specific to the plainest, and the first that fits adds the only
// notice. `with_reason` governs just the last one: kelvorn-decode passes false because load_dump
// has already printed the system's reason, yet a mistyped option or an unmatched pattern still
// gets its notice.
void cannot_open_notices(Program program, const Options& options, int error, bool with_reason,
                         Notices& notices) {
    if (options.positional.empty()) {
        notices.push_back(usage_line(program));
        return;
    }
    const std::string& path = options.positional[0];
    const std::string noun(input_noun(program));
    const std::string name(program_name(program));
    // A wildcard pattern that matched no file reaches the program as it stands.
    if (path.find_first_of("*?") != std::string::npos && (error == ENOENT || error == EINVAL)) {
        notices.push_back("Notice: no file matches '" + path + "'; check the pattern and the " +
                          "folder of the " + noun + "\n");
        return;
    }
    // Only ENOENT makes this a mistyped option: a file named "-a.csv" that exists but may not be
    // read goes on to the system's reason below. The test for an empty path must come first, since
    // front() needs a character.
    if (!path.empty() && path.front() == '-' && error == ENOENT) {
        notices.push_back("Notice: '" + path + "' is no option of " + name + " and no file; " +
                          name + " --help lists the options\n");
        return;
    }
    if (!with_reason) {
        return;
    }
    // Stays empty for other errors, so that a denied permission, say, ends after the system's
    // reason.
    std::string advice;
    if (error == ENOENT) {
        advice = "; check the name and the folder of the " + noun;
    } else if (error == EISDIR) {
        advice = "; name a " + noun + " in that folder";
    }
    notices.push_back("Notice: unable to open '" + path + "': " + std::strerror(error) + advice +
                      "\n");
}

// For kelvorn itself nothing is printed here; its user learns of the missing name from the notice
// alone.
void no_input_named(Program program, Notices& notices) {
    if (program == Program::kelvorn_decode) {
        print("No dump named: kelvorn-decode DUMP [SHEET]\n");
    } else if (program == Program::kelvorn_overview) {
        print("No sheet or dump named: kelvorn-overview SHEET.csv|DUMP.syx [OUT.html]\n");
    }
    notices.push_back(usage_line(program));
}

namespace {

// Reads the head of an opened input and judges what the file holds.
void read_head(OpenedInput& input) {
    // One byte past what a file with a dump may hold tells a file that goes on.
    input.head.resize(dump::dump_file_limit + 1);
    errno = 0;
    const std::size_t got = std::fread(input.head.data(), 1, input.head.size(), input.file.get());
    const int read_error = errno;
    input.head.resize(got);
    // A failed read still leaves the bytes that arrived in `head`, and they are classified all the
    // same. The stages therefore look at `read_error` before they rely on `contents`.
    if (std::ferror(input.file.get()) != 0) {
        input.read_error = read_error != 0 ? read_error : EIO;
    }
    input.contents = dump::classify(input.head);
}

}  // namespace

// True means only that the file was opened. A read that failed afterwards is left in
// `input.read_error`, and `error` says nothing of it.
bool open_input(const std::string& path, OpenedInput& input, int& error) {
    input.file = platform::open_input(path, error);
    if (!input.file) {
        return false;
    }
    read_head(input);
    return true;
}

// Leaves `head` and `contents` unfilled, so holds_a_dump has nothing to go by until
// read_sheet_stage has read the head.
bool open_sheet(const std::string& path, OpenedInput& input, int& error) {
    input.file = platform::open_input(path, error);
    return input.file != nullptr;
}

bool holds_a_dump(const OpenedInput& input) {
    return dump::read_as_dump(input.contents.kind);
}

bool read_sheet_stage(OpenedInput& input, const std::string& path, sheet::Sheet& sheet) {
    print("Parsing file '" + path + "'\n");
    print_rule_line();
    // An empty file that open_input has read also comes here; reading again at its end leaves the
    // head empty as before.
    if (input.head.empty() && input.read_error == 0) {
        read_head(input);  // opened by open_sheet, unread until now
    }
    if (input.read_error != 0) {
        print(unreadable_line(path, input.read_error));
        return false;
    }
    // The stream already stands behind the head, so the reader needs those bytes handed over to
    // see the sheet from its first line.
    const sheet::SheetReading reading = sheet::read_sheet(input.file.get(), sheet, input.head);
    // Closed as soon as it is read: nothing needs it open any longer, and
    // Windows replaces no file that is open.
    input.file.reset();
    if (reading.outcome != sheet::SheetReading::complete) {
        // Half a sheet is no sheet: judging it would point at a value that is fine.
        print(unread_sheet_line(path, reading));
        return false;
    }
    return true;
}

// Expects the grid that a completed reading filled. When it returns true, check_integrity has
// filled `checked.table` and the notices hold the warnings; when false, the reason is printed and
// the table is not to be used.
bool check_sheet_stage(CheckedSheet& checked, const std::string& path, std::string_view format,
                       Notices& notices) {
    print("Checking for data integrity\n");
    print_rule_line();
    const sheet::Sheet& sheet = *checked.sheet;
    if (!format.empty()) {
        // A picture, a document, an archive or an empty file: the check's
        // message, and one notice that says what the file is instead of the
        // findings of every cell it would fill.
        const sheet::CheckResult check = sheet::check_integrity(sheet.fields, *checked.table);
        // The format alone refuses nothing: a grid that passes goes on to the steps below like any
        // other sheet.
        if (!check.passed) {
            print(check.message);
            notices.push_back("Notice: " + other_format_line(path, format));
            return false;
        }
    }
    // Asked before the main check, so shifted columns are refused whatever their values look like.
    // This refusal rests on no check result, hence the empty one given to refusal_notices.
    if (const auto shifted = sheet::shifted_header(sheet)) {
        // No value is invalid where it stands, so no message of the check's
        // fits: the line says what happened to the columns.
        print(sheet::shift_line(*shifted));
        append(notices, sheet::refusal_notices(sheet::examine_sheet(sheet), {}, path));
        return false;
    }
    const sheet::CheckResult check = sheet::check_integrity(sheet.fields, *checked.table);
    if (!check.passed) {
        print(check.message);
        append(notices, sheet::refusal_notices(sheet::examine_sheet(sheet, check), check, path));
        return false;
    }
    append(notices, sheet::warning_notices(sheet::examine_sheet(sheet, check), path));
    return true;
}

// Reads a sheet without stage headings or an integrity check. Unlike check_sheet_stage, it refuses
// a recognised foreign format outright, before the rest of the file is read.
bool read_sheet_file(const std::string& path, sheet::Sheet& sheet) {
    int error = 0;
    OpenedInput input;
    if (!open_input(path, input, error)) {
        print("Unable to open file '" + path + "': " + std::strerror(error) + "\n");
        return false;
    }
    if (input.read_error != 0) {
        print(unreadable_line(path, input.read_error));
        return false;
    }
    if (!input.contents.format.empty()) {
        print(other_format_line(path, input.contents.format));
        return false;
    }
    const sheet::SheetReading reading = sheet::read_sheet(input.file.get(), sheet, input.head);
    if (reading.outcome != sheet::SheetReading::complete) {
        print(unread_sheet_line(path, reading));
        return false;
    }
    return true;
}

// Takes only the names, so the sheet's values are not checked and an invalid one does no harm
// here. `names` is assigned after the last possible failure and keeps its contents when the result
// is false.
bool read_names_stage(const std::string& path, sheet::Names& names) {
    OpenedInput input;
    int error = 0;
    if (!open_input(path, input, error)) {
        print("Unable to open file '" + path + "': " + std::strerror(error) + "\n");
        return false;
    }
    print("Reading names from '" + path + "'\n");
    print_rule_line();
    if (input.read_error != 0) {
        print(unreadable_line(path, input.read_error));
        return false;
    }
    // Stricter than read_sheet_file, which goes by the format alone: the contents must be
    // classified as a sheet, so a dump named by mistake is refused too.
    if (input.contents.kind != dump::Contents::sheet) {
        print("'" + path +
              "' is no preset sheet: --names-from takes the sheet whose names go with the "
              "dump, the CSV file that your spreadsheet saved\n");
        return false;
    }
    auto sheet = std::make_unique<sheet::Sheet>();
    const sheet::SheetReading reading = sheet::read_sheet(input.file.get(), *sheet, input.head);
    if (reading.outcome != sheet::SheetReading::complete) {
        print(unread_sheet_line(path, reading));
        return false;
    }
    names = sheet->names;
    return true;
}

// Needs an input opened by open_input and reads nothing more from the file, as the head already
// reaches one byte past what a file with a dump may hold.
bool dump_stage(const OpenedInput& input, const std::string& path, std::string& dump,
                Notices& left_out) {
    print("Reading dump '" + path + "'\n");
    print_rule_line();
    if (input.read_error != 0) {
        print(unreadable_line(path, input.read_error));
        return false;
    }
    return take_preset_dump(input.contents.found, dump, left_out);
}

}  // namespace kelvorn::driver
