/*
 * Judges where preset lines stand from their labels alone, and finds a text that a divider has cut
 * in two. line_out_of_place reads the first two cells of each preset line into labels, picks the
 * numbering that explains them best, then looks for the first line that disagrees with it. From
 * that line's labels it works out where the line belongs, and the lines around that place tell a
 * swap, a deletion or an addition from a general disorder. The text functions put the result into
 * words and read no cells themselves. quoted_divider works apart from this, on the cells of one
 * line.
 */
#include "sheet/shape.h"

#include <array>
#include <string_view>

#include "sheet/columns.h"
#include "sheet/number.h"

namespace kelvorn::sheet {

namespace {

// The highest label that any of the numberings gives: 10 for banks counted from 1, 100 for running
// presets. One larger number in a column makes numbering_of ignore that whole column.
constexpr std::uint32_t highest_bank_label = 10;
constexpr std::uint32_t highest_preset_label = 100;

// A label: a number in its column, or nothing to judge.
std::optional<std::uint32_t> label_in(std::string_view text) {
    const NumberReading reading = read_number(text);
    if (reading.form != Form::number) {
        return std::nullopt;
    }
    return reading.value;
}

// How a sheet numbers its lines.
enum class PresetNumbering : std::uint8_t { one_to_ten, zero_to_nine, running };

// A column whose flag is false takes no part: in_place does not compare it, place_of does not rely
// on it and the texts leave it out.
struct Numbering {
    bool banks_labelled = false;
    bool presets_labelled = false;
    std::uint32_t first_bank = 0;
    PresetNumbering presets = PresetNumbering::one_to_ten;

