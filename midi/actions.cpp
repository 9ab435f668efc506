/*
 * Carries out one action of the command line from start to end: it checks files, opens a MIDI
 * system and its ports, moves or watches bytes, and tells the user the result. act hands the
 * options to act_or_fail, which picks the function for the action. A step that cannot go on throws
 * Failure, and act alone catches it, prints its line and returns its status. Console, clock, stop
 * request and storage paths come in through Surroundings. Input files are checked before a MIDI
 * system is opened, so a bad path costs no connection.
 */
#include "midi/actions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/dump_input.h"
#include "driver/output_file.h"
#include "driver/output_rules.h"
#include "driver/output_stage.h"
#include "driver/platform.h"
#include "driver/version.h"
#include "dump/comparison.h"
#include "dump/decoder.h"
#include "dump/file_contents.h"
#include "dump/format.h"
#include "midi/device_modes.h"
#include "midi/history.h"
#include "midi/interface_settings.h"
#include "midi/loopback.h"
#include "midi/monitor.h"
#include "midi/port_match.h"
#include "midi/progress.h"
#include "midi/reported_interfaces.h"
#include "midi/transfer.h"
#include "sheet/preset_table.h"
#include "sheet/reader.h"

namespace kelvorn::midi {

namespace {

constexpr const char* program_name = "kelvorn-midi";

// Ends the run: the one line that says why, and the exit status.
struct Failure {
    // Becomes the result of act: exit_usage goes with a port name, number or option that cannot be
    // used as given, exit_failed with files, ports and transfers that fail.
    int status;
    std::string line;
};

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string system_reason(int error) {
    // Copied into a string at once, since a later strerror call may overwrite the text it points
    // to.
    return std::strerror(error);
}

std::string system_choices(const MidiSystems& midi) {
    std::string text;
    const std::vector<std::string> names = midi.names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before a name, not after it. Two names read "A or B", three "A, B or
        // C"; a single one stands alone, and no names give an empty text.
        text += (i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ")) + names[i];
    }
    return text;
}

Watch stoppable(const Surroundings& with) {
    // Each caller gets a Watch of its own with only the stop request set and adds its callbacks to
    // that, so those of one step do not run on into the next.
    Watch watch;
    watch.stop_requested = with.stop_requested;
    return watch;
}

// ---- the dump file ---------------------------------------------------------

// Reads the dump at `path` and checks it as kelvorn-decode does, a file that
// a SysEx librarian saved with other messages around the dump included;
// `nothing` says what a refusal leaves undone ("nothing sent"). What such a
// file held besides the dump is said, and left out.
Bytes load_dump(const std::string& path, const std::string& nothing, Console& console) {
    std::string bytes;
    if (const auto failed = driver::read_dump_file(path, bytes)) {
        // The failed step picks both the verb and the advice: only a file that would not open
        // earns the hint to check its path.
        const bool opening = failed->step == driver::DumpFileError::Step::open;
        throw Failure{exit_failed, std::string(opening ? "cannot open " : "cannot read ") +
                                       quoted(path) + ": " + system_reason(failed->error) + "; " +
                                       nothing + (opening ? ": check the path of the dump" : "")};
    }
    const dump::FileContents contents = dump::classify(bytes);
    const dump::FoundDump& found = contents.found;
    if (found.refused) {
        throw Failure{exit_failed, quoted(path) + ": " + dump::refusal_sentence(*found.refused) +
                                       "; " + nothing +
                                       ": name a dump that kelvorn wrote or --receive saved"};
    }
    if (found.left_out) {
        console.say(dump::left_out_text(*found.left_out));
    }
    return Bytes(found.dump.begin(), found.dump.end());
}

// ---- the MIDI system and its ports -----------------------------------------

std::unique_ptr<MidiSystem> open_system(const Options& options, MidiSystems& midi) {
    // Takes the system's own spelling of the name, so --api may be typed in any case. It stays
    // empty when --api is absent, and midi.open is then given the empty name; the test below
    // refuses only a name that was typed and not found.
    std::string chosen;
    for (const std::string& name : midi.names()) {
        if (same_ignoring_case(name, options.api)) {
            chosen = name;
        }
    }
    if (!options.api.empty() && chosen.empty()) {
        throw Failure{exit_usage, "--api takes " + system_choices(midi) +
                                      ", the MIDI systems of this build, not " +
                                      quoted(options.api)};
    }
    try {
        return midi.open(chosen);
    } catch (const PortError& error) {
        throw Failure{exit_failed, error.what()};
    }
}

const char* direction_word(Direction direction) {
    return direction == Direction::input ? "input" : "output";
}

// The port the user named, by its number in --list or part of its name.
unsigned choose_port(MidiSystem& system, Direction direction, const std::string& wanted,
                     std::string& chosen) {
    // The names are listed once, and match, index and name all refer to that list. `chosen` is
    // written only on a unique match; the three refusals below separate no ports at all, none that
    // matches, and several that do, because each calls for other advice.
    const std::vector<std::string> names = system.port_names(direction);
    const PortMatch match = match_port(names, wanted);
    const std::string kind = std::string(direction_word(direction)) + " port";
    if (match.unique()) {
        chosen = names[match.indices.front()];
        return static_cast<unsigned>(match.indices.front());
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
                                  ": name one of them with more of its name, or by its number "
                                  "in kelvorn-midi --list"};
}

struct OpenPort {
    std::unique_ptr<Port> port;
    std::string name;
    // Has a default so that an OpenPort can be built from port and name alone, as
    // input_of_interface does; the words then stay empty.
    std::string timed_out_words = {};  // the system's, for a wait that timed out
};

OpenPort open_port(MidiSystem& system, const Options& options, Direction direction) {
    OpenPort open;
    // choose_port fills open.name as it finds the index, so it must run before the port is opened
    // under that name.
    const unsigned index = choose_port(system, direction, options.port, open.name);
    try {
        open.port = system.open_port(direction, index, open.name);
        open.timed_out_words = system.timed_out_words();
    } catch (const PortError& error) {
        throw Failure{exit_failed, error.what()};
    }
    return open;
}

// ---- the actions -----------------------------------------------------------

int list_ports(const Options& options, const Surroundings& with) {
    const std::unique_ptr<MidiSystem> system = open_system(options, with.midi);
    const std::vector<std::string> inputs = system->port_names(Direction::input);
    const std::vector<std::string> outputs = system->port_names(Direction::output);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        with.console.say(port_line("in", i, inputs[i]));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        with.console.say(port_line("out", i, outputs[i]));
    }
    // An empty list is no failure: the advice is printed and the action still ends with exit_done.
    if (inputs.empty() && outputs.empty()) {
        // Another system is worth naming only where the build has one.
        const std::string other =
            with.midi.names().size() > 1 ? ", or choose another MIDI system with --api" : "";
        with.console.say(std::string(program_name) + ": " + system->display_name() +
                         " has no MIDI ports; connect the MIDI interface" + other);
    }
    return exit_done;
}

std::string pacing_phrase(std::size_t size, const Pacing& pacing) {
    const std::size_t blocks = block_count(size, pacing.block_size);
    // With one block no pause comes between blocks, so it is left unsaid even if one is set. Ten
    // blocks of 256 bytes with a 40 ms pause read "in 10 blocks of 256 bytes, 40 ms apart".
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

// A system that hands on only whole messages would send the first block and
// drop the rest without a word.
void refuse_blocks_where_they_get_lost(const MidiSystem& system, std::size_t size,
                                       const Pacing& pacing) {
    // A block at least as long as the message is the whole message, so it passes on any system.
    // For a 2352-byte dump, 2352 passes everywhere, while 256 is refused where sends_blocks() is
    // false.
    if (system.sends_blocks() || pacing.block_size >= size) {
        return;
    }
    throw Failure{exit_usage, system.display_name() +
                                  " sends a SysEx message only whole, and a dump in blocks of " +
                                  std::to_string(pacing.block_size) +
                                  " bytes would end after its first block; nothing sent: send it "
                                  "whole with --chunk " +
                                  std::to_string(size) + " --delay 0"};
}

// The settings kept, with a line that names a damaged file and ignores it.
KeptSettings kept_settings(const Surroundings& with) {
    // An empty path means there is no place for settings, which reads as none kept. The file is
    // loaded afresh on each call, so a damaged one is reported by whichever action needs it.
    if (with.settings_file.empty()) {
        return {};
    }
    KeptSettings kept = load_settings(with.settings_file);
    if (!kept.damage.empty()) {
        with.console.say(damaged_settings_line(with.settings_file, kept.damage));
    }
    return kept;
}

// The pacing to send through `port` with: --chunk and --delay as given, else
// the setting the loopback test kept for it, said in one line, else the
// default.
Pacing chosen_pacing(const Options& options, const std::string& port, const Surroundings& with) {
    // What the user typed wins, and the settings file is not even read then, so a damaged one
    // causes no line.
    if (options.pacing_given) {
        return options.pacing;
    }
    if (const auto kept = kept_for(kept_settings(with), port)) {
        with.console.say(kept_setting_line(*kept));
        // A file changed by hand may hold a size that leaves a short last block.
        return Pacing{usable_block_size(kept->pacing.block_size, dump::dump_size),
                      kept->pacing.pause};
    }
    return options.pacing;
}

// ---- the device's history -------------------------------------------------

// Keeps the dump the device sent, and says so; a history that cannot keep it
// is said, and the transfer goes on.
void keep_dump_in_history(const Bytes& dump, const Surroundings& with) {
    if (with.history_folder.empty() || !with.now) {
        return;
    }
    const Keeping keeping = midi::keep_in_history(with.history_folder, dump, with.now());
    with.console.say(keeping_line(keeping, with.history_folder));
}

// Before a send replaces what the device holds: how to keep that first, when
// the history holds nothing of today's. The send goes on either way.
void suggest_backup(const Options& options, const Surroundings& with) {
    // The checks run from left to right, so now() is called only once it is known to be set. Its
    // first ten characters are taken as the day to look for.
    if (with.history_folder.empty() || !with.now ||
        history_holds_day(with.history_folder, with.now().substr(0, 10))) {
        return;
    }
    with.console.say(no_backup_today_line(options.port));
}

int show_history(const Surroundings& with) {
    if (with.history_folder.empty()) {
        throw Failure{exit_failed,
                      "no history is kept: the environment names no data folder (HOME, "
                      "XDG_DATA_HOME or LOCALAPPDATA)"};
    }
    const HistoryListing listing = list_history(with.history_folder);
    // The failure is looked at before the lines, because a folder that could not be read would
    // otherwise pass for an empty history.
    if (!listing.failure.empty()) {
        throw Failure{exit_failed, listing.failure + "; check that you may read that folder"};
    }
    if (listing.lines.empty()) {
        with.console.say("No dump of the FCB1010 is kept in " + quoted(with.history_folder) +
                         " yet: --receive and --verify keep each dump the device sends.");
        return exit_done;
    }
    with.console.say("The FCB1010's dumps kept in " + quoted(with.history_folder) +
                     ", oldest first; each file is a dump like any other:");
    for (const std::string& line : listing.lines) {
        with.console.say(line);
    }
    return exit_done;
}

// The input of the interface the dump goes out through, to hear what comes
// back: the input of the output's very name, else the one the user's words
// name; none when neither is one port that opens. A send never fails for it.
std::optional<OpenPort> input_of_interface(MidiSystem& system, const Options& options,
                                           const std::string& output) {
    const std::vector<std::string> names = system.port_names(Direction::input);
    std::vector<std::size_t> same;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == output) {
            same.push_back(i);
        }
    }
    // A number in --port counts output ports, and the input with the same number may belong to
    // another interface, so a number is not matched against the inputs. Only an exact name can
    // then find one.
    const bool numbered = options.port.find_first_not_of("0123456789") == std::string::npos;
    if (same.empty() && !numbered) {
        same = match_port(names, options.port).indices;
    }
    // Two inputs of the same name cannot be told apart here, so listening is given up rather than
    // tried on the wrong one.
    if (same.size() != 1) {
        return std::nullopt;
    }
    try {
        const unsigned index = static_cast<unsigned>(same.front());
        return OpenPort{system.open_port(Direction::input, index, names[index]), names[index]};
    } catch (const PortError&) {
        // The input serves only to hear what comes back, so one that will not open leaves the send
        // to go on unheard.
        return std::nullopt;
    }
}

