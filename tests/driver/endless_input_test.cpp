// Input that never ends ends: a device that reads for ever is refused as no
// sheet once 64 MiB of it are read, by every program that reads a sheet.
// CTest gives these tests a time limit of their own, as a guard that reading
// stops, not as a measurement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/files.h"
#include "support/process.h"

namespace kelvorn::test {
namespace {

const std::string overview_program = KELVORN_OVERVIEW_EXE;

std::string no_sheet(const std::string& path) {
    return "'" + path +
           "' is no preset sheet: it goes on past 64 MiB, and a sheet's 105 lines take a few "
           "kilobytes; name the CSV file that your spreadsheet saved\n";
}

TEST(EndlessInput, IsRefusedAsNoSheet) {
    KELVORN_SKIP_ON_WINDOWS("no device that reads for ever (/dev/zero)");
    TempDir dir;
    const std::string parsing = "Parsing file '/dev/zero'\n" + rule;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {program, {"/dev/zero", "out.syx"}, banner() + parsing + no_sheet("/dev/zero") + prompt},
        {overview_program,
         {"/dev/zero", "out.html"},
         banner() + parsing + no_sheet("/dev/zero") + prompt},
        {program, {"--check", "/dev/urandom"}, no_sheet("/dev/urandom")},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.program, c.args, dir.path(), "");
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_TRUE(folder_contents(dir.path()).empty());
}

}  // namespace
}  // namespace kelvorn::test
