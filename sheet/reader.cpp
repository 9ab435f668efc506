#include "sheet/reader.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kelvorn::sheet {

namespace {

constexpr char line_feed = '\n';
constexpr char carriage_return = '\r';
constexpr char comma = ',';

bool is_special(char c) {
    return c == line_feed || c == carriage_return || c == comma;
}

}  // namespace

// The line buffer keeps a row's text as far as the grid keeps its cells:
// cells after the 30th are read past and kept nowhere, so a line of any
// number of cells costs no more memory than its first thirty.
void SheetReader::append(std::string_view text) {
    if (grid_complete() || cell_ >= sheet_columns) {
        return;
    }
    sheet_.lines[row_].append(text);
    sheet_.fields[row_][cell_].append(text);
}

void SheetReader::end_cell() {
    line_has_text_ = true;
    ++cell_;
    if (!grid_complete() && cell_ < sheet_columns) {
        sheet_.lines[row_].push_back(comma);
    }
}

void SheetReader::end_line() {
    ++row_;
    cell_ = 0;
    sheet_.line_count = row_;
    line_has_text_ = false;
}

// Only whether something follows is of interest, so the search stops at the
// first character that is not blank and costs nothing after that.
void SheetReader::look_past_the_grid(std::string_view rest) {
    if (!sheet_.text_after_last_row) {
        sheet_.text_after_last_row = rest.find_first_not_of(" \t\r\n,") != std::string_view::npos;
    }
}

void SheetReader::feed(std::string_view chunk) {
    std::size_t pos = 0;
    while (pos < chunk.size()) {
        if (grid_complete()) {
            // Every line from row 105 on is read and dropped; nothing in it
            // can change what is stored.
            look_past_the_grid(chunk.substr(pos));
            return;
        }
        if (pending_cr_) {
            pending_cr_ = false;
            if (chunk[pos] == line_feed) {
                end_line();
                ++pos;
                continue;
            }
            line_has_text_ = true;
            append(std::string_view(&carriage_return, 1));
        }
        const char* begin = chunk.data() + pos;
        const char* end = chunk.data() + chunk.size();
        const char* stop = std::find_if(begin, end, is_special);
        if (stop != begin) {
            line_has_text_ = true;
            append(std::string_view(begin, static_cast<std::size_t>(stop - begin)));
        }
        pos += static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            break;
        }
        switch (*stop) {
            case line_feed:
                end_line();
                break;
            case comma:
                end_cell();
                break;
            default:
                pending_cr_ = true;
                break;
        }
        ++pos;
    }
}

void SheetReader::finish() {
    if (pending_cr_) {
        pending_cr_ = false;
        line_has_text_ = true;
        append(std::string_view(&carriage_return, 1));
    }
    if (line_has_text_ && !grid_complete()) {
        sheet_.line_count = row_ + 1;
    }
}

void read_sheet(std::string_view text, Sheet& sheet) {
    SheetReader reader(sheet);
    reader.feed(text);
    reader.finish();
}

int read_sheet(std::FILE* sheet_file, Sheet& sheet) {
    constexpr std::size_t chunk_size = std::size_t{64} * 1024;
    std::vector<char> buffer(chunk_size);
    SheetReader reader(sheet);
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), sheet_file);
        const int error = errno;
        reader.feed(std::string_view(buffer.data(), got));
        if (std::ferror(sheet_file) != 0) {
            return error != 0 ? error : EIO;
        }
        if (got < buffer.size()) {
            break;
        }
    }
    reader.finish();
    return 0;
}

}  // namespace kelvorn::sheet
