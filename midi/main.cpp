// kelvorn-midi: sends a preset dump to the FCB1010, receives the device's
// dump into a file, checks that the device holds a dump, and tests what a
// MIDI interface carries. A terminal program: everything it needs is on its
// command line, and it asks nothing.
//
// Everything the user reads goes to standard output, as the other programs'
// dialogue does; only a broken standard output is reported on standard error.
// This is the front end: the actions are in midi/actions.cpp, the MIDI
// system behind midi/midi_system.h, the system's own signals and console
// behind driver/platform.h.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"
#include "driver/platform.h"
#include "midi/actions.h"
#include "midi/history.h"
#include "midi/interface_settings.h"
#include "midi/library_chatter.h"

namespace {

using namespace kelvorn;
using namespace kelvorn::midi;

constexpr const char* program_name = "kelvorn-midi";

// The output has been read by no one when it could not be written: a run
// that lost it has failed.
int flushed(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno != 0 ? errno : EIO;
        // Standard output is what failed: standard error is the one way left.
        std::fprintf(stderr, "%s: cannot write the output: %s\n", program_name,
                     std::strerror(error));
        return status == exit_done ? exit_failed : status;
    }
    return status;
}

// Today's date in the computer's own time: "2026-12-16".
std::string today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char text[16] = "";
    if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d", local) == 0) {
        return "an unknown day";
    }
    return text;
}

// The date and time in the computer's own time: "2026-12-17 14:03:22".
std::string now() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char text[32] = "";
    if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) == 0) {
        return "1970-01-01 00:00:00";
    }
    return text;
}

int run(int argc, char** argv) {
    StandardOutput console(driver::platform::standard_output_is_terminal());
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parse_command_line(args);
    if (!parsed.error.empty()) {
        console.say(std::string(program_name) + ": " + parsed.error);
        return exit_usage;
    }
    if (!parsed.note.empty()) {
        console.say(parsed.note);
    }
    driver::platform::note_stop_requests();
    silence_library_chatter();
    const auto midi = computer_midi();
    SteadyClock clock;
    return act(parsed.options,
               Surroundings{*midi, console, clock, driver::platform::stop_requested,
                            settings_path(driver::platform::configuration_folder()), today,
                            history_folder(driver::platform::data_folder()), now});
}

}  // namespace

// Entered through the system's entry point (driver/entry_*.cpp), with the
// arguments in UTF-8.
int kelvorn::driver::program_main(int argc, char** argv) {
    return flushed(run(argc, argv));
}
