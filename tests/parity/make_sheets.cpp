// kelvorn-make-sheets FOLDER [COUNT]: writes COUNT generated preset sheets
// (40 when left out) into FOLDER for the comparison of two builds: random
// valid sheets, and random sheets with one value made invalid, with LF and
// CR LF line ends. The same sheets on every run and every system.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "support/sheets.h"

namespace {

using kelvorn::test::row_of;
using kelvorn::test::SheetGrid;

int pick(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// One value that the check refuses: out of its range, a pedal range upside
// down, or a global value out of 1-128.
void break_one_value(std::mt19937& random, SheetGrid& grid) {
    const std::size_t row = row_of(static_cast<std::size_t>(pick(random, 0, 9)),
                                   static_cast<std::size_t>(pick(random, 0, 9)));
    switch (pick(random, 0, 4)) {
        case 0:  // a program number of 0, or past 128
            grid.set(row, static_cast<std::size_t>(pick(random, 2, 6)),
                     pick(random, 0, 1) == 0 ? "0" : std::to_string(pick(random, 129, 255)));
            break;
        case 1:  // a 7-bit value past 127
            grid.set(row, static_cast<std::size_t>(pick(random, 7, 17)),
                     std::to_string(pick(random, 128, 255)));
            break;
        case 2:  // a flag past 1
            grid.set(row, static_cast<std::size_t>(pick(random, 18, 29)),
                     std::to_string(pick(random, 2, 255)));
            break;
        case 3: {  // a pedal's minimum not below its maximum
            const std::size_t min_column = pick(random, 0, 1) == 0 ? 12 : 15;
            const int max = pick(random, 0, 127);
            grid.set(row, min_column, std::to_string(pick(random, max, 127)));
            grid.set(row, min_column + 1, std::to_string(max));
            break;
        }
        default:  // a global value out of 1-128
            grid.set(104, static_cast<std::size_t>(pick(random, 0, 9)),
                     pick(random, 0, 1) == 0 ? "0" : std::to_string(pick(random, 129, 255)));
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvorn-make-sheets FOLDER [COUNT]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 40;
    std::mt19937 random(1010);
    for (int i = 0; i < count; ++i) {
        SheetGrid grid = kelvorn::test::random_valid_sheet(random);
        if (i % 2 == 1) {
            break_one_value(random, grid);
        }
        char name[32];
        std::snprintf(name, sizeof name, "/sheet-%02d.csv", i);
        std::ofstream out(std::string(argv[1]) + name, std::ios::binary);
        out << grid.csv(i % 4 < 2 ? "\n" : "\r\n");
        if (!out) {
            std::fprintf(stderr, "cannot write %s%s\n", argv[1], name);
            return 1;
        }
    }
    return 0;
}
