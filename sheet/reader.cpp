#include "sheet/reader.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "sheet/text_kind.h"

namespace kelvorn::sheet {

namespace {

constexpr char line_feed = '\n';
constexpr char carriage_return = '\r';
constexpr char comma = ',';
constexpr char semicolon = ';';
constexpr char quotation_mark = '"';
// Row 2, line 3: bank 0, preset 1, whose dividers tell those of the sheet.
constexpr std::size_t divider_row = 2;
// A preset line's 30 cells of a few digits each, with their dividers.
constexpr std::size_t typical_line = 4 * sheet_columns;

}  // namespace

// Reads the text into one sheet with one divider.
class GridReader {
public:
    GridReader(Sheet& sheet, char divider) : sheet_(&sheet), divider_(divider) {
        sheet.divider = divider;
        for (const char c : {line_feed, carriage_return, divider, '\0'}) {
            special_[static_cast<unsigned char>(c)] = true;
        }
    }

    void feed(std::string_view chunk);
    void finish();

    // Goes on into `sheet`, which has taken over everything read so far,
    // and notes the layout in `layout`, which has taken over the layout so far.
    void continue_in(Sheet& sheet, SheetLayout* layout) {
        sheet_ = &sheet;
        layout_ = layout;
    }
    void note_layout_in(SheetLayout* layout) { layout_ = layout; }

    // What the first preset line held: how many dividers, and how many
    // commas in its cells A..AD.
    struct FirstPresetLine {
        std::size_t dividers = 0;
        std::size_t commas_in_cells = 0;
    };
    bool first_preset_line_ended() const { return row_ > divider_row; }
    const FirstPresetLine& first_preset_line() const { return first_preset_line_; }

private:
    bool grid_complete() const { return row_ >= sheet_rows; }
    // What ends a run of a cell's text: a line end, the divider, and a NUL
    // byte, which is counted for the sheet's shape as it is met.
    bool is_special(char c) const { return special_[static_cast<unsigned char>(c)]; }
    void append(std::string_view text);
    void keep(std::string_view text);
    void end_cell(std::size_t at);
    void end_line();
    void note_line_end(std::size_t at, std::size_t size);
    void look_past_the_grid(std::string_view rest);
    void take_name_text(std::string_view text);
    void feed_name(std::string_view text);
    void take_name_divider();
    void keep_past_the_name(std::string_view text);

    Sheet* sheet_;
    char divider_;
    // is_special by byte: the reader looks at every byte of the sheet.
    std::array<bool, 256> special_{};
    std::size_t row_ = 0;
    std::size_t cell_ = 0;
    CellText cell_text_;
    // A carriage return waits here until the next byte tells whether it is
    // half of a CR LF line end or an ordinary character.
    bool pending_cr_ = false;
    // Whether the line being read holds anything at all, for line_count.
    bool line_has_text_ = false;
    FirstPresetLine first_preset_line_;
    // Where the lines and cells stand, noted only when asked for: the bytes
    // fed before the chunk being read, and whether the name of the line
    // being read has ended at a divider.
    SheetLayout* layout_ = nullptr;
    std::size_t fed_ = 0;
    bool name_ended_ = false;
    // Whether the cell being read, blanks aside, ends in a quotation mark.
    bool cell_ends_with_mark_ = false;

