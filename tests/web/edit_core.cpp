// The core's side of the page's editor, as a program for the editor's tests
// under node (tests/web/edit.test.js), which hands them what the binding
// hands the page:
//   edit_core layout          the sheet's layout, as JSON
//   edit_core cells FILE      FILE's cells as the editor takes them, as JSON
//   edit_core rewrite FILE    FILE's bytes with the changes read from standard
//                             input, one a line: row, column and the text's
//                             bytes in hexadecimal, divided by tabs; the new
//                             bytes on standard output, or the refusal and
//                             exit status 1
//   edit_core paste           the lines pasted on standard input, as JSON
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sheet/cell_edit.h"
#include "sheet/reader.h"
#include "web/edit_json.h"

namespace {

using namespace kelvorn;

std::string read_all(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_file(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        std::exit(2);
    }
    std::string bytes;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return bytes;
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<sheet::CellEdit> read_edits(std::istream& in) {
    std::vector<sheet::CellEdit> edits;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        sheet::CellEdit edit;
        std::string hex;
        fields >> edit.row >> edit.column;
        std::getline(fields >> std::ws, hex);
        edit.text = from_hex(hex);
        edits.push_back(std::move(edit));
    }
    return edits;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    std::ios::sync_with_stdio(false);
    if (command == "layout") {
        std::cout << web::edit_layout_json();
    } else if (command == "cells" && argc > 2) {
        std::cout << web::sheet_cells_json(read_file(argv[2]));
    } else if (command == "rewrite" && argc > 2) {
        const sheet::CellRewrite rewrite =
            sheet::rewrite_cells(read_file(argv[2]), read_edits(std::cin));
        if (!rewrite.done) {
            std::cout << rewrite.refusal << '\n';
            return 1;
        }
        std::cout << rewrite.text;
    } else if (command == "paste") {
        std::cout << web::pasted_lines_json(sheet::read_pasted_lines(read_all(std::cin)));
    } else {
        std::cerr << "usage: edit_core layout | cells FILE | rewrite FILE | paste\n";
        return 2;
    }
    return 0;
}
