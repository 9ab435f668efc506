// A stand-in for Windows' MIDI system (winmm.dll) for kelvorn-midi's tests
// under wine, which finds no MIDI device on these machines. Put beside the
// program and loaded in place of the system's own (WINEDLLOVERRIDES=winmm=n),
// it acts as a MIDI driver would, and as strictly as Windows itself:
//
// - a few named outputs and inputs;
// - a long message comes back done only after its bytes' time on the MIDI
//   wire (3125 bytes a second), after the last one handed over;
// - an input delivers what the device sends at wire speed into the buffers
//   queued for it: a buffer comes back when it is full or at F7, and a byte
//   that comes while no buffer is queued is lost;
// - a block within a SysEx message that is no multiple of 3 bytes, which a
//   USB MIDI interface cannot carry in whole packets, is written to the log
//   as misuse;
// - misuse is answered with the error Windows gives and written to the log:
//   a header used unprepared or while the driver holds it, a close with
//   buffers queued or headers prepared, SysEx bytes through midiOutShortMsg,
//   bytes changed while the driver holds them, and any call from inside the
//   driver's callback that the system forbids there.
//
// With answer=yes the device answers each whole SysEx message it takes with
// an empty one (F0 F7), as owners report of a device that refused a dump.
//
// A second mode is a weak interface: a long message is done at once and goes
// into a 64-byte buffer that empties at wire speed, dropping what does not
// fit. With loopback on, what reaches the wire comes back on the input, as
// through a cable from the interface's MIDI OUT to its own MIDI IN.
//
// Faults of a driver can be made on purpose, each by a setting: a long
// message that fails (fail_long=N, the Nth from 1), an added buffer that
// fails (fail_add_buffer=N, counting those added as an input opens), and a
// driver that keeps a block past any deadline (keep_block=N), until a reset
// or, with keep_through_reset=yes, for good.
//
// A slow reader can be made too (slow_reader=MS): as the device begins to
// send, the thread that opened the input does not run for MS milliseconds,
// as a program's thread that is busy elsewhere or starved by the system.
// Whatever that thread would do for the driver meanwhile waits.
//
// Everything it needs and tells lives in the folder of the DLL:
//   winmm-stand-in.txt  its settings, one "key=value" a line: mode=wire|weak,
//                       loopback=yes, answer=yes, outputs=A|B, inputs=A|B, busy=NAME,
//                       slow_reader=MS and the faults above
//   winmm-stand-in.log  what happened, one line each (see log_line below)
//   device-sends.syx    bytes that the device sends as soon as an input runs;
//                       the stand-in takes the file away when it has them
// Defines the functions that mmsystem.h declares as imported.
#define _WINMM_
#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../weak_interface.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kelvorn::midi::test::WeakInterface;

constexpr std::int64_t microseconds_per_byte = 1'000'000 / WeakInterface::wire_bytes_per_second;

// ---- the settings, the folder and the log ----------------------------------

std::wstring folder;  // the DLL's own, with its final backslash

struct Settings {
    bool weak = false;
    bool loopback = false;
    bool answer = false;
    std::vector<std::wstring> outputs = {L"Microsoft GS Wavetable Synth", L"FCB1010 stand-in"};
    std::vector<std::wstring> inputs = {L"FCB1010 stand-in"};
    std::wstring busy;  // a device that refuses to open, as one in use
    // The faults made on purpose; 0 for none.
    std::size_t fail_long = 0;
    std::size_t fail_add_buffer = 0;
    std::size_t keep_block = 0;
    bool keep_through_reset = false;
    // How long the thread that opened an input stops as the device begins
    // to send; 0 for not at all.
    DWORD slow_reader_ms = 0;
};

// How many long messages and added buffers the program handed over so far.
std::size_t long_messages = 0;
std::size_t added_buffers = 0;

std::size_t count_in(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

Settings settings;

std::wstring wide(const std::string& utf8) {
    std::wstring text(utf8.size(), L'\0');
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(size, 0)));
    return text;
}

std::vector<std::wstring> names_in(const std::string& list) {
    std::vector<std::wstring> names;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        const std::size_t bar = std::min(list.find('|', begin), list.size());
        if (bar > begin) {
            names.push_back(wide(list.substr(begin, bar - begin)));
        }
        begin = bar + 1;
    }
    return names;
}