int send_dump(const Options& options, const Surroundings& with) {
    // Loaded first, so that an unusable file ends the action before any port is opened or the user
    // is told to ready the device.
    const Bytes dump = load_dump(options.file, "nothing sent", with.console);
    const std::unique_ptr<MidiSystem> system = open_system(options, with.midi);
    if (options.pacing_given) {
        // Pacing given on the command line can be judged without a port, so it is refused before
        // one is opened. The second call below judges the pacing finally chosen, which may come
        // from the settings kept for the port and is known only once its name is.
        refuse_blocks_where_they_get_lost(*system, dump.size(), options.pacing);
    }
    const OpenPort open = open_port(*system, options, Direction::output);
    const Pacing pacing = chosen_pacing(options, open.name, with);
    refuse_blocks_where_they_get_lost(*system, dump.size(), pacing);
    suggest_backup(options, with);
    Console& console = with.console;
    if (const std::string reported =
            reported_interface_line(open.name, "kelvorn-midi --loopback-test");
        !reported.empty()) {
        console.say(reported);
    }
    // Opened before the first byte goes out, so that an echo or answer during the send is heard.
    const std::optional<OpenPort> in = input_of_interface(*system, options, open.name);
    SendListener listener(dump);
    // Declared after `in` and the listener, since it is built on both and is then destroyed before
    // them; the order of these three declarations matters.
    std::optional<Listening> listening;
    if (in) {
        listening.emplace(Listening{*in->port, listener});
    }
    console.say("Sending " + quoted(options.file) + " to " + quoted(open.name) + " " +
                pacing_phrase(dump.size(), pacing) + ".");
    console.say(sysex_rcv_mode);
    Watch watch = stoppable(with);
    if (paced_duration(dump.size(), pacing) >= progress_threshold) {
        watch.progress = [&](std::size_t bytes, Milliseconds) {
            console.progress(progress_bar(bytes, dump.size()));
        };
    }
    const SendReport report =
        send_paced(*open.port, with.clock, dump, pacing, watch, listening ? &*listening : nullptr);
    console.clear_progress();
    // An echo is reported ahead of an interruption or a port failure. Reading in->name relies on
    // send_paced reporting an echo only when it was given a listener.
    if (report.echoed) {
        throw Failure{exit_failed, echo_line(in->name, report.bytes_sent, dump.size())};
    }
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
    if (listening) {
        // The last bytes of an echo, or the device's own answer, may arrive only after the send
        // returns, so listening goes on for answer_wait before success is claimed. An echo found
        // here follows a full send, hence the dump's size as the count of bytes sent.
        listen_after_send(*listening, with.clock, answer_wait, stoppable(with));
        if (listener.echoed()) {
            throw Failure{exit_failed, echo_line(in->name, dump.size(), dump.size())};
        }
    }
    console.say("Sent " + std::to_string(dump.size()) + " bytes to " + quoted(open.name) +
                "; check what the FCB1010 holds with --verify " + options.file + ".");
    for (const std::string& line :
         listener.answer_lines(in ? in->name : "", "--verify " + options.file)) {
        console.say(line);
    }
    return exit_done;
}

