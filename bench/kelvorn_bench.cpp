// Read, classify, check, examine and encode, for the example sheet and for a 60 MB sheet whose
// size is all in lines after row 104 (a sheet saved with a long tail of
// notes, say). Reading must stay linear in the sheet's size, and what is not
// stored must cost no memory.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dump/encoder.h"
#include "dump/file_contents.h"
#include "sheet/findings.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace {

using namespace kelvorn;

std::string example_sheet() {
    std::ifstream in(KELVORN_EXAMPLE_SHEET, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The example sheet followed by lines up to 60 MB, just under the 64 MiB
// that is read of a sheet, written once per run.
class LargeSheet {
public:
    static constexpr std::size_t size = 60u << 20;

    LargeSheet() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvorn-bench-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        ::close(fd);
        path_ = pattern;
        std::ofstream out(path_, std::ios::binary);
        const std::string head = example_sheet();
        out << head;
        const std::string line = "notes,after,the,global,row,1,2,3,4,5,6,7,8,9,10,11,12,13\n";
        std::string block;
        while (block.size() < (1u << 20)) {
            block += line;
        }
        for (std::size_t written = head.size(); written < size; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ~LargeSheet() { std::filesystem::remove(path_); }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_ReadExampleSheet(benchmark::State& state) {
    const std::string text = example_sheet();
    for (auto _ : state) {
        auto sheet = std::make_unique<sheet::Sheet>();
        sheet::read_sheet(text, *sheet);
        benchmark::DoNotOptimize(sheet.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadExampleSheet);

void BM_CheckExampleSheet(benchmark::State& state) {
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(example_sheet(), *sheet);
    auto table = std::make_unique<sheet::PresetTable>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sheet::check_integrity(sheet->fields, *table));
    }
}
BENCHMARK(BM_CheckExampleSheet);

// What a file holds, which every program asks of every file it reads
// before reading it: for a sheet, its first three lines are read.
void BM_ClassifyExampleSheet(benchmark::State& state) {
    const std::string text = example_sheet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dump::classify(text).kind);
    }
}
BENCHMARK(BM_ClassifyExampleSheet);

// kelvorn --check's findings, which the page also asks for at every edit:
// the check and the reading of every cell.
void BM_ExamineExampleSheet(benchmark::State& state) {
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(example_sheet(), *sheet);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sheet::examine_sheet(*sheet).converts);
    }
}
BENCHMARK(BM_ExamineExampleSheet);

void BM_EncodeExampleSheet(benchmark::State& state) {
    auto sheet = std::make_unique<sheet::Sheet>();
    sheet::read_sheet(example_sheet(), *sheet);
    auto table = std::make_unique<sheet::PresetTable>();
    sheet::check_integrity(sheet->fields, *table);
    unsigned char dump[2352];
    for (auto _ : state) {
        std::size_t at = 0;
        dump::encode_dump(
            *table, [&](std::uint8_t byte) { dump[at++ % sizeof dump] = byte; },
            [](std::string_view) {});
        benchmark::DoNotOptimize(dump);
    }
}
BENCHMARK(BM_EncodeExampleSheet);

// The whole path from the file: the large sheet's grid is the example's, so
// its check and encoding cost what the example's do.
void BM_ReadCheckEncodeLargeSheet(benchmark::State& state) {
    static const LargeSheet large;
    for (auto _ : state) {
        auto sheet = std::make_unique<sheet::Sheet>();
        std::FILE* file = std::fopen(large.path().c_str(), "rb");
        const sheet::SheetReading reading = sheet::read_sheet(file, *sheet);
        std::fclose(file);
        if (reading.outcome != sheet::SheetReading::complete) {
            state.SkipWithError("the large sheet cannot be read");
            break;
        }
        auto table = std::make_unique<sheet::PresetTable>();
        if (!sheet::check_integrity(sheet->fields, *table).passed) {
            state.SkipWithError("the large sheet does not pass the check");
            break;
        }
        std::size_t count = 0;
        dump::encode_dump(
            *table, [&](std::uint8_t) { ++count; }, [](std::string_view) {});
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LargeSheet::size));
}
BENCHMARK(BM_ReadCheckEncodeLargeSheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
