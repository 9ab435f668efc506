// Files and folders for tests: a temporary folder removed afterwards, and
// whole-file reads and writes.
#pragma once

#include <string>

namespace kelvorn::test {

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

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// The real device dump among the shared fixtures beside the project.
inline const std::string device_dump_fixture =
    std::string(KELVORN_FIXTURES) + "/device-dump-cc-only.syx";

// The example's dump with device settings in it, inside the project.
inline const std::string example_settings_fixture =
    std::string(KELVORN_SOURCE_DIR) + "/tests/fixtures/example-device-settings.syx";

}  // namespace kelvorn::test

// Skips the test, saying why, when the shared fixtures are not beside the
// project (a bare clone); CI always has them there.
#define KELVORN_SKIP_WITHOUT_FIXTURE(path) \
    if (!::kelvorn::test::exists(path))    \
    GTEST_SKIP() << "no fixture at " << (path)