// Waits for the device's dump on the port; `nothing` says what a failed wait
// leaves undone.
Bytes wait_for_dump(const Options& options, const OpenPort& open, const Surroundings& with,
                    const std::string& nothing) {
    Console& console = with.console;
    console.say(waiting_for_dump_line(open.name, options.timeout));
    Watch watch = stoppable(with);
    watch.progress = [&](std::size_t bytes, Milliseconds left) {
        console.progress(waiting_line(bytes, dump::dump_size, left));
    };
    watch.passed_over = [&](const std::string& line) { console.say(still_waiting_line(line)); };
    ReceiveReport report = receive_dump(*open.port, with.clock, options.timeout, watch);
    console.clear_progress();
    // Handed to the history as soon as it has arrived, before the caller writes or compares it, so
    // a later failure there does not cost the history its copy.
    if (report.outcome == ReceiveReport::arrived) {
        keep_dump_in_history(report.dump, with);
        // report.dump is a member, which a plain return would copy, so it is moved out explicitly;
        // that is also why `report` is not const.
        return std::move(report.dump);
    }
    if (report.outcome == ReceiveReport::failed) {
        throw Failure{exit_failed, report.failure + "; " + nothing};
    }
    // What remains is a wait that ended without a dump, timed out or otherwise, and no_dump_line
    // words it from the report. The system's own words for a timeout are added only when the time
    // really ran out.
    throw Failure{
        exit_failed,
        no_dump_line(report, open.name, options.timeout, nothing,
                     {program_name, ", or wait longer with --timeout"}) +
            (report.outcome == ReceiveReport::timed_out ? open.timed_out_words : std::string())};
}

