// The platform interface on POSIX systems: file names are bytes, symbolic
// links are followed, and a replaced file keeps its permissions and owner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "driver/platform.h"

namespace kelvorn::driver::platform {

namespace {

// As many links as the system itself follows in one path before it gives up.
constexpr int most_links_followed = 40;

// A file's folder as a prefix for names in it: up to its last slash, or
// empty for a file in the current folder.
std::string folder_prefix(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path of the file that `path` finally names, through every symbolic
// link, whether or not that file exists yet: writing there keeps the links.
bool resolve_links(const std::string& path, std::string& target, int& error) {
    std::string current = path;
    for (int followed = 0; followed <= most_links_followed; ++followed) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = current;
            return true;
        }
        std::error_code failed;
        const std::string link = std::filesystem::read_symlink(current, failed).string();
        if (failed) {
            error = failed.value();
            return false;
        }
        current = !link.empty() && link.front() == '/' ? link : folder_prefix(current) + link;
    }
    error = ELOOP;
    return false;
}

bool refuse(int error, std::string& reason) {
    reason = std::strerror(error);
    return false;
}

// Creates a new file beside `target`, under a name of its own. Created with
// the permissions any new file gets (umask, a folder's default ACL).
int create_temporary(const std::string& target, std::string& temporary) {
    constexpr int attempts = 100;
    int fd = -1;
    for (int i = 0; i < attempts && fd < 0; ++i) {
        temporary = folder_prefix(target) + temporary_name();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    return fd;
}

// The replacement keeps the permissions and, where the user may hand it
// over, the owner of the file it replaces; never its set-user-ID or
// set-group-ID bit, which would make a written file run as someone else.
bool take_over_permissions(int fd, const struct stat& replaced) {
    const mode_t kept = replaced.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID};
    if (::fchmod(fd, kept) != 0) {
        return false;
    }
    if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
        // Best effort: only a privileged user can hand the file back.
        [[maybe_unused]] const int ignored = ::fchown(fd, replaced.st_uid, replaced.st_gid);
    }
    return true;
}

}  // namespace

File open_input(const std::string& path, int& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = errno;
        return nullptr;
    }
    // The system opens a folder for reading; its reads would then fail.
    struct stat st {};
    if (::fstat(::fileno(file.get()), &st) != 0) {
        error = errno;
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        return nullptr;
    }
    return file;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool names_a_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool names_a_device(const std::string&, std::string&) {
    return false;
}

// One file is one device and one inode number, however it is reached.
bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool open_output(const std::string& path, Output& output, std::string& reason) {
    int error = 0;
    if (!resolve_links(path, output.target, error)) {
        return refuse(error, reason);
    }
    const std::string& target = output.target;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;

    // A device, a pipe or a folder cannot be replaced by a file: write to it
    // as it is (a folder then fails to open, as it should).
    if ((exists && !S_ISREG(st.st_mode)) || target.back() == '/') {
        output.file.reset(std::fopen(target.c_str(), "wb"));
        return output.file != nullptr || refuse(errno, reason);
    }
    // A file the user may not write to is not replaced behind its back.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return refuse(errno, reason);
    }
    const int fd = create_temporary(target, output.temporary);
    if (fd < 0) {
        output.temporary.clear();
        return refuse(errno, reason);
    }
    if (exists && !take_over_permissions(fd, st)) {
        error = errno;
        ::close(fd);
        remove_temporary(output.temporary);
        output.temporary.clear();
        return refuse(error, reason);
    }
    output.file.reset(::fdopen(fd, "wb"));
    if (!output.file) {
        error = errno;
        ::close(fd);
        remove_temporary(output.temporary);
        output.temporary.clear();
        return refuse(error, reason);
    }
    return true;
}

bool flush_to_disk(std::FILE* file, std::string& reason) {
    return ::fsync(::fileno(file)) == 0 || refuse(errno, reason);
}

bool replace(const std::string& temporary, const std::string& target, std::string& reason) {
    return std::rename(temporary.c_str(), target.c_str()) == 0 || refuse(errno, reason);
}

void sync_folder_of(const std::string& path) {
    const std::string prefix = folder_prefix(path);
    const std::string folder = prefix.empty() ? "." : prefix;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] const int ignored = ::fsync(fd);
        ::close(fd);
    }
}

void remove_temporary(const std::string& path) {
    ::unlink(path.c_str());
}

void write_standard_output(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

bool console_is_own() {
    return false;
}

std::string beside(const std::string& path, std::string_view name) {
    return folder_prefix(path) + std::string(name);
}

std::string full_path(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(path, failed);
    return failed ? path : full.lexically_normal().string();
}

}  // namespace kelvorn::driver::platform

// ---- kelvorn-midi: stopping a transfer, and the terminal -------------------

#include <csignal>

namespace kelvorn::driver::platform {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_stop(int) {
    stop_signal = 1;
}

}  // namespace

// SIGINT (Ctrl-C), SIGTERM (kill) and SIGHUP (the terminal closed); one
// ignored from the start (nohup, a background job) stays ignored.
void note_stop_requests() {
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

bool stop_requested() {
    return stop_signal != 0;
}

bool standard_output_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::string configuration_folder() {
    // The XDG Base Directory rules: a relative $XDG_CONFIG_HOME is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config";
    }
    return "";
}

bool make_folders(const std::string& path, std::string& reason) {
    std::error_code failed;
    std::filesystem::create_directories(path, failed);
    if (failed) {
        reason = failed.message();
        return false;
    }
    return true;
}

std::string data_folder() {
    // The XDG Base Directory rules: a relative $XDG_DATA_HOME is ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return data;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share";
    }
    return "";
}

bool folder_entries(const std::string& path, std::vector<std::string>& names, std::string& reason) {
    std::error_code failed;
    for (std::filesystem::directory_iterator entry(path, failed), end; !failed && entry != end;
         entry.increment(failed)) {
        names.push_back(entry->path().filename().string());
    }
    if (failed) {
        reason = failed.message();
        return false;
    }
    return true;
}

bool remove_file(const std::string& path, std::string& reason) {
    return ::unlink(path.c_str()) == 0 || refuse(errno, reason);
}

}  // namespace kelvorn::driver::platform
