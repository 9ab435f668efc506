// The settings the loopback test found, kept for each MIDI interface by the
// name of its output port in a small text file of the user's configuration
// folder, so that later sends through that interface use them:
//
//   # kelvorn-midi: the setting the loopback test found for each MIDI interface.
//   # BYTES MS DATE PORT: sent in blocks of BYTES bytes, MS milliseconds apart.
//   63 30 2026-12-16 UM-ONE
//
// The port's name comes last, so it may hold any character but a line end.
// A file that cannot be read as such is damaged: it is named and ignored,
// never a reason to stop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "midi/pacing.h"

namespace kelvorn::midi {

struct KeptSetting {
    std::string port;  // the output port's name, as --list shows it
    Pacing pacing;
    std::string tested;  // the day of the loopback test: "2026-12-16"

    friend bool operator==(const KeptSetting& a, const KeptSetting& b) {
        return a.port == b.port && a.pacing.block_size == b.pacing.block_size &&
               a.pacing.pause == b.pacing.pause && a.tested == b.tested;
    }
};

struct KeptSettings {
    std::vector<KeptSetting> settings;
    // Why the file cannot be used, in words ("line 3 is not 'BYTES MS DATE
    // PORT'"), or the system's reason it cannot be read; empty when it can.
    std::string damage;
};

// The file's name in the configuration folder `folder`; empty when the
// folder is.
std::string settings_path(const std::string& folder);

// Reads the text of a settings file; a damaged one keeps no settings.
KeptSettings parse_settings(std::string_view text);

// The text of a settings file that keeps `settings`.
std::string settings_text(const std::vector<KeptSetting>& settings);

// Reads the file at `path`: no file at all keeps no settings and is no damage.
KeptSettings load_settings(const std::string& path);

// Writes `settings` to `path` as a whole, through a temporary file beside it
// that replaces it once complete, making the folder first: false, with the
// system's reason in `reason`, when it cannot.
bool save_settings(const std::string& path, const std::vector<KeptSetting>& settings,
                   std::string& reason);

// The setting kept for the port named exactly `port`; else the one setting
// for a port of the same name but for ALSA's client numbers at its end
// ("UM-ONE:UM-ONE MIDI 1 24:0" for "UM-ONE:UM-ONE MIDI 1 20:0").
std::optional<KeptSetting> kept_for(const KeptSettings& kept, const std::string& port);

// `settings` with `setting` in place of any for its port (ALSA's client
// numbers aside), or added.
std::vector<KeptSetting> keeping(std::vector<KeptSetting> settings, const KeptSetting& setting);

// "Sending in blocks of 63 bytes every 30 ms, the setting the loopback test
// found for 'UM-ONE' on 2026-12-16."
std::string kept_setting_line(const KeptSetting& setting);

// "The settings file 'PATH' is damaged (line 3 is not ...) and is ignored: ..."
std::string damaged_settings_line(const std::string& path, const std::string& damage);

}  // namespace kelvorn::midi
