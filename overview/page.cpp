/*
 * Fills an Overview from one table: the global row gives the channels, then each preset row gives
 * one box, stored where Overview::box looks for it.
 */
#include "overview/page.h"

#include "overview/paths.h"

namespace kelvorn::overview {

Overview make_overview(const sheet::PresetTable& table, const sheet::Names* names,
                       std::string_view source_path) {
    Overview overview;
    overview.source = source_name(source_path);
    for (std::size_t i = 0; i < sheet::global_value_count; ++i) {
        // Stored 0-127 like a program number, written 1-128.
        overview.channels[i] = {sheet::global_columns[i].name, table[sheet::global_row][i] + 1};
    }
    for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
        for (std::size_t pst = 0; pst < sheet::presets_per_bank; ++pst) {
            const std::size_t row = sheet::preset_row(bank, pst);
            // Bank 2 with pst 4 lands at 2 * 10 + 4 = 24, which box(2, 5) finds again, since
            // switch numbers start at 1.
            Box& box = overview.boxes[bank * sheet::presets_per_bank + pst];
            box.bank = bank;
            box.switch_number = pst + 1;
            box.name = names != nullptr ? (*names)[row] : std::string();
            box.lines = box_lines(table[row]);
        }
    }
    return overview;
}

}  // namespace kelvorn::overview
