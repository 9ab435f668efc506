// The MIDI system of Windows, through its own MIDI API (WinMM, mmsystem.h).
// RtMidi's WinMM backend refuses a message of more than 3 bytes that does not
// begin with F0, so it cannot send a dump in blocks; this one sends every
// block as a long message of its own.
//
// The rules the system sets, kept here:
// - a long message's header and bytes stay untouched until the driver marks
//   the header done, and are unprepared only then;
// - SysEx bytes never go through midiOutShortMsg, not even a last block of
//   one to three bytes (drivers lose them);
// - a complete send ends without midiOutReset, which sends controller resets
//   on all 16 channels;
// - the input callback makes no multimedia call: it copies the bytes of each
//   buffer the driver returns into plain memory and hands the buffer to a
//   thread of the port's own, which queues it again at once; a slow reader
//   never leaves the driver short of buffers (a byte that arrives while none
//   is queued is lost, and Windows 11's MIDI service loses incoming SysEx
//   then), and enough buffers stay queued while some wait for that thread;
// - closing an input first stops that thread (no buffer is queued after),
//   then stops the input, resets it (every buffer comes back), unprepares
//   every buffer and only then closes it; no lock the callback takes is held
//   across the reset.
#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/platform_windows.h"
#include "midi/midi_system.h"
#include "midi/pacing.h"

namespace kelvorn::midi {

namespace {

using driver::platform::utf8;

// Most Windows MIDI drivers serve one program at a time.
constexpr const char* open_advice =
    "close any other program that uses it (a DAW, a librarian) and check that it is still there "
    "(kelvorn-midi --list)";

const char* direction_word(Direction direction) {
    return direction == Direction::input ? "input" : "output";
}

// The system's words for an error, without the period and blanks that end them.
std::string trimmed(const wchar_t* text) {
    std::string words = utf8(text);
    while (!words.empty() && std::strchr(". \r\n", words.back()) != nullptr) {
        words.pop_back();
    }
    return words;
}

std::string output_error(MMRESULT result) {
    std::array<wchar_t, MAXERRORLENGTH> text{};
    if (::midiOutGetErrorTextW(result, text.data(), static_cast<UINT>(text.size())) !=
        MMSYSERR_NOERROR) {
        return "MIDI error " + std::to_string(result);
    }
    return trimmed(text.data());
}

std::string input_error(MMRESULT result) {
    std::array<wchar_t, MAXERRORLENGTH> text{};
    if (::midiInGetErrorTextW(result, text.data(), static_cast<UINT>(text.size())) !=
        MMSYSERR_NOERROR) {
        return "MIDI error " + std::to_string(result);
    }
    return trimmed(text.data());
}

// The driver sets MHDR_DONE from a thread of its own.
bool done(const MIDIHDR& header) {
    return (static_cast<const volatile DWORD&>(header.dwFlags) & MHDR_DONE) != 0;
}

// ---- output ----------------------------------------------------------------

// A driver that has not finished a block by then never will.
Milliseconds block_deadline(std::size_t size) {
    return wire_time(size) * 4 + Milliseconds(2000);
}

class OutputPort final : public Port {
public:
    OutputPort(HMIDIOUT handle, HANDLE done_event, std::string name)
        : handle_(handle), done_event_(done_event), name_(std::move(name)) {}

    ~OutputPort() override {
        // A block given up is still the driver's, and the driver may still
        // signal the event for it: the handle and the event are left to it.
        if (gave_up_) {
            return;
        }
        // Every block is done: nothing is queued, and no reset is sent.
        ::midiOutClose(handle_);
        ::CloseHandle(done_event_);
    }

    OutputPort(const OutputPort&) = delete;
    OutputPort& operator=(const OutputPort&) = delete;

