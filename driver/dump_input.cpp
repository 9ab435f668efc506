/*
 * Brings a preset dump from a path into memory: the bytes are read up to a cap, then the dump
 * found in them is handed to the caller. load_dump runs both steps and prints the line that
 * explains a failure. read_dump_file prints nothing and reports by its return value, and
 * take_preset_dump also serves callers that have classified their bytes already.
 */
#include "driver/dump_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/console.h"
#include "driver/platform.h"
#include "dump/file_contents.h"
#include "dump/format.h"

namespace kelvorn::driver {

namespace {

std::string system_reason(int error) {
    return std::strerror(error);
}

// Keeps the reported error from being 0, whose strerror text would read like success, when a call
// fails without setting errno.
int known_error(int error) {
    return error != 0 ? error : EIO;
}

}  // namespace

std::optional<DumpFileError> read_dump_file(const std::string& path, std::string& bytes) {
    int error = 0;
    const platform::File file = platform::open_input(path, error);
    if (!file) {
        return DumpFileError{DumpFileError::Step::open, known_error(error)};
    }
    // One byte more than the limit tells a file that goes on past it.
    bytes.resize(dump::dump_file_limit + 1);
    // Cleared so that an older error is not taken for this read's, and saved right after it,
    // before resize can change it.
    errno = 0;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    error = errno;
    bytes.resize(got);
    if (std::ferror(file.get()) != 0) {
        return DumpFileError{DumpFileError::Step::read, known_error(error)};
    }
    return std::nullopt;
}

bool load_dump(const std::string& path, std::string_view stage, std::string& dump,
               std::vector<std::string>& notices, int* open_error) {
    std::string bytes;
    const std::optional<DumpFileError> failure = read_dump_file(path, bytes);
    // A folder is named as a file that cannot be read, once announced.
    const bool unopened = failure && failure->step == DumpFileError::Step::open;
    if (unopened && failure->error != EISDIR) {
        print("Unable to open file '" + path + "': " + system_reason(failure->error) + "\n");
        if (open_error != nullptr) {
            *open_error = failure->error;
        }
        return false;
    }
    print(stage);
    print_rule_line();
    if (failure) {
        print("Unable to read file '" + path + "': " + system_reason(failure->error) + "\n");
        return false;
    }
    return take_preset_dump(dump::classify(bytes).found, dump, notices);
}

bool take_preset_dump(const dump::FoundDump& found, std::string& dump,
                      std::vector<std::string>& notices) {
    if (!found.refusal.empty()) {
        print(found.refusal);
        return false;
    }
    // Reached only without a refusal, so a refused file leaves both `dump` and `notices` as they
    // were.
    dump = std::string(found.dump);
    notices.insert(notices.end(), found.notices.begin(), found.notices.end());
    return true;
}

}  // namespace kelvorn::driver