    // Where the name in cell AE stands: a name in quotation marks runs to
    // its closing mark, dividers included, and "" in it is one mark. A
    // divider outside quotation marks ends it: what follows is past the name.
    // The marks are followed to the name's end even once it has its hundredth
    // character, so that a divider inside them never ends a long name.
    enum class NameStage : std::uint8_t { start, plain, quoted, closing_mark, past };
    NameStage name_stage_ = NameStage::start;
    NameText name_;
};

// Cells after the 30th are read past and kept nowhere but for the name in
// the 31st, and a long cell keeps only what can change how it reads, so a
// line of any length costs no more memory than a short one.
void GridReader::append(std::string_view text) {
    sheet_->bytes += text.size();
    sheet_->stray_controls +=
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_stray_control));
    if (cell_ >= sheet_columns) {
        if (name_stage_ == NameStage::past) {
            keep_past_the_name(text);
        } else {
            take_name_text(text);
        }
        return;
    }
    if (const std::size_t last = text.find_last_not_of(" \t"); last != std::string_view::npos) {
        cell_ends_with_mark_ = text[last] == quotation_mark;
    }
    if (row_ == divider_row) {
        first_preset_line_.commas_in_cells +=
            static_cast<std::size_t>(std::count(text.begin(), text.end(), comma));
    }
    if (cell_text_.settled()) {
        return;
    }
    std::size_t pos = cell_text_.take_whole(text);
    keep(text.substr(0, pos));
    if (pos == text.size()) {
        return;
    }
    // Past the bytes kept whole: what those hold tells what is kept of the rest.
    cell_text_.read_whole(sheet_->fields[row_][cell_]);
    while (pos < text.size() && !cell_text_.settled()) {
        pos += cell_text_.passes_over(text.substr(pos));
        if (pos < text.size() && cell_text_.keeps(text[pos])) {
            keep(text.substr(pos, 1));
        }
        ++pos;
    }
}

void GridReader::keep(std::string_view text) {
    std::string& line = sheet_->lines[row_];
    if (line.empty()) {
        // Room for a line of short cells at once, instead of growing it
        // cell by cell.
        line.reserve(typical_line);
    }
    line.append(text);
    sheet_->fields[row_][cell_].append(text);
}

// A name that has its hundredth character takes nothing more, so the rest
// of a long name is passed over at once.
void GridReader::feed_name(std::string_view text) {
    if (!name_.full()) {
        name_.feed(text);
    }
}

void GridReader::take_name_text(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && name_stage_ != NameStage::past) {
        switch (name_stage_) {
            case NameStage::start:
                if (text[pos] == quotation_mark) {
                    name_stage_ = NameStage::quoted;
                    ++pos;
                } else {
                    name_stage_ = NameStage::plain;
                }
                break;
            case NameStage::plain:
                feed_name(text.substr(pos));
                pos = text.size();
                break;
            case NameStage::quoted: {
                const std::size_t mark = std::min(text.find(quotation_mark, pos), text.size());
                feed_name(text.substr(pos, mark - pos));
                if (mark < text.size()) {
                    name_stage_ = NameStage::closing_mark;
                }
                pos = mark + 1;
                break;
            }
            case NameStage::closing_mark:
                if (text[pos] == quotation_mark) {
                    feed_name(std::string_view(&quotation_mark, 1));
                    name_stage_ = NameStage::quoted;
                    ++pos;
                } else {
                    name_stage_ = NameStage::plain;  // text after the mark, as it stands
                }
                break;
            case NameStage::past:
                break;
        }
    }
}

void GridReader::take_name_divider() {
    if (name_stage_ == NameStage::quoted) {
        feed_name(std::string_view(&divider_, 1));
    } else if (name_stage_ == NameStage::past) {
        keep_past_the_name(std::string_view(&divider_, 1));
    } else {
        name_stage_ = NameStage::past;
    }
}

// The start of what follows the name is all that a finding shows of it.
void GridReader::keep_past_the_name(std::string_view text) {
    constexpr std::size_t kept = 41;
    std::string& past = sheet_->after_name[row_];
    past.append(text.substr(0, kept - std::min(kept, past.size())));
}

