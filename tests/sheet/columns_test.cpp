// The README's tables of columns are the user's copy of the column
// description that the check, `kelvorn --check` and the decoder share: they
// must say the same.
#include "sheet/columns.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <utility>

#include "support/files.h"

namespace kelvorn::sheet {
namespace {

std::string kind_name(Kind kind) {
    switch (kind) {
        case Kind::one_based:
            return "1-based";
        case Kind::seven_bit:
            return "7-bit";
        case Kind::flag:
            return "flag";
        case Kind::unread:
            break;
    }
    return "not read";
}

// Every "| letter | name | kind |" cell triple of the README's table headed
// `heading`, by letter.
std::map<std::string, std::pair<std::string, std::string>> readme_table(
    const std::string& heading) {
    const std::string readme = test::read_file(std::string(KELVORN_SOURCE_DIR) + "/README.md");
    const std::size_t begin = readme.find(heading);
    EXPECT_NE(begin, std::string::npos) << heading;
    const std::size_t end = readme.find("\n\n", readme.find("\n|", begin));
    const std::string table = readme.substr(begin, end - begin);
    static const std::regex triple(R"(\| ([A-Z]{1,2}) \| ([^|]+?) \| (1-based|7-bit|flag) )");
    std::map<std::string, std::pair<std::string, std::string>> columns;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), triple);
         it != std::sregex_iterator(); ++it) {
        columns[(*it)[1]] = {(*it)[2], (*it)[3]};
    }
    return columns;
}

template <std::size_t N>
std::map<std::string, std::pair<std::string, std::string>> described(
    const std::array<ColumnInfo, N>& columns) {
    std::map<std::string, std::pair<std::string, std::string>> read;
    for (const ColumnInfo& column : columns) {
        if (column.kind != Kind::unread) {
            read[std::string(column.letter)] = {std::string(column.name), kind_name(column.kind)};
        }
    }
    return read;
}

TEST(Columns, TheReadmeTablesSayWhatTheCheckReads) {
    EXPECT_EQ(readme_table("Columns of a preset line"), described(preset_columns));
    EXPECT_EQ(readme_table("Columns of the global line"), described(global_columns));
}

}  // namespace
}  // namespace kelvorn::sheet
