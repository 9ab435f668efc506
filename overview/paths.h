// The files of kelvorn-overview: where its page goes when no output is
// named, which output names it takes, and the name of the source file that
// the page shows.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn::overview {

// The input's path with `.html` in place of its file name's extension (the
// part from its last dot on, unless that dot begins the name), or with
// `.html` added when it has none: beside the input. Both `/` and `\` end a
// folder's name here, as Windows reads them; elsewhere the rule only decides
// where the extension begins.
std::string default_page_path(const std::string& input);

// True when `path` ends in `.html` or `.htm`, in any case: a file that any
// browser opens as a page.
bool names_a_page(const std::string& path);

// The file name at the end of `path`, without its folders, as the page
// shows it: the same file gives the same page from wherever it is named,
// and no folder of the user's ends up on paper. Bytes that are no UTF-8
// read as U+FFFD.
std::string source_name(std::string_view path);

}  // namespace kelvorn::overview
