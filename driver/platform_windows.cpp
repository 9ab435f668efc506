// The platform interface on Windows: paths in UTF-8 become the system's
// UTF-16, every file is opened in binary mode, both separators divide a
// path, and a replaced file keeps its attributes.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "driver/platform.h"
#include "driver/platform_windows.h"

namespace kelvorn::driver::platform {

std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    std::wstring text(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(),
                          static_cast<int>(text.size()));
    return text;
}

std::string utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    std::string text(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                                    nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()),
                          nullptr, nullptr);
    return text;
}

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
// A handle and its one owner.
using Handle = std::unique_ptr<void, HandleCloser>;

Handle open_handle(const std::wstring& path) {
    // No access asked for, and all sharing allowed: only to ask about the file.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Attributes that a replacement takes over from the file it replaces. The
// archive attribute is not among them: new content is to be backed up anew.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The system's words for a Windows error, without the period and line end
// that close them.
std::string system_reason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length != 0 ? utf8(std::wstring_view(buffer, length))
                                   : "Windows error " + std::to_string(error);
    ::LocalFree(buffer);
    while (!text.empty() && std::strchr(".\r\n ", text.back()) != nullptr) {
        text.pop_back();
    }
    return text;
}

bool refuse(int error, std::string& reason) {
    reason = std::strerror(error);
    return false;
}

DWORD attributes_of(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str());
}

bool is_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ends_with_separator(const std::string& path) {
    return path.back() == '/' || path.back() == '\\';
}

// False for a device or a pipe that goes by a name (NUL, COM1, \\.\pipe\x).
bool is_disk_file(const std::wstring& path) {
    const Handle handle = open_handle(path);
    return !handle || ::GetFileType(handle.get()) == FILE_TYPE_DISK;
}

