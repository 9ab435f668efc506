// The project's documents as the tests read them: the README and doc/ show
// commands with their output, and the tests check that the programs print
// exactly that.
#pragma once

#include <string>
#include <vector>

namespace kelvorn::test {

// The text of a document of the project, such as "README.md" or
// "doc/messages.md".
std::string document(const std::string& name);

// The lines that `text` shows after the indented line "$ COMMAND", each
// without its indent, up to the first line that is not indented; empty when
// the command is not shown.
std::vector<std::string> shown_output(const std::string& text, const std::string& command);

// `text` divided into its lines, each without its line feed.
std::vector<std::string> lines_of(const std::string& text);

// `lines` joined again, each ended by a line feed.
std::string text_of(const std::vector<std::string>& lines);

}  // namespace kelvorn::test
