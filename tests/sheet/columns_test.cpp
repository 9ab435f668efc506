// The tables of columns in doc/sheet.md, to which the README sends its
// readers, are the user's copy of the column description that the check,
// `kelvorn --check` and the decoder share: they must say the same.
#include "sheet/columns.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace kelvorn::sheet {
namespace {

std::string kind_name(Kind kind) {
    switch (kind) {
        case Kind::one_based:
            return "1-based";
        case Kind::channel:
            return "channel";
        case Kind::seven_bit:
            return "7-bit";
        case Kind::flag:
            return "flag";
        case Kind::unread:
            break;
    }
    return "not read";
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    return begin == std::string::npos ? ""
                                      : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Every "| letter | name | kind |" cell triple of the table headed `heading`
// in doc/sheet.md, by letter.
std::map<std::string, std::pair<std::string, std::string>> documented_table(
    const std::string& heading) {
    const std::string text = test::read_file(std::string(KELVORN_SOURCE_DIR) + "/doc/sheet.md");
    std::size_t pos = text.find(heading);
    EXPECT_NE(pos, std::string::npos) << heading;
    pos = text.find("\n|", pos) + 1;
    std::map<std::string, std::pair<std::string, std::string>> columns;
    while (pos < text.size() && text[pos] == '|') {
        const std::size_t end = text.find('\n', pos);
        std::istringstream line(text.substr(pos + 1, end - pos - 1));
        std::vector<std::string> cells;
        for (std::string cell; std::getline(line, cell, '|');) {
            cells.push_back(trimmed(cell));
        }
        for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
            if (cells[i] != "Column" && cells[i].find("---") == std::string::npos) {
                columns[cells[i]] = {cells[i + 1], cells[i + 2]};
            }
        }
        pos = end + 1;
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

TEST(Columns, TheDocumentedTablesSayWhatTheCheckReads) {
    EXPECT_EQ(documented_table("Columns of a preset line"), described(preset_columns));
    EXPECT_EQ(documented_table("Columns of the global line"), described(global_columns));
}

}  // namespace
}  // namespace kelvorn::sheet
