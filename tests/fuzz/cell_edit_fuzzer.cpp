// Changes to any sheet, from any bytes: the first byte says how many (up to
// 7), each takes a row, a column and a length byte and that many bytes of
// text, and the rest is the sheet. A rewrite changes no line that no change
// names, and reads back as written; a refusal leaves nothing. The same
// bytes pasted as clipboard lines are read without harm.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sheet/cell_edit.h"
#include "sheet/name_text.h"
#include "sheet/reader.h"

namespace {

using kelvorn::fuzz::require;
using namespace kelvorn::sheet;

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(at));
            return lines;
        }
        lines.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const auto next = [&]() -> std::size_t {
        return at < input.size() ? static_cast<unsigned char>(input[at++]) : 0;
    };
    std::vector<CellEdit> edits(next() % 8);
    std::set<std::size_t> rows;
    for (CellEdit& edit : edits) {
        edit.row = next() % (sheet_rows + 1);
        edit.column = next() % (editable_columns + 1);
        const std::size_t length = next() % 16;
        edit.text = std::string(input.substr(std::min(at, input.size()), length));
        at += length;
        rows.insert(edit.row);
    }
    const std::string_view text = input.substr(std::min(at, input.size()));

    const CellRewrite rewrite = rewrite_cells(text, edits);
    if (!rewrite.done) {
        require(!rewrite.refusal.empty() && rewrite.text.empty(),
                "a refusal says why, and leaves nothing");
    } else {
        // Every line that ends with a line feed and that no change names stays.
        const std::vector<std::string_view> before = lines_of(text);
        const std::vector<std::string_view> after = lines_of(rewrite.text);
        require(after.size() >= before.size(), "no line is lost");
        for (std::size_t r = 0; r + 1 < before.size(); ++r) {
            require(rows.count(r) != 0 || after[r] == before[r], "a line no change names stays");
        }
        auto old_sheet = std::make_unique<Sheet>();
        read_sheet(text, *old_sheet);
        auto new_sheet = std::make_unique<Sheet>();
        read_sheet(rewrite.text, *new_sheet);
        require(new_sheet->divider == old_sheet->divider, "the divider stays");
        std::map<std::pair<std::size_t, std::size_t>, std::string> written;
        for (const CellEdit& edit : edits) {
            written[{edit.row, edit.column}] = edit.text;
        }
        for (const auto& [cell, value] : written) {
            const auto [row, column] = cell;
            if (column == name_column) {
                require(new_sheet->names[row] == name_from(value), "a name reads as written");
            } else if (value.size() <= cell_kept_whole) {
                require(new_sheet->fields[row][column] == value, "a cell reads as written");
            }
        }
    }

    const PastedLines pasted = read_pasted_lines(input);
    require(pasted.done == pasted.refusal.empty(),
            "pasted lines are read, or refused with a reason");
    for (const PresetCells& preset : pasted.presets) {
        require(!preset_line(preset, 9, 9).empty(), "a preset's line is written");
    }
    return 0;
}
