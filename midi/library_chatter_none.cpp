/*
 * Satisfies the same call with an empty body, changing no state.
 */
#include "midi/library_chatter.h"

namespace kelvorn::midi {

void silence_library_chatter() {}

}  // namespace kelvorn::midi
