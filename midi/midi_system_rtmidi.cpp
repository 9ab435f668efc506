// The MIDI systems of Linux (ALSA's sequencer, JACK) and macOS (CoreMIDI),
// through RtMidi. All RtMidi code is here; the transfers see only the Port.
#include <RtMidi.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "midi/midi_system.h"

namespace kelvorn::midi {

namespace {

constexpr const char* client_name = "kelvorn-midi";

// What RtMidi reported through the error callback of one of its objects
// since the last clear(): the first report counts.
struct ErrorLog {
    std::string text;
    bool any = false;

    void clear() {
        text.clear();
        any = false;
    }
};

void log_error(RtMidiError::Type, const std::string& text, void* log) {
    auto& errors = *static_cast<ErrorLog*>(log);
    if (!errors.any) {
        errors.text = text;
        errors.any = true;
    }
}

// ALSA's encoder keeps the bytes of a SysEx block smaller than its buffer
// until more come, and RtMidi reports that as an incomplete message; the
// bytes go out with the next block.
bool partial_block_notice(const ErrorLog& errors) {
    return errors.text.find("incomplete message") != std::string::npos;
}

struct SystemAdvice {
    RtMidi::Api api;
    const char* name;
    const char* cannot_open;
    const char* remedy;
};

constexpr std::array<SystemAdvice, 4> advice = {{
    {RtMidi::LINUX_ALSA, "ALSA",
     "ALSA's MIDI sequencer cannot be opened (no /dev/snd/seq, or no permission to use it)",
     "load the snd-seq kernel module and make sure you may use /dev/snd/seq"},
    {RtMidi::UNIX_JACK, "JACK", "no JACK server is running", "start JACK"},
    {RtMidi::MACOSX_CORE, "CoreMIDI", "CoreMIDI cannot be opened", "check the Mac's MIDI setup"},
    {RtMidi::WINDOWS_MM, "Windows MIDI", "the Windows MIDI system cannot be opened",
     "check the MIDI interface's driver"},
}};

std::string display_name_of(RtMidi::Api api) {
    for (const SystemAdvice& a : advice) {
        if (a.api == api) {
            return a.name;
        }
    }
    return RtMidi::getApiDisplayName(api);
}

std::string cannot_open(RtMidi::Api api) {
    for (const SystemAdvice& a : advice) {
        if (a.api == api) {
            return a.cannot_open;
        }
    }
    return display_name_of(api) + " cannot be opened";
}

std::string remedy(RtMidi::Api api) {
    for (const SystemAdvice& a : advice) {
        if (a.api == api) {
            return a.remedy;
        }
    }
    return "check its setup";
}

const char* direction_word(Direction direction) {
    return direction == Direction::input ? "input" : "output";
}

// The bytes RtMidi's thread hands over, until the transfer takes them.
class Inbox {
public:
    void put(const std::vector<unsigned char>& message) {
        {
            const std::lock_guard lock(mutex_);
            if (bytes_.size() + message.size() > capacity) {
                overflowed_ = true;
                return;
            }
            bytes_.insert(bytes_.end(), message.begin(), message.end());
        }
        arrived_.notify_one();
    }

    Bytes take(TimePoint deadline, bool& overflowed) {
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, deadline, [this] { return !bytes_.empty() || overflowed_; });
        overflowed = overflowed_;
        Bytes taken;
        taken.swap(bytes_);
        return taken;
    }

private:
    // Far more than any dump; a port that floods the program is no device
    // sending its dump.
    static constexpr std::size_t capacity = 1 << 24;

    std::mutex mutex_;
    std::condition_variable arrived_;
    Bytes bytes_;
    bool overflowed_ = false;
};

void take_message(double, std::vector<unsigned char>* message, void* inbox) {
    static_cast<Inbox*>(inbox)->put(*message);
}

// RtMidi's objects, the logs of their errors and the inbox; declared so that
// RtMidi's objects, and with them their threads, go first.
struct Parts {
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    ErrorLog in_errors;
    ErrorLog out_errors;
    Inbox inbox;
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
};

// RtMidi writes a failure to std::cerr before it throws it, and there is no
// error callback yet while its objects are made: its words would stand beside
// kelvorn-midi's own line for the same failure.
class CerrSilenced {
public:
    CerrSilenced() : saved_(std::cerr.rdbuf(nullptr)) {}
    ~CerrSilenced() {
        std::cerr.rdbuf(saved_);
        std::cerr.clear();
    }
    CerrSilenced(const CerrSilenced&) = delete;
    CerrSilenced& operator=(const CerrSilenced&) = delete;

private:
    std::streambuf* saved_;
};

// Whether the port named `name` is still among `midi`'s, where it was at
// `index` or elsewhere (`index` follows it). Where a port is no more (its
// interface unplugged), what is sent to it goes nowhere and nothing comes
// from it, and the MIDI system says nothing of it.
bool still_there(RtMidi& midi, unsigned& index, const std::string& name) {
    const unsigned count = midi.getPortCount();
    if (index < count && midi.getPortName(index) == name) {
        return true;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (midi.getPortName(i) == name) {
            index = i;
            return true;
        }
    }
    return false;
}

class OutputPort final : public Port {
public:
    OutputPort(Parts& parts, unsigned index, std::string name)
        : parts_(parts), index_(index), name_(std::move(name)) {}
    ~OutputPort() override {
        if (parts_.out) {  // none after a failed fresh_output()
            parts_.out->closePort();
        }
    }

