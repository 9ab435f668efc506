// Windows' own file faults, which POSIX systems do not have.
#include <stdexcept>

#include "support/files.h"

namespace kelvorn::test {

namespace {

[[noreturn]] void windows_only(const char* what) {
    throw std::logic_error(std::string(what) + " exists on Windows only: skip the test first");
}

}  // namespace

ExclusiveHold::ExclusiveHold(const std::string&) {
    windows_only("a hold that shares a file with nobody");
}

void make_hidden(const std::string&) {
    windows_only("the hidden attribute");
}

bool is_hidden(const std::string&) {
    windows_only("the hidden attribute");
}

std::string windows_reason(unsigned long) {
    windows_only("a Windows error");
}

}  // namespace kelvorn::test
