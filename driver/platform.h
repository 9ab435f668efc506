// What differs between the systems, behind one small interface: files named
// by UTF-8 paths, the output file's temporary and its replacement, and the
// console. driver/platform_posix.cpp and driver/platform_windows.cpp each
// implement all of it; the build compiles the one for its target system.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn::driver::platform {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// A file stream and its one owner, which closes it. Whoever must know
// whether the close succeeded closes it through `release()`.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading in binary mode, so that every byte reads as it
// stands (Ctrl-Z included). On failure null, with the C runtime's error
// number in `error`; a folder is never opened as a file, on any system, and
// fails with EISDIR.
File open_input(const std::string& path, int& error);

// True when anything at all is at `path`, readable or not, a symbolic link
// to nothing included.
bool exists(const std::string& path);

// True when `path` names a file on a disk (through symbolic links), whose
// bytes can be read to judge what it holds: false for a device, a pipe, a
// folder or nothing at all.
bool is_regular_file(const std::string& path);

// True when `path` names a folder (through symbolic links), where no file
// can be written.
bool names_a_folder(const std::string& path);

// True when the file name at the end of `path` names a device of the system
// instead of a file, so that writing to it would leave no file: on Windows
// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9, in any case and with any
// extension, in any folder. The device's name goes to `device`. Never on
// POSIX systems, where such names are files like any other.
bool names_a_device(const std::string& path, std::string& device);

// True when both paths name one existing file, however each is spelled
// (`./x`, a symbolic link, a hard link).
bool same_file(const std::string& a, const std::string& b);

// An output file being written: straight into its path when that is a
// device or a pipe, which no file can replace, or else into a new temporary
// file beside the file that it replaces once complete.
struct Output {
    File file;
    std::string target;     // what the complete file finally replaces
    std::string temporary;  // empty when writing straight into the path
};

// Opens the output for the nonempty `path`: through symbolic links to the
// file they name, where the system has them; an existing file that the user
// may not write is refused. The temporary file gets the permissions of the
// file it replaces, or those of any new file. False, with the system's
// reason in words in `reason`, when it cannot be opened.
bool open_output(const std::string& path, Output& output, std::string& reason);

// Hands the bytes written so far to the disk itself.
bool flush_to_disk(std::FILE* file, std::string& reason);

// Puts the complete `temporary` file in the place of `target` in one step.
bool replace(const std::string& temporary, const std::string& target, std::string& reason);

// Hands the folder that holds `path` to the disk, so that a replacement
// survives a power cut. Best effort: the file is complete at its path
// already, and a file system that cannot sync a folder is no failure.
void sync_folder_of(const std::string& path);

// Removes a temporary file that never became the output.
void remove_temporary(const std::string& path);

// A name for a temporary file: ".kelvorn-" and six random letters or digits.
// Whoever creates the file tries another name when this one is taken.
std::string temporary_name();

// Writes console text to standard output as it stands, in the order of the
// calls. ASCII text is written without allocating.
void write_standard_output(std::string_view text);

// True when the program's console was made for it alone: Windows started it
// for a file dropped on it or for a double-click, not from a command prompt,
// so its current folder says nothing about where the user looks for its
// output. Never on POSIX systems, where a program runs in a terminal.
bool console_is_own();

// The file `name` in the folder of the file `path`.
std::string beside(const std::string& path, std::string_view name);

// `path` in full, from the root of its file system, for the user to find.
std::string full_path(const std::string& path);

}  // namespace kelvorn::driver::platform

// ---- kelvorn-midi: stopping a transfer, and the terminal -------------------

namespace kelvorn::driver::platform {

// From now on a stop asked for by the user (Ctrl-C; on POSIX also a closed
// terminal and kill, on Windows Ctrl-Break and a closed console window) is
// noted instead of ending the program, so that a transfer can end cleanly. A
// stop that the program was started to ignore (nohup) stays ignored.
void note_stop_requests();

// True once a stop has been asked for.
bool stop_requested();

// True when standard output is a terminal (a console window on Windows), on
// which a line redrawn in place shows as one.
bool standard_output_is_terminal();

// The folder in which the user's programs keep their settings: on POSIX
// systems $XDG_CONFIG_HOME when it names a folder from the root, else
// ~/.config ($HOME/.config); on Windows %APPDATA%. Empty when the
// environment names none.
std::string configuration_folder();

// Makes the folder `path` and any folder above it that is missing: false,
// with the system's reason in words in `reason`, when it cannot.
bool make_folders(const std::string& path, std::string& reason);

// The folder in which the user's programs keep their data: on POSIX systems
// $XDG_DATA_HOME when it names a folder from the root, else ~/.local/share
// ($HOME/.local/share); on Windows %LOCALAPPDATA%. Empty when the environment
// names none.
std::string data_folder();

// The names of the entries in the folder `path`, in no order: false, with
// the system's reason in words in `reason`, when it cannot be read.
bool folder_entries(const std::string& path, std::vector<std::string>& names, std::string& reason);

// Removes the file at `path`: false, with the system's reason in words in
// `reason`, when it cannot.
bool remove_file(const std::string& path, std::string& reason);

}  // namespace kelvorn::driver::platform
