// The programs' entry point on Windows. The C runtime hands over the
// arguments in UTF-16, so that any file name arrives whole, whatever the
// code page, and expands wildcard patterns in them into the names of the
// matching files, which on Linux the shell does; the programs take UTF-8.
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/platform_windows.h"

// Asks MinGW-w64's C runtime to expand wildcard patterns in the arguments;
// a pattern that matches nothing stays as it is.
extern "C" {
int _dowildcard = -1;
}

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(kelvorn::driver::platform::utf8(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return kelvorn::driver::program_main(argc, pointers.data());
}