void GridReader::end_cell(std::size_t at) {
    line_has_text_ = true;
    if (cell_ >= sheet_columns) {
        take_name_divider();
        if (layout_ != nullptr && !name_ended_ && name_stage_ == NameStage::past) {
            layout_->lines[row_].name_end = at;
            name_ended_ = true;
        }
    } else if (layout_ != nullptr) {
        std::vector<std::size_t>& dividers = layout_->lines[row_].dividers;
        if (dividers.empty()) {
            dividers.reserve(sheet_columns);
        }
        dividers.push_back(at);
    }
    ++cell_;
    cell_text_ = CellText();
    cell_ends_with_mark_ = false;
    if (cell_ < sheet_columns) {
        sheet_->lines[row_].push_back(divider_);
    }
}

void GridReader::end_line() {
    if (row_ == divider_row) {
        first_preset_line_.dividers = cell_;
    }
    sheet_->names[row_] = name_.finish();
    sheet_->cells_in_line[row_] = cell_ + 1;
    sheet_->line_break_in_name[row_] = name_stage_ == NameStage::quoted;
    sheet_->last_cell_closes_quote[row_] = cell_ends_with_mark_;
    cell_ends_with_mark_ = false;
    name_stage_ = NameStage::start;
    ++row_;
    cell_ = 0;
    cell_text_ = CellText();
    sheet_->line_count = row_;
    line_has_text_ = false;
    name_ended_ = false;
}

// The line being read ends at `at` with a line end of `size` bytes; the next
// line begins after it.
void GridReader::note_line_end(std::size_t at, std::size_t size) {
    if (layout_ == nullptr) {
        return;
    }
    LineLayout& line = layout_->lines[row_];
    line.end = at;
    line.line_end = size;
    if (!name_ended_) {
        line.name_end = at;
    }
    layout_->rows = row_ + 1;
    if (row_ + 1 < sheet_rows) {
        layout_->lines[row_ + 1].begin = at + size;
    }
}

// Only whether something follows is of interest, so the search stops at the
// first character that is not blank and costs nothing after that.
void GridReader::look_past_the_grid(std::string_view rest) {
    if (!sheet_->text_after_last_row) {
        sheet_->text_after_last_row =
            rest.find_first_not_of(std::string(" \t\r\n") + divider_) != std::string_view::npos;
    }
}

void GridReader::feed(std::string_view chunk) {
    const std::size_t chunk_start = fed_;
    fed_ += chunk.size();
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
                note_line_end(chunk_start + pos - 1, 2);
                end_line();
                ++pos;
                continue;
            }
            line_has_text_ = true;
            sheet_->lone_carriage_return = true;
            append(std::string_view(&carriage_return, 1));
        }
        const char* begin = chunk.data() + pos;
        const char* end = chunk.data() + chunk.size();
        const char* stop = std::find_if(begin, end, [this](char c) { return is_special(c); });
        if (stop != begin) {
            line_has_text_ = true;
            append(std::string_view(begin, static_cast<std::size_t>(stop - begin)));
        }
        pos += static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            break;
        }
        if (*stop == line_feed) {
            note_line_end(chunk_start + pos, 1);
            end_line();
        } else if (*stop == carriage_return) {
            pending_cr_ = true;
        } else if (*stop == '\0') {
            // A run of NUL bytes is taken at once: a file of nothing else
            // (a device that never ends, say) is read at the speed of the disk.
            const char* run_end = std::find_if(stop, end, [](char c) { return c != '\0'; });
            const auto run = static_cast<std::size_t>(run_end - stop);
            line_has_text_ = true;
            sheet_->nul_bytes += run;
            append(std::string_view(stop, run));
            pos += run;
            continue;
        } else {
            end_cell(chunk_start + pos);
        }
        ++pos;
    }
}

void GridReader::finish() {
    if (grid_complete()) {
        return;
    }
    if (pending_cr_) {
        pending_cr_ = false;
        line_has_text_ = true;
        sheet_->lone_carriage_return = true;
        append(std::string_view(&carriage_return, 1));
    }
    if (row_ == divider_row) {
        first_preset_line_.dividers = cell_;
    }
    note_line_end(fed_, 0);
    sheet_->names[row_] = name_.finish();
    sheet_->cells_in_line[row_] = cell_ + 1;
    if (line_has_text_) {
        sheet_->line_count = row_ + 1;
    }
}