    // Every block is handed over as it is, one long message each: the
    // transfers make every block but a message's last a multiple of 3 bytes,
    // the USB MIDI packets an interface carries SysEx in, and splitting or
    // joining blocks here would undo that.
    void send(std::span<const std::uint8_t> block) override {
        if (gave_up_) {
            throw PortError("sending to '" + name_ +
                            "' failed: its driver still holds a block it did not finish");
        }
        // On the heap, so that a driver that never lets go of it keeps it.
        auto message = std::make_unique<Message>(block);
        MIDIHDR& header = message->header;
        MMRESULT result = ::midiOutPrepareHeader(handle_, &header, sizeof header);
        if (result != MMSYSERR_NOERROR) {
            fail(result);
        }
        result = ::midiOutLongMsg(handle_, &header, sizeof header);
        if (result != MMSYSERR_NOERROR) {
            ::midiOutUnprepareHeader(handle_, &header, sizeof header);
            fail(result);
        }
        if (!wait_until_done(header, block_deadline(block.size()))) {
            take_back(std::move(message));
            throw PortError("sending to '" + name_ + "' failed: its driver did not finish a " +
                            std::to_string(block.size()) + "-byte block within " +
                            std::to_string(block_deadline(block.size()).count() / 1000) + " s");
        }
        result = ::midiOutUnprepareHeader(handle_, &header, sizeof header);
        if (result != MMSYSERR_NOERROR) {
            give_up(std::move(message));
            fail(result);
        }
    }

    Bytes receive(TimePoint) override { throw PortError("'" + name_ + "' is an output port"); }

private:
    struct Message {
        explicit Message(std::span<const std::uint8_t> block) : bytes(block.begin(), block.end()) {
            header.lpData = reinterpret_cast<LPSTR>(bytes.data());
            header.dwBufferLength = static_cast<DWORD>(bytes.size());
            header.dwBytesRecorded = header.dwBufferLength;
        }
        Bytes bytes;
        MIDIHDR header{};
    };

    [[noreturn]] void fail(MMRESULT result) const {
        throw PortError("sending to '" + name_ + "' failed: " + output_error(result));
    }

    bool wait_until_done(const MIDIHDR& header, Milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done(header)) {
            const auto left =
                std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            // The driver signals the event for every block it finishes.
            ::WaitForSingleObject(done_event_, static_cast<DWORD>(left.count()));
        }
        return true;
    }

    // A block the driver holds past its deadline: a reset makes it hand back
    // every block (at the price of its controller resets, on a send that has
    // failed anyway). A block still not back is left to the driver.
    void take_back(std::unique_ptr<Message> message) {
        ::midiOutReset(handle_);
        if (wait_until_done(message->header, Milliseconds(1000)) &&
            ::midiOutUnprepareHeader(handle_, &message->header, sizeof message->header) ==
                MMSYSERR_NOERROR) {
            return;
        }
        give_up(std::move(message));
    }

    // Leaves a block to the driver, which may still write to it and signal
    // its event: never freed under it.
    void give_up(std::unique_ptr<Message> message) {
        (void)message.release();
        gave_up_ = true;
    }

    HMIDIOUT handle_;
    HANDLE done_event_;
    std::string name_;
    bool gave_up_ = false;
};

// ---- input -----------------------------------------------------------------

// What the driver's callback hands over to the program's thread: bytes
// copied out of the driver's buffers, short messages, and a buffer that could
// not be queued again.
class Inbox {
public:
    struct Arrival {
        Bytes bytes;          // a long message's bytes, when short_message is 0
        DWORD short_message;  // else a short message, packed
    };

    void put(Arrival arrival) {
        {
            const std::lock_guard lock(mutex_);
            if (arrivals_.size() >= capacity) {
                overflowed_ = true;
                return;
            }
            arrivals_.push_back(std::move(arrival));
        }
        arrived_.notify_one();
    }

