// kelvorn-midi: sends a preset dump to the FCB1010, receives the device's
// dump into a file, and checks that the device holds a dump. A terminal
// program: everything it needs is on its command line, and it asks nothing.
//
// Everything the user reads goes to standard output, as the other programs'
// dialogue does: the port list, what is happening, the result, the one line
// of a failure, and on a terminal the progress line, drawn in place.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "driver/output_file.h"
#include "driver/version.h"
#include "dump/decoder.h"
#include "dump/format.h"
#include "midi/comparison.h"
#include "midi/library_chatter.h"
#include "midi/midi_system.h"
#include "midi/options.h"
#include "midi/port_match.h"
#include "midi/progress.h"
#include "midi/transfer.h"

namespace {

using namespace kelvorn;
using namespace kelvorn::midi;

constexpr int exit_done = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

constexpr const char* program_name = "kelvorn-midi";
constexpr const char* rcv_mode =
    "The FCB1010 must be in SYSEX RCV mode: switch it on holding DOWN, then CONFIG, then switch 7.";
constexpr const char* send_mode =
    "press SYSEX SEND on the FCB1010 (switch it on holding DOWN, then CONFIG, then switch 6)";
constexpr const char* send_again = "press SYSEX SEND on the FCB1010";
constexpr std::size_t differences_shown = 10;

// Ends the run: the one line that says why, and the exit status.
struct Failure {
    int status;
    std::string line;
};

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void request_stop(int) {
    stop_signal = 1;
}

// A stop ends a transfer cleanly: a broken message closed with F7, no file
// half written. A signal ignored from the start (nohup, a background job)
// stays ignored.
void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

bool stop_requested() {
    return stop_signal != 0;
}

std::string system_reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

class Console {
public:
    Console() : terminal_(::isatty(STDOUT_FILENO) == 1) {}

    // One line on standard output, written out at once.
    void say(const std::string& line) {
        clear_progress();
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    // Redraws the progress line in place.
    void progress(const std::string& text) {
        if (!terminal_) {
            return;
        }
        std::string line = "\r" + text;
        if (text.size() < drawn_) {
            line += std::string(drawn_ - text.size(), ' ') + "\r" + text;
        }
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        drawn_ = text.size();
    }

    void clear_progress() {
        if (drawn_ > 0) {
            std::fputs(("\r" + std::string(drawn_, ' ') + "\r").c_str(), stdout);
            drawn_ = 0;
        }
    }

private:
    bool terminal_;
    std::size_t drawn_ = 0;
};

// ---- help and version ------------------------------------------------------

std::string system_choices() {
    std::string text;
    const std::vector<std::string> names = system_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ")) + names[i];
    }
    return text;
}

void print_help() {
    std::printf(
        "Usage: kelvorn-midi --list\n"
        "       kelvorn-midi --port NAME --send DUMP.syx [--chunk BYTES] [--delay MS]\n"
        "       kelvorn-midi --port NAME --receive DUMP.syx [--timeout SECONDS] [--force]\n"
        "       kelvorn-midi --port NAME --verify DUMP.syx [--timeout SECONDS]\n"
        "       kelvorn-midi --help | --version\n"
        "Sends a preset dump to the Behringer FCB1010, saves the device's dump, or checks\n"
        "that the device holds a dump.\n"
        "\n"
        "  --list               list the MIDI ports, inputs (in) and outputs (out)\n"
        "  --port NAME          the port whose name contains NAME, ignoring case\n"
        "  --send DUMP.syx      send the dump; the FCB1010 must be in SYSEX RCV mode\n"
        "  --receive DUMP.syx   wait for the FCB1010's dump (SYSEX SEND) and write it\n"
        "  --verify DUMP.syx    wait for the FCB1010's dump and compare it with the file\n"
        "  --chunk BYTES        send in blocks of 1 to %zu bytes (default %zu)\n"
        "  --delay MS           pause after each block, 0 to %ld ms (default %lld)\n"
        "  --timeout SECONDS    wait up to 1 to %ld s for the dump (default 60)\n"
        "  --force              replace an existing file with the received dump\n"
        "  --api NAME           the MIDI system: %s (default: the first that works)\n"
        "  -h, --help           show this help and quit\n"
        "  -V, --version        show the version and quit\n"
        "\n"
        "Exit status: 0 done, 1 the transfer or the check failed, 2 a command line\n"
        "it cannot use.\n",
        max_block_size, default_pacing.block_size, max_pause_ms,
        static_cast<long long>(default_pacing.pause.count()), max_timeout_s,
        system_choices().c_str());
}

void print_version() {
    // The version of the project, from its one generated source.
    const std::string line =
        "kelvorn-midi " + std::string(driver::version) + " (RtMidi " + rtmidi_version() + ")\n";
    std::fputs(line.c_str(), stdout);
}

// ---- files -----------------------------------------------------------------

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads and checks the dump at `path`, as kelvorn-decode does; `nothing`
// says what the refusal leaves undone ("nothing sent").
Bytes load_dump(const std::string& path, const std::string& nothing) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        const int error = errno;
        throw Failure{exit_failed, "cannot open " + quoted(path) + ": " + system_reason(error) +
                                       "; " + nothing + ": check the path of the dump"};
    }
    // One byte more than a dump holds tells a dump's length from any other.
    Bytes bytes(dump::dump_size + 1);
    errno = 0;
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (std::ferror(file.get())) {
        const int error = errno;
        throw Failure{exit_failed,
                      "cannot read " + quoted(path) + ": " + system_reason(error) + "; " + nothing};
    }
    std::string refusal =
        dump::refusal(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!refusal.empty()) {
        refusal.pop_back();  // the decoder's line, without its line end
        throw Failure{exit_failed, quoted(path) + ": " + refusal + "; " + nothing +
                                       ": name a dump that kelvorn wrote or --receive saved"};
    }
    return bytes;
}

