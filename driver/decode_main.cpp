// kelvorn-decode DUMP.syx [SHEET.csv]: turns the FCB1010's preset dump back
// into a preset sheet that kelvorn converts into the same dump again. Every
// run ends through the closing prompt; the exit status is 0 only when the
// complete sheet has been written and closed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/console.h"
#include "driver/output_stage.h"
#include "driver/platform.h"
#include "dump/decoder.h"
#include "dump/format.h"

namespace {

using namespace kelvorn;
using driver::exit_failed;
using driver::print;
using driver::print_rule_line;

constexpr const char* default_sheet_path = "FCB1010_preset.csv";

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

// Reads and checks the dump at `path`: false, after its one line, when it
// cannot be read or is no preset dump.
bool load_dump(const std::string& path, std::string& bytes) {
    int error = 0;
    const driver::platform::File file = driver::platform::open_input(path, error);
    // A folder is named as a file that cannot be read, once announced.
    if (!file && error != EISDIR) {
        print("Unable to open file '" + path + "': " + system_reason(error) + "\n");
        return false;
    }
    print("Reading dump '" + path + "'\n");
    print_rule_line();
    if (!file || !read_dump(file.get(), bytes, error)) {
        print("Unable to read file '" + path + "': " + system_reason(error) + "\n");
        return false;
    }
    const std::string refusal = dump::refusal(bytes);
    print(refusal);
    return refusal.empty();
}

int run(int argc, char** argv) {
    driver::print_banner();
    if (argc < 2) {
        print("No dump named: kelvorn-decode DUMP [SHEET]\n");
        return exit_failed;
    }
    std::string bytes;
    if (!load_dump(argv[1], bytes)) {
        return exit_failed;
    }
    print("Decoding presets\n");
    print_rule_line();
    const dump::Decoded decoded = dump::decode(bytes);
    for (const std::string& line : decoded.notices) {
        print(line);
    }
    return driver::write_output(argc > 2 ? argv[2] : default_sheet_path, "Writing sheet to ",
                                [&decoded](driver::OutputFile& file) {
                                    for (char c : decoded.sheet) {
                                        file.put(static_cast<std::uint8_t>(c));
                                    }
                                });
}

}  // namespace

int kelvorn::driver::program_main(int argc, char** argv) {
    return driver::run_to_closing_prompt(run, argc, argv, "Out of memory. EXIT\n");
}
