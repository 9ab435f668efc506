#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvorn::driver {

namespace {

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The path whose file the dump replaces: through a symbolic link to the file
// it points at, so the link itself stays.
std::string resolve_target(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail(int error) {
    if (!failed_) {
        failed_ = true;
        reason_ = std::strerror(error);
    }
    return false;
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool OutputFile::open(const std::string& path) {
    if (path.empty()) {
        return fail(ENOENT);
    }
    target_ = resolve_target(path);
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;

    // A device, a pipe or a folder cannot be replaced by a file: write to it
    // as it is (a folder then fails to open, as it should).
    if ((exists && !S_ISREG(st.st_mode)) || target_.back() == '/') {
        file_ = std::fopen(target_.c_str(), "wb");
        return file_ != nullptr || fail(errno);
    }
    // A file the user may not write to is not replaced behind its back.
    if (exists && ::access(target_.c_str(), W_OK) != 0) {
        return fail(errno);
    }

    std::string pattern = directory_of(target_) + "/.kelvorn-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return fail(errno);
    }
    temporary_ = pattern;
    // The replacement keeps the permissions of the file it replaces; a new
    // file gets those of any newly created file.
    const mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        discard();
        return fail(error);
    }
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Best effort: only a privileged user can hand the file back.
        [[maybe_unused]] const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        discard();
        return fail(error);
    }
    return true;
}

void OutputFile::put(std::uint8_t byte) {
    if (failed_ || file_ == nullptr) {
        return;
    }
    if (std::fputc(byte, file_) == EOF) {
        fail(errno);
    }
}

bool OutputFile::commit() {
    if (file_ == nullptr) {
        return fail(EBADF);
    }
    if (!failed_ && std::fflush(file_) != 0) {
        fail(errno);
    }
    if (!failed_ && !temporary_.empty() && ::fsync(::fileno(file_)) != 0) {
        fail(errno);
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        fail(errno);
    }
    if (!failed_ && !temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            fail(errno);
        } else {
            temporary_.clear();
        }
    }
    if (failed_) {
        discard();
        return false;
    }
    return true;
}

}  // namespace kelvorn::driver