    // Every block goes as it is, one message to RtMidi each: the transfers
    // make every block but a message's last a multiple of 3 bytes, the USB
    // MIDI packets an interface carries SysEx in, and splitting or joining
    // blocks here would undo that.
    //
    // On ALSA, RtMidi hands the bytes to alsa-lib's MIDI event encoder, which
    // makes a SysEx event only at F7 or when its buffer is full: 32 bytes to
    // begin with, grown to the largest message RtMidi was given. A block
    // larger than the buffer grows it to the block, and every block of that
    // size is then one event. A smaller block stays in the encoder, and RtMidi
    // hands on what the encoder completed only when a message ends there
    // (else the events wait in alsa-lib's output buffer, and with 30-byte
    // blocks go out 480 bytes at a time). So on ALSA each message starts on a
    // fresh encoder when an earlier message grew it past this one's blocks,
    // and after each block what the encoder completed is drained at once.
    void send(std::span<const std::uint8_t> block) override {
        if (alsa() && !block.empty() && block.front() == 0xF0 && largest_block_ > block.size()) {
            fresh_output();
        }
        if (sent_any_) {
            check_still_there();
        }
        ErrorLog& errors = parts_.out_errors;
        errors.clear();
        parts_.out->sendMessage(block.data(), block.size());
        sent_any_ = true;
        largest_block_ = std::max(largest_block_, block.size());
        if (errors.any && !partial_block_notice(errors)) {
            throw PortError("sending to '" + name_ + "' failed: " + errors.text);
        }
        if (alsa() && errors.any) {
            // RtMidi drains alsa-lib's output at the end of every call that
            // does not stop at an incomplete message, one of no bytes too.
            errors.clear();
            parts_.out->sendMessage(block.data(), 0);
        }
    }

    Bytes receive(TimePoint) override { throw PortError("'" + name_ + "' is an output port"); }

private:
    bool alsa() const { return parts_.api == RtMidi::LINUX_ALSA; }

    void check_still_there() {
        if (!still_there(*parts_.out, index_, name_)) {
            throw PortError("'" + name_ + "' went away");
        }
    }

    void fresh_output() {
        const CerrSilenced quiet;
        parts_.out->closePort();
        parts_.out.reset();
        try {
            parts_.out = std::make_unique<RtMidiOut>(parts_.api, client_name);
            parts_.out->setErrorCallback(log_error, &parts_.out_errors);
            parts_.out_errors.clear();
            check_still_there();
            parts_.out->openPort(index_, "out");
        } catch (const RtMidiError& error) {
            throw PortError("cannot open '" + name_ + "' again: " + error.getMessage());
        }
        if (parts_.out_errors.any) {
            throw PortError("cannot open '" + name_ + "' again: " + parts_.out_errors.text);
        }
        largest_block_ = 0;
    }

    Parts& parts_;
    unsigned index_;
    std::string name_;
    bool sent_any_ = false;
    std::size_t largest_block_ = 0;  // handed to RtMidi's output since it was made
};

class InputPort final : public Port {
public:
    InputPort(RtMidiIn& in, Inbox& inbox, unsigned index, std::string name)
        : in_(in), inbox_(inbox), index_(index), name_(std::move(name)) {}
    ~InputPort() override {
        in_.closePort();
        in_.cancelCallback();
    }

    void send(std::span<const std::uint8_t>) override {
        throw PortError("'" + name_ + "' is an input port");
    }

