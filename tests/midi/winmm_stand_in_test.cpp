// The stand-in winmm.dll is as strict as Windows: each misuse the system
// refuses or forbids is answered with the system's error and logged, so a
// program that passes the end-to-end tests keeps the rules. Each case loads a
// copy of its own (its driver state is the DLL's), under another name than the
// system's, so that wine loads it as it is.
#include <windows.h>

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/files.h"

namespace kelvorn::midi::test {
namespace {

using kelvorn::test::TempDir;

// Calls the DLL's MIDI functions directly and checks both the error each call returns and the line
// it leaves in a log. The fixture first builds a StandInLibrary, which loads the DLL from a
// temporary folder, then a Midi, which looks up the entry points in it. The folder is also the
// channel to the driver: its log is read there, and bytes for it to deliver as input are put there
// as a file. Headers complete in the driver's own time, so the cases poll MHDR_DONE before they
// release one. The accepted order is open, prepare, queue, wait or reset, unprepare, close; calls
// outside it are made on purpose.
class StandInLibrary {
public:
    StandInLibrary() {
        const std::string copy = dir / "winmm-stand-in.dll";
        std::filesystem::copy_file(kelvorn::test::fs_path(KELVORN_WINMM_STAND_IN),
                                   kelvorn::test::fs_path(copy));
        module_ = ::LoadLibraryW(kelvorn::test::fs_path(copy).c_str());
    }

    bool loaded() const { return module_ != nullptr; }

    template <typename Function>
    Function* function(const char* name) const {
        // The step through void* keeps compilers from warning about a cast between unrelated
        // function types. Nothing checks that Function matches the export, so the alias given must
        // have its exact signature and calling convention.
        return reinterpret_cast<Function*>(
            reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }

    std::string log() const {
        const std::string path = dir / "winmm-stand-in.log";
        // No log file yet counts as an empty log, so a case can ask before anything has been
        // logged.
        return kelvorn::test::exists(path) ? kelvorn::test::read_file(path) : "";
    }

    // Hands the driver bytes as if the device had sent them. They are written under another name
    // and then renamed within the folder, so that device-sends.syx never appears half written.
    void device_sends(const std::string& bytes) const {
        kelvorn::test::write_file(dir / "part", bytes);
        std::filesystem::rename(kelvorn::test::fs_path(dir / "part"),
                                kelvorn::test::fs_path(dir / "device-sends.syx"));
    }

    TempDir dir;

private:
    HMODULE module_ = nullptr;
};

using OutOpen = MMRESULT WINAPI(LPHMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD);
using OutHeader = MMRESULT WINAPI(HMIDIOUT, LPMIDIHDR, UINT);
using OutClose = MMRESULT WINAPI(HMIDIOUT);
using OutShort = MMRESULT WINAPI(HMIDIOUT, DWORD);
using InOpen = MMRESULT WINAPI(LPHMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD);
using InHeader = MMRESULT WINAPI(HMIDIIN, LPMIDIHDR, UINT);
using InHandle = MMRESULT WINAPI(HMIDIIN);

// The functions of one stand-in, by the names programs import.
struct Midi {
    // Needs a loaded library to give usable pointers. A name that is not exported gives null here
    // and shows only when it is called.
    explicit Midi(const StandInLibrary& library)
        : out_open(library.function<OutOpen>("midiOutOpen")),
          out_prepare(library.function<OutHeader>("midiOutPrepareHeader")),
          out_unprepare(library.function<OutHeader>("midiOutUnprepareHeader")),
          out_long(library.function<OutHeader>("midiOutLongMsg")),
          out_short(library.function<OutShort>("midiOutShortMsg")),
          out_close(library.function<OutClose>("midiOutClose")),
          in_open(library.function<InOpen>("midiInOpen")),
          in_prepare(library.function<InHeader>("midiInPrepareHeader")),
          in_unprepare(library.function<InHeader>("midiInUnprepareHeader")),
          in_add(library.function<InHeader>("midiInAddBuffer")),
          in_start(library.function<InHandle>("midiInStart")),
          in_reset(library.function<InHandle>("midiInReset")),
          in_close(library.function<InHandle>("midiInClose")) {}

