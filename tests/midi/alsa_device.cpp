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
const std::string config_folder = ".config";
const std::string data_folder = ".data";

// The stand-in preloaded, and the program's settings and data in the test's
// folder.
std::string alsa_environment(const std::string& sequencer) {
    // The sanitizers' runtime wants to come first among the libraries; the
    // stand-in comes before it on purpose.
    return "export LD_PRELOAD='" + std::string(KELVORN_ALSA_STAND_IN) +
           "' KELVORN_ALSA_SEQUENCER='" + sequencer + "' XDG_CONFIG_HOME=\"$PWD/" + config_folder +
           "\" XDG_DATA_HOME=\"$PWD/" + data_folder +
           "\" ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}; ";
}

}  // namespace

std::string unique_sequencer_name() {
    static std::atomic<int> count{0};
    return "@kelvorn-alsa-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
}

std::vector<std::string> alsa_shell_args(const std::string& sequencer,
                                         const std::vector<std::string>& args) {
    std::vector<std::string> shell = {
        "-c", alsa_environment(sequencer) + "exec \"$0\" \"$@\" 2>" + stderr_file, program};
    shell.insert(shell.end(), args.begin(), args.end());
    return shell;
}

AlsaDevice::AlsaDevice(Interface kind, const TempDir& dir, bool midi_through)
    : dir_(dir), sequencer_(name_, midi_through) {
    device_ = sequencer_.add_device(
        device_name(kind), kind == Interface::weak_loopback || kind == Interface::weak,
        kind == Interface::weak_loopback, kind == Interface::answering_device);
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

// A background job of a shell without job control ignores SIGINT: the stop
// comes as SIGTERM, which the program takes as it takes Ctrl-C.
std::unique_ptr<Session> AlsaDevice::start_stoppable(const std::vector<std::string>& args) {
    std::vector<std::string> shell = {"-c",
                                      alsa_environment(name_) + "\"$0\" \"$@\" 2>" + stderr_file +
                                          " & pid=$!; read go; kill -TERM $pid; wait $pid",
                                      program};
    const std::vector<std::string> system = system_args();
    shell.insert(shell.end(), system.begin(), system.end());
    shell.insert(shell.end(), args.begin(), args.end());
    return std::make_unique<Session>("/bin/sh", shell, dir_.path());
}

bool AlsaDevice::stop(Session& session) {
    session.send("go\n");
    return true;
}

std::string AlsaDevice::settings_file() const {
    return dir_ / config_folder + "/kelvorn/interfaces.txt";
}

std::string AlsaDevice::history_folder() const {
    return dir_ / data_folder + "/kelvorn";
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