int receive_into_file(const Options& options, const Surroundings& with) {
    const std::string& path = options.file;
    int error = 0;
    // Tries to open the path only to recognise a folder. Other errors pass, a missing file above
    // all, since the output need not exist yet.
    if (!driver::platform::open_input(path, error) && error == EISDIR) {
        throw Failure{exit_failed, quoted(path) + " is a folder; nothing written: name a file " +
                                       "in it for the dump, such as device.syx there"};
    }
    // A sheet or a file of the user's is never replaced by a dump, with
    // --force or without; nor is a device of Windows taken for a file.
    for (const std::string& refusal :
         {driver::device_as_output(path), driver::judge_received_dump_output(path)}) {
        if (!refusal.empty()) {
            throw Failure{exit_failed, refusal};
        }
    }
    // --force lifts this refusal alone; the folder test and the two judgements above hold with it
    // as well.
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
    const std::unique_ptr<MidiSystem> system = open_system(options, with.midi);
    const OpenPort open = open_port(*system, options, Direction::input);
    const Bytes dump = wait_for_dump(options, open, with, "nothing written");
    for (const std::uint8_t byte : dump) {
        file.put(byte);
    }
    // Reached only after a full dump: a wait that fails or is interrupted throws past it, and the
    // file is left uncommitted. The outcome of the writes is asked here, once for the whole dump.
    if (!file.commit()) {
        throw Failure{exit_failed, "cannot write " + quoted(path) + ": " + file.reason() +
                                       "; nothing written: make room on the disk, or name a file "
                                       "on another one, and receive the dump again"};
    }
    with.console.say("Wrote the FCB1010's dump (" + std::to_string(dump.size()) + " bytes) to " +
                     quoted(path) + "; turn it into a sheet with: kelvorn-decode " + path);
    return exit_done;
}

