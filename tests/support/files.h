// Files and folders for tests: a temporary folder removed afterwards,
// whole-file reads and writes, and the faults a system can put on a file.
// Paths are UTF-8 on every system.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelvorn::test {

#if defined(_WIN32)
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The path that std::filesystem takes for the UTF-8 path `path`.
std::filesystem::path fs_path(const std::string& path);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// True when anything at all is at `path`, a dangling symbolic link included.
bool exists(const std::string& path);
void make_folder(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> folder_contents(const std::string& path);
// Takes the write permission away from everyone: mode bits on POSIX, the
// read-only attribute on Windows.
void make_read_only(const std::string& path);

// Windows' own faults; elsewhere they throw std::logic_error.

// Holds a file open as another program can on Windows, a player that reads
// it, say, sharing it for reading alone: until the hold ends, others may read
// it, but nothing may write, replace or remove it.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const std::string& path);
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    std::shared_ptr<void> handle_;  // closed with the hold
};

void make_hidden(const std::string& path);
bool is_hidden(const std::string& path);
// The system's words for Windows error `code`, as the programs print them:
// without the closing period.
std::string windows_reason(unsigned long code);

// The real device dump among the shared fixtures beside the project.
inline const std::string device_dump_fixture =
    std::string(KELVORN_FIXTURES) + "/device-dump-cc-only.syx";

// The example's dump with device settings in it, inside the project.
inline const std::string example_settings_fixture =
    std::string(KELVORN_SOURCE_DIR) + "/tests/fixtures/example-device-settings.syx";

// True where the shared fixtures must be there (CI sets
// KELVORN_REQUIRE_FIXTURES=1): a missing one fails the test there.
bool fixtures_required();

}  // namespace kelvorn::test

// Skips the test, saying why, when the shared fixtures are not beside the
// project (a bare clone); fails it instead where they must be there.
#define KELVORN_SKIP_WITHOUT_FIXTURE(path)                              \
    if (::kelvorn::test::exists(path)) {                                \
    } else if (::kelvorn::test::fixtures_required())                    \
        GTEST_FAIL() << "no fixture at " << (path)                      \
                     << ", and KELVORN_REQUIRE_FIXTURES=1 requires it"; \
    else                                                                \
        GTEST_SKIP() << "no fixture at " << (path)

// Skips the test on Windows, where the fault it makes does not exist,
// saying why.
#define KELVORN_SKIP_ON_WINDOWS(why) \
    if (::kelvorn::test::on_windows) \
    GTEST_SKIP() << "not on Windows: " << (why)

// Skips the test elsewhere than on Windows, saying why.
#define KELVORN_ONLY_ON_WINDOWS(why)  \
    if (!::kelvorn::test::on_windows) \
    GTEST_SKIP() << "Windows only: " << (why)
