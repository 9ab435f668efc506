// What the Windows side of the platform interface shares with the programs'
// entry point: Windows names files and hands over arguments in UTF-16, the
// programs work in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn::driver::platform {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

}  // namespace kelvorn::driver::platform