bool read_file(const std::wstring& path, std::string& bytes) {
    FILE* file = ::_wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        return false;
    }
    bytes.clear();
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return true;
}

void read_settings() {
    std::string text;
    if (!read_file(folder + L"winmm-stand-in.txt", text)) {
        return;
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "mode") {
            settings.weak = value == "weak";
        } else if (key == "loopback") {
            settings.loopback = value == "yes";
        } else if (key == "answer") {
            settings.answer = value == "yes";
        } else if (key == "outputs") {
            settings.outputs = names_in(value);
        } else if (key == "inputs") {
            settings.inputs = names_in(value);
        } else if (key == "busy") {
            settings.busy = wide(value);
        } else if (key == "fail_long") {
            settings.fail_long = count_in(value);
        } else if (key == "fail_add_buffer") {
            settings.fail_add_buffer = count_in(value);
        } else if (key == "keep_block") {
            settings.keep_block = count_in(value);
        } else if (key == "slow_reader") {
            settings.slow_reader_ms = static_cast<DWORD>(count_in(value));
        } else if (key == "keep_through_reset") {
            settings.keep_through_reset = value == "yes";
        }
    }
}

std::int64_t now_us() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    ::QueryPerformanceCounter(&count);
    return count.QuadPart / frequency.QuadPart * 1'000'000 +
           count.QuadPart % frequency.QuadPart * 1'000'000 / frequency.QuadPart;
}

std::mutex log_mutex;

// One line of the log:
//   out DEVICE MICROSECONDS HEX   a long message's bytes that reached the device
//   dropped DEVICE N              bytes of a long message that did not fit
//   short DEVICE HEX              a short message
//   reset DEVICE                  midiOutReset: controller resets on 16 channels
//   lost N                        bytes the device sent while no buffer was queued
//   fewest queued N               the fewest buffers queued while the device sent,
//                                 after each byte it sent, once it has sent all
//   misuse WHAT                   a call that Windows refuses or forbids
void log_line(const std::string& line) {
    const std::lock_guard lock(log_mutex);
    FILE* log = ::_wfopen((folder + L"winmm-stand-in.log").c_str(), L"ab");
    if (log != nullptr) {
        std::fputs((line + "\n").c_str(), log);
        std::fclose(log);
    }
}