int verify_dump(const Options& options, const Surroundings& with) {
    const Bytes expected = load_dump(options.file, "nothing to compare with", with.console);
    const std::unique_ptr<MidiSystem> system = open_system(options, with.midi);
    const OpenPort open = open_port(*system, options, Direction::input);
    const Bytes actual = wait_for_dump(options, open, with, "nothing compared");
    const dump::VerifyReport report =
        dump::verify_report(expected, actual, options.file, dump::Compared::after_send);
    // Printed before the failure is thrown, as Failure carries a single line and the report's
    // others would be lost.
    for (const std::string& line : report.lines) {
        with.console.say(line);
    }
    if (!report.failure.empty()) {
        throw Failure{exit_failed, report.failure};
    }
    return exit_done;
}

// Keeps `pacing` for the interface whose output port is `port`, and says
// where; a file that cannot be written is said, and the test's result stands.
void keep_setting(const std::string& port, const Pacing& pacing, const Surroundings& with) {
    if (with.settings_file.empty()) {
        return;
    }
    const KeptSetting setting{port, pacing, with.today ? with.today() : std::string()};
    // The file is read again and merged, because save_settings is given the full list to keep:
    // passing only the new setting would drop those of other ports.
    const KeptSettings kept = kept_settings(with);
    std::string reason;
    if (!save_settings(with.settings_file, keeping(kept.settings, setting), reason)) {
        with.console.say("Cannot keep the setting in " + quoted(with.settings_file) + ": " +
                         reason + "; send through this interface with " + setting_name(pacing) +
                         ".");
        return;
    }
    with.console.say("Kept " + setting_name(pacing) + " for " + quoted(port) + " in " +
                     quoted(with.settings_file) +
                     ": sending through this interface uses it from now on.");
}

