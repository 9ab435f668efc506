// The end-to-end tests' stand-in on Windows, under wine: the stand-in
// winmm.dll (winmm_stand_in/) beside a copy of kelvorn-midi.exe in the test's
// folder, loaded in place of the system's own. Its settings, its log and what
// the device sends are files of that folder.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "driver/platform_windows.h"
#include "stand_in.h"

namespace kelvorn::midi::test {

namespace {

using kelvorn::test::RunResult;
using kelvorn::test::Session;
using kelvorn::test::TempDir;

const std::string stderr_file = ".stderr";
const std::string settings_file_name = "winmm-stand-in.txt";
const std::string log_file = "winmm-stand-in.log";
const std::string device_file = "device-sends.syx";

// The programs' standard error goes where the test's own does; for as long as
// a program is started, the test's own is a file of the folder.
class StandardErrorInto {
public:
    explicit StandardErrorInto(const std::string& path)
        : saved_(::GetStdHandle(STD_ERROR_HANDLE)),
          file_(::CreateFileW(driver::platform::wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        ::SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    ~StandardErrorInto() {
        ::SetStdHandle(STD_ERROR_HANDLE, saved_);
        ::CloseHandle(file_);
    }
    StandardErrorInto(const StandardErrorInto&) = delete;
    StandardErrorInto& operator=(const StandardErrorInto&) = delete;

private:
    HANDLE saved_;
    HANDLE file_;
};

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : "|") + name;
    }
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Bytes from_hex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

class WinmmDevice final : public StandIn {
public:
    WinmmDevice(Interface kind, const TempDir& dir)
        : dir_(dir), program_(dir / "kelvorn-midi.exe") {
        namespace fs = std::filesystem;
        // A case that changes its interface makes a second stand-in in the
        // same folder.
        const auto again = fs::copy_options::overwrite_existing;
        fs::copy_file(kelvorn::test::fs_path(KELVORN_MIDI_EXE), kelvorn::test::fs_path(program_),
                      again);
        fs::copy_file(kelvorn::test::fs_path(KELVORN_WINMM_STAND_IN),
                      kelvorn::test::fs_path(dir / "winmm.dll"), again);
        if (kind == Interface::weak_loopback) {
            mode_ = "mode=weak\nloopback=yes\n";
            device_ = "Weak interface stand-in";
        } else if (kind == Interface::weak) {
            mode_ = "mode=weak\n";
            device_ = device_name(kind);
        } else if (kind == Interface::answering_device) {
            mode_ = "answer=yes\n";
        } else if (kind == Interface::reported_interface) {
            device_ = reported_device;
        }
        outputs_ = {"Microsoft GS Wavetable Synth", device_, "MIDI ケーブル"};
        inputs_ = {device_, "MIDI ケーブル"};
        write_settings();
        // The programs started from here keep their settings and data in the folder,
        // never in the user's own.
        ::SetEnvironmentVariableW(L"APPDATA", driver::platform::wide(appdata()).c_str());
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", driver::platform::wide(local_appdata()).c_str());
    }

    // wine loads the winmm.dll beside a program in place of its own only when
    // WINEDLLOVERRIDES says so as the test starts (CTest sets it): a program
    // started from here reads it from the environment wine itself started
    // with, not from the test's.
    std::string unavailable() const override {
        const char* overrides = std::getenv("WINEDLLOVERRIDES");
        return overrides != nullptr && std::string(overrides) == "winmm=n"
                   ? ""
                   : "WINEDLLOVERRIDES=winmm=n is not set: run the tests with ctest";
    }
    bool required() const override { return true; }

    std::vector<std::string> system_args() const override { return {"--api", "winmm"}; }
    std::string program_sends_to() const override { return device_; }
    std::string program_reads() const override { return device_; }
    std::vector<std::string> outputs() const override { return outputs_; }
    std::vector<std::string> inputs() const override { return inputs_; }

    // Whole, in one step: the stand-in takes the file only once it is there.
    void send(const Bytes& bytes) override {
        const std::string part = dir_ / (device_file + ".part");
        kelvorn::test::write_file(part, std::string(bytes.begin(), bytes.end()));
        std::filesystem::rename(kelvorn::test::fs_path(part),
                                kelvorn::test::fs_path(dir_ / device_file));
    }