// ---- the MIDI system and its ports -----------------------------------------

std::unique_ptr<MidiSystem> open_system(const std::string& api) {
    const std::vector<std::string> names = system_names();
    std::string chosen;
    for (const std::string& name : names) {
        if (same_ignoring_case(name, api)) {
            chosen = name;
        }
    }
    if (!api.empty() && chosen.empty()) {
        throw Failure{exit_usage, "--api takes " + system_choices() + ", the MIDI systems of " +
                                      "this build, not " + quoted(api)};
    }
    try {
        return MidiSystem::open(chosen);
    } catch (const PortError& error) {
        throw Failure{exit_failed, error.what()};
    }
}

const char* direction_word(Direction direction) {
    return direction == Direction::input ? "input" : "output";
}

// The port the user named, by part of its name.
std::string choose_port(MidiSystem& system, Direction direction, const std::string& wanted,
                        unsigned& index) {
    const std::vector<std::string> names = system.port_names(direction);
    const PortMatch match = match_port(names, wanted);
    const std::string kind = std::string(direction_word(direction)) + " port";
    if (match.unique()) {
        index = static_cast<unsigned>(match.indices.front());
        return names[index];
    }
    if (names.empty()) {
        throw Failure{exit_usage, "no MIDI " + kind + " matches " + quoted(wanted) + ": " +
                                      system.display_name() + " has no " + kind +
                                      "s; connect the MIDI interface and try again"};
    }
    if (match.indices.empty()) {
        throw Failure{exit_usage, "no MIDI " + kind + " matches " + quoted(wanted) + "; the " +
                                      kind + "s are " + quoted_list(names) +
                                      ": name one of them with --port"};
    }
    std::vector<std::string> matching;
    for (const std::size_t i : match.indices) {
        matching.push_back(names[i]);
    }
    throw Failure{exit_usage, quoted(wanted) + " matches " + std::to_string(matching.size()) + " " +
                                  kind + "s, " + quoted_list(matching) +
                                  ": name one of them with more of its name"};
}

struct OpenPort {
    std::unique_ptr<MidiSystem> system;
    std::unique_ptr<Port> port;
    std::string name;
};

OpenPort open_port(const Options& options, Direction direction) {
    OpenPort open{open_system(options.api), nullptr, {}};
    unsigned index = 0;
    open.name = choose_port(*open.system, direction, options.port, index);
    try {
        open.port = open.system->open_port(direction, index, open.name);
    } catch (const PortError& error) {
        throw Failure{exit_failed, error.what()};
    }
    return open;
}