int loopback_test(const Options& options, const Surroundings& with) {
    const std::unique_ptr<MidiSystem> system = open_system(options, with.midi);
    // The input first, so that it listens before anything is sent.
    const OpenPort in = open_port(*system, options, Direction::input);
    const OpenPort out = open_port(*system, options, Direction::output);
    Console& console = with.console;
    std::vector<Pacing> settings(loopback_settings.begin(), loopback_settings.end());
    if (!system->sends_blocks()) {
        // Keeps just the first setting. This relies on loopback_settings beginning with the
        // message in one piece, the only way such a system sends.
        settings.resize(1);
    }
    console.say("Testing " + quoted(out.name) + " to " + quoted(in.name) +
                ", the interface's MIDI OUT cabled to its MIDI IN with no device on it: a " +
                std::to_string(dump::dump_size) + "-byte SysEx message that no device acts on, " +
                "at " + std::to_string(settings.size()) + " settings.");
    if (!system->sends_blocks()) {
        console.say(system->display_name() +
                    " sends a SysEx message only whole: only that setting is tried.");
    }
    LoopbackWatch watch;
    watch.transfer = stoppable(with);
    // Shared by two callbacks: watch.trying stores the setting now under test here, and the
    // progress line reads it to name what it shows. It starts as the first setting, so a value is
    // there from the beginning.
    Pacing trying = settings.front();
    watch.trying = [&](const Pacing& pacing) { trying = pacing; };
    watch.transfer.progress = [&](std::size_t bytes, Milliseconds) {
        console.progress(setting_name(trying) + "  " + progress_bar(bytes, dump::dump_size));
    };
    watch.finished = [&](const LoopbackResult& result) { console.say(result_line(result)); };
    const LoopbackReport report = run_loopback(*out.port, *in.port, with.clock, settings, watch);
    console.clear_progress();
    if (report.interrupted) {
        throw Failure{exit_failed, "interrupted; the loopback test found nothing out"};
    }
    if (!report.failure.empty()) {
        throw Failure{exit_failed, report.failure + "; check the interface and test again"};
    }
    // all_of is true for an empty list, so that is ruled out first. Silence at every setting says
    // nothing about pacing and gets its own line; with a single setting tried, the run goes on to
    // the recommendation instead.
    if (!report.results.empty() && settings.size() > 1 &&
        std::all_of(report.results.begin(), report.results.end(),
                    [](const LoopbackResult& result) { return result.nothing(); })) {
        throw Failure{exit_failed, nothing_came_back_line(in.name)};
    }
    const std::optional<Pacing> recommended = recommended_setting(report.results);
    if (!recommended) {
        throw Failure{exit_failed,
                      "the interface loses SysEx at every setting tried, the slowest included: "
                      "send the dump through another MIDI interface"};
    }
    // Kept before the default setting is judged, so the recommendation is handed on for keeping
    // even when the action then ends with exit_failed.
    keep_setting(out.name, *recommended, with);
    // A default that loses bytes makes the action fail even though another setting worked, so the
    // exit status tells whether the default can be used.
    if (!came_back_whole(report.results, default_pacing)) {
        throw Failure{exit_failed, "the interface loses SysEx at kelvorn-midi's default setting (" +
                                       setting_name(default_pacing) + "): send with " +
                                       setting_name(*recommended) + ", as tested"};
    }
    console.say(default_works_line(*recommended));
    return exit_done;
}

// A port given by its number in --list, which only the MIDI system knows.
bool is_port_number(const std::string& wanted) {
    // The emptiness test is needed because find_first_not_of gives npos for an empty text as well:
    // "12" counts as a number, "2x" and "" do not.
    return !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
}

// Why --forget takes no port number: the kept settings name their ports by
// name alone, and forgetting opens no MIDI system to look the number up.
std::string forget_takes_a_name(const std::vector<std::string>& kept_ports) {
    return "--forget takes the port's name, not its number in --list: " +
           (kept_ports.size() == 1
                ? "a setting is kept for " + quoted_list(kept_ports) + "; name it with --port"
                : "settings are kept for " + quoted_list(kept_ports) +
                      "; name one of them with --port");
}

