// Where kelvorn-midi's lines go: standard output, as the other programs'
// dialogue does, with a progress line drawn in place on a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace kelvorn::midi {

class Console {
public:
    virtual ~Console() = default;
    // One line, written out at once; a progress line drawn before is cleared.
    virtual void say(const std::string& line) = 0;
    // Redraws the progress line in place, where it can be seen.
    virtual void progress(const std::string& text) = 0;
    virtual void clear_progress() = 0;
};

// Standard output, through the platform layer (UTF-8 port and file names
// show as they are in a Windows console); the progress line only on a
// terminal.
class StandardOutput final : public Console {
public:
    explicit StandardOutput(bool terminal) : terminal_(terminal) {}

    void say(const std::string& line) override;
    void progress(const std::string& text) override;
    void clear_progress() override;

private:
    bool terminal_;
    std::size_t drawn_ = 0;
};

}  // namespace kelvorn::midi
