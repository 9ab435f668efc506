/*
 * Runs argument lists, without the program's name, through parse_command_line and checks the
 * action, options, error and note it gives back. An accepted command leaves the error empty, while
 * the note reports a block size that was accepted but changed. The action decides which other
 * options may go with it, so the refusals are checked by pairing options with actions that do not
 * take them. A --chunk value first has to lie between 3 and 2352, and is then fitted to the
 * 2352-byte dump, a step also checked directly through usable_block_size. The help text is
 * compared whole, with the names of the MIDI systems passed in.
 */
#include "midi/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvorn::midi {
namespace {

// Lets each test write its arguments as a braced list. The views refer to string literals, which
// live for the whole run, so nothing in the result can outlast the text it came from.
ParsedCommandLine parse(const std::vector<std::string_view>& args) {
    return parse_command_line(args);
}

// Each parse replaces the whole of p, so a port or a pacing set by one command cannot carry over
// into the checks of the next.
TEST(Options, ReadsEachAction) {
    auto p = parse({"--list"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.action, Action::list);

    // A value may follow its option as the next argument or after an equals sign, and both forms
    // are mixed here. The chunk of 15 is kept without a note: it is a multiple of 3, and 156
    // blocks carry 2340 bytes, which leaves 12 for the last one.
    p = parse({"--port", "fcb", "--send", "a.syx", "--chunk", "15", "--delay=5"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.note, "");
    EXPECT_EQ(p.options.action, Action::send);
    EXPECT_EQ(p.options.file, "a.syx");
    EXPECT_EQ(p.options.port, "fcb");
    EXPECT_EQ(p.options.pacing.block_size, 15u);
    EXPECT_EQ(p.options.pacing.pause, Milliseconds(5));

    // The action need not come first, and here its file is joined to it with an equals sign. The
    // timeout is given as a plain number and read as seconds.
    p = parse({"--receive=b.syx", "--port=UM-ONE", "--timeout", "5", "--force", "--api", "jack"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.action, Action::receive);
    EXPECT_EQ(p.options.file, "b.syx");
    EXPECT_EQ(p.options.timeout, std::chrono::seconds(5));
    EXPECT_TRUE(p.options.force);
    EXPECT_EQ(p.options.api, "jack");

    // The loopback test takes a port and a MIDI system but no file, so the argument after it has
    // to be read as the next option.
    p = parse({"--port", "UM-ONE", "--loopback-test", "--api", "winmm"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.action, Action::loopback_test);
    EXPECT_EQ(p.options.port, "UM-ONE");
    EXPECT_EQ(p.options.api, "winmm");

    // No --timeout is given, so this pins the default of 60 seconds, the same figure that the help
    // text prints.
    p = parse({"--verify", "c.syx", "--port", "x"});
    EXPECT_EQ(p.options.action, Action::verify);
    EXPECT_EQ(p.options.timeout, std::chrono::seconds(60));

    // The sheet is optional for --monitor and is kept apart from the file that --send, --receive
    // and --verify take.
    p = parse({"--port", "x", "--monitor", "--sheet", "s.csv"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.action, Action::monitor);
    EXPECT_EQ(p.options.sheet, "s.csv");

    p = parse({"--port", "x", "--forget"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.action, Action::forget);

    // Unlike --forget just above, --history is complete without a port; giving it one is an error,
    // as the table of refusals below shows.
    p = parse({"--history"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.action, Action::history);
}

// The setting the loopback test kept is set aside only by --chunk or --delay.
TEST(Options, SaysWhetherThePacingWasGiven) {
    // The flag is needed because the values alone cannot tell: a typed --chunk or --delay may
    // equal the default. Either option on its own is enough to set it.
    EXPECT_FALSE(parse({"--port", "fcb", "--send", "a.syx"}).options.pacing_given);
    EXPECT_TRUE(parse({"--port", "fcb", "--send", "a.syx", "--chunk", "63"}).options.pacing_given);
    EXPECT_TRUE(parse({"--port", "fcb", "--send", "a.syx", "--delay", "5"}).options.pacing_given);
}

// With neither option given, both halves of the pacing must equal default_pacing, so the test
// follows that constant when it changes. The help text spells the defaults out as numbers and has
// to be changed by hand.
TEST(Options, SendingHasTheDefaultPacing) {
    const auto p = parse({"--port", "fcb", "--send", "a.syx"});
    EXPECT_EQ(p.options.pacing.block_size, default_pacing.block_size);
    EXPECT_EQ(p.options.pacing.pause, default_pacing.pause);
}

// USB MIDI carries SysEx in packets of three bytes: a block of any other
// size is taken down to whole packets, and further while the dump's last
// block would be 3 bytes or fewer; the note says so.
TEST(Options, AChunkIsTakenDownToAMultipleOfThreeThatLeavesNoShortLastBlock) {
    // One --chunk value as typed, and the block size it must end up as. The typed text is kept
    // because the note repeats it.
    struct ChunkCase {
        std::string_view asked;
        std::size_t taken;
        // Chooses the reason the note must give. It is true when rounding down to a multiple of 3
        // was not enough: 2351 becomes 2349, which would leave 3 bytes, so it goes on to 2346,
        // which leaves 6.
        bool short_last_block;
    };
    // 9 leaves 3 bytes after 261 blocks and drops to 6, which divides 2352 evenly. 81 leaves 3
    // after 29 blocks and drops to 78, which leaves 12. 3 is kept although its last block has 3
    // bytes, since that block is a full one.
    for (const ChunkCase c :
         {ChunkCase{"3", 3, false}, ChunkCase{"4", 3, false}, ChunkCase{"32", 30, false},
          ChunkCase{"9", 6, true}, ChunkCase{"81", 78, true}, ChunkCase{"2351", 2346, true},
          ChunkCase{"2349", 2346, true}, ChunkCase{"2352", 2352, false}}) {
        // An adjusted size is no error: the command is accepted with the smaller block, and the
        // note alone tells the user.
        const auto p = parse({"--port", "fcb", "--send", "a.syx", "--chunk", c.asked});
        EXPECT_EQ(p.error, "") << c.asked;
        EXPECT_EQ(p.options.pacing.block_size, c.taken) << c.asked;
        const std::string taken =
            "--chunk " + std::string(c.asked) + " is taken down to " + std::to_string(c.taken);
        // Only one reason is given even when both apply, as for 2351, and the short last block
        // then takes precedence over the multiple of 3.
        const std::string note =
            c.short_last_block
                ? taken +
                      ": the dump's last block would be 3 bytes or fewer, which Windows 11's "
                      "MIDI service is reported to lose."
                : taken +
                      ", a multiple of 3: USB MIDI interfaces carry SysEx in packets of three "
                      "bytes, and some drop a block that ends within one.";
        // Comparing the numbers as text shows whether anything was changed: 2352 stays 2352 and
        // must give no note, while 32 becomes 30 and must give one.
        EXPECT_EQ(p.note, std::to_string(c.taken) == c.asked ? "" : note) << c.asked;
    }
    // Tries each size up to the whole dump, so that no step down can stop at a size that still
    // leaves a short last block. Sizes 1 and 2 are included although the command line refuses
    // them.
    for (std::size_t block = 1; block <= 2352; ++block) {
        EXPECT_FALSE(leaves_short_last_block(2352, usable_block_size(block, 2352))) << block;
    }
}

TEST(Options, HelpAndVersionWinOverEverythingElse) {
    // An unknown option is normally an error, but help is still chosen when it stands before
    // --help, so a user who mistyped can always reach the help.
    EXPECT_EQ(parse({"--bogus", "--help"}).options.action, Action::help);
    EXPECT_EQ(parse({"-h"}).options.action, Action::help);
    // --send lacks its value here, and --version must not be taken as the name of the dump.
    EXPECT_EQ(parse({"--send", "--version"}).options.action, Action::version);
    EXPECT_EQ(parse({"--version"}).error, "");
    EXPECT_EQ(parse({"-V"}).options.action, Action::version);
}

// A command line that must be refused, with the complete message expected. Changing the wording of
// a message in the parser means changing it here too.
struct ErrorCase {
    std::vector<std::string_view> args;
    const char* error;
};

// Some rows pin finer rules. An argument such as --port is not taken as the value of --send, yet
// -1 is taken as the value of --delay and then refused by its range. An empty value, as in
// --port=, counts as missing. The --chunk rows stand just outside both limits, at 2 and 2353. The
// long --timeout number does not fit in 64 bits and must be reported as out of range, not wrapped
// round to a usable one. A number with a suffix, such as 16k, is refused whole.
const ErrorCase error_cases[] = {
    {{},
     "say what to do: --list, --send, --receive, --verify, --loopback-test, --monitor, --forget "
     "or --history (see --help)"},
    {{"--bogus"}, "unknown option '--bogus'; see kelvorn-midi --help"},
    {{"--list", "extra"},
     "unexpected argument 'extra'; the file goes right after --send, --receive or --verify"},
    {{"--list", "--send", "a.syx"},
     "choose one of --list, --send, --receive, --verify, --loopback-test, --monitor, --forget "
     "and --history"},
    {{"--port", "x", "--loopback-test", "--verify", "a.syx"},
     "choose one of --list, --send, --receive, --verify, --loopback-test, --monitor, --forget "
     "and --history"},
    {{"--loopback-test"}, "name the port with --port NAME; kelvorn-midi --list shows the ports"},
    {{"--port", "x", "--loopback-test", "--chunk", "8"},
     "--chunk does not go with --loopback-test; see kelvorn-midi --help"},
    {{"--port", "x", "--loopback-test", "--timeout", "8"},
     "--timeout does not go with --loopback-test; see kelvorn-midi --help"},
    {{"--port", "x", "--loopback-test=yes"}, "--loopback-test takes no value"},
    {{"--port", "x", "--send"}, "--send needs a value: the dump to send"},
    {{"--send", "--port", "x"}, "--send needs a value: the dump to send"},
    {{"--send", "a.syx"}, "name the port with --port NAME; kelvorn-midi --list shows the ports"},
    {{"--send", "a.syx", "--port="},
     "--port needs a value: part of the port's name, or its number, as --list shows it"},
    {{"--port", "x", "--port", "y", "--send", "a.syx"}, "--port is given twice; give it once"},
    {{"--port", "x", "--send", "a.syx", "--chunk", "0"},
     "--chunk takes a whole number of bytes from 3 to 2352, not '0'"},
    {{"--port", "x", "--send", "a.syx", "--chunk", "1"},
     "--chunk takes a whole number of bytes from 3 to 2352, not '1'"},
    {{"--port", "x", "--send", "a.syx", "--chunk", "2"},
     "--chunk takes a whole number of bytes from 3 to 2352, not '2'"},
    {{"--port", "x", "--send", "a.syx", "--chunk", "2353"},
     "--chunk takes a whole number of bytes from 3 to 2352, not '2353'"},
    {{"--port", "x", "--send", "a.syx", "--chunk", "16k"},
     "--chunk takes a whole number of bytes from 3 to 2352, not '16k'"},
    {{"--port", "x", "--send", "a.syx", "--delay", "-1"},
     "--delay takes a whole number of milliseconds from 0 to 1000, not '-1'"},
    {{"--port", "x", "--receive", "a.syx", "--timeout", "0"},
     "--timeout takes a whole number of seconds from 1 to 3600, not '0'"},
    {{"--port", "x", "--receive", "a.syx", "--timeout", "99999999999999999999999"},
     "--timeout takes a whole number of seconds from 1 to 3600, not '99999999999999999999999'"},
    {{"--list", "--force"}, "--force does not go with --list; see kelvorn-midi --help"},
    {{"--list", "--port", "x"}, "--port does not go with --list; see kelvorn-midi --help"},
    {{"--port", "x", "--receive", "a.syx", "--chunk", "8"},
     "--chunk does not go with --receive; see kelvorn-midi --help"},
    {{"--port", "x", "--send", "a.syx", "--timeout", "8"},
     "--timeout does not go with --send; see kelvorn-midi --help"},
    {{"--port", "x", "--verify", "a.syx", "--force"},
     "--force does not go with --verify; see kelvorn-midi --help"},
    {{"--list=yes"}, "--list takes no value"},
    {{"--monitor"}, "name the port with --port NAME; kelvorn-midi --list shows the ports"},
    {{"--forget"}, "name the port with --port NAME; kelvorn-midi --list shows the ports"},
    {{"--port", "x", "--send", "a.syx", "--sheet", "s.csv"},
     "--sheet does not go with --send; see kelvorn-midi --help"},
    {{"--port", "x", "--monitor", "--timeout", "5"},
     "--timeout does not go with --monitor; see kelvorn-midi --help"},
    {{"--port", "x", "--forget", "--chunk", "30"},
     "--chunk does not go with --forget; see kelvorn-midi --help"},
    {{"--port", "x", "--history"}, "--port does not go with --history; see kelvorn-midi --help"},
    {{"--history", "--timeout", "5"},
     "--timeout does not go with --history; see kelvorn-midi --help"},
    {{"--port", "x", "--monitor", "--forget"},
     "choose one of --list, --send, --receive, --verify, --loopback-test, --monitor, --forget "
     "and --history"},
};

TEST(Options, RefusesWhatItCannotUseWithOneLineThatSaysWhatToDo) {
    for (const ErrorCase& c : error_cases) {
        // Only labels a failure with the command line that caused it; for the row without
        // arguments the label is empty.
        std::string joined;
        for (const auto a : c.args) {
            joined += std::string(a) + " ";
        }
        EXPECT_EQ(parse(c.args).error, c.error) << joined;
    }
}

// Every option has its line, in the order of the table it is read by.
TEST(Options, HelpShowsEveryOptionOnceWithTheSystemsOfTheBuild) {
    // The argument appears in the --api line, so the expected text is the same whichever systems a
    // build has. A new option, a changed default or a different column width all have to be
    // repeated here.
    EXPECT_EQ(help_text("alsa or jack"),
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
              "\n"
              "  --list               list the MIDI ports, inputs (in) and outputs (out)\n"
              "  --port NAME          the port numbered NAME in --list, or whose name contains "
              "NAME\n"
              "  --send DUMP.syx      send the dump; the FCB1010 must be in SYSEX RCV mode\n"
              "  --receive DUMP.syx   wait for the FCB1010's dump (SYSEX SEND) and write it\n"
              "  --verify DUMP.syx    wait for the FCB1010's dump and compare it with the file\n"
              "  --loopback-test      test the interface, its MIDI OUT cabled to its MIDI IN\n"
              "  --monitor            show what the device sends and each pedal's range\n"
              "  --sheet SHEET        with --monitor: check the channels against the sheet's\n"
              "  --forget             forget the setting the loopback test kept for the port\n"
              "  --history            list the FCB1010's dumps kept, with what each changed\n"
              "  --chunk BYTES        send in blocks of 3 to 2352 bytes, a multiple of 3 "
              "(default 30 or as tested)\n"
              "  --delay MS           pause after each block, 0 to 1000 ms (default 19 or as "
              "tested)\n"
              "  --timeout SECONDS    wait up to 1 to 3600 s for the dump (default 60)\n"
              "  --force              replace an existing file with the received dump\n"
              "  --api NAME           the MIDI system: alsa or jack (default: the first that "
              "works)\n"
              "  -h, --help           show this help and quit\n"
              "  -V, --version        show the version and quit\n"
              "\n"
              "Exit status: 0 done, 1 the transfer or the check failed, 2 a command line\n"
              "it cannot use.\n");
}

}  // namespace
}  // namespace kelvorn::midi
