// The platform layer beneath both programs, on the system it was built for.
#include "driver/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace kelvorn::test {
namespace {

namespace fs = std::filesystem;
namespace platform = driver::platform;

class Platform : public ::testing::Test {
protected:
    TempDir dir;
};

// One file however it is named: spelled another way, through a hard link or
// a symbolic link; two files with the same bytes are two files.
TEST_F(Platform, SameFileKnowsAFileByEveryName) {
    write_file(dir / "file.syx", "dump");
    write_file(dir / "copy.syx", "dump");
    make_folder(dir / "sub");
    fs::create_hard_link(fs_path(dir / "file.syx"), fs_path(dir / "hard.syx"));
    if (!on_windows) {
        fs::create_symlink("file.syx", fs_path(dir / "link.syx"));
    }
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    std::vector<Case> cases{
        {dir / "file.syx", dir / "file.syx", true},
        {dir / "file.syx", dir / "./file.syx", true},
        {dir / "file.syx", dir / "sub/../file.syx", true},
        {dir / "file.syx", dir / "hard.syx", true},
        {dir / "file.syx", dir / "copy.syx", false},
        {dir / "file.syx", dir / "missing.syx", false},
        {dir / "missing.syx", dir / "missing.syx", false},
    };
    if (!on_windows) {
        cases.push_back({dir / "link.syx", dir / "file.syx", true});
    }
    if (on_windows) {
        cases.push_back({dir / "file.syx", dir.path() + "\\FILE.SYX", true});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(platform::same_file(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(platform::same_file(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
}

TEST_F(Platform, InputReadsEveryByteAsItStands) {
    const std::string bytes("a\r\nb\x1A\r\x00z\n", 9);
    write_file(dir / "bytes.csv", bytes);
    int error = 0;
    const platform::File file = platform::open_input(dir / "bytes.csv", error);
    ASSERT_TRUE(file);
    std::string read(32, '\0');
    read.resize(std::fread(read.data(), 1, read.size(), file.get()));
    EXPECT_EQ(read, bytes);
}

TEST_F(Platform, InputThatIsNoFileIsRefused) {
    make_folder(dir / "folder.csv");
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c : {Case{dir / "folder.csv", EISDIR}, Case{dir.path(), EISDIR},
                          Case{dir / "missing.csv", ENOENT}, Case{"", ENOENT}}) {
        int error = 0;
        EXPECT_FALSE(platform::open_input(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

// The temporary file is made in the folder of the file it replaces, with
// either separator on Windows, so that it can replace it in one step.
TEST_F(Platform, TemporaryFileIsBesideItsTarget) {
    make_folder(dir / "sub");
    std::vector<std::string> targets{dir / "sub/out.syx"};
    if (on_windows) {
        targets.push_back(dir.path() + "\\sub\\out.syx");
    }
    for (const std::string& target : targets) {
        platform::Output output;
        std::string reason;
        ASSERT_TRUE(platform::open_output(target, output, reason)) << reason;
        ASSERT_FALSE(output.temporary.empty());
        output.file.reset();
        EXPECT_TRUE(fs::equivalent(fs_path(output.temporary).parent_path(), fs_path(dir / "sub")))
            << output.temporary;
        platform::remove_temporary(output.temporary);
        EXPECT_EQ(folder_contents(dir / "sub"), std::vector<std::string>{}) << target;
    }
}

}  // namespace
}  // namespace kelvorn::test
