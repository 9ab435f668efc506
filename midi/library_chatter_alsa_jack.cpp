/*
 * Replaces the process-wide message handlers of alsa-lib and libjack with empty functions.
 */
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include "midi/library_chatter.h"

namespace kelvorn::midi {

namespace {

void ignore_alsa(const char*, int, const char*, int, const char*, ...) {}

void ignore_jack(const char*) {}

}  // namespace

void silence_library_chatter() {
    snd_lib_error_set_handler(ignore_alsa);
    jack_set_error_function(ignore_jack);
    // JACK reports information separately from errors, so both need replacing.
    jack_set_info_function(ignore_jack);
}

}  // namespace kelvorn::midi
