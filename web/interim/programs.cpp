// Stand-in until the console programs' runs are callable on their own: the
// three entries, each compiled under a name of its own (web/CMakeLists.txt),
// called as the system's entry point calls them.
#include "driver/programs.h"

namespace kelvorn::driver {

int program_main_kelvorn(int argc, char** argv);
int program_main_kelvorn_decode(int argc, char** argv);
int program_main_kelvorn_overview(int argc, char** argv);

namespace {

int call(int (*entry)(int, char**), const char* name, const std::vector<std::string>& args) {
    std::vector<std::string> owned{name};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return entry(static_cast<int>(owned.size()), argv.data());
}

}  // namespace

int kelvorn_program(const std::vector<std::string>& args) {
    return call(program_main_kelvorn, "kelvorn", args);
}
int kelvorn_decode_program(const std::vector<std::string>& args) {
    return call(program_main_kelvorn_decode, "kelvorn-decode", args);
}
int kelvorn_overview_program(const std::vector<std::string>& args) {
    return call(program_main_kelvorn_overview, "kelvorn-overview", args);
}

}  // namespace kelvorn::driver