    OutOpen* out_open;
    OutHeader* out_prepare;
    OutHeader* out_unprepare;
    OutHeader* out_long;
    OutShort* out_short;
    OutClose* out_close;
    InOpen* in_open;
    InHeader* in_prepare;
    InHeader* in_unprepare;
    InHeader* in_add;
    InHandle* in_start;
    InHandle* in_reset;
    InHandle* in_close;
};

constexpr UINT device = 1;  // "FCB1010 stand-in"
// The size that the header functions take as their last argument.
constexpr UINT size = sizeof(MIDIHDR);

// A SysEx message with its header: F0, filler bytes of 11, then F7, so a length of 3 gives F0 11
// F7. The length must be at least 2, or the F7 overwrites the F0. The header points into this
// object's own string, so a copy's header would still point at the original's bytes.
struct Message {
    explicit Message(std::size_t length) : bytes(length, 0x11) {
        bytes.front() = static_cast<char>(0xF0);
        bytes.back() = static_cast<char>(0xF7);
        header.lpData = bytes.data();
        header.dwBufferLength = static_cast<DWORD>(bytes.size());
    }
    std::string bytes;
    // Zeroed, so its flags start with neither MHDR_PREPARED nor MHDR_DONE set.
    MIDIHDR header{};
};

// The driver sets the flag while the test is polling. The volatile read makes each call load it
// from memory again, where the compiler might otherwise reuse an earlier value.
bool done(const MIDIHDR& header) {
    return (static_cast<const volatile DWORD&>(header.dwFlags) & MHDR_DONE) != 0;
}

// Gives up after 2000 sleeps of at least 1 ms, so a driver that never finishes fails the case
// after 2 s or more instead of hanging it. The last read decides the result.
bool wait_until_done(const MIDIHDR& header) {
    for (int i = 0; i < 2000 && !done(header); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done(header);
}

// GoogleTest builds a new fixture for each case, so each has an empty log to start with. The
// library must be declared before midi, which is initialised from it. The lookups run before SetUp
// checks the load, but a failed check there keeps the case's body from running.
class WinmmStandIn : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()); }

