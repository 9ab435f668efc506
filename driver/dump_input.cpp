#include "driver/dump_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/console.h"
#include "driver/platform.h"
#include "dump/decoder.h"
#include "dump/format.h"

namespace kelvorn::driver {

namespace {

std::string system_reason(int error) {
    return std::strerror(error);
}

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
    // One byte more than a dump holds tells a dump's length from any other.
    bytes.resize(dump::dump_size + 1);
    errno = 0;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    error = errno;
    bytes.resize(got);
    if (std::ferror(file.get()) != 0) {
        return DumpFileError{DumpFileError::Step::read, known_error(error)};
    }
    return std::nullopt;
}

bool load_dump(const std::string& path, std::string_view stage, std::string& bytes) {
    const std::optional<DumpFileError> failure = read_dump_file(path, bytes);
    // A folder is named as a file that cannot be read, once announced.
    const bool unopened = failure && failure->step == DumpFileError::Step::open;
    if (unopened && failure->error != EISDIR) {
        print("Unable to open file '" + path + "': " + system_reason(failure->error) + "\n");
        return false;
    }
    print(stage);
    print_rule_line();
    if (failure) {
        print("Unable to read file '" + path + "': " + system_reason(failure->error) + "\n");
        return false;
    }
    const std::string refusal = dump::refusal(bytes);
    print(refusal);
    return refusal.empty();
}

}  // namespace kelvorn::driver
