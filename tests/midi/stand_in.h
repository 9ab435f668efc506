// What kelvorn-midi's end-to-end tests need of a stand-in for the FCB1010 and
// its MIDI interface, on either system: on Linux a client of a JACK server
// (jack_device.cpp), on Windows the stand-in winmm.dll beside the program
// under wine (winmm_device.cpp). The cases themselves (device_test.cpp) are
// written once for both.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace kelvorn::midi::test {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// A block of bytes as it reached the device, and when.
struct ArrivedBlock {
    Bytes bytes;
    std::chrono::microseconds at;
};

struct MidiRun {
    std::string out;
    std::string err;  // standard error, kept apart to show that nothing goes there
    int exit_status;
    std::chrono::steady_clock::duration took;
};

enum class Interface : std::uint8_t {
    // A good interface with the device on it.
    device,
    // An interface with a 64-byte buffer that empties at wire speed and drops
    // what does not fit (weak_interface.h), its MIDI OUT cabled to its own
    // MIDI IN.
    weak_loopback,
    // The device behind an interface like weak_loopback's, without the cable.
    weak,
    // The device, answering each whole SysEx message it takes with an empty
    // one (F0 F7), as owners report of a dump it did not take.
    answering_device,
    // The device on an interface named as one that owners report losing the
    // dump (reported_device).
    reported_interface,
};

// The name of the reported_interface's device.
inline constexpr const char* reported_device = "BCR2000 stand-in";

// The name of the stand-in's device of `kind`.
inline std::string device_name(Interface kind) {
    switch (kind) {
        case Interface::weak_loopback:
        case Interface::weak:
            return "Weak interface stand-in";
        case Interface::reported_interface:
            return reported_device;
        default:
            return "FCB1010 stand-in";
    }
}

class StandIn {
public:
    virtual ~StandIn() = default;

    // Why the stand-in cannot be had here (no JACK server), or empty.
    virtual std::string unavailable() const = 0;
    // True when that must fail the test rather than skip it (CI).
    virtual bool required() const = 0;

    // The program's arguments that choose the stand-in's MIDI system.
    virtual std::vector<std::string> system_args() const = 0;
    // The output port the program sends to (the device's MIDI IN), and the
    // input port it reads (the device's MIDI OUT).
    virtual std::string program_sends_to() const = 0;
    virtual std::string program_reads() const = 0;
    // Every output and input port of the system, as --list names them.
    virtual std::vector<std::string> outputs() const = 0;
    virtual std::vector<std::string> inputs() const = 0;

    // The device sends `bytes` at about the MIDI wire's speed.
    virtual void send(const Bytes& bytes) = 0;
    // The blocks that reached the device, once they add up to `bytes` or
    // `timeout` has passed.
    virtual std::vector<ArrivedBlock> received(std::size_t bytes, milliseconds timeout) = 0;
    // A second device of the same name with " 2" after it; hands back the
    // input port the program reads it on.
    virtual std::string add_second_device() = 0;

    // True when the stand-in sees each block at the moment the program hands
    // it over (the stand-in winmm.dll); false where a server passes blocks on
    // at its next cycle, several at once when it runs late (JACK).
    virtual bool sees_blocks_when_handed_over() const = 0;
    // True when each block reaches the device as the program handed it over;
    // false on ALSA's sequencer, where RtMidi's MIDI event encoder cuts a
    // SysEx message into events of its own size.
    virtual bool hands_on_blocks_as_sent() const { return true; }
    // False where the bytes of a SysEx message that lost its F7 never reach
    // the program (ALSA's sequencer: the kernel and RtMidi hold them until
    // an F7 comes, and RtMidi cannot send a lone one).
    virtual bool sees_messages_that_lost_their_end() const { return true; }
    // True where the program is handed the bytes of a SysEx message as they
    // come (Windows); false where RtMidi joins them and hands the message
    // over only at its F7.
    virtual bool hands_over_sysex_as_it_comes() const { return false; }
    // What the system adds to a wait for the dump that timed out.
    virtual std::string timed_out_words() const { return ""; }

    // The file in which the program keeps the settings the loopback test
    // finds, as the program names it: in a configuration folder of the
    // test's own, never the user's.
    virtual std::string settings_file() const = 0;
    // The folder in which the program keeps the device's history, as the
    // program names it: in a data folder of the test's own, never the user's.
    virtual std::string history_folder() const = 0;

    // The files the stand-in keeps in the test's folder.
    virtual std::vector<std::string> own_files() const = 0;
    // Everything the program did that the MIDI system forbids, and every
    // block but a message's last that is no multiple of 3 bytes (a USB MIDI
    // interface carries SysEx in packets of three), one line each; empty
    // when it kept every rule.
    virtual std::string misuse() const = 0;
    // What the program sent besides the blocks of its messages (controller
    // resets, short messages), one line each.
    virtual std::string other_sends() const = 0;

    // Runs the program with `args` in the test's folder to its end.
    virtual MidiRun run(const std::vector<std::string>& args) = 0;
    // Starts the program with `args` in the test's folder.
    virtual std::unique_ptr<kelvorn::test::Session> start(const std::vector<std::string>& args) = 0;
    // Starts it so that stop() can ask it to stop, as Ctrl-C does.
    virtual std::unique_ptr<kelvorn::test::Session> start_stoppable(
        const std::vector<std::string>& args) = 0;
    // Asks the program that start_stoppable() started to stop; false where
    // that cannot be done from here (winmm_test.cpp does it on Windows).
    virtual bool stop(kelvorn::test::Session& session) = 0;
};

// The system's stand-in, working in `dir`.
std::unique_ptr<StandIn> make_stand_in(Interface kind, const kelvorn::test::TempDir& dir);

}  // namespace kelvorn::midi::test
