// The end-to-end tests' stand-in on Linux: a client of the JACK server that
// .ci/with-jack starts, and kelvorn-midi on --api jack, run through the shell
// so that its standard error goes to a file of the test's folder.
#include <cstdlib>

#include "jack_stand_in.h"
#include "stand_in.h"

namespace kelvorn::midi::test {

namespace {

using kelvorn::test::RunResult;
using kelvorn::test::Session;
using kelvorn::test::TempDir;

const std::string program = KELVORN_MIDI_EXE;
const std::string stderr_file = ".stderr";
const std::string config_folder = ".config";
const std::string data_folder = ".data";
// The shell expands $PWD, the test's folder it runs in, and the inner quotes keep a path with
// spaces whole. Both folder names must be defined above this line, since the constants of one file
// are initialized in order.
const std::string own_folders = "export XDG_CONFIG_HOME=\"$PWD/" + config_folder +
                                "\" XDG_DATA_HOME=\"$PWD/" + data_folder + "\"; ";

// The program with its standard error in a file of the folder, and its
// configuration and data folders there too.
std::vector<std::string> shell_args(const std::vector<std::string>& args) {
    // After -c and its script, the next argument becomes $0 and the rest $@, so the program and
    // its arguments need no quoting of their own. With exec the program takes the shell's place,
    // and its exit status is what the test sees.
    std::vector<std::string> shell = {"-c", own_folders + "exec \"$0\" \"$@\" 2>" + stderr_file,
                                      program, "--api", "jack"};
    shell.insert(shell.end(), args.begin(), args.end());
    return shell;
}

class JackDevice final : public StandIn {
public:
    // Both weak kinds get the small buffer, but only weak_loopback has its output cabled back, and
    // answering_device alone answers. A kind that is none of these takes all that comes and sends
    // only what send() gives it.
    JackDevice(Interface kind, const TempDir& dir)
        : dir_(dir),
          stand_in_(device_name(kind), kind == Interface::weak_loopback || kind == Interface::weak,
                    kind == Interface::weak_loopback, kind == Interface::answering_device) {}

    std::string unavailable() const override {
        if (stand_in_.reachable()) {
            return "";
        }
        return required() ? std::string(no_own_server) + ", and KELVORN_REQUIRE_JACK=1 requires it"
                          : std::string(no_own_server);
    }

    bool required() const override {
        const char* required = std::getenv("KELVORN_REQUIRE_JACK");
        return required != nullptr && std::string(required) == "1";
    }

    std::vector<std::string> system_args() const override { return {"--api", "jack"}; }
    std::string program_sends_to() const override { return stand_in_.midi_in(); }
    std::string program_reads() const override { return stand_in_.midi_out(); }
    // JACK names a port's direction from the port's own side: what the program can send to is an
    // input port there.
    std::vector<std::string> outputs() const override {
        return stand_in_.midi_ports(JackPortIsInput);
    }
    std::vector<std::string> inputs() const override {
        return stand_in_.midi_ports(JackPortIsOutput);
    }

    void send(const Bytes& bytes) override { stand_in_.send(bytes); }

    std::vector<ArrivedBlock> received(std::size_t bytes, milliseconds timeout) override {
        std::vector<ArrivedBlock> blocks;
        for (const auto& block : stand_in_.wait_for_bytes(bytes, timeout)) {
            blocks.push_back({block.bytes, block.at});
        }
        return blocks;
    }

    std::string add_second_device() override {
        second_ = std::make_unique<JackStandIn>("FCB1010 stand-in 2");
        return second_->reachable() ? second_->midi_out() : "";
    }

    std::string settings_file() const override {
        return dir_ / config_folder + "/kelvorn/interfaces.txt";
    }

    std::string history_folder() const override { return dir_ / data_folder + "/kelvorn"; }

    std::vector<std::string> own_files() const override {
        return {stderr_file, config_folder, data_folder};
    }
    bool sees_blocks_when_handed_over() const override { return false; }
    std::string misuse() const override { return stand_in_.split_packets(); }
    std::string other_sends() const override { return ""; }

    MidiRun run(const std::vector<std::string>& args) override {
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = kelvorn::test::run("/bin/sh", shell_args(args), dir_.path(), "");
        return MidiRun{r.out, kelvorn::test::read_file(dir_ / stderr_file), r.exit_status,
                       std::chrono::steady_clock::now() - start};
    }

    std::unique_ptr<Session> start(const std::vector<std::string>& args) override {
        return std::make_unique<Session>("/bin/sh", shell_args(args), dir_.path());
    }

    // A background job of a shell without job control ignores SIGINT: the
    // stop comes as SIGTERM, which the program takes as it takes Ctrl-C.
    std::unique_ptr<Session> start_stoppable(const std::vector<std::string>& args) override {
        // No exec here: the shell must stay to signal the program. It waits in read until a line
        // comes, while the background program has /dev/null as its input and cannot take that line
        // itself. The last wait makes the program's exit status the shell's.
        std::vector<std::string> shell = {"-c",
                                          own_folders + "\"$0\" \"$@\" 2>" + stderr_file +
                                              " & pid=$!; read go; kill -TERM $pid; wait $pid",
                                          program, "--api", "jack"};
        shell.insert(shell.end(), args.begin(), args.end());
        return std::make_unique<Session>("/bin/sh", shell, dir_.path());
    }

    // Works only on a session from start_stoppable(), whose shell is waiting for this line. True
    // means that the stop was asked for, not that the program has ended.
    bool stop(Session& session) override {
        session.send("go\n");
        return true;
    }

private:
    // Held by reference: the folder must outlive the device.
    const TempDir& dir_;
    JackStandIn stand_in_;
    std::unique_ptr<JackStandIn> second_;
};

}  // namespace

// Without a server this still gives a device, whose unavailable() then says why; it throws when a
// client was opened but could not be set up.
std::unique_ptr<StandIn> make_stand_in(Interface kind, const TempDir& dir) {
    return std::make_unique<JackDevice>(kind, dir);
}

}  // namespace kelvorn::midi::test
