/*
 * Turns the arguments of kelvorn-midi into an Options value or one line of error, and writes the
 * text of --help. One static table has a row for each option, and reading, checking and the help
 * text all work from it. parse_command_line looks for help and version first; then read_option
 * finds the row of each argument and calls its taker, which stores the value in a shared Parser.
 * check_combination runs only after all arguments are read, so options may come in any order. The
 * first failure ends the reading and gives default Options with the error.
 */
#include "midi/options.h"
#include "dump/format.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kelvorn::midi {

namespace {

// What has been read so far, handed from taker to taker. The string views point into the caller's
// arguments, while the takers copy text into `options`, so the result does not depend on the
// arguments once parsing is over.
struct Parser {
    Options options;
    std::optional<Action> action;
    std::string_view action_name;         // --list, --send, ...
    std::vector<std::string_view> given;  // the options seen, to refuse repeats
    // Empty as long as nothing failed: parse_command_line decides by this, not by a return value.
    std::string error;
    // A remark on a value that was accepted but changed; it is handed back only when the whole
    // command line is accepted.
    std::string note;

    // Keeps the first line only, so a later failure cannot hide the cause. It returns false in
    // every case, so that a caller can write `return p.fail(...)`.
    bool fail(std::string line) {
        if (error.empty()) {
            error = std::move(line);
        }
        return false;
    }
};

// The actions an option goes with, one bit each.
using Actions = unsigned;

// The enumerator's value is the shift, so each value must stay below the number of bits in an
// unsigned.
constexpr Actions bit(Action action) {
    return 1u << static_cast<unsigned>(action);
}

// The actions on one port.
constexpr Actions transfers = bit(Action::send) | bit(Action::receive) | bit(Action::verify) |
                              bit(Action::loopback_test) | bit(Action::monitor) |
                              bit(Action::forget);
constexpr Actions waits = bit(Action::receive) | bit(Action::verify);

// Takes the option's value (empty for a flag) into the parser.
using Taker = bool (*)(Parser& p, std::string_view name, std::string_view value);

// Everything about one option, in one row: how --help shows it, what its
// value is, what it goes with and what it does.
struct OptionRow {
    // The long form, which find_option matches exactly. The short forms -h and -V stand only in
    // `shown`, so parse_command_line has to look for them itself.
    std::string_view name;
    std::string_view shown;        // as --help shows it: "--chunk BYTES", "-h, --help"
    std::string_view value_means;  // what the value names; empty for a flag
    // Owned text, unlike the views beside it, because some rows build theirs from limits such as
    // max_pause_ms.
    std::string help;              // what it does, for --help
    std::optional<Action> action;  // the action it chooses, if it is one
    Actions goes_with;             // the actions it goes with, for the others
    // Called by read_option once the value is settled: never empty where `value_means` is set,
    // empty otherwise.
    Taker take;
};

// The number must fill the whole text: "12" gives 12, while "12x", " 12", "+12", an empty text and
// a number too large for a long give nothing. "-5" is read as a number, so the caller has to check
// the range.
std::optional<long> whole_number(std::string_view text) {
    long value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Both limits are allowed values. `out` is written only on success; on failure the error names the
// option, the unit, the limits and the text as typed.
bool read_number(Parser& p, std::string_view option, std::string_view text, long low, long high,
                 std::string_view unit, long& out) {
    const auto value = whole_number(text);
    if (!value || *value < low || *value > high) {
        return p.fail(std::string(option) + " takes a whole number of " + std::string(unit) +
                      " from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                      std::string(text) + "'");
    }
    out = *value;
    return true;
}

// A block of whole USB MIDI packets (pacing.h): a size that is no multiple
// of 3 is taken down to one, and the user told so.
bool take_chunk(Parser& p, std::string_view name, std::string_view value) {
    long number = 0;
    // The least size is one packet, since anything smaller would leave no whole packet when
    // rounded down.
    if (!read_number(p, name, value, static_cast<long>(usb_midi_packet_bytes),
                     static_cast<long>(max_block_size), "bytes", number)) {
        return false;
    }
    const auto asked = static_cast<std::size_t>(number);
    p.options.pacing.block_size = usable_block_size(asked, dump::dump_size);
    // Set even when the number equals the default, which the pacing alone could not show.
    p.options.pacing_given = true;
    // Two reasons can lower the size, and this tells them apart. If the result differs from the
    // plain rounding, the dump's last block was the cause, and that is the note given even when
    // rounding took part. Otherwise only rounding can have changed it: asked 100, with both
    // results 99, gives the second note.
    if (p.options.pacing.block_size != whole_packets(asked)) {
        p.note = std::string(name) + " " + std::to_string(asked) + " is taken down to " +
                 std::to_string(p.options.pacing.block_size) +
                 ": the dump's last block would be 3 bytes or fewer, which Windows 11's MIDI "
                 "service is reported to lose.";
    } else if (p.options.pacing.block_size != asked) {
        p.note = std::string(name) + " " + std::to_string(asked) + " is taken down to " +
                 std::to_string(p.options.pacing.block_size) +
                 ", a multiple of 3: USB MIDI interfaces carry SysEx in packets of three bytes, "
                 "and some drop a block that ends within one.";
    }
    return true;
}

bool take_delay(Parser& p, std::string_view name, std::string_view value) {
    long number = 0;
    // Zero is allowed here and means no pause, whereas take_timeout starts at 1.
    if (!read_number(p, name, value, 0, max_pause_ms, "milliseconds", number)) {
        return false;
    }
    p.options.pacing.pause = Milliseconds(number);
    p.options.pacing_given = true;
    return true;
}

bool take_timeout(Parser& p, std::string_view name, std::string_view value) {
    long number = 0;
    if (!read_number(p, name, value, 1, max_timeout_s, "seconds", number)) {
        return false;
    }
    p.options.timeout = std::chrono::seconds(number);
    return true;
}

bool take_port(Parser& p, std::string_view, std::string_view value) {
    // read_option refuses an empty value, so an empty port in check_combination means that --port
    // was not given.
    p.options.port = std::string(value);
    return true;
}

bool take_sheet(Parser& p, std::string_view, std::string_view value) {
    p.options.sheet = std::string(value);
    return true;
}

bool take_api(Parser& p, std::string_view, std::string_view value) {
    p.options.api = std::string(value);
    return true;
}

bool take_force(Parser& p, std::string_view, std::string_view) {
    p.options.force = true;
    return true;
}

// --help and --version win before any option is taken.
bool take_nothing(Parser&, std::string_view, std::string_view) {
    return true;
}

// Declared ahead because the table's rows name it, while its body looks its own row up in that
// table.
bool take_action(Parser& p, std::string_view name, std::string_view value);

// Built on the first call and never changed, so the pointers find_option hands out stay valid. The
// order of the rows is the order in --help and in action_list. Rows that choose an action leave
// `goes_with` at 0, which check_combination does not consult for them; --api has all bits set and
// so goes with every action.
const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> table = {
        {"--list", "--list", "", "list the MIDI ports, inputs (in) and outputs (out)", Action::list,
         0, take_action},
        {"--port",
         "--port NAME",
         "part of the port's name, or its number, as --list shows it",
         "the port numbered NAME in --list, or whose name contains NAME",
         {},
         transfers,
         take_port},
        {"--send", "--send DUMP.syx", "the dump to send",
         "send the dump; the FCB1010 must be in SYSEX RCV mode", Action::send, 0, take_action},
        {"--receive", "--receive DUMP.syx", "the file for the received dump",
         "wait for the FCB1010's dump (SYSEX SEND) and write it", Action::receive, 0, take_action},
        {"--verify", "--verify DUMP.syx", "the dump to compare with",
         "wait for the FCB1010's dump and compare it with the file", Action::verify, 0,
         take_action},
        {"--loopback-test", "--loopback-test", "",
         "test the interface, its MIDI OUT cabled to its MIDI IN", Action::loopback_test, 0,
         take_action},
        {"--monitor", "--monitor", "", "show what the device sends and each pedal's range",
         Action::monitor, 0, take_action},
        {"--sheet",
         "--sheet SHEET",
         "the preset sheet whose channels to check",
         "with --monitor: check the channels against the sheet's",
         {},
         bit(Action::monitor),
         take_sheet},
        {"--forget", "--forget", "", "forget the setting the loopback test kept for the port",
         Action::forget, 0, take_action},
        {"--history", "--history", "", "list the FCB1010's dumps kept, with what each changed",
         Action::history, 0, take_action},
        {"--chunk",
         "--chunk BYTES",
         "the bytes in each block",
         "send in blocks of 3 to " + std::to_string(max_block_size) +
             " bytes, a multiple of 3 (default " + std::to_string(default_pacing.block_size) +
             " or as tested)",
         {},
         bit(Action::send),
         take_chunk},
        {"--delay",
         "--delay MS",
         "the pause after each block in milliseconds",
         "pause after each block, 0 to " + std::to_string(max_pause_ms) + " ms (default " +
             std::to_string(default_pacing.pause.count()) + " or as tested)",
         {},
         bit(Action::send),
         take_delay},
        {"--timeout",
         "--timeout SECONDS",
         "the seconds to wait for the dump",
         "wait up to 1 to " + std::to_string(max_timeout_s) + " s for the dump (default 60)",
         {},
         waits,
         take_timeout},
        {"--force",
         "--force",
         "",
         "replace an existing file with the received dump",
         {},
         bit(Action::receive),
         take_force},
        {"--api", "--api NAME", "a MIDI system", "", {}, ~Actions{0}, take_api},
        {"--help", "-h, --help", "", "show this help and quit", Action::help, 0, take_nothing},
        {"--version", "-V, --version", "", "show the version and quit", Action::version, 0,
         take_nothing},
    };
    return table;
}

// Returns null for a name that is in no row; read_option relies on this both to refuse unknown
// options and to notice a forgotten value.
const OptionRow* find_option(std::string_view name) {
    for (const OptionRow& row : option_table()) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// True for each action but help and version, so --list and --history count too, though they are
// not in `transfers`.
bool chooses_a_transfer(const OptionRow& row) {
    return row.action && *row.action != Action::help && *row.action != Action::version;
}

// "--list, --send, --receive, --verify and --loopback-test"
std::string action_list(std::string_view last_joint) {
    // Taken from the table, so a new action appears in the error lines by itself. With " and " the
    // text now ends in "--monitor, --forget and --history".
    std::vector<std::string_view> names;
    for (const OptionRow& row : option_table()) {
        if (chooses_a_transfer(row)) {
            names.push_back(row.name);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name is tested before the last, so a single name would get no joint.
        text += (i == 0 ? "" : (i + 1 == names.size() ? std::string(last_joint) : ", "));
        text += names[i];
    }
    return text;
}

bool take_action(Parser& p, std::string_view name, std::string_view value) {
    // Catches two different actions, such as --list with --send; the same one twice is already
    // refused by read_option.
    if (p.action) {
        return p.fail("choose one of " + action_list(" and "));
    }
    // The row exists, because read_option found it by this name before calling here.
    p.action = find_option(name)->action;
    p.action_name = name;
    // Empty for actions without a file, such as --list.
    p.options.file = std::string(value);
    return true;
}

// Reads the option at args[i], and its value, which is either joined to it
// by '=' or the next argument; moves i past what it read.
bool read_option(Parser& p, std::span<const std::string_view> args, std::size_t& i) {
    std::string_view name = args[i];
    std::optional<std::string_view> value;
    // Only the first '=' splits, so "--port=a=b" gives the value "a=b". An argument with a single
    // dash is left whole.
    if (const auto eq = name.find('='); eq != std::string_view::npos && name.starts_with("--")) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
    }
    const OptionRow* row = find_option(name);
    if (row == nullptr) {
        if (!name.starts_with("-")) {
            return p.fail("unexpected argument '" + std::string(args[i]) +
                          "'; the file goes right after --send, --receive or --verify");
        }
        return p.fail("unknown option '" + std::string(name) + "'; see kelvorn-midi --help");
    }
    // Compared after the split, so "--port=A --port B" counts as a repeat.
    if (std::find(p.given.begin(), p.given.end(), name) != p.given.end()) {
        return p.fail(std::string(name) + " is given twice; give it once");
    }
    p.given.push_back(name);
    if (row->value_means.empty()) {
        if (value) {
            return p.fail(std::string(name) + " takes no value");
        }
        return row->take(p, name, {});
    }
    if (!value) {
        // A forgotten value: the next argument is the next option.
        if (i + 1 >= args.size() || find_option(args[i + 1].substr(0, args[i + 1].find('=')))) {
            return p.fail(std::string(name) + " needs a value: " + std::string(row->value_means));
        }
        // Moves the caller's index onto the value, so that the loop in parse_command_line goes on
        // with the argument after it.
        value = args[++i];
    }
    // Reached by "--port=" and by an empty argument after the option.
    if (value->empty()) {
        return p.fail(std::string(name) + " needs a value: " + std::string(row->value_means));
    }
    return row->take(p, name, *value);
}

// Refuses options that the chosen action does not use, and asks for the port
// that a transfer needs.
bool check_combination(Parser& p) {
    if (!p.action) {
        return p.fail("say what to do: " + action_list(" or ") + " (see --help)");
    }
    const Action action = *p.action;
    for (const std::string_view name : p.given) {
        // Names enter `given` only after their row was found, so this is never null.
        const OptionRow& row = *find_option(name);
        // For example, --timeout has the bits of receive and verify; with --send the two masks
        // share no bit and the option is refused.
        if (!row.action && (row.goes_with & bit(action)) == 0) {
            return p.fail(std::string(name) + " does not go with " + std::string(p.action_name) +
                          "; see kelvorn-midi --help");
        }
    }
    // The --port row uses the same set, so these actions require a port and the others, such as
    // --list, refuse one.
    if ((bit(action) & transfers) != 0 && p.options.port.empty()) {
        return p.fail("name the port with --port NAME; kelvorn-midi --list shows the ports");
    }
    p.options.action = action;
    return true;
}

Options only(Action action) {
    Options options;
    options.action = action;
    return options;
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string_view> args) {
    // Looks at every argument, even one in the place of a value, so "--port --help" shows the help
    // and no mistake elsewhere prevents it. This loop ends before the next begins, so help wins
    // over version. "--help=x" does not match and is refused later as taking no value.
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            return ParsedCommandLine{only(Action::help), {}, {}};
        }
    }
    for (const std::string_view arg : args) {
        if (arg == "--version" || arg == "-V") {
            return ParsedCommandLine{only(Action::version), {}, {}};
        }
    }
    Parser p;
    // The body is empty because read_option does the work in the condition; it returns false after
    // setting the error, which ends the loop.
    for (std::size_t i = 0; i < args.size() && read_option(p, args, i); ++i) {
    }
    if (p.error.empty()) {
        check_combination(p);
    }
    if (!p.error.empty()) {
        // Fresh Options, so nothing from a half-read command line gets out.
        return ParsedCommandLine{Options{}, p.error, {}};
    }
    return ParsedCommandLine{p.options, {}, p.note};
}

std::string help_text(const std::string& systems) {
    std::string text =
        "Usage: kelvorn-midi --list\n"
        "       kelvorn-midi --port NAME --send DUMP.syx [--chunk BYTES] [--delay MS]\n"
        "       kelvorn-midi --port NAME --receive DUMP.syx [--timeout SECONDS] [--force]\n"
        "       kelvorn-midi --port NAME --verify DUMP.syx [--timeout SECONDS]\n"
        "       kelvorn-midi --port NAME --loopback-test\n"
        "       kelvorn-midi --port NAME --monitor [--sheet SHEET]\n"
        "       kelvorn-midi --port NAME --forget\n"
        "       kelvorn-midi --history\n"
        "       kelvorn-midi --help | --version\n"
        "Sends a preset dump to the Behringer FCB1010, saves the device's dump, or checks\n"
        "that the device holds a dump; tests a MIDI interface and keeps the setting that\n"
        "works with it; shows what the device sends, to check its pedals.\n"
        "\n";
    constexpr std::size_t column = 21;
    for (const OptionRow& row : option_table()) {
        // The row in the table has no help of its own, because the names of the systems come only
        // with this call.
        const std::string help =
            row.name == "--api" ? "the MIDI system: " + systems + " (default: the first that works)"
                                : row.help;
        std::string shown(row.shown);
        // Pads to 21 characters, or to one more than the text if it is longer, so at least one
        // space precedes the help. "--delay MS" has 10 characters and gets 11 spaces.
        shown.resize(std::max(column, shown.size() + 1), ' ');
        text += "  " + shown + help + "\n";
    }
    return text +
           "\n"
           "Exit status: 0 done, 1 the transfer or the check failed, 2 a command line\n"
           "it cannot use.\n";
}

}  // namespace kelvorn::midi
