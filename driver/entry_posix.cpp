// The programs' entry point on POSIX systems: the arguments arrive as the
// shell made them, wildcard patterns already expanded into file names.
#include "driver/console.h"

int main(int argc, char** argv) {
    return kelvorn::driver::program_main(argc, argv);
}
