// The console dialogue as a user sees it, written out in full for the tests
// to compare against, and the dumps that sheets must give.
#pragma once

#include <string>

#include "support/sheets.h"

namespace kelvorn::test {

inline const std::string program = KELVORN_EXE;
inline const std::string rule = std::string(79, '-') + "\n";
inline const std::string prompt = "Press ENTER to quit\n";
// What every program's --version says below its name and version.
inline const std::string licence_lines =
    "Copyright (c) 2026 The Kelvorn team <team@kelvorn.org>\n"
    "Released under the MIT licence: free to use, change and share, without any warranty.\n";

std::string banner();
// Path A: the sheet cannot be opened; `notices` say why.
std::string cannot_open(const std::string& notices);
// Up to the check's message.
std::string checked(const std::string& sheet_arg);
// Up to the output stage.
std::string data_ok(const std::string& sheet_arg);
std::string question(const std::string& out);
// The question before the earlier dump at `out` (previous_dump()) is
// replaced by the dump of valid_sheet(), after the notice of what that
// changes: the two presets in which the worked example differs.
std::string question_over_previous_dump(const std::string& out);
// From the announcement of the output path to the closing prompt, with the
// notices just before it; the decoder announces "Writing sheet to ".
std::string written(const std::string& out, const std::string& announcement = "Writing datas to ",
                    const std::string& notices = "");
// From the rule line after the answer to the closing prompt.
std::string refused();

// The dump of a sheet, by the in-process reader, check and format model.
std::string expected_dump(const SheetGrid& grid);

// What an earlier run left at the output path, which a run may replace after
// the question: a dump kelvorn wrote (of the worked example), a sheet
// kelvorn-decode wrote, a page kelvorn-overview wrote.
const std::string& previous_dump();
const std::string& previous_sheet();
inline const std::string previous_page =
    "<!DOCTYPE html>\n<meta name=\"generator\" content=\"kelvorn-overview\">\n"
    "<title>Earlier page</title>\n";

}  // namespace kelvorn::test