// ---- the actions -----------------------------------------------------------

int list_ports(const Options& options) {
    const std::unique_ptr<MidiSystem> system = open_system(options.api);
    const std::vector<std::string> inputs = system->port_names(Direction::input);
    const std::vector<std::string> outputs = system->port_names(Direction::output);
    for (const std::string& name : inputs) {
        std::printf("in   %s\n", name.c_str());
    }
    for (const std::string& name : outputs) {
        std::printf("out  %s\n", name.c_str());
    }
    if (inputs.empty() && outputs.empty()) {
        std::printf(
            "%s: %s has no MIDI ports; connect the MIDI interface, or choose another "
            "MIDI system with --api\n",
            program_name, system->display_name().c_str());
    }
    return exit_done;
}

std::string pacing_phrase(std::size_t size, const Pacing& pacing) {
    const std::size_t blocks = block_count(size, pacing.block_size);
    if (blocks == 1) {
        return "in one block";
    }
    const std::string phrase = "in " + std::to_string(blocks) + " blocks of " +
                               std::to_string(pacing.block_size) + " bytes";
    if (pacing.pause.count() == 0) {
        return phrase + " without pauses";
    }
    return phrase + ", " + std::to_string(pacing.pause.count()) + " ms apart";
}

int send_dump(const Options& options, Console& console) {
    const Bytes dump = load_dump(options.file, "nothing sent");
    const OpenPort open = open_port(options, Direction::output);
    console.say("Sending " + quoted(options.file) + " to " + quoted(open.name) + " " +
                pacing_phrase(dump.size(), options.pacing) + ".");
    console.say(rcv_mode);
    const bool show = paced_duration(dump.size(), options.pacing) >= progress_threshold;
    Watch watch;
    watch.stop_requested = stop_requested;
    if (show) {
        watch.progress = [&](std::size_t bytes, Milliseconds) {
            console.progress(progress_bar(bytes, dump.size()));
        };
    }
    SteadyClock clock;
    const SendReport report = send_paced(*open.port, clock, dump, options.pacing, watch);
    console.clear_progress();
    const std::string how_far = " after " + std::to_string(report.bytes_sent) + " of " +
                                std::to_string(dump.size()) + " bytes";
    if (report.interrupted) {
        throw Failure{exit_failed, "interrupted" + how_far +
                                       ": the FCB1010 got an incomplete dump; send it again"};
    }
    if (!report.failure.empty()) {
        throw Failure{exit_failed, report.failure + how_far +
                                       ": the FCB1010 got an incomplete dump; check the "
                                       "connection and send it again"};
    }
    console.say("Sent " + std::to_string(dump.size()) + " bytes to " + quoted(open.name) +
                "; check what the FCB1010 holds with --verify " + options.file + ".");
    return exit_done;
}

// Waits for the device's dump on the port; `nothing` says what a failed wait
// leaves undone.
Bytes wait_for_dump(const Options& options, const OpenPort& open, Console& console,
                    const std::string& nothing) {
    const long long seconds = options.timeout.count();
    console.say("Waiting up to " + std::to_string(seconds) + " s for the dump on " +
                quoted(open.name) + ": " + send_mode + ".");
    Watch watch;
    watch.stop_requested = stop_requested;
    watch.progress = [&](std::size_t bytes, Milliseconds left) {
        console.progress(waiting_line(bytes, dump::dump_size, left));
    };
    watch.passed_over = [&](const std::string& line) {
        console.say(line + ". Still waiting: " + send_again + ".");
    };
    SteadyClock clock;
    ReceiveReport report = receive_dump(*open.port, clock, options.timeout, watch);
    console.clear_progress();
    switch (report.outcome) {
        case ReceiveReport::arrived:
            return std::move(report.dump);
        case ReceiveReport::interrupted:
            throw Failure{exit_failed, "interrupted while waiting for the dump; " + nothing};
        case ReceiveReport::failed:
            throw Failure{exit_failed, report.failure + "; " + nothing};
        case ReceiveReport::timed_out:
            break;
    }
    const std::string within = " within " + std::to_string(seconds) + " s";
    if (report.partial > 0) {
        throw Failure{exit_failed, "a SysEx message began on " + quoted(open.name) + " but " +
                                       std::to_string(report.partial) + " bytes on it had not " +
                                       "ended" + within + "; " + nothing +
                                       ": check the connection and send the dump again"};
    }
    throw Failure{exit_failed, "no preset dump arrived on " + quoted(open.name) + within + "; " +
                                   nothing + ": " + send_again +
                                   " while kelvorn-midi waits, or wait longer with --timeout"};
}

