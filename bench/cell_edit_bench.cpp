// The cell rewrite on the example sheet: one cell, a bank copied onto
// another (every cell of ten presets), and one field set in all 100 presets,
// beside reading the sheet alone. The rewrite reads the sheet twice (once
// for where its cells stand, once to confirm that only the changed cells
// read otherwise), so it should cost about two readings and the copying of
// its bytes, whatever the number of changes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sheet/cell_edit.h"
#include "sheet/columns.h"
#include "sheet/reader.h"

namespace {

using namespace kelvorn;

std::string example_text() {
    std::ifstream in(KELVORN_EXAMPLE_SHEET, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void run_rewrite(benchmark::State& state, const std::vector<sheet::CellEdit>& edits) {
    const std::string text = example_text();
    for (auto _ : state) {
        sheet::CellRewrite rewrite = sheet::rewrite_cells(text, edits);
        if (!rewrite.done) {
            state.SkipWithError(rewrite.refusal.c_str());
            break;
        }
        benchmark::DoNotOptimize(rewrite.text.data());
    }
    state.counters["changes"] = static_cast<double>(edits.size());
}

void BM_RewriteOneCell(benchmark::State& state) {
    run_rewrite(state, {{sheet::preset_row(2, 2), sheet::PC1, "17"}});
}

// The same change to a sheet read once (the page's editor keeps the sheet
// as opened read): about one reading, of the rewritten sheet.
void BM_RewriteOneCellOfReadSheet(benchmark::State& state) {
    const sheet::ReadSheet opened(example_text());
    const std::vector<sheet::CellEdit> edits{{sheet::preset_row(2, 2), sheet::PC1, "17"}};
    for (auto _ : state) {
        sheet::CellRewrite rewrite = opened.rewrite(edits);
        if (!rewrite.done) {
            state.SkipWithError(rewrite.refusal.c_str());
            break;
        }
        benchmark::DoNotOptimize(rewrite.text.data());
    }
}
BENCHMARK(BM_RewriteOneCell);
BENCHMARK(BM_RewriteOneCellOfReadSheet);

void BM_RewriteBankCopy(benchmark::State& state) {
    auto grid = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(example_text(), *grid);
    std::vector<sheet::CellEdit> edits;
    for (std::size_t pst = 0; pst < sheet::presets_per_bank; ++pst) {
        for (std::size_t column = sheet::first_value_column; column <= sheet::last_flag_column;
             ++column) {
            edits.push_back({sheet::preset_row(5, pst), column,
                             grid->fields[sheet::preset_row(2, pst)][column]});
        }
        edits.push_back({sheet::preset_row(5, pst), sheet::name_column,
                         grid->names[sheet::preset_row(2, pst)]});
    }
    run_rewrite(state, edits);
}
BENCHMARK(BM_RewriteBankCopy);

void BM_RewriteFieldOfAllPresets(benchmark::State& state) {
    std::vector<sheet::CellEdit> edits;
    for (std::size_t bank = 0; bank < sheet::bank_count; ++bank) {
        for (std::size_t pst = 0; pst < sheet::presets_per_bank; ++pst) {
            edits.push_back({sheet::preset_row(bank, pst), sheet::ExpA_ctrl, "7"});
        }
    }
    run_rewrite(state, edits);
}
BENCHMARK(BM_RewriteFieldOfAllPresets);

void BM_ReadWithLayout(benchmark::State& state) {
    const std::string text = example_text();
    for (auto _ : state) {
        auto grid = std::make_unique<sheet::Sheet>();
        sheet::SheetLayout layout;
        sheet::read_sheet(text, *grid, layout);
        benchmark::DoNotOptimize(grid.get());
    }
}
BENCHMARK(BM_ReadWithLayout);

}  // namespace