std::string hex(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// ---- the driver's state ----------------------------------------------------

// The one lock of the driver's state. It is never held while the program's
// callback runs.
std::recursive_mutex driver_lock;

// True on a thread while it runs the program's callback.
thread_local bool in_callback = false;

struct Callback {
    DWORD kind = CALLBACK_NULL;
    DWORD_PTR target = 0;
    DWORD_PTR instance = 0;
};

struct Notice {
    Callback callback;
    HANDLE handle;
    UINT message;
    DWORD_PTR first;
    DWORD_PTR second;
};

// Callbacks are made once the lock is let go.
std::vector<Notice> notices;

void notify(const Callback& callback, HANDLE handle, UINT message, DWORD_PTR first = 0,
            DWORD_PTR second = 0) {
    notices.push_back({callback, handle, message, first, second});
}

// One thread at a time delivers, so that notices keep their order.
std::mutex delivery_lock;

void deliver_notices() {
    const std::lock_guard delivering(delivery_lock);
    std::vector<Notice> due;
    {
        const std::lock_guard lock(driver_lock);
        due.swap(notices);
    }
    for (const Notice& notice : due) {
        if (notice.callback.kind == CALLBACK_EVENT) {
            ::SetEvent(reinterpret_cast<HANDLE>(notice.callback.target));
        } else if (notice.callback.kind == CALLBACK_FUNCTION) {
            in_callback = true;
            reinterpret_cast<void(CALLBACK*)(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(
                notice.callback.target)(notice.handle, notice.message, notice.callback.instance,
                                        notice.first, notice.second);
            in_callback = false;
        }
    }
}

struct Held {
    MIDIHDR* header;
    Bytes bytes;          // as they were handed over
    std::int64_t due_us;  // when the driver is done with them
    bool kept = false;    // a fault: the driver keeps them past any deadline
};

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

struct Output {
    UINT device;
    Callback callback;
    std::set<MIDIHDR*> prepared;
    std::deque<Held> queue;
    std::int64_t wire_free_us = 0;
    WeakInterface weak;
};

struct Scheduled {
    std::uint8_t byte;
    std::int64_t due_us;
};

struct Input {
    UINT device;
    Callback callback;
    std::set<MIDIHDR*> prepared;
    std::deque<MIDIHDR*> queue;
    bool started = false;
    std::deque<Scheduled> coming;  // what the device sends, in order
    std::int64_t wire_free_us = 0;
    bool in_sysex = false;
    Bytes short_message;
    std::size_t lost = 0;
    bool receiving = false;  // bytes came since the device last sent all it had
    std::size_t fewest_queued = 0;
    DWORD opener = 0;  // the thread that opened the input
};

std::map<HMIDIOUT, std::unique_ptr<Output>> outputs;
std::map<HMIDIIN, std::unique_ptr<Input>> inputs;
std::uintptr_t next_handle = 0x1000;

void misuse(const std::string& what) {
    log_line("misuse " + what);
}

// True, after a line in the log, when the program calls `function` from
// inside the callback, where the system forbids it.
bool forbidden_in_callback(const char* function) {
    if (in_callback) {
        misuse(std::string(function) + " called from inside the driver's callback");
        return true;
    }
    return false;
}

bool header_size_wrong(UINT size) {
    return size != sizeof(MIDIHDR);
}

Output* output_of(HMIDIOUT handle) {
    const auto found = outputs.find(handle);
    return found == outputs.end() ? nullptr : found->second.get();
}

Input* input_of(HMIDIIN handle) {
    const auto found = inputs.find(handle);
    return found == inputs.end() ? nullptr : found->second.get();
}

// The input that a loopback cable feeds from `output`: the open input of the
// same name.
// The input of the output's own device, when it has one and runs.
Input* input_of_same_device(const Output& output) {
    if (output.device >= settings.outputs.size()) {
        return nullptr;
    }
    for (auto& [handle, input] : inputs) {
        if (input->device < settings.inputs.size() &&
            settings.inputs[input->device] == settings.outputs[output.device]) {
            return input.get();
        }
    }
    return nullptr;
}

// The device's bytes on the input's wire, one every 320 microseconds.
Input* looped_back_to(const Output& output) {
    return settings.loopback ? input_of_same_device(output) : nullptr;
}

// The device's answer to a message that ends in F7 at `end_us`.
Input* answering(const Output& output, const Bytes& bytes) {
    return settings.answer && !bytes.empty() && bytes.back() == 0xF7 ? input_of_same_device(output)
                                                                     : nullptr;
}

void schedule(Input& input, const Bytes& bytes, std::int64_t from_us) {
    std::int64_t at = std::max(from_us, input.wire_free_us);
    for (const std::uint8_t byte : bytes) {
        at += microseconds_per_byte;
        input.coming.push_back({byte, at});
    }
    input.wire_free_us = at;
}

// ---- the driver's thread ---------------------------------------------------

void return_buffer(HMIDIIN handle, Input& input, UINT message = MIM_LONGDATA) {
    MIDIHDR* header = input.queue.front();
    input.queue.pop_front();
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    notify(input.callback, handle, message, reinterpret_cast<DWORD_PTR>(header),
           static_cast<DWORD_PTR>(now_us() / 1000));
}

std::size_t short_message_size(std::uint8_t status) {
    if (status == 0xF6) {
        return 1;
    }
    if (status == 0xF1 || status == 0xF3 || (status & 0xE0) == 0xC0) {
        return 2;
    }
    return 3;
}

void put_in_buffer(HMIDIIN handle, Input& input, std::uint8_t byte) {
    if (input.queue.empty()) {
        ++input.lost;
        return;
    }
    if (input.lost > 0) {
        log_line("lost " + std::to_string(input.lost));
        input.lost = 0;
    }
    MIDIHDR& header = *input.queue.front();
    header.lpData[header.dwBytesRecorded++] = static_cast<char>(byte);
    if (byte == 0xF7 || header.dwBytesRecorded == header.dwBufferLength) {
        return_buffer(handle, input);
    }
}

// One byte from the device's wire, as a driver's MIDI parser takes it.
void take_byte(HMIDIIN handle, Input& input, std::uint8_t byte) {
    if (byte >= 0xF8) {
        notify(input.callback, handle, MIM_DATA, byte, static_cast<DWORD_PTR>(now_us() / 1000));
        return;
    }
    if (byte == 0xF0 || (input.in_sysex && (byte & 0x80) == 0) ||
        (input.in_sysex && byte == 0xF7)) {
        input.in_sysex = byte != 0xF7;
        put_in_buffer(handle, input, byte);
        return;
    }
    if (input.in_sysex) {
        // Another status byte breaks the message off: its buffer comes back.
        input.in_sysex = false;
        if (!input.queue.empty() && input.queue.front()->dwBytesRecorded > 0) {
            return_buffer(handle, input, MIM_LONGERROR);
        }
    }
    if ((byte & 0x80) != 0) {
        input.short_message.assign(1, byte);
    } else if (!input.short_message.empty()) {
        input.short_message.push_back(byte);
    }
    if (!input.short_message.empty() &&
        input.short_message.size() == short_message_size(input.short_message.front())) {
        DWORD packed = 0;
        for (std::size_t i = 0; i < input.short_message.size(); ++i) {
            packed |= static_cast<DWORD>(input.short_message[i]) << (8 * i);
        }
        notify(input.callback, handle, MIM_DATA, packed, static_cast<DWORD_PTR>(now_us() / 1000));
        input.short_message.clear();
    }
}

void finish_output(HMIDIOUT handle, Output& output, std::int64_t now) {
    while (!output.queue.empty() && output.queue.front().due_us <= now) {
        Held held = std::move(output.queue.front());
        output.queue.pop_front();
        MIDIHDR& header = *held.header;
        if (!std::equal(held.bytes.begin(), held.bytes.end(),
                        reinterpret_cast<const std::uint8_t*>(header.lpData))) {
            misuse("the bytes of a long message changed while the driver held them");
        }
        header.dwFlags = (header.dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
        notify(output.callback, reinterpret_cast<HANDLE>(handle), MOM_DONE,
               reinterpret_cast<DWORD_PTR>(&header));
    }
    if (settings.weak) {
        output.weak.advance(now);
        const Bytes on_wire = output.weak.collect();
        if (Input* input = looped_back_to(output); input != nullptr && !on_wire.empty()) {
            schedule(*input, on_wire, now - microseconds_per_byte);
        }
    }
}

// The thread a slow reader stops, and for how long. Stopped and started
// again from a thread of its own that takes no lock of the process: the
// stopped thread may hold one (the heap's, say) that the driver's thread
// waits for meanwhile.
DWORD stopped_thread = 0;

DWORD WINAPI stop_reader(void*) {
    const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, stopped_thread);
    if (thread == nullptr) {
        return 1;
    }
    ::SuspendThread(thread);
    ::Sleep(settings.slow_reader_ms);
    ::ResumeThread(thread);
    ::CloseHandle(thread);
    return 0;
}

void slow_down_reader(const Input& input) {
    if (settings.slow_reader_ms == 0 || input.opener == 0) {
        return;
    }
    stopped_thread = input.opener;
    const HANDLE thread = ::CreateThread(nullptr, 0, stop_reader, nullptr, 0, nullptr);
    if (thread != nullptr) {
        ::CloseHandle(thread);
    }
}

void take_what_the_device_sends(std::int64_t now) {
    const std::wstring path = folder + L"device-sends.syx";
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    for (auto& [handle, input] : inputs) {
        std::string bytes;
        if (input->started && read_file(path, bytes) && ::DeleteFileW(path.c_str())) {
            schedule(*input, Bytes(bytes.begin(), bytes.end()), now);
            slow_down_reader(*input);
        }
        return;  // the device is cabled to the first input
    }
}

void deliver_input(std::int64_t now) {
    for (auto& [handle, input] : inputs) {
        while (!input->coming.empty() && input->coming.front().due_us <= now) {
            const std::uint8_t byte = input->coming.front().byte;
            input->coming.pop_front();
            if (input->started) {
                take_byte(handle, *input, byte);
                input->fewest_queued = input->receiving
                                           ? std::min(input->fewest_queued, input->queue.size())
                                           : input->queue.size();
                input->receiving = true;
            }
        }
        // The device has sent all it had: the bytes lost are counted, and
        // the fewest buffers it found queued.
        if (input->coming.empty() && input->lost > 0) {
            log_line("lost " + std::to_string(input->lost));
            input->lost = 0;
        }
        if (input->coming.empty() && input->receiving) {
            log_line("fewest queued " + std::to_string(input->fewest_queued));
            input->receiving = false;
        }
    }
}

DWORD WINAPI run_driver(void*) {
    for (;;) {
        {
            const std::lock_guard lock(driver_lock);
            const std::int64_t now = now_us();
            for (auto& [handle, output] : outputs) {
                finish_output(handle, *output, now);
            }
            take_what_the_device_sends(now);
            deliver_input(now);
        }
        deliver_notices();
        ::Sleep(1);
    }
}

void start_driver() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::array<wchar_t, MAX_PATH> path{};
        HMODULE self = nullptr;
        ::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&start_driver), &self);
        const DWORD length = ::GetModuleFileNameW(self, path.data(), MAX_PATH);
        folder.assign(path.data(), length);
        folder.erase(folder.find_last_of(L"\\/") + 1);
        read_settings();
        const HANDLE thread = ::CreateThread(nullptr, 0, run_driver, nullptr, 0, nullptr);
        ::CloseHandle(thread);
    });
}