    // A buffer the driver would not take again: the reader is told.
    void refused(MMRESULT result) {
        {
            const std::lock_guard lock(mutex_);
            if (refusal_ == MMSYSERR_NOERROR) {
                refusal_ = result;
            }
        }
        arrived_.notify_one();
    }

    struct Taken {
        std::deque<Arrival> arrivals;
        bool overflowed = false;
        MMRESULT refusal = MMSYSERR_NOERROR;
    };

    Taken take(TimePoint deadline) {
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, deadline, [this] {
            return !arrivals_.empty() || overflowed_ || refusal_ != MMSYSERR_NOERROR;
        });
        Taken taken;
        taken.arrivals.swap(arrivals_);
        taken.overflowed = overflowed_;
        taken.refusal = refusal_;
        return taken;
    }

private:
    // Far more short messages than any device sends while it sends a dump.
    static constexpr std::size_t capacity = 1 << 20;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Arrival> arrivals_;
    bool overflowed_ = false;
    MMRESULT refusal_ = MMSYSERR_NOERROR;
};

// The buffers the driver returned, on their way back to it: the callback puts
// them here, and a thread of the port's own queues each again at once, so
// that how soon the reader reads never matters to the driver.
class Requeue {
public:
    void put(MIDIHDR* header) {
        {
            const std::lock_guard lock(mutex_);
            returned_.push_back(header);
        }
        changed_.notify_one();
    }

    // Queues each returned buffer again until stop().
    void run(HMIDIIN handle, Inbox& inbox) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !returned_.empty(); });
            if (stopping_) {
                return;
            }
            MIDIHDR* header = returned_.front();
            returned_.pop_front();
            // midiInAddBuffer may wait for the driver, whose callback takes
            // this lock: it is let go meanwhile. stop() waits for the call.
            lock.unlock();
            const MMRESULT result = ::midiInAddBuffer(handle, header, sizeof *header);
            if (result != MMSYSERR_NOERROR) {
                inbox.refused(result);
            }
            lock.lock();
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MIDIHDR*> returned_;
    bool stopping_ = false;
};

// What the driver's callback is given: where to put what it gets.
struct Receiver {
    Inbox inbox;
    Requeue requeue;
};

// Runs on the driver's thread, where no other multimedia call may be made:
// it only copies, and hands the buffer on.
void CALLBACK take_input(HMIDIIN, UINT message, DWORD_PTR receiver, DWORD_PTR first, DWORD_PTR) {
    auto& to = *reinterpret_cast<Receiver*>(receiver);
    switch (message) {
        case MIM_DATA:
            to.inbox.put({{}, static_cast<DWORD>(first)});
            break;
        case MIM_LONGDATA:
        case MIM_LONGERROR: {
            auto* header = reinterpret_cast<MIDIHDR*>(first);
            const auto* data = reinterpret_cast<const std::uint8_t*>(header->lpData);
            Bytes bytes(data, data + header->dwBytesRecorded);
            header->dwBytesRecorded = 0;
            if (!bytes.empty()) {
                to.inbox.put({std::move(bytes), 0});
            }
            to.requeue.put(header);
            break;
        }
        default:
            break;
    }
}

// The bytes of a short message, by its status byte.
std::size_t short_message_size(std::uint8_t status) {
    if (status >= 0xF8 || status == 0xF6) {
        return 1;
    }
    if (status == 0xF1 || status == 0xF3 || (status & 0xE0) == 0xC0) {
        return 2;
    }
    return 3;
}

class InputPort final : public Port {
public:
    // Drivers return a buffer when it is full or at F7, and lose what arrives
    // while none is queued. Eight, so that at least four stay queued while a
    // few wait for the thread that queues them again; a dump fills three.
    static constexpr std::size_t buffer_count = 8;
    static constexpr std::size_t buffer_size = 1024;

    explicit InputPort(std::string name)
        : name_(std::move(name)), shared_(std::make_unique<Shared>()) {}

