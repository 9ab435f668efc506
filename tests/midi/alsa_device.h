// The stand-in for the FCB1010 and its interface on ALSA's sequencer, for the
// shared end-to-end cases (device_test.cpp) and ALSA's own (alsa_test.cpp).
#pragma once

#include <string>
#include <vector>

#include "alsa_sequencer.h"
#include "stand_in.h"

namespace kelvorn::midi::test {

// A name for a sequencer's socket that no other test uses.
std::string unique_sequencer_name();

// The shell's arguments that run kelvorn-midi with `args` on the sequencer
// named `sequencer`, its standard error in .stderr.
std::vector<std::string> alsa_shell_args(const std::string& sequencer,
                                         const std::vector<std::string>& args);

class AlsaDevice final : public StandIn {
public:
    AlsaDevice(Interface kind, const kelvorn::test::TempDir& dir, bool midi_through = true);

    std::string unavailable() const override { return ""; }
    bool required() const override { return true; }

    std::vector<std::string> system_args() const override { return {"--api", "alsa"}; }
    std::string program_sends_to() const override { return sequencer_.port_name(device_); }
    std::string program_reads() const override { return sequencer_.port_name(device_); }
    std::vector<std::string> outputs() const override { return sequencer_.port_names(true); }
    std::vector<std::string> inputs() const override { return sequencer_.port_names(false); }

    void send(const Bytes& bytes) override { sequencer_.send(device_, bytes); }
    std::vector<ArrivedBlock> received(std::size_t bytes, milliseconds timeout) override;
    std::string add_second_device() override;

    // The program's drain is stamped as it happens.
    bool sees_blocks_when_handed_over() const override { return true; }
    // RtMidi's MIDI event encoder cuts SysEx into events of its own size.
    bool hands_on_blocks_as_sent() const override { return false; }
    bool sees_messages_that_lost_their_end() const override { return false; }

    std::string settings_file() const override;
    std::string history_folder() const override;
    std::vector<std::string> own_files() const override { return {".stderr", ".config", ".data"}; }
    std::string misuse() const override { return sequencer_.misuse(); }
    std::string other_sends() const override { return sequencer_.other_sends(); }

    MidiRun run(const std::vector<std::string>& args) override;
    std::unique_ptr<kelvorn::test::Session> start(const std::vector<std::string>& args) override;
    std::unique_ptr<kelvorn::test::Session> start_stoppable(
        const std::vector<std::string>& args) override;
    bool stop(kelvorn::test::Session& session) override;

    AlsaSequencer& sequencer() { return sequencer_; }
    int device() const { return device_; }

private:
    std::vector<std::string> shell_args(const std::vector<std::string>& args) const;

    const kelvorn::test::TempDir& dir_;
    std::string name_ = unique_sequencer_name();
    AlsaSequencer sequencer_;
    int device_ = -1;
};

}  // namespace kelvorn::midi::test