int receive_dump_into_file(const Options& options, Console& console) {
    const std::string& path = options.file;
    if (driver::file_exists(path) && !options.force) {
        throw Failure{exit_failed, quoted(path) + " already exists; add --force to replace " +
                                       "it, or name another file"};
    }
    // Opened before the wait, so a folder that cannot take the file is
    // known before the device sends anything.
    driver::OutputFile file;
    if (!file.open(path)) {
        throw Failure{exit_failed, "cannot write " + quoted(path) + ": " + file.reason() +
                                       "; name a file in a folder you may write to"};
    }
    const OpenPort open = open_port(options, Direction::input);
    const Bytes dump = wait_for_dump(options, open, console, "nothing written");
    for (const std::uint8_t byte : dump) {
        file.put(byte);
    }
    if (!file.commit()) {
        throw Failure{exit_failed,
                      "cannot write " + quoted(path) + ": " + file.reason() + "; nothing written"};
    }
    console.say("Wrote the FCB1010's dump (" + std::to_string(dump.size()) + " bytes) to " +
                quoted(path) + "; turn it into a sheet with: kelvorn-decode " + path);
    return exit_done;
}

std::string bytes_phrase(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

int verify_dump(const Options& options, Console& console) {
    const Bytes expected = load_dump(options.file, "nothing to compare with");
    const OpenPort open = open_port(options, Direction::input);
    const Bytes actual = wait_for_dump(options, open, console, "nothing compared");
    const std::vector<ByteDifference> differences = compare_dumps(expected, actual);
    if (differences.empty()) {
        console.say("The FCB1010 holds " + quoted(options.file) +
                    ": its dump is the same, byte for byte.");
        return exit_done;
    }
    console.say("The FCB1010's dump differs from " + quoted(options.file) + " in " +
                bytes_phrase(differences.size()) + ", in " + owners_of(differences) + ":");
    for (std::size_t i = 0; i < differences.size() && i < differences_shown; ++i) {
        console.say(difference_line(differences[i]));
    }
    if (differences.size() > differences_shown) {
        console.say("and " + bytes_phrase(differences.size() - differences_shown) + " more");
    }
    if (only_device_settings(differences)) {
        throw Failure{exit_failed, "only the device's own settings differ from " +
                                       quoted(options.file) +
                                       " (changed on the device since the dump was sent?); its "
                                       "presets and global values are the file's"};
    }
    throw Failure{exit_failed, "the FCB1010 does not hold " + quoted(options.file) +
                                   ": send it with --send, then verify again"};
}

int act(const Options& options) {
    Console console;
    switch (options.action) {
        case Action::help:
            print_help();
            return exit_done;
        case Action::version:
            print_version();
            return exit_done;
        case Action::list:
            return list_ports(options);
        case Action::send:
            return send_dump(options, console);
        case Action::receive:
            return receive_dump_into_file(options, console);
        case Action::verify:
            return verify_dump(options, console);
    }
    return exit_usage;
}

void report(const std::string& line) {
    std::printf("%s: %s\n", program_name, line.c_str());
}

// The output has been read by no one when it could not be written: a run
// that lost it has failed.
int flushed(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        // Standard output is what failed: standard error is the one way left.
        std::fprintf(stderr, "%s: cannot write the output: %s\n", program_name,
                     system_reason(error).c_str());
        return status == exit_done ? exit_failed : status;
    }
    return status;
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parse_command_line(args);
    if (!parsed.error.empty()) {
        report(parsed.error);
        return exit_usage;
    }
    install_stop_handlers();
    silence_library_chatter();
    try {
        return act(parsed.options);
    } catch (const Failure& failure) {
        report(failure.line);
        return failure.status;
    } catch (const PortError& error) {
        report(error.what());
        return exit_failed;
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return exit_failed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    return flushed(run(argc, argv));
}
