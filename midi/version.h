// The version of Kelvorn that this program belongs to, as the build's
// project() declares it.
#pragma once

namespace kelvorn::midi {

extern const char* const kelvorn_version;

}  // namespace kelvorn::midi