// A callback kind that no flags give: the stand-in answers it with
// MMSYSERR_INVALPARAM.
constexpr DWORD invalid_callback = 0xFFFFFFFF;

Callback callback_of(DWORD_PTR target, DWORD_PTR instance, DWORD flags) {
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION && kind != CALLBACK_EVENT) {
        return {invalid_callback, 0, 0};
    }
    return {kind, target, instance};
}

template <typename Caps>
void fill_caps(Caps& caps, const std::wstring& name) {
    caps = Caps{};
    caps.wMid = 1;  // Microsoft
    caps.wPid = 1;
    caps.vDriverVersion = 0x0100;
    const std::size_t size = std::min<std::size_t>(name.size(), MAXPNAMELEN - 1);
    std::copy_n(name.begin(), size, caps.szPname);
    caps.szPname[size] = L'\0';
}

// Windows' own words for the errors the stand-in gives.
UINT error_text(MMRESULT error, LPWSTR text, UINT size) {
    static const std::map<MMRESULT, const wchar_t*> texts = {
        {MMSYSERR_NOERROR, L"The specified command was carried out."},
        {MMSYSERR_ERROR, L"Undefined external error."},
        {MMSYSERR_BADDEVICEID, L"A device ID has been used that is out of range for your system."},
        {MMSYSERR_ALLOCATED,
         L"The specified device is already in use.  Wait until it is free, and then try again."},
        {MMSYSERR_INVALHANDLE, L"The specified device handle is invalid."},
        {MMSYSERR_NODRIVER, L"There is no driver installed on your system."},
        {MMSYSERR_NOMEM,
         L"There is not enough memory available for this task.  Quit one or more applications "
         L"to increase available memory, and then try again."},
        {MMSYSERR_NOTSUPPORTED,
         L"This function is not supported.  Use the Capabilities function to determine which "
         L"functions and messages the driver supports."},
        {MMSYSERR_INVALFLAG, L"An invalid flag was passed to a system function."},
        {MMSYSERR_INVALPARAM, L"An invalid parameter was passed to a system function."},
        {MIDIERR_UNPREPARED,
         L"The header is not prepared.  Use the Prepare function to prepare the header, and then "
         L"try again."},
        {MIDIERR_STILLPLAYING,
         L"This operation cannot be performed while media data is still playing.  Reset the "
         L"device, or wait until the data is finished playing."},
    };
    const auto found = texts.find(error);
    if (found == texts.end() || text == nullptr || size == 0) {
        return MMSYSERR_BADERRNUM;
    }
    const std::wstring words = found->second;
    const std::size_t length = std::min<std::size_t>(words.size(), size - 1);
    std::copy_n(words.begin(), length, text);
    text[length] = L'\0';
    return MMSYSERR_NOERROR;
}

}  // namespace