    std::uint32_t bank_label(std::size_t bank) const {
        return static_cast<std::uint32_t>(bank) + first_bank;
    }
    // For place 23 (bank 2, pst 3) the label is 4 in one_to_ten, 3 in zero_to_nine and 24 in
    // running.
    std::uint32_t preset_label(std::size_t bank, std::size_t pst) const {
        switch (presets) {
            case PresetNumbering::zero_to_nine:
                return static_cast<std::uint32_t>(pst);
            case PresetNumbering::running:
                return static_cast<std::uint32_t>(bank * presets_per_bank + pst + 1);
            case PresetNumbering::one_to_ten:
                break;
        }
        return static_cast<std::uint32_t>(pst + 1);
    }
};

// The labels as read, kept even when their column turns out to hold none, so check the flags in
// Numbering before using them.
struct Labels {
    std::optional<std::uint32_t> bank;
    std::optional<std::uint32_t> preset;
};

using PresetLabels = std::array<Labels, preset_count>;

PresetLabels labels_of(const Fields& fields) {
    PresetLabels labels;
    for (std::size_t i = 0; i < preset_count; ++i) {
        const Row& cells = fields[first_preset_row + i];
        labels[i] = {label_in(cells[0]), label_in(cells[1])};
    }
    return labels;
}

// A blank label fits everywhere, so a line without labels is in place wherever it stands.
bool in_place(const Labels& line, std::size_t i, const Numbering& numbering) {
    const std::size_t bank = i / presets_per_bank;
    const std::size_t pst = i % presets_per_bank;
    return (!numbering.banks_labelled || !line.bank || *line.bank == numbering.bank_label(bank)) &&
           (!numbering.presets_labelled || !line.preset ||
            *line.preset == numbering.preset_label(bank, pst));
}

// The numbering that the lines follow from the top down the furthest: a
// sheet numbered its own way from its first line is judged by its own
// numbering, and the first line out of place is the first that breaks it. A
// column holding a number that no numbering uses holds no labels.
Numbering numbering_of(const PresetLabels& labels) {
    Numbering numbering;
    bool banks_fit = true;
    bool presets_fit = true;
    for (const Labels& line : labels) {
        numbering.banks_labelled |= line.bank.has_value();
        numbering.presets_labelled |= line.preset.has_value();
        banks_fit &= !line.bank || *line.bank <= highest_bank_label;
        presets_fit &= !line.preset || *line.preset <= highest_preset_label;
    }
    // The limits are applied after the loop because a number too high on the last line still
    // disqualifies the labels above it.
    numbering.banks_labelled &= banks_fit;
    numbering.presets_labelled &= presets_fit;

    Numbering best = numbering;
    std::size_t best_reach = 0;
    for (std::uint32_t first_bank = 0; first_bank < 2; ++first_bank) {
        for (const PresetNumbering presets :
             {PresetNumbering::one_to_ten, PresetNumbering::zero_to_nine,
              PresetNumbering::running}) {
            Numbering candidate = numbering;
            candidate.first_bank = first_bank;
            candidate.presets = presets;
            std::size_t reach = 0;
            while (reach < preset_count && in_place(labels[reach], reach, candidate)) {
                ++reach;
            }
            // Only a longer reach replaces the best, so a tie keeps the earlier candidate: presets
            // 1 to 10 on the first ten lines fit both one_to_ten and running, and the eleventh
            // line decides. If no candidate fits even the first line, banks from 0 and presets
            // from 1 remain.
            if (reach > best_reach) {
                best = candidate;
                best_reach = reach;
            }
        }
    }
    return best;
}

// The place (0..99) that a line's labels give it, when they give one.
std::optional<std::size_t> place_of(const Labels& line, const Numbering& numbering) {
    for (std::size_t i = 0; i < preset_count; ++i) {
        const std::size_t bank = i / presets_per_bank;
        const std::size_t pst = i % presets_per_bank;
        const bool bank_known = numbering.banks_labelled && line.bank;
        const bool preset_known = numbering.presets_labelled && line.preset;
        const bool bank_fits = !bank_known || *line.bank == numbering.bank_label(bank);
        const bool preset_fits = !preset_known || *line.preset == numbering.preset_label(bank, pst);
        // A preset label alone fits one place in every bank, so it needs the bank beside it,
        // unless the presets run through the whole sheet. With banks from 0 and presets from 1,
        // bank 2 and preset 4 give place 23.
        const bool tells_the_place =
            preset_known && (bank_known || numbering.presets == PresetNumbering::running);
        if (tells_the_place && bank_fits && preset_fits) {
            return i;
        }
    }
    return std::nullopt;
}

std::string labels_text(const std::optional<std::uint32_t>& bank,
                        const std::optional<std::uint32_t>& preset) {
    std::string text;
    if (bank) {
        text = "bank " + std::to_string(*bank);
    }
    if (preset) {
        text += (text.empty() ? "" : ", ") + std::string("preset ") + std::to_string(*preset);
    }
    return text;
}

// The labels of place i, as this sheet numbers its lines.
std::string place_text(std::size_t i, const Numbering& numbering) {
    const std::size_t bank = i / presets_per_bank;
    const std::size_t pst = i % presets_per_bank;
    return labels_text(
        numbering.banks_labelled ? std::optional(numbering.bank_label(bank)) : std::nullopt,
        numbering.presets_labelled ? std::optional(numbering.preset_label(bank, pst))
                                   : std::nullopt);
}

// Expects a line that in_place has rejected, so its labels never give place i itself and a count
// is at least 1. It writes count only for deleted or added lines, and other only for a swap.
LineOutOfPlace::What what_happened_at(const PresetLabels& labels, std::size_t i,
                                      const Numbering& numbering, std::size_t& count,
                                      std::size_t& other) {
    const auto place = place_of(labels[i], numbering);
    if (!place) {
        return LineOutOfPlace::What::moved;
    }
    // The swap is tested first, since two swapped lines at the very end would otherwise pass for a
    // deletion: the next_follows test has no line after place 99 to ask.
    const auto other_place = place_of(labels[*place], numbering);
    if (other_place == i) {
        other = *place;
        return LineOutOfPlace::What::swapped;
    }
    // Lines deleted or added move every line after them by as many places.
    const bool next_follows = i + 1 >= preset_count || *place + 1 >= preset_count ||
                              place_of(labels[i + 1], numbering) == *place + 1;
    if (!next_follows) {
        return LineOutOfPlace::What::moved;
    }
    // If place 23 holds the labels of place 25 and the next line those of 26, two lines were
    // deleted. If it holds those of 22 and the next line those of 23, one was added.
    if (*place > i) {
        count = *place - i;
        return LineOutOfPlace::What::deleted;
    }
    count = i - *place;
    return LineOutOfPlace::What::added;
}

}  // namespace

std::optional<LineOutOfPlace> line_out_of_place(const Fields& fields) {
    const PresetLabels labels = labels_of(fields);
    const Numbering numbering = numbering_of(labels);
    if (!numbering.banks_labelled && !numbering.presets_labelled) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < preset_count; ++i) {
        if (in_place(labels[i], i, numbering)) {
            continue;
        }
        LineOutOfPlace line;
        line.row = first_preset_row + i;
        // Numbers from a column that holds no labels are left out, so the message names only what
        // was judged.
        line.labels = labels_text(numbering.banks_labelled ? labels[i].bank : std::nullopt,
                                  numbering.presets_labelled ? labels[i].preset : std::nullopt);
        line.place = place_text(i, numbering);
        std::size_t other = 0;
        line.what = what_happened_at(labels, i, numbering, line.count, other);
        // Without a swap, other is still 0 and this is merely the first preset row; it has meaning
        // only when what is swapped.
        line.other_row = first_preset_row + other;
        line.first_place = place_text(0, numbering);
        line.last_place = place_text(preset_count - 1, numbering);
        return line;
    }
    return std::nullopt;
}

