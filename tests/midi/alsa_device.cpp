// The end-to-end tests' stand-in on ALSA's sequencer: kelvorn-midi on
// --api alsa with the stand-in library preloaded (alsa_stand_in/), and the
// sequencer's model in the test (alsa_sequencer.h), run through the shell so
// that its standard error goes to a file of the test's folder.
#include <unistd.h>

#include <atomic>

#include "alsa_device.h"

namespace kelvorn::midi::test {

namespace {

using kelvorn::test::RunResult;
using kelvorn::test::Session;
using kelvorn::test::TempDir;

const std::string program = KELVORN_MIDI_EXE;
const std::string stderr_file = ".stderr";

}  // namespace

std::string unique_sequencer_name() {
    static std::atomic<int> count{0};
    return "@kelvorn-alsa-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
}

std::vector<std::string> alsa_shell_args(const std::string& sequencer,
                                         const std::vector<std::string>& args) {
    // The sanitizers' runtime wants to come first among the libraries; the
    // stand-in comes before it on purpose.
    const std::string environment =
        "export LD_PRELOAD='" + std::string(KELVORN_ALSA_STAND_IN) + "' KELVORN_ALSA_SEQUENCER='" +
        sequencer + "' ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}; ";
    std::vector<std::string> shell = {"-c", environment + "exec \"$0\" \"$@\" 2>" + stderr_file,
                                      program};
    shell.insert(shell.end(), args.begin(), args.end());
    return shell;
}

AlsaDevice::AlsaDevice(Interface kind, const TempDir& dir, bool midi_through)
    : dir_(dir), sequencer_(name_, midi_through) {
    device_ = sequencer_.add_device(
        kind == Interface::weak_loopback ? "Weak interface stand-in" : "FCB1010 stand-in",
        kind == Interface::weak_loopback);
}

std::vector<ArrivedBlock> AlsaDevice::received(std::size_t bytes, milliseconds timeout) {
    std::vector<ArrivedBlock> blocks;
    for (const auto& event : sequencer_.wait_for_bytes(device_, bytes, timeout)) {
        blocks.push_back({event.bytes, event.at});
    }
    return blocks;
}

std::string AlsaDevice::add_second_device() {
    return sequencer_.port_name(sequencer_.add_device("FCB1010 stand-in 2"));
}

MidiRun AlsaDevice::run(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = kelvorn::test::run("/bin/sh", shell_args(args), dir_.path(), "");
    return MidiRun{r.out, kelvorn::test::read_file(dir_ / stderr_file), r.exit_status,
                   std::chrono::steady_clock::now() - start};
}

std::unique_ptr<Session> AlsaDevice::start(const std::vector<std::string>& args) {
    return std::make_unique<Session>("/bin/sh", shell_args(args), dir_.path());
}

std::vector<std::string> AlsaDevice::shell_args(const std::vector<std::string>& args) const {
    std::vector<std::string> all = system_args();
    all.insert(all.end(), args.begin(), args.end());
    return alsa_shell_args(name_, all);
}

std::unique_ptr<StandIn> make_stand_in(Interface kind, const TempDir& dir) {
    return std::make_unique<AlsaDevice>(kind, dir);
}

}  // namespace kelvorn::midi::test