// ---- the exported functions ------------------------------------------------

// What both directions' functions do alike: open, close, prepare and
// unprepare work on the same kind of port record, whose `prepared` set and
// `queue` the driver keeps.
template <typename Port, typename Handle>
using Ports = std::map<Handle, std::unique_ptr<Port>>;

template <typename Port, typename Handle>
MMRESULT open_port(Ports<Port, Handle>& ports, const std::vector<std::wstring>& names,
                   Handle* handle, UINT device, const Callback& callback, UINT open_message) {
    {
        const std::lock_guard lock(driver_lock);
        if (device >= names.size()) {
            return MMSYSERR_BADDEVICEID;
        }
        if (handle == nullptr || callback.kind == invalid_callback) {
            return MMSYSERR_INVALPARAM;
        }
        const bool in_use = std::any_of(ports.begin(), ports.end(), [&](const auto& open) {
            return open.second->device == device;
        });
        if (in_use || names[device] == settings.busy) {
            return MMSYSERR_ALLOCATED;
        }
        *handle = reinterpret_cast<Handle>(next_handle++);
        auto port = std::make_unique<Port>();
        port->device = device;
        port->callback = callback;
        ports[*handle] = std::move(port);
        notify(callback, reinterpret_cast<HANDLE>(*handle), open_message);
    }
    deliver_notices();
    return MMSYSERR_NOERROR;
}

