/*
 * Runs the pacing on the system's monotonic clock, which changes to the wall time cannot disturb.
 */
#include <thread>

#include "midi/port.h"

namespace kelvorn::midi {

TimePoint SteadyClock::now() const {
    return std::chrono::steady_clock::now();
}

void SteadyClock::sleep_for(Milliseconds pause) {
    if (pause.count() > 0) {
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace kelvorn::midi