    // Opens device `index`, queues every buffer and starts it. Throws PortError.
    void open(unsigned index) {
        MMRESULT result =
            ::midiInOpen(&handle_, index, reinterpret_cast<DWORD_PTR>(&take_input),
                         reinterpret_cast<DWORD_PTR>(&shared_->receiver), CALLBACK_FUNCTION);
        if (result != MMSYSERR_NOERROR) {
            handle_ = nullptr;
            throw PortError("cannot open the input port '" + name_ + "': " + input_error(result) +
                            "; " + open_advice);
        }
        requeuing_ = std::thread([receiver = &shared_->receiver, handle = handle_] {
            receiver->requeue.run(handle, receiver->inbox);
        });
        for (Buffer& buffer : shared_->buffers) {
            buffer.header.lpData = buffer.bytes.data();
            buffer.header.dwBufferLength = static_cast<DWORD>(buffer.bytes.size());
            result = ::midiInPrepareHeader(handle_, &buffer.header, sizeof buffer.header);
            if (result != MMSYSERR_NOERROR) {
                break;
            }
            buffer.prepared = true;
            result = ::midiInAddBuffer(handle_, &buffer.header, sizeof buffer.header);
            if (result != MMSYSERR_NOERROR) {
                break;
            }
        }
        if (result == MMSYSERR_NOERROR) {
            result = ::midiInStart(handle_);
        }
        if (result != MMSYSERR_NOERROR) {
            throw PortError("cannot open the input port '" + name_ + "': " + input_error(result) +
                            "; " + open_advice);
        }
    }

    ~InputPort() override {
        if (handle_ == nullptr) {
            return;
        }
        // No buffer is queued again from here on.
        shared_->receiver.requeue.stop();
        if (requeuing_.joinable()) {
            requeuing_.join();
        }
        ::midiInStop(handle_);
        // Hands back every queued buffer through the callback, which takes the
        // inbox's and the requeue's locks: no lock is held here.
        ::midiInReset(handle_);
        for (Buffer& buffer : shared_->buffers) {
            if (buffer.prepared) {
                wait_until_returned(buffer.header);
                ::midiInUnprepareHeader(handle_, &buffer.header, sizeof buffer.header);
            }
        }
        // A driver that will not close may still fill the buffers and call
        // back with them: they and the inbox are left to it.
        if (::midiInClose(handle_) != MMSYSERR_NOERROR) {
            (void)shared_.release();
        }
    }

    InputPort(const InputPort&) = delete;
    InputPort& operator=(const InputPort&) = delete;

    void send(std::span<const std::uint8_t>) override {
        throw PortError("'" + name_ + "' is an input port");
    }

    Bytes receive(TimePoint deadline) override {
        const Inbox::Taken taken = shared_->receiver.inbox.take(deadline);
        if (taken.overflowed) {
            throw PortError("'" + name_ + "' sends more than kelvorn-midi can read");
        }
        if (taken.refusal != MMSYSERR_NOERROR) {
            throw PortError("reading from '" + name_ + "' failed: " + input_error(taken.refusal));
        }
        Bytes bytes;
        for (const Inbox::Arrival& arrival : taken.arrivals) {
            if (arrival.short_message != 0) {
                append_short_message(arrival.short_message, bytes);
            } else {
                bytes.insert(bytes.end(), arrival.bytes.begin(), arrival.bytes.end());
            }
        }
        return bytes;
    }

private:
    struct Buffer {
        MIDIHDR header{};
        std::array<char, buffer_size> bytes{};
        bool prepared = false;
    };

    static void append_short_message(DWORD message, Bytes& bytes) {
        const auto status = static_cast<std::uint8_t>(message & 0xFF);
        for (std::size_t i = 0; i < short_message_size(status); ++i) {
            bytes.push_back(static_cast<std::uint8_t>((message >> (8 * i)) & 0xFF));
        }
    }