    std::vector<ArrivedBlock> received(std::size_t bytes, milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::vector<ArrivedBlock> blocks = logged_blocks();
            std::size_t total = 0;
            for (const ArrivedBlock& block : blocks) {
                total += block.bytes.size();
            }
            if (total >= bytes || std::chrono::steady_clock::now() >= deadline) {
                return blocks;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
    }

    std::string add_second_device() override {
        outputs_.push_back(device_ + " 2");
        inputs_.push_back(device_ + " 2");
        write_settings();
        return device_ + " 2";
    }

    std::string settings_file() const override { return appdata() + "\\kelvorn\\interfaces.txt"; }
    std::string history_folder() const override { return local_appdata() + "\\kelvorn"; }

    std::vector<std::string> own_files() const override {
        std::vector<std::string> files = {stderr_file, settings_file_name, "kelvorn-midi.exe",
                                          "winmm.dll", "AppData",          "LocalAppData"};
        if (kelvorn::test::exists(dir_ / log_file)) {
            files.push_back(log_file);
        }
        return files;
    }

    bool sees_blocks_when_handed_over() const override { return true; }
    bool hands_over_sysex_as_it_comes() const override { return true; }
    std::string timed_out_words() const override {
        return "; Windows 11's new MIDI service is reported to keep SysEx from some programs' "
               "ports, so if the FCB1010 did send its dump, receive it with the page, "
               "kelvorn.html, in Chrome or Edge";
    }
    std::string misuse() const override { return logged("misuse "); }
    std::string other_sends() const override { return logged("reset ") + logged("short "); }

    MidiRun run(const std::vector<std::string>& args) override {
        const auto start = std::chrono::steady_clock::now();
        RunResult r;
        {
            const auto session = this->start(args);
            r = session->finish();
        }
        return MidiRun{r.out, kelvorn::test::read_file(dir_ / stderr_file), r.exit_status,
                       std::chrono::steady_clock::now() - start};
    }

    std::unique_ptr<Session> start(const std::vector<std::string>& args) override {
        std::vector<std::string> all = system_args();
        all.insert(all.end(), args.begin(), args.end());
        const StandardErrorInto errors(dir_ / stderr_file);
        return std::make_unique<Session>(program_, all, dir_.path());
    }

    std::unique_ptr<Session> start_stoppable(const std::vector<std::string>& args) override {
        return start(args);
    }

    bool stop(Session&) override { return false; }

private:
    // The configuration folder, in Windows' own way of writing it.
    std::string appdata() const {
        std::string folder = dir_ / "AppData";
        std::replace(folder.begin(), folder.end(), '/', '\\');
        return folder;
    }

    // The data folder, likewise.
    std::string local_appdata() const {
        std::string folder = dir_ / "LocalAppData";
        std::replace(folder.begin(), folder.end(), '/', '\\');
        return folder;
    }

    void write_settings() const {
        kelvorn::test::write_file(
            dir_ / settings_file_name,
            mode_ + "outputs=" + joined(outputs_) + "\ninputs=" + joined(inputs_) + "\n");
    }

    std::string log() const {
        const std::string path = dir_ / log_file;
        return kelvorn::test::exists(path) ? kelvorn::test::read_file(path) : "";
    }

    // The lines of the log that begin with `kind`.
    std::string logged(const std::string& kind) const {
        std::string found;
        for (const std::string& line : lines_of(log())) {
            if (line.rfind(kind, 0) == 0) {
                found += line + "\n";
            }
        }
        return found;
    }

    // "out DEVICE MICROSECONDS HEX": the long messages that reached the device.
    std::vector<ArrivedBlock> logged_blocks() const {
        const auto device =
            std::to_string(std::find(outputs_.begin(), outputs_.end(), device_) - outputs_.begin());
        std::vector<ArrivedBlock> blocks;
        for (const std::string& line : lines_of(logged("out "))) {
            std::istringstream fields(line.substr(4));
            std::string number;
            long long at = 0;
            std::string hex;
            fields >> number >> at >> hex;
            if (number == device) {
                blocks.push_back({from_hex(hex), std::chrono::microseconds(at)});
            }
        }
        return blocks;
    }

    const TempDir& dir_;
    std::string program_;
    std::string mode_;
    std::string device_ = "FCB1010 stand-in";
    std::vector<std::string> outputs_;
    std::vector<std::string> inputs_;
};

}  // namespace

std::unique_ptr<StandIn> make_stand_in(Interface kind, const TempDir& dir) {
    return std::make_unique<WinmmDevice>(kind, dir);
}

}  // namespace kelvorn::midi::test
