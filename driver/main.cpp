// The program's front end: its whole run lives in the driver library.
#include "driver/console.h"
#include "driver/programs.h"

int kelvorn::driver::program_main(int argc, char** argv) {
    return kelvorn_program(arguments_of(argc, argv));
}