    // After a reset the driver returns every buffer at once; a bounded wait
    // all the same.
    static void wait_until_returned(const MIDIHDR& header) {
        for (int i = 0;
             i < 1000 && (static_cast<const volatile DWORD&>(header.dwFlags) & MHDR_INQUEUE) != 0;
             ++i) {
            ::Sleep(1);
        }
    }

    // What the driver writes to and calls back with while the input is open.
    struct Shared {
        Receiver receiver;
        std::array<Buffer, buffer_count> buffers{};
    };

    std::string name_;
    std::unique_ptr<Shared> shared_;
    HMIDIIN handle_ = nullptr;
    std::thread requeuing_;
};

// ---- the system ------------------------------------------------------------

template <typename Caps>
std::string port_name(const Caps& caps) {
    return utf8(std::wstring_view(caps.szPname, ::wcsnlen(caps.szPname, MAXPNAMELEN)));
}

class WinmmSystem final : public MidiSystem {
public:
    // The pauses between blocks are counted in milliseconds: the system's
    // timer must tick that finely while the program runs.
    WinmmSystem() { ::timeBeginPeriod(1); }
    ~WinmmSystem() override { ::timeEndPeriod(1); }
    WinmmSystem(const WinmmSystem&) = delete;
    WinmmSystem& operator=(const WinmmSystem&) = delete;

    std::string display_name() const override { return "Windows MIDI"; }

    std::vector<std::string> port_names(Direction direction) override {
        std::vector<std::string> names;
        if (direction == Direction::input) {
            const UINT count = ::midiInGetNumDevs();
            for (UINT i = 0; i < count; ++i) {
                MIDIINCAPSW caps{};
                names.push_back(::midiInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR
                                    ? port_name(caps)
                                    : "MIDI input " + std::to_string(i + 1));
            }
        } else {
            const UINT count = ::midiOutGetNumDevs();
            for (UINT i = 0; i < count; ++i) {
                MIDIOUTCAPSW caps{};
                names.push_back(::midiOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR
                                    ? port_name(caps)
                                    : "MIDI output " + std::to_string(i + 1));
            }
        }
        return names;
    }

    std::unique_ptr<Port> open_port(Direction direction, unsigned index,
                                    const std::string& port_name) override {
        if (direction == Direction::input) {
            auto port = std::make_unique<InputPort>(port_name);
            port->open(index);
            return port;
        }
        const std::string cannot_open = "cannot open the " +
                                        std::string(direction_word(direction)) + " port '" +
                                        port_name + "': ";
        // The event first: a port opened without one would be left open.
        const HANDLE done_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (done_event == nullptr) {
            throw PortError(cannot_open + "no event for it; " + open_advice);
        }
        HMIDIOUT handle = nullptr;
        const MMRESULT result = ::midiOutOpen(
            &handle, index, reinterpret_cast<DWORD_PTR>(done_event), 0, CALLBACK_EVENT);
        if (result != MMSYSERR_NOERROR) {
            ::CloseHandle(done_event);
            throw PortError(cannot_open + output_error(result) + "; " + open_advice);
        }
        return std::make_unique<OutputPort>(handle, done_event, port_name);
    }

    bool sends_blocks() const override { return true; }

    std::string timed_out_words() const override {
        return "; Windows 11's new MIDI service is reported to keep SysEx from some programs' "
               "ports, so if the FCB1010 did send its dump, receive it with the page, "
               "kelvorn.html, in Chrome or Edge";
    }
};

class WinmmSystems final : public MidiSystems {
public:
    std::vector<std::string> names() const override { return {"winmm"}; }
    std::string library() const override { return "WinMM"; }
    std::unique_ptr<MidiSystem> open(const std::string&) override {
        return std::make_unique<WinmmSystem>();
    }
};

}  // namespace

std::unique_ptr<MidiSystems> computer_midi() {
    return std::make_unique<WinmmSystems>();
}

}  // namespace kelvorn::midi