    Bytes receive(TimePoint deadline) override {
        bool overflowed = false;
        Bytes bytes = inbox_.take(deadline, overflowed);
        if (overflowed) {
            throw PortError("'" + name_ + "' sends more than kelvorn-midi can read");
        }
        if (bytes.empty() && !still_there(in_, index_, name_)) {
            throw PortError("'" + name_ + "' went away: check that the interface is connected");
        }
        return bytes;
    }

private:
    RtMidiIn& in_;
    Inbox& inbox_;
    unsigned index_;
    std::string name_;
};

// Opens both directions of `api`; the ports are counted too, since JACK only
// finds out there whether its server runs. The output is made only once the
// input has opened: RtMidi's JACK output loses memory when it finds no server.
// Throws PortError.
std::unique_ptr<Parts> open_parts(RtMidi::Api api) {
    const CerrSilenced quiet;
    auto parts = std::make_unique<Parts>();
    parts->api = api;
    try {
        parts->in = std::make_unique<RtMidiIn>(api, client_name);
        parts->in->setErrorCallback(log_error, &parts->in_errors);
        parts->in->getPortCount();
        if (parts->in_errors.any) {
            throw PortError(cannot_open(api));
        }
        parts->out = std::make_unique<RtMidiOut>(api, client_name);
        parts->out->setErrorCallback(log_error, &parts->out_errors);
        parts->out->getPortCount();
    } catch (const RtMidiError&) {
        throw PortError(cannot_open(api));
    }
    if (parts->out_errors.any) {
        throw PortError(cannot_open(api));
    }
    return parts;
}

std::size_t port_count(Parts& parts) {
    return parts.in->getPortCount() + parts.out->getPortCount();
}

std::vector<RtMidi::Api> compiled_apis() {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    apis.erase(std::remove(apis.begin(), apis.end(), RtMidi::RTMIDI_DUMMY), apis.end());
    return apis;
}

// "ALSA's ... and no JACK server is running; load ... or start JACK"
std::string none_opens(const std::vector<RtMidi::Api>& apis) {
    std::string reasons;
    std::string remedies;
    for (std::size_t i = 0; i < apis.size(); ++i) {
        const char* joint = i == 0 ? "" : (i + 1 == apis.size() ? " and " : ", ");
        reasons += joint + cannot_open(apis[i]);
        remedies += (i == 0 ? "" : (i + 1 == apis.size() ? " or " : ", ")) + remedy(apis[i]);
    }
    return "no MIDI system can be opened: " + reasons + "; " + remedies;
}

// One of RtMidi's systems, open.
class RtMidiSystem final : public MidiSystem {
public:
    explicit RtMidiSystem(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

    std::string display_name() const override { return display_name_of(parts_->api); }

    std::vector<std::string> port_names(Direction direction) override {
        std::vector<std::string> names;
        RtMidi& midi = direction == Direction::input ? static_cast<RtMidi&>(*parts_->in)
                                                     : static_cast<RtMidi&>(*parts_->out);
        const unsigned count = midi.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            names.push_back(midi.getPortName(i));
        }
        return names;
    }

    std::unique_ptr<Port> open_port(Direction direction, unsigned index,
                                    const std::string& port_name) override {
        ErrorLog& errors = direction == Direction::input ? parts_->in_errors : parts_->out_errors;
        errors.clear();
        std::unique_ptr<Port> port;
        if (direction == Direction::input) {
            RtMidiIn& in = *parts_->in;
            // SysEx is what this program waits for; clock and active sensing are noise.
            in.ignoreTypes(false, true, true);
            in.setCallback(take_message, &parts_->inbox);
            in.openPort(index, "in");
            port = std::make_unique<InputPort>(in, parts_->inbox, index, port_name);
        } else {
            parts_->out->openPort(index, "out");
            port = std::make_unique<OutputPort>(*parts_, index, port_name);
        }
        if (errors.any) {
            throw PortError("cannot open the " + std::string(direction_word(direction)) +
                            " port '" + port_name + "': " + errors.text +
                            "; check that it is still there (kelvorn-midi --list)");
        }
        return port;
    }

    // RtMidi's CoreMIDI output refuses a message of more than 3 bytes that
    // does not begin with F0, and so every block of a dump but the first;
    // its ALSA and JACK outputs hand on any bytes.
    bool sends_blocks() const override { return parts_->api != RtMidi::MACOSX_CORE; }

private:
    std::unique_ptr<Parts> parts_;
};

class RtMidiSystems final : public MidiSystems {
public:
    std::vector<std::string> names() const override {
        std::vector<std::string> names;
        for (const RtMidi::Api api : compiled_apis()) {
            names.push_back(RtMidi::getApiName(api));
        }
        return names;
    }

    std::string library() const override { return "RtMidi " + RtMidi::getVersion(); }

    std::unique_ptr<MidiSystem> open(const std::string& name) override {
        const std::vector<RtMidi::Api> apis = compiled_apis();
        if (!name.empty()) {
            const RtMidi::Api api = RtMidi::getCompiledApiByName(name);
            if (api == RtMidi::UNSPECIFIED) {
                throw PortError("'" + name + "' is no MIDI system of this build");
            }
            try {
                return std::make_unique<RtMidiSystem>(open_parts(api));
            } catch (const PortError& error) {
                throw PortError(std::string(error.what()) + "; " + remedy(api) +
                                ", or choose another MIDI system with --api");
            }
        }
        // The system's own comes first in RtMidi's order; another one that has
        // ports (JACK beside ALSA, say) is better than one without.
        std::unique_ptr<Parts> first_open;
        for (const RtMidi::Api api : apis) {
            try {
                auto parts = open_parts(api);
                if (port_count(*parts) > 0) {
                    return std::make_unique<RtMidiSystem>(std::move(parts));
                }
                if (!first_open) {
                    first_open = std::move(parts);
                }
            } catch (const PortError&) {
            }
        }
        if (!first_open) {
            throw PortError(none_opens(apis));
        }
        return std::make_unique<RtMidiSystem>(std::move(first_open));
    }
};

}  // namespace

std::unique_ptr<MidiSystems> computer_midi() {
    return std::make_unique<RtMidiSystems>();
}

}  // namespace kelvorn::midi