SheetReader::SheetReader(Sheet& sheet, SheetLayout* layout)
    : sheet_(sheet),
      comma_(std::make_unique<GridReader>(sheet, comma)),
      semicolon_sheet_(std::make_unique<Sheet>()),
      semicolon_(std::make_unique<GridReader>(*semicolon_sheet_, semicolon)),
      layout_(layout),
      semicolon_layout_(layout != nullptr ? std::make_unique<SheetLayout>() : nullptr) {
    comma_->note_layout_in(layout_);
    semicolon_->note_layout_in(semicolon_layout_.get());
}

SheetReader::~SheetReader() = default;

// Once the first preset line has ended, one of the two readings goes on and
// the other is dropped. Semicolons divide the sheet when they divide that
// line and no comma stands in its cells A..AD, the cells that convert,
// whatever its name in AE holds: a name is text, commas and all. Divided at
// commas, such a line would hold its five program changes only if thirty
// semicolons stood before its first comma, in column A: no sheet that a
// spreadsheet saves with commas is read another way.
void SheetReader::choose_divider() {
    const GridReader::FirstPresetLine& by_semicolons = semicolon_->first_preset_line();
    if (by_semicolons.dividers > 0 && by_semicolons.commas_in_cells == 0) {
        sheet_ = std::move(*semicolon_sheet_);
        if (layout_ != nullptr) {
            *layout_ = std::move(*semicolon_layout_);
        }
        semicolon_->continue_in(sheet_, layout_);
        comma_ = std::move(semicolon_);
    }
    semicolon_.reset();
    semicolon_sheet_.reset();
    semicolon_layout_.reset();
}

void SheetReader::feed(std::string_view chunk) {
    comma_->feed(chunk);
    if (semicolon_) {
        semicolon_->feed(chunk);
        // A comma in the first preset line's cells decides for the comma
        // before the line has ended, however long it is.
        if (comma_->first_preset_line_ended() ||
            semicolon_->first_preset_line().commas_in_cells != 0) {
            choose_divider();
        }
    }
}

void SheetReader::finish() {
    comma_->finish();
    if (semicolon_) {
        semicolon_->finish();
        choose_divider();
    }
}

void read_sheet(std::string_view text, Sheet& sheet) {
    SheetReader reader(sheet);
    reader.feed(text);
    reader.finish();
}

void read_sheet(std::string_view text, Sheet& sheet, SheetLayout& layout) {
    layout = SheetLayout();
    SheetReader reader(sheet, &layout);
    reader.feed(text);
    reader.finish();
}

SheetReading read_sheet(std::FILE* sheet_file, Sheet& sheet, std::string_view already_read) {
    constexpr std::size_t chunk_size = std::size_t{64} * 1024;
    SheetReader reader(sheet);
    std::size_t total = already_read.size();
    if (total > sheet_size_limit) {
        return {SheetReading::too_large, 0};
    }
    reader.feed(already_read);
    std::vector<char> buffer(chunk_size);
    for (;;) {
        // One byte past the limit tells a file that goes on past it.
        const std::size_t wanted = std::min(buffer.size(), sheet_size_limit + 1 - total);
        errno = 0;
        const std::size_t got = std::fread(buffer.data(), 1, wanted, sheet_file);
        const int error = errno;
        total += got;
        if (total > sheet_size_limit) {
            return {SheetReading::too_large, 0};
        }
        reader.feed(std::string_view(buffer.data(), got));
        if (std::ferror(sheet_file) != 0) {
            return {SheetReading::failed, error != 0 ? error : EIO};
        }
        if (got < wanted) {
            break;
        }
    }
    reader.finish();
    return {};
}

}  // namespace kelvorn::sheet
