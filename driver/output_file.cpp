/*
 * Writes an output and remembers only the first failure, so a caller can put byte after byte and
 * learn the outcome from commit. open obtains the handle, the target and possibly a temporary
 * path; commit flushes, closes and then moves the temporary over the target. Until that move
 * succeeds, discard, which the destructor also calls, removes the temporary.
 */
#include "driver/output_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace kelvorn::driver {

namespace platform {

// The one part of the platform interface that both systems share.
std::string temporary_name() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing zero byte: 62 letters give a size of
    // 63 and a highest index of 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".kelvorn-";
    for (int i = 0; i < 6; ++i) {
        name += letters[pick(random)];
    }
    return name;
}

}  // namespace platform

bool file_exists(const std::string& path) {
    return platform::exists(path);
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail(const std::string& reason) {
    if (!failed_) {
        failed_ = true;
        reason_ = reason;
    }
    return false;
}

bool OutputFile::fail_with(int error) {
    return fail(std::strerror(error));
}

void OutputFile::discard() {
    // The handle goes first, since Windows normally refuses to delete an open file.
    file_.reset();
    if (!temporary_.empty()) {
        platform::remove_temporary(temporary_);
        temporary_.clear();
    }
}

bool OutputFile::open(const std::string& path) {
    if (path.empty()) {
        return fail_with(ENOENT);
    }
    platform::Output output;
    std::string reason;
    if (!platform::open_output(path, output, reason)) {
        return fail(reason);
    }
    file_ = std::move(output.file);
    target_ = std::move(output.target);
    temporary_ = std::move(output.temporary);
    return true;
}

void OutputFile::put(std::uint8_t byte) {
    if (failed_ || !file_) {
        return;
    }
    if (std::fputc(byte, file_.get()) == EOF) {
        fail_with(errno);
    }
}

void OutputFile::put(std::string_view text) {
    if (failed_ || !file_) {
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) {
        fail_with(errno);
    }
}

bool OutputFile::commit() {
    if (!file_) {
        return fail_with(EBADF);
    }
    if (!failed_ && std::fflush(file_.get()) != 0) {
        fail_with(errno);
    }
    std::string reason;
    // Comes before the replacement, so that the target's name never passes to contents that a
    // power cut could still lose.
    if (!failed_ && !temporary_.empty() && !platform::flush_to_disk(file_.get(), reason)) {
        fail(reason);
    }
    // Closed here rather than by its owner: a failed close fails the output.
    if (std::fclose(file_.release()) != 0) {
        fail_with(errno);
    }
    if (!failed_ && !temporary_.empty()) {
        if (platform::replace(temporary_, target_, reason)) {
            // After the move the temporary name is no longer ours, and clearing it keeps discard
            // from removing anything under it.
            temporary_.clear();
            platform::sync_folder_of(target_);
        } else {
            fail(reason);
        }
    }
    if (failed_) {
        discard();
        return false;
    }
    return true;
}

}  // namespace kelvorn::driver