// The kept settings' ports that `wanted` names: part of the name, ignoring
// case; a whole name alone when several contain it. No MIDI system is
// opened: forgetting works with the interface unplugged, or none installed.
std::vector<std::string> kept_ports_named(const Options& options, const KeptSettings& kept) {
    // Nothing kept, nothing to forget, whatever names the port.
    if (kept.settings.empty()) {
        return {};
    }
    std::vector<std::string> names;
    for (const KeptSetting& setting : kept.settings) {
        names.push_back(setting.port);
    }
    // A number is refused here rather than matched: as plain text, "2" could be part of a kept
    // name and forget the wrong setting.
    if (is_port_number(options.port)) {
        throw Failure{exit_usage, forget_takes_a_name(names)};
    }
    std::vector<std::string> found;
    for (const std::size_t i : match_port(names, options.port).indices) {
        found.push_back(names[i]);
    }
    return found;
}

int forget_setting(const Options& options, const Surroundings& with) {
    const std::string& path = with.settings_file;
    if (path.empty()) {
        throw Failure{exit_failed,
                      "no setting is kept: the environment names no configuration folder "
                      "(HOME, XDG_CONFIG_HOME or APPDATA)"};
    }
    const KeptSettings kept = kept_settings(with);
    const std::vector<std::string> named = kept_ports_named(options, kept);
    // Forgetting what was never kept counts as done: a second --forget for the same port prints
    // this line and returns exit_done.
    if (named.empty()) {
        with.console.say("No setting is kept for " + quoted(options.port) +
                         ": sending through it uses the default (" + setting_name(default_pacing) +
                         ").");
        return exit_done;
    }
    if (named.size() > 1) {
        throw Failure{exit_usage, quoted(options.port) + " matches " +
                                      std::to_string(named.size()) +
                                      " interfaces with a kept setting, " + quoted_list(named) +
                                      ": name one of them with more of its name"};
    }
    // The name came from these same settings, so the lookup has a result to dereference. A copy is
    // taken, since its pacing and test day are still needed for the last line.
    const KeptSetting forgotten = *kept_for(kept, named.front());
    std::vector<KeptSetting> rest;
    for (const KeptSetting& setting : kept.settings) {
        // Compares the full name chosen above, so a port whose name merely contains the other
        // keeps its setting.
        if (setting.port != forgotten.port) {
            rest.push_back(setting);
        }
    }
    std::string reason;
    if (!save_settings(path, rest, reason)) {
        throw Failure{exit_failed, "cannot write " + quoted(path) + ": " + reason +
                                       "; the setting for " + quoted(forgotten.port) +
                                       " is still kept"};
    }
    with.console.say("Forgot " + setting_name(forgotten.pacing) + ", the setting the loopback " +
                     "test found for " + quoted(forgotten.port) + " on " + forgotten.tested +
                     ": sending through it uses the default (" + setting_name(default_pacing) +
                     ") again.");
    return exit_done;
}

// The channels and controllers of the sheet at `path`, checked as kelvorn
// checks it.
SheetWords load_sheet_words(const std::string& path) {
    int error = 0;
    const driver::platform::File file = driver::platform::open_input(path, error);
    if (!file) {
        throw Failure{exit_failed, "cannot open " + quoted(path) + ": " + system_reason(error) +
                                       "; nothing watched: check the path of the sheet"};
    }
    sheet::Sheet sheet;
    const sheet::SheetReading reading = sheet::read_sheet(file.get(), sheet);
    if (reading.outcome == sheet::SheetReading::failed) {
        throw Failure{exit_failed, "cannot read " + quoted(path) + ": " +
                                       system_reason(reading.error) + "; nothing watched"};
    }
    if (reading.outcome == sheet::SheetReading::too_large) {
        throw Failure{exit_failed, quoted(path) +
                                       " is far larger than a preset sheet; nothing "
                                       "watched: name the sheet with --sheet"};
    }
    sheet::PresetTable table{};
    const sheet::CheckResult check = sheet::check_integrity(sheet.fields, table);
    if (!check.passed) {
        std::string message = check.message;
        // A semicolon follows the message in the line below, so trailing full stops and line
        // breaks are cut; a message that ends in a full stop and a line break loses both.
        while (!message.empty() && (message.back() == '\n' || message.back() == '.')) {
            message.pop_back();
        }
        throw Failure{exit_failed, quoted(path) + ": " + message +
                                       "; nothing watched: mend the sheet (kelvorn --check " +
                                       path + "), or watch without --sheet"};
    }
    return sheet_words(table);
}