// Creates a new file beside `target`, under a name of its own, and hands
// back its descriptor, or -1 with errno set.
int create_temporary(const std::wstring& target, std::wstring& temporary) {
    constexpr int attempts = 100;
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    for (int i = 0; i < attempts; ++i) {
        temporary = (folder / wide(temporary_name())).wstring();
        int fd = -1;
        const errno_t error = ::_wsopen_s(&fd, temporary.c_str(),
                                          _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                          _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (error == 0) {
            return fd;
        }
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

File open_input(const std::string& path, int& error) {
    // Windows knows no file by an empty name; its C runtime calls it invalid.
    if (path.empty()) {
        error = ENOENT;
        return nullptr;
    }
    const std::wstring name = wide(path);
    // Windows refuses to open a folder, as if permission were missing.
    if (is_folder(attributes_of(name))) {
        error = EISDIR;
        return nullptr;
    }
    File file(::_wfopen(name.c_str(), L"rb"));
    if (!file) {
        error = errno;
    }
    return file;
}

bool exists(const std::string& path) {
    return attributes_of(wide(path)) != INVALID_FILE_ATTRIBUTES;
}

bool is_regular_file(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = attributes_of(name);
    return attributes != INVALID_FILE_ATTRIBUTES && !is_folder(attributes) && is_disk_file(name);
}

bool names_a_folder(const std::string& path) {
    return !path.empty() && is_folder(attributes_of(wide(path)));
}

// Windows takes these names for its devices whatever follows the first dot
// and in any folder: "aux.syx" and "sub\Con.txt" write to no file. Blanks
// before the dot do not count, nor do superscript digits after COM and LPT.
bool names_a_device(const std::string& path, std::string& device) {
    const std::size_t separator = path.find_last_of("/\\:");
    const std::size_t begin = separator == std::string::npos ? 0 : separator + 1;
    std::string stem = path.substr(begin, path.find('.', begin) - begin);
    stem.erase(stem.find_last_not_of(' ') + 1);
    for (char& c : stem) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    static constexpr std::string_view devices[] = {"CON", "PRN", "AUX", "NUL"};
    static constexpr std::string_view ports[] = {"COM", "LPT"};
    static constexpr std::string_view digits[] = {"1", "2", "3", "4",      "5",      "6",
                                                  "7", "8", "9", "\u00B9", "\u00B2", "\u00B3"};
    bool found = std::find(std::begin(devices), std::end(devices), stem) != std::end(devices);
    for (const std::string_view port : ports) {
        for (const std::string_view digit : digits) {
            found = found || stem == std::string(port) + std::string(digit);
        }
    }
    if (found) {
        device = stem;
    }
    return found;
}

// One file is one volume and one file index, however it is reached.
bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    const Handle first_handle = open_handle(wide(a));
    const Handle second_handle = open_handle(wide(b));
    return first_handle && second_handle &&
           ::GetFileInformationByHandle(first_handle.get(), &first) &&
           ::GetFileInformationByHandle(second_handle.get(), &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

bool open_output(const std::string& path, Output& output, std::string& reason) {
    output.target = path;
    const std::wstring target = wide(path);
    const DWORD attributes = attributes_of(target);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;

    // Windows refuses to open a folder as if permission were missing: say
    // what it is, as on every system.
    if (is_folder(attributes) || ends_with_separator(path)) {
        return refuse(EISDIR, reason);
    }
    // A device or a pipe cannot be replaced by a file: write to it as it is.
    if (exists && !is_disk_file(target)) {
        output.file.reset(::_wfopen(target.c_str(), L"wb"));
        return output.file != nullptr || refuse(errno, reason);
    }
    // A read-only file is not replaced behind its owner's back.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return refuse(EACCES, reason);
    }
    std::wstring temporary;
    const int fd = create_temporary(target, temporary);
    if (fd < 0) {
        return refuse(errno, reason);
    }
    output.temporary = utf8(temporary);
    output.file.reset(::_wfdopen(fd, L"wb"));
    if (!output.file) {
        const int error = errno;
        ::_close(fd);
        remove_temporary(output.temporary);
        output.temporary.clear();
        return refuse(error, reason);
    }
    return true;
}

bool flush_to_disk(std::FILE* file, std::string& reason) {
    return ::_commit(::_fileno(file)) == 0 || refuse(errno, reason);
}

bool replace(const std::string& temporary, const std::string& target, std::string& reason) {
    const std::wstring from = wide(temporary);
    const std::wstring to = wide(target);
    const DWORD replaced = attributes_of(to);
    const DWORD own = attributes_of(from);
    if (replaced != INVALID_FILE_ATTRIBUTES && own != INVALID_FILE_ATTRIBUTES &&
        (replaced & kept_attributes) != 0) {
        // Best effort, as the attributes are no part of the content.
        ::SetFileAttributesW(from.c_str(), own | (replaced & kept_attributes));
    }
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = system_reason(::GetLastError());
        return false;
    }
    return true;
}

// The move above was written through to the disk: the folder holds the new
// entry already.
void sync_folder_of(const std::string&) {}

void remove_temporary(const std::string& path) {
    ::_wunlink(wide(path).c_str());
}

namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

HANDLE console_of_standard_output() {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stdout)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

// A console shows bytes in its own code page, in which UTF-8 text beyond
// ASCII (a file name in Japanese, say) would be garbled: such text goes to
// the console in UTF-16. Anywhere else, and for ASCII, the bytes go as they
// are, through standard output's text mode, which ends lines in CR LF.
void write_standard_output(std::string_view text) {
    const HANDLE console = is_ascii(text) ? nullptr : console_of_standard_output();
    if (console == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    std::fflush(stdout);
    std::wstring lines;
    for (const wchar_t c : wide(text)) {
        if (c == L'\n') {
            lines += L'\r';
        }
        lines += c;
    }
    DWORD written = 0;
    ::WriteConsoleW(console, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

// A command prompt shares its console with the programs it starts; Explorer
// makes a new one for each.
bool console_is_own() {
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) == 1;
}

std::string beside(const std::string& path, std::string_view name) {
    const std::filesystem::path folder = std::filesystem::path(wide(path)).parent_path();
    return utf8((folder / wide(name)).wstring());
}

std::string full_path(const std::string& path) {
    const std::wstring relative = wide(path);
    const DWORD size = ::GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(relative.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return utf8(full);
}

}  // namespace kelvorn::driver::platform

// ---- kelvorn-midi: stopping a transfer, and the terminal -------------------

#include <atomic>

namespace kelvorn::driver::platform {

namespace {

std::atomic<bool> stop_asked{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI note_stop(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stop_asked = true;
            return TRUE;
        case CTRL_CLOSE_EVENT:
            // The system ends the program as soon as this returns: the
            // transfer gets a moment to close its message and remove its
            // temporary file first.
            stop_asked = true;
            ::Sleep(2000);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// A program started with Ctrl-C ignored (start /b, a process group told to
// ignore it) keeps ignoring it: the system then never calls the handler.
void note_stop_requests() {
    ::SetConsoleCtrlHandler(note_stop, TRUE);
}

bool stop_requested() {
    return stop_asked;
}

bool standard_output_is_terminal() {
    return console_of_standard_output() != nullptr;
}

std::string configuration_folder() {
    const wchar_t* appdata = ::_wgetenv(L"APPDATA");
    return appdata != nullptr ? utf8(appdata) : std::string();
}

bool make_folders(const std::string& path, std::string& reason) {
    std::error_code failed;
    std::filesystem::create_directories(std::filesystem::path(wide(path)), failed);
    if (failed) {
        reason = failed.message();
        return false;
    }
    return true;
}

std::string data_folder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    return local != nullptr ? utf8(local) : std::string();
}

bool folder_entries(const std::string& path, std::vector<std::string>& names, std::string& reason) {
    std::error_code failed;
    for (std::filesystem::directory_iterator entry(std::filesystem::path(wide(path)), failed), end;
         !failed && entry != end; entry.increment(failed)) {
        names.push_back(utf8(entry->path().filename().wstring()));
    }
    if (failed) {
        reason = failed.message();
        return false;
    }
    return true;
}

bool remove_file(const std::string& path, std::string& reason) {
    if (!::DeleteFileW(wide(path).c_str())) {
        reason = system_reason(::GetLastError());
        return false;
    }
    return true;
}

}  // namespace kelvorn::driver::platform
