// The output file. The dump goes to a temporary file beside the output path
// and replaces it only once every byte has been written and the file closed,
// so a failed run never leaves a truncated dump or loses the file it would
// have replaced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvorn::driver {

// True when anything at all is at `path`, readable or not.
bool file_exists(const std::string& path);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file of a dump that was never committed.
    ~OutputFile();

    // Opens `path` for the dump; on failure `reason()` says why.
    bool open(const std::string& path);
    // Takes one byte; the first failed write is remembered and ends writing.
    void put(std::uint8_t byte);
    // Makes the dump complete at the output path: false, with `reason()`, when
    // any write, the close or the final rename failed.
    bool commit();

    const std::string& reason() const { return reason_; }

private:
    bool fail(int error);
    void discard();

    std::FILE* file_ = nullptr;
    std::string target_;     // what the dump finally replaces
    std::string temporary_;  // empty when writing straight to a device or pipe
    std::string reason_;
    bool failed_ = false;
};

}  // namespace kelvorn::driver