int monitor_port(const Options& options, const Surroundings& with) {
    std::optional<SheetWords> words;
    if (!options.sheet.empty()) {
        words = load_sheet_words(options.sheet);
    }
    const std::unique_ptr<MidiSystem> system = open_system(options, with.midi);
    const OpenPort open = open_port(*system, options, Direction::input);
    Console& console = with.console;
    console.say(watching_line(open.name, words ? options.sheet : std::string(), "Ctrl-C"));
    Monitor monitor(words);
    const TimePoint start = with.clock.now();
    const auto since_start = [&] {
        return std::chrono::duration_cast<Milliseconds>(with.clock.now() - start);
    };
    std::string failure;
    // The stop request may be unset, and then only a port error ends the loop.
    while (!(with.stop_requested && with.stop_requested())) {
        Bytes bytes;
        try {
            // Waits no longer than about poll_interval, so that the stop request is looked at
            // again soon even on a quiet port. The bytes may then be empty, and the steps below
            // run all the same.
            bytes = open.port->receive(with.clock.now() + poll_interval);
        } catch (const PortError& error) {
            // Noted and not thrown, so that the summary of what was heard so far is still printed
            // before the failure.
            failure = error.what();
            break;
        }
        // One reading of the time serves both calls, so taking bytes and checking for rest agree
        // on the moment; rested() follows take() and thus runs with the newest bytes counted in.
        const Milliseconds at = since_start();
        for (const std::string& line : monitor.take(bytes, at)) {
            console.say(line);
        }
        for (const std::string& line : monitor.rested(at)) {
            console.say(line);
        }
        if (const std::string live = monitor.live_line(); !live.empty()) {
            console.progress(live);
        }
    }
    console.clear_progress();
    for (const std::string& line : monitor.summary(open.name)) {
        console.say(line);
    }
    if (!failure.empty()) {
        throw Failure{exit_failed, failure + "; check the interface and watch again"};
    }
    return exit_done;
}

int act_or_fail(const Options& options, const Surroundings& with) {
    switch (options.action) {
        case Action::help: {
            std::string text = help_text(system_choices(with.midi));
            text.pop_back();  // say() ends the last line
            with.console.say(text);
            return exit_done;
        }
        case Action::version:
            with.console.say(std::string(program_name) + " " + std::string(driver::version) + " (" +
                             with.midi.library() + ")\n" + std::string(driver::licence));
            return exit_done;
        case Action::list:
            return list_ports(options, with);
        case Action::send:
            return send_dump(options, with);
        case Action::receive:
            return receive_into_file(options, with);
        case Action::verify:
            return verify_dump(options, with);
        case Action::loopback_test:
            return loopback_test(options, with);
        case Action::monitor:
            return monitor_port(options, with);
        case Action::forget:
            return forget_setting(options, with);
        case Action::history:
            return show_history(with);
    }
    // Every case above returns, so this is reached only with an action that no case names.
    return exit_usage;
}

}  // namespace

int act(const Options& options, const Surroundings& with) {
    // A Failure brings a finished line and status; a PortError that no action turned into one, and
    // a lack of memory, get theirs here. Any other exception passes on to the caller.
    try {
        return act_or_fail(options, with);
    } catch (const Failure& failure) {
        with.console.say(std::string(program_name) + ": " + failure.line);
        return failure.status;
    } catch (const PortError& error) {
        with.console.say(std::string(program_name) + ": " + error.what());
        return exit_failed;
    } catch (const std::bad_alloc&) {
        with.console.say(std::string(program_name) + ": out of memory");
        return exit_failed;
    }
}

}  // namespace kelvorn::midi
