// What kelvorn-midi --monitor says of a watch, for the page's test of its
// "Watch the pedals" part (tests/web/pedals.test.js), which compares the
// page's lines with these:
//   monitor_core PORT [SHEET]   the watch of PORT, with the channels of
//                               SHEET when it is given
// Standard input holds what happens, one a line: "take HEX" (bytes that
// arrive together), "rest" (every controller left alone long enough to be
// judged) and "stop". Standard output: every line the watch says, in order,
// ended by the page's Stop as the page ends it.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "midi/monitor.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace {

using namespace kelvorn;

std::optional<midi::SheetWords> words_of(const char* path) {
    int error = 0;
    const driver::platform::File file = driver::platform::open_input(path, error);
    auto sheet = std::make_unique<sheet::Sheet>();
    auto table = std::make_unique<sheet::PresetTable>();
    if (!file || sheet::read_sheet(file.get(), *sheet).outcome != sheet::SheetReading::complete ||
        !sheet::check_integrity(sheet->fields, *table).passed) {
        return std::nullopt;
    }
    return midi::sheet_words(*table);
}

std::vector<std::uint8_t> from_hex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void say(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::cout << line << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: monitor_core PORT [SHEET] < EVENTS\n";
        return 2;
    }
    const std::string port = argv[1];
    std::optional<midi::SheetWords> words;
    std::string sheet_name;
    if (argc > 2) {
        words = words_of(argv[2]);
        if (!words) {
            std::cerr << argv[2] << ": not a sheet that converts\n";
            return 2;
        }
        const std::string path = argv[2];
        sheet_name = path.substr(path.find_last_of('/') + 1);
    }
    midi::Monitor monitor(words);
    say({midi::watching_line(port, sheet_name, "Stop")});
    midi::Milliseconds at{0};
    std::string command;
    while (std::cin >> command) {
        if (command == "take") {
            std::string hex;
            std::cin >> hex;
            at += midi::Milliseconds(1);
            say(monitor.take(from_hex(hex), at));
        } else if (command == "rest") {
            at += midi::sweep_rest + midi::Milliseconds(1);
            say(monitor.rested(at));
        } else if (command == "stop") {
            say(monitor.summary(port));
        }
    }
    return 0;
}
