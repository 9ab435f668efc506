// The output file, a dump or a sheet. Its bytes go to a temporary file beside
// the output path, which replaces the file at that path only once every byte
// has been written and the file closed, so a failed run never leaves a
// truncated file or loses the file it would have replaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/platform.h"

namespace kelvorn::driver {

// True when anything at all is at `path`, readable or not.
bool file_exists(const std::string& path);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file of an output that was never committed.
    ~OutputFile();

    // Opens `path` for the output; on failure `reason()` says why.
    bool open(const std::string& path);
    // Takes one byte; the first failed write is remembered and ends writing.
    void put(std::uint8_t byte);
    // Takes the bytes of `text` as put takes each, in one write.
    void put(std::string_view text);
    // Makes the output complete at its path: false, with `reason()`, when
    // any write, the close or the final replacement failed.
    bool commit();

    const std::string& reason() const { return reason_; }

private:
    bool fail(const std::string& reason);
    bool fail_with(int error);
    void discard();

    platform::File file_;
    std::string target_;     // what the output finally replaces
    std::string temporary_;  // empty when writing straight to a device or pipe
    std::string reason_;
    bool failed_ = false;
};

}  // namespace kelvorn::driver