// `queued` names what the port's queue holds, for the misuse line.
template <typename Port, typename Handle>
MMRESULT close_port(Ports<Port, Handle>& ports, Handle handle, const std::string& function,
                    const std::string& queued, UINT close_message) {
    {
        const std::lock_guard lock(driver_lock);
        const auto found = ports.find(handle);
        if (found == ports.end()) {
            misuse(function + " of a handle that is not open");
            return MMSYSERR_INVALHANDLE;
        }
        const Port& port = *found->second;
        if (!port.queue.empty()) {
            misuse(function + " while " + std::to_string(port.queue.size()) + " " + queued +
                   " queued");
            return MIDIERR_STILLPLAYING;
        }
        if (!port.prepared.empty()) {
            misuse(function + " with " + std::to_string(port.prepared.size()) +
                   " headers still prepared");
        }
        notify(port.callback, reinterpret_cast<HANDLE>(handle), close_message);
        ports.erase(found);
    }
    deliver_notices();
    return MMSYSERR_NOERROR;
}

template <typename Port>
MMRESULT prepare_header(Port* port, LPMIDIHDR header, UINT size) {
    if (port == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || header_size_wrong(size) || header->lpData == nullptr ||
        header->dwBufferLength == 0 || header->dwBufferLength > 65536) {
        return MMSYSERR_INVALPARAM;
    }
    header->dwFlags |= MHDR_PREPARED;
    port->prepared.insert(header);
    return MMSYSERR_NOERROR;
}

// `held` is the misuse line for a header the driver has not given back.
template <typename Port>
MMRESULT unprepare_header(Port* port, LPMIDIHDR header, UINT size, const std::string& held) {
    if (port == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || header_size_wrong(size)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->dwFlags & MHDR_INQUEUE) != 0) {
        misuse(held);
        return MIDIERR_STILLPLAYING;
    }
    header->dwFlags &= ~MHDR_PREPARED;
    port->prepared.erase(header);
    return MMSYSERR_NOERROR;
}

