// Windows' own file faults: a file held open without sharing, attributes,
// and the system's words for an error.
#include <windows.h>

#include <stdexcept>

#include "support/files.h"

namespace kelvorn::test {

ExclusiveHold::ExclusiveHold(const std::string& path) {
    const HANDLE handle = ::CreateFileW(fs_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path);
    }
    // The deleter closes the handle when the hold ends. The check above must come first:
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, and that value must not reach
    // CloseHandle.
    handle_ = std::shared_ptr<void>(handle, ::CloseHandle);
}

void make_hidden(const std::string& path) {
    const std::wstring name = fs_path(path).wstring();
    ::SetFileAttributesW(name.c_str(), ::GetFileAttributesW(name.c_str()) | FILE_ATTRIBUTE_HIDDEN);
}

bool is_hidden(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(fs_path(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing file would
    // count as hidden.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

std::string windows_reason(unsigned long code) {
    wchar_t buffer[512];
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, buffer, 512, nullptr);
    // System messages end in a line break, often after a period, so "Access is denied.\r\n"
    // becomes "Access is denied". When no text is found, length is 0 and the result is empty.
    while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' ||
                          buffer[length - 1] == L'.' || buffer[length - 1] == L' ')) {
        --length;
    }
    const std::u8string text = std::filesystem::path(std::wstring(buffer, length)).u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kelvorn::test