std::string what_happened(const LineOutOfPlace& line) {
    const auto lines = [](std::size_t n) {
        return n == 1 ? std::string("a line") : std::to_string(n) + " lines";
    };
    switch (line.what) {
        case LineOutOfPlace::What::deleted:
            return lines(line.count) + " above it " + (line.count == 1 ? "was" : "were") +
                   " deleted";
        case LineOutOfPlace::What::added:
            return lines(line.count) + " above it " + (line.count == 1 ? "was" : "were") + " added";
        case LineOutOfPlace::What::swapped:
            // Rows count from 0 and the lines a user sees from 1, hence the 1 added here and in
            // out_of_place_line.
            return "it and line " + std::to_string(line.other_row + 1) + " were swapped";
        case LineOutOfPlace::What::moved:
            break;
    }
    return "lines were moved or sorted";
}

std::string out_of_place_line(const LineOutOfPlace& line) {
    return "Line " + std::to_string(line.row + 1) + " is labelled " + line.labels +
           ", but stands where " + line.place + " belongs: " + what_happened(line) + "\n";
}

// The result is a view into the caller's text and must not outlive it; a text of blanks alone
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

// True for `clean"`, but not for `"clean"`, which is whole in its own cell, nor for a lone
// quotation mark, which counts as an opening.
bool closes_a_quotation(std::string_view text) {
    const std::string_view closing = trimmed(text);
    return !closing.empty() && closing.back() == '"' && closing.front() != '"';
}

}  // namespace

// `"Verse, clean"` arrives as the cells `"Verse` and `clean"`, and the result holds their two
// columns. Only the first opening cell is followed: if nothing after it closes the quotation, the
// search ends without a result.
std::optional<QuotedDivider> quoted_divider(const Row& cells, std::string_view name) {
    for (std::size_t open = 0; open < sheet_columns; ++open) {
        const std::string_view opening = trimmed(cells[open]);
        if (opening.empty() || opening.front() != '"' ||
            (opening.size() > 1 && opening.back() == '"')) {
            continue;
        }
        for (std::size_t close = open + 1; close < sheet_columns; ++close) {
            if (closes_a_quotation(cells[close])) {
                return QuotedDivider{open, close};
            }
        }
        if (closes_a_quotation(name)) {
            // Here close is one past the last cell of the row and stands for the name, so it must
            // not be used as an index into cells.
            return QuotedDivider{open, sheet_columns};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kelvorn::sheet