extern "C" {

UINT WINAPI midiOutGetNumDevs() {
    start_driver();
    return static_cast<UINT>(settings.outputs.size());
}

UINT WINAPI midiInGetNumDevs() {
    start_driver();
    return static_cast<UINT>(settings.inputs.size());
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR device, LPMIDIOUTCAPSW caps, UINT size) {
    start_driver();
    if (device >= settings.outputs.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    if (caps == nullptr || size < sizeof(MIDIOUTCAPSW)) {
        return MMSYSERR_INVALPARAM;
    }
    fill_caps(*caps, settings.outputs[device]);
    caps->wTechnology = MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR device, LPMIDIINCAPSW caps, UINT size) {
    start_driver();
    if (device >= settings.inputs.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    if (caps == nullptr || size < sizeof(MIDIINCAPSW)) {
        return MMSYSERR_INVALPARAM;
    }
    fill_caps(*caps, settings.inputs[device]);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutGetErrorTextW(MMRESULT error, LPWSTR text, UINT size) {
    return error_text(error, text, size);
}

MMRESULT WINAPI midiInGetErrorTextW(MMRESULT error, LPWSTR text, UINT size) {
    return error_text(error, text, size);
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT device, DWORD_PTR target, DWORD_PTR instance,
                            DWORD flags) {
    start_driver();
    if (forbidden_in_callback("midiOutOpen")) {
        return MMSYSERR_ERROR;
    }
    return open_port(outputs, settings.outputs, handle, device,
                     callback_of(target, instance, flags), MOM_OPEN);
}

MMRESULT WINAPI midiOutClose(HMIDIOUT handle) {
    if (forbidden_in_callback("midiOutClose")) {
        return MMSYSERR_ERROR;
    }
    return close_port(outputs, handle, "midiOutClose", "long messages are", MOM_CLOSE);
}

MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
    if (forbidden_in_callback("midiOutPrepareHeader")) {
        return MMSYSERR_ERROR;
    }
    const std::lock_guard lock(driver_lock);
    return prepare_header(output_of(handle), header, size);
}

MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
    if (forbidden_in_callback("midiOutUnprepareHeader")) {
        return MMSYSERR_ERROR;
    }
    const std::lock_guard lock(driver_lock);
    return unprepare_header(output_of(handle), header, size,
                            "midiOutUnprepareHeader while the driver holds the header");
}

// Allowed inside the callback, as Windows allows it there.
MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
    const std::lock_guard lock(driver_lock);
    Output* output = output_of(handle);
    if (output == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || header_size_wrong(size)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->dwFlags & MHDR_PREPARED) == 0 || output->prepared.count(header) == 0) {
        misuse("midiOutLongMsg with a header that is not prepared");
        return MIDIERR_UNPREPARED;
    }
    if ((header->dwFlags & MHDR_INQUEUE) != 0) {
        misuse("midiOutLongMsg with a header the driver still holds");
        return MIDIERR_STILLPLAYING;
    }
    if (++long_messages == settings.fail_long) {
        return MMSYSERR_NOMEM;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(header->lpData);
    const Bytes bytes(data, data + header->dwBufferLength);
    // A USB MIDI interface carries SysEx in packets of three bytes, and only
    // a message's last may hold fewer.
    if (bytes.size() % 3 != 0 && bytes.back() != 0xF7) {
        misuse("midiOutLongMsg with a block of " + std::to_string(bytes.size()) +
               " bytes that is no multiple of 3 and does not end its message");
    }
    const std::int64_t now = now_us();
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    std::size_t through = bytes.size();
    std::int64_t due = now;
    if (settings.weak) {
        through = output->weak.take(bytes, now);
    } else {
        const std::int64_t start = std::max(now, output->wire_free_us);
        due = start + static_cast<std::int64_t>(bytes.size()) * microseconds_per_byte;
        output->wire_free_us = due;
        if (Input* input = looped_back_to(*output); input != nullptr) {
            schedule(*input, bytes, start);
        }
        if (Input* input = answering(*output, bytes); input != nullptr) {
            schedule(*input, Bytes{0xF0, 0xF7}, due);
        }
    }
    const bool kept = long_messages == settings.keep_block;
    output->queue.push_back({header, bytes, kept ? never : due, kept});
    log_line("out " + std::to_string(output->device) + " " + std::to_string(now) + " " +
             hex(bytes.data(), through));
    if (through < bytes.size()) {
        log_line("dropped " + std::to_string(output->device) + " " +
                 std::to_string(bytes.size() - through));
    }
    return MMSYSERR_NOERROR;
}

// Allowed inside the callback, as Windows allows it there.
MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message) {
    const std::lock_guard lock(driver_lock);
    Output* output = output_of(handle);
    if (output == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    const auto status = static_cast<std::uint8_t>(message & 0xFF);
    if (status == 0xF0 || status == 0xF7 || (status & 0x80) == 0) {
        misuse("midiOutShortMsg with SysEx bytes, which drivers lose");
    }
    std::uint8_t bytes[3] = {status, static_cast<std::uint8_t>(message >> 8),
                             static_cast<std::uint8_t>(message >> 16)};
    log_line("short " + std::to_string(output->device) + " " + hex(bytes, 3));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutReset(HMIDIOUT handle) {
    if (forbidden_in_callback("midiOutReset")) {
        return MMSYSERR_ERROR;
    }
    {
        const std::lock_guard lock(driver_lock);
        Output* output = output_of(handle);
        if (output == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        log_line("reset " + std::to_string(output->device));
        for (Held& held : output->queue) {
            if (!(held.kept && settings.keep_through_reset)) {
                held.due_us = 0;
            }
        }
        finish_output(handle, *output, now_us());
    }
    deliver_notices();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT device, DWORD_PTR target, DWORD_PTR instance,
                           DWORD flags) {
    start_driver();
    if (forbidden_in_callback("midiInOpen")) {
        return MMSYSERR_ERROR;
    }
    const MMRESULT result = open_port(inputs, settings.inputs, handle, device,
                                      callback_of(target, instance, flags), MIM_OPEN);
    if (result == MMSYSERR_NOERROR) {
        const std::lock_guard lock(driver_lock);
        if (Input* input = input_of(*handle); input != nullptr) {
            input->opener = ::GetCurrentThreadId();
        }
    }
    return result;
}

MMRESULT WINAPI midiInClose(HMIDIIN handle) {
    if (forbidden_in_callback("midiInClose")) {
        return MMSYSERR_ERROR;
    }
    return close_port(inputs, handle, "midiInClose", "buffers are", MIM_CLOSE);
}

MMRESULT WINAPI midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
    if (forbidden_in_callback("midiInPrepareHeader")) {
        return MMSYSERR_ERROR;
    }
    const std::lock_guard lock(driver_lock);
    return prepare_header(input_of(handle), header, size);
}

MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
    if (forbidden_in_callback("midiInUnprepareHeader")) {
        return MMSYSERR_ERROR;
    }
    const std::lock_guard lock(driver_lock);
    return unprepare_header(input_of(handle), header, size,
                            "midiInUnprepareHeader while the buffer is queued");
}

MMRESULT WINAPI midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size) {
    if (forbidden_in_callback("midiInAddBuffer")) {
        return MMSYSERR_ERROR;
    }
    const std::lock_guard lock(driver_lock);
    Input* input = input_of(handle);
    if (input == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || header_size_wrong(size)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->dwFlags & MHDR_PREPARED) == 0 || input->prepared.count(header) == 0) {
        misuse("midiInAddBuffer with a header that is not prepared");
        return MIDIERR_UNPREPARED;
    }
    if ((header->dwFlags & MHDR_INQUEUE) != 0) {
        misuse("midiInAddBuffer with a buffer that is already queued");
        return MIDIERR_STILLPLAYING;
    }
    if (++added_buffers == settings.fail_add_buffer) {
        return MMSYSERR_NOMEM;
    }
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    input->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInStart(HMIDIIN handle) {
    if (forbidden_in_callback("midiInStart")) {
        return MMSYSERR_ERROR;
    }
    const std::lock_guard lock(driver_lock);
    Input* input = input_of(handle);
    if (input == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    input->started = true;
    return MMSYSERR_NOERROR;
}

// Stops the input; a buffer that holds bytes comes back, empty ones stay queued.
MMRESULT WINAPI midiInStop(HMIDIIN handle) {
    if (forbidden_in_callback("midiInStop")) {
        return MMSYSERR_ERROR;
    }
    {
        const std::lock_guard lock(driver_lock);
        Input* input = input_of(handle);
        if (input == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        input->started = false;
        input->in_sysex = false;
        if (!input->queue.empty() && input->queue.front()->dwBytesRecorded > 0) {
            return_buffer(reinterpret_cast<HMIDIIN>(handle), *input);
        }
    }
    deliver_notices();
    return MMSYSERR_NOERROR;
}

// Stops the input and hands back every queued buffer.
MMRESULT WINAPI midiInReset(HMIDIIN handle) {
    if (forbidden_in_callback("midiInReset")) {
        return MMSYSERR_ERROR;
    }
    {
        const std::lock_guard lock(driver_lock);
        Input* input = input_of(handle);
        if (input == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        input->started = false;
        input->in_sysex = false;
        while (!input->queue.empty()) {
            return_buffer(handle, *input);
        }
    }
    deliver_notices();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT) {
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT) {
    return TIMERR_NOERROR;
}

}  // extern "C"
