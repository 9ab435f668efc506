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
    return std::strerror(error != 0 ? error : EIO);
}

// Reads one byte more than a dump holds, at most: enough to tell a dump's
// length from any other without reading an endless file to its end.
bool read_dump(std::FILE* file, std::string& bytes, int& error) {
    bytes.resize(dump::dump_size + 1);
    errno = 0;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    bytes.resize(got);
    error = errno;
    return std::ferror(file) == 0;
}

}  // namespace

bool load_dump(const std::string& path, std::string_view stage, std::string& bytes) {
    int error = 0;
    const platform::File file = platform::open_input(path, error);
    // A folder is named as a file that cannot be read, once announced.
    if (!file && error != EISDIR) {
        print("Unable to open file '" + path + "': " + system_reason(error) + "\n");
        return false;
    }
    print(stage);
    print_rule_line();
    if (!file || !read_dump(file.get(), bytes, error)) {
        print("Unable to read file '" + path + "': " + system_reason(error) + "\n");
        return false;
    }
    const std::string refusal = dump::refusal(bytes);
    print(refusal);
    return refusal.empty();
}

}  // namespace kelvorn::driver
