// What the page's editor (web/page/edit.js) is handed by the core, as JSON:
// the sheet's layout (rows, columns and their headers, the line of each
// preset, a blank preset), a sheet's cells as the reader reads them, and
// lines pasted from the clipboard. The binding and the editor's tests under
// node (tests/web/edit_core.cpp) hand over the same.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "sheet/cell_edit.h"
#include "sheet/columns.h"
#include "sheet/reader.h"
#include "web/json.h"
#include "web/unplaced.h"

namespace kelvorn::web {

inline const char* kind_word(sheet::Kind kind) {
    switch (kind) {
        case sheet::Kind::unread:
            return "unread";
        case sheet::Kind::one_based:
            return "one_based";
        case sheet::Kind::channel:
            return "channel";
        case sheet::Kind::seven_bit:
            return "seven_bit";
        case sheet::Kind::flag:
            return "flag";
    }
    return "unread";
}

// One object for each column, in an array the caller opens.
template <std::size_t N>
void column_table(Json& json, const std::array<sheet::ColumnInfo, N>& columns) {
    for (std::size_t column = 0; column < columns.size(); ++column) {
        json.open_object();
        json.field("column", column);
        json.field("letter", columns[column].letter);
        json.field("name", columns[column].name);
        json.field("kind", kind_word(columns[column].kind));
        json.field("allowed", columns[column].allowed);
        json.close_object();
    }
}

// The layout, as createEditor's `layout`. The preset columns run A..AE, AE
// being the name (kind "name"), as the writer heads it.
inline std::string edit_layout_json() {
    using namespace sheet;
    Json json;
    json.open_object();
    json.field("rows", sheet_rows);
    json.field("banks", bank_count);
    json.field("presetsPerBank", presets_per_bank);
    json.field("globalRow", global_row);
    json.field("nameColumn", name_column);
    json.key("presetRows");
    json.open_array();
    for (std::size_t bank = 0; bank < bank_count; ++bank) {
        json.open_array();
        for (std::size_t pst = 0; pst < presets_per_bank; ++pst) {
            json.value(preset_row(bank, pst));
        }
        json.close_array();
    }
    json.close_array();
    json.key("presetColumns");
    json.open_array();
    column_table(json, preset_columns);
    json.open_object();
    json.field("column", name_column);
    json.field("letter", "AE");
    json.field("name", "Name");
    json.field("kind", "name");
    json.field("allowed", "any text");
    json.close_object();
    json.close_array();
    json.key("globalColumns");
    json.open_array();
    column_table(json, global_columns);
    json.close_array();
    const PresetCells blank = blank_preset();
    json.key("blankPreset");
    json.open_array();
    for (const std::string& text : blank.cells) {
        json.value(text);
    }
    json.value(blank.name);
    json.close_array();
    json.close_object();
    return json.take();
}

// The cells of the sheet `text`, as createEditor's `cells`: 105 rows of
// A..AE as the reader takes them but the name whole, every character of its
// cell (the reader keeps the first 100), so that the Name field shows and
// changes all of it; the divider, and the cells the reader cannot place
// (web/unplaced.h).
inline std::string sheet_cells_json(std::string_view text) {
    auto read = std::make_unique<sheet::Sheet>();
    sheet::SheetLayout layout;
    sheet::read_sheet(text, *read, layout);
    const sheet::Sheet& sheet = *read;
    Json json;
    json.open_object();
    json.field("divider", std::string(1, sheet.divider));
    json.key("cells");
    json.open_array();
    for (std::size_t row = 0; row < sheet::sheet_rows; ++row) {
        json.open_array();
        for (const std::string& text : sheet.fields[row]) {
            json.value(text);
        }
        json.value(row < layout.rows ? sheet::whole_name(text, layout.lines[row], sheet.divider)
                                     : std::string());
        json.close_array();
    }
    json.close_array();
    add_unplaced(json, sheet);
    json.close_object();
    return json.take();
}

// Pasted lines as the editor's clipboardLines takes them, or the refusal.
inline std::string pasted_lines_json(const sheet::PastedLines& pasted) {
    Json json;
    json.open_object();
    json.field("done", pasted.done);
    json.field("refusal", pasted.refusal);
    json.key("lines");
    json.open_array();
    for (const sheet::PresetCells& preset : pasted.presets) {
        json.open_object();
        json.key("cells");
        json.open_array();
        for (const std::string& text : preset.cells) {
            json.value(text);
        }
        json.close_array();
        json.field("name", preset.name);
        json.close_object();
    }
    json.close_array();
    json.close_object();
    return json.take();
}

}  // namespace kelvorn::web