    StandInLibrary library;
    Midi midi{library};
};

TEST_F(WinmmStandIn, ALongMessageIsDoneOnlyAfterItsTimeOnTheWire) {
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midi.out_open(&out, device, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // MIDI runs at 31250 baud with 10 bits to a byte, or 0.32 ms each: 625 × 0.32 = 200 ms.
    Message message(625);  // 200 ms on the wire
    ASSERT_EQ(midi.out_prepare(out, &message.header, size), MMSYSERR_NOERROR);
    // Taken before the call, so the whole transmission falls inside the measured time.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(midi.out_long(out, &message.header, size), MMSYSERR_NOERROR);
    EXPECT_FALSE(done(message.header));
    // Unprepared or closed while the driver holds it: refused, as Windows does.
    EXPECT_EQ(midi.out_unprepare(out, &message.header, size), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midi.out_close(out), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midi.out_long(out, &message.header, size), MIDIERR_STILLPLAYING);
    ASSERT_TRUE(wait_until_done(message.header));
    // 10 ms below the computed 200, as slack for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    // The same two calls that were refused above now succeed, since the driver has let go of the
    // header.
    EXPECT_EQ(midi.out_unprepare(out, &message.header, size), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.out_close(out), MMSYSERR_NOERROR);
    const std::string log = library.log();
    EXPECT_NE(log.find("misuse midiOutUnprepareHeader while the driver holds the header\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("misuse midiOutClose while 1 long messages are queued\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("misuse midiOutLongMsg with a header the driver still holds\n"),
              std::string::npos)
        << log;
}

TEST_F(WinmmStandIn, ReportsAHeaderUsedUnpreparedAndSysExThroughShortMessages) {
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midi.out_open(&out, device, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Message message(3);
    EXPECT_EQ(midi.out_long(out, &message.header, size), MIDIERR_UNPREPARED);
    // A short message is packed with its first byte lowest: 0x0011F0 is F0, 11, 00, which the log
    // shows as F01100.
    midi.out_short(out, 0x0011F0);
    ASSERT_EQ(midi.out_prepare(out, &message.header, size), MMSYSERR_NOERROR);
    // The header is left prepared on purpose, to bring out the last line of the log.
    midi.out_close(out);
    EXPECT_EQ(library.log(),
              "misuse midiOutLongMsg with a header that is not prepared\n"
              "misuse midiOutShortMsg with SysEx bytes, which drivers lose\n"
              "short 1 F01100\n"
              "misuse midiOutClose with 1 headers still prepared\n");
}

// Stands for a program's callback that makes a call the system forbids there.
HMIDIIN handle_for_callback = nullptr;

// A plain function pointer carries no state, so the address of midiInAddBuffer travels as the
// instance value given to midiInOpen. With MIM_LONGDATA the first parameter is the returned
// header. The call's result is dropped; the log shows the refusal.
void CALLBACK queue_again_inside(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                 DWORD_PTR) {
    if (message == MIM_LONGDATA) {
        auto* add = reinterpret_cast<InHeader*>(instance);
        add(handle_for_callback, reinterpret_cast<MIDIHDR*>(first), sizeof(MIDIHDR));
    }
}

TEST_F(WinmmStandIn, ReportsInputBuffersMisusedAndBytesLostWithoutOne) {
    HMIDIIN in = nullptr;
    ASSERT_EQ(midi.in_open(&in, 0, reinterpret_cast<DWORD_PTR>(&queue_again_inside),
                           reinterpret_cast<DWORD_PTR>(midi.in_add), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Set before the input starts, so the callback has the handle when the first buffer comes
    // back.
    handle_for_callback = in;
    std::array<char, 16> bytes{};
    MIDIHDR buffer{};
    buffer.lpData = bytes.data();
    buffer.dwBufferLength = static_cast<DWORD>(bytes.size());
    EXPECT_EQ(midi.in_add(in, &buffer, size), MIDIERR_UNPREPARED);
    ASSERT_EQ(midi.in_prepare(in, &buffer, size), MMSYSERR_NOERROR);
    ASSERT_EQ(midi.in_add(in, &buffer, size), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.in_add(in, &buffer, size), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midi.in_start(in), MMSYSERR_NOERROR);
    // 16 bytes fill the one buffer; the callback's call to queue it again is
    // refused; the next 4 bytes find no buffer.
    library.device_sends(std::string("\xF0") + std::string(18, '\x22') + "\xF7");
    ASSERT_TRUE(wait_until_done(buffer));
    EXPECT_EQ(std::string(bytes.data(), 2), "\xF0\x22");
    // Lets the driver's thread finish the callback and meet the 4 bytes left over (1 + 18 + 1 = 20
    // sent, 16 stored) before the header is unprepared under it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(midi.in_unprepare(in, &buffer, size), MMSYSERR_NOERROR);
    ASSERT_EQ(midi.in_prepare(in, &buffer, size), MMSYSERR_NOERROR);
    ASSERT_EQ(midi.in_add(in, &buffer, size), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.in_unprepare(in, &buffer, size), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midi.in_close(in), MIDIERR_STILLPLAYING);
    // Takes the queued buffer back from the driver; until then both unprepare and close are
    // refused, as just checked.
    ASSERT_EQ(midi.in_reset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.in_unprepare(in, &buffer, size), MMSYSERR_NOERROR);
    EXPECT_EQ(midi.in_close(in), MMSYSERR_NOERROR);
    // The callback runs on the driver's thread while the bytes go on coming:
    // its line and the count of the bytes lost come in either order.
    const std::string log = library.log();
    // Seven different texts, but eight lines in the log: the one about the callback comes twice.
    for (const char* line : {
             "misuse midiInAddBuffer with a header that is not prepared\n",
             "misuse midiInAddBuffer with a buffer that is already queued\n",
             "misuse midiInAddBuffer called from inside the driver's callback\n",
             "lost 4\n",
             "misuse midiInUnprepareHeader while the buffer is queued\n",
             "misuse midiInClose while 1 buffers are queued\n",
             "fewest queued 0\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
    }
    // The reset hands the buffer back through the callback too, which tries
    // again.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8) << log;
}

}  // namespace
}  // namespace kelvorn::midi::test
