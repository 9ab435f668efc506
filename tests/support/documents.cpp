/*
 * Reads a project document and cuts from it the output shown under a command, for comparison with
 * what the program prints; lines_of and text_of convert between a text and its lines.
 */
#include "support/documents.h"

#include "support/files.h"

namespace kelvorn::test {

namespace {

constexpr const char* indent = "    ";

bool indented(const std::string& line) {
    return line.rfind(indent, 0) == 0;
}

}  // namespace

std::string document(const std::string& name) {
    return read_file(std::string(KELVORN_SOURCE_DIR) + "/" + name);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // "a\n\nb" gives "a", "" and "b", while a final line feed adds no empty line: "a\n" gives just
    // "a".
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::vector<std::string> shown_output(const std::string& text, const std::string& command) {
    const std::vector<std::string> lines = lines_of(text);
    const std::string shown_command = std::string(indent) + "$ " + command;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != shown_command) {
            continue;
        }
        std::vector<std::string> output;
        // An empty line is not indented, so it ends the output too. Only the first place that
        // shows the command counts.
        for (std::size_t j = i + 1; j < lines.size() && indented(lines[j]); ++j) {
            output.push_back(lines[j].substr(std::string(indent).size()));
        }
        return output;
    }
    return {};
}

}  // namespace kelvorn::test
