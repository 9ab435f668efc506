/*
 * Gives tests their files and folders, with paths held as UTF-8 strings and turned into
 * std::filesystem paths at each call. TempDir creates a folder of its own and its destructor
 * removes it with what is inside. Reading and writing throw when they fail, so a test stops there
 * instead of going on with wrong data.
 */
#include "support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kelvorn::test {

namespace fs = std::filesystem;

namespace {

std::string utf8_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Going through u8string makes the bytes count as UTF-8; on Windows a path made from a plain
// std::string would take them in the system's narrow encoding.
fs::path fs_path(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

TempDir::TempDir() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("kelvorn-test-" + std::to_string(random()));
        // create_directory returns false when a folder of that name exists, and the next random
        // number is tried.
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            path_ = utf8_of(candidate);
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only files and folders behind: make them
    // removable first, never through a link to anything outside.
    const fs::path root = fs_path(path_);
    // Permissions are added to a folder before the increment steps into it, so a locked folder can
    // still be emptied. The error_code overloads keep filesystem errors from being thrown out of
    // the destructor.
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    // For an empty file this sets the fail bit of text, yet str() still gives the empty string.
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool fixtures_required() {
    const char* required = std::getenv("KELVORN_REQUIRE_FIXTURES");
    return required != nullptr && std::string(required) == "1";
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(fs_path(path), ignored));
}

void make_folder(const std::string& path) {
    fs::create_directory(fs_path(path));
}

std::vector<std::string> folder_contents(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs_path(path))) {
        names.push_back(utf8_of(entry.path().filename()));
    }
    // The directory iterator promises no order, so sorting is what lets tests compare the list.
    std::sort(names.begin(), names.end());
    return names;
}

void make_read_only(const std::string& path) {
    fs::permissions(fs_path(path),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

}  // namespace kelvorn::test
