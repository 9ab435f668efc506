#!/usr/bin/env python3
"""Prints kelvorn-overview's pages as a user would, with headless Chromium,
and reads the PDF back with poppler-utils (pdfinfo, pdftotext):

- the example's page and a page with a 200-character name, a <script> name
  and a preset that sends everything, each printed on landscape A4 and on
  landscape US Letter, are 11 landscape pages of that paper;
- page 1 holds every name of the example, and every page the source file's
  name and the ten global channels;
- the long name stays inside its box, in two lines at most, ended by an
  ellipsis, on page 1 and on its bank's page, and so do the lines of the
  preset that sends everything; the <script> name shows as text;
- on the bank pages, the switch numbers and the names are printed in 24 pt
  or more, the messages in 20 pt or more, and a line too long for one row
  breaks at a blank, never inside a value, and stays in its box, as do the
  lines of a box that needs eight rows; the preset that sends everything
  keeps each line in one row, in 15 pt or more.

Without Chromium or poppler-utils it says so and exits with 77, which CTest
counts as skipped; with KELVORN_REQUIRE_CHROMIUM=1 (as CI sets it) that is a
failure instead. Chromium runs in a process group of its own, bounded in
time, and is stopped with all its processes on every path.

  print_check.py --program build/kelvorn-overview --source .
  print_check.py --program build/kelvorn-overview --source . --pictures DIR
      (only prints the example and writes page 1 and bank 0's page as PNG
      pictures into DIR, for the README)
"""
import argparse
import csv
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SKIPPED = 77
CHROMIUM_SECONDS = 120
MM = 72 / 25.4  # points per millimetre
# A word's box spans its font's ascent and descent: 1.117 em in Liberation
# Sans and Arial, a little less in their narrow faces. Print in n points gives
# boxes at least WORD_BOX * n tall; print one point smaller does not.
WORD_BOX = 1.1
PAPERS = {  # the page's @page rule on each paper, and the paper's size in points
    "A4": ("size: A4 landscape;", (841.89, 595.28)),
    "letter": ("size: letter landscape;", (792.0, 612.0)),
}
LONG_NAME = (" ".join("Wrapword%02d" % i for i in range(1, 19)) + " Wrapwordend")[:200]
SCRIPT_NAME = "<script>alert(1)</script>"
# A file name too long for the pages' headers, which cut it, and never the
# channels beside it.
NAMES_SHEET = "names-" + "-".join(["of-a-sheet-with-a-long-file-name"] * 4) + ".csv"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def tools_missing():
    needed = ["chromium", "pdfinfo", "pdftotext", "pdftoppm"]
    return [tool for tool in needed if shutil.which(tool) is None]


def run_overview(program, work, sheet):
    result = subprocess.run([program, sheet], cwd=work, input=b"\n", capture_output=True,
                            timeout=60)
    page = os.path.join(work, os.path.splitext(sheet)[0] + ".html")
    if result.returncode != 0 or not os.path.exists(page):
        sys.exit("kelvorn-overview %s failed (%d):\n%s" %
                 (sheet, result.returncode, result.stdout.decode(errors="replace")))
    return page


def print_to_pdf(html, pdf, work):
    """Headless Chromium prints `html` into `pdf`: bounded in time, and every
    process it started is stopped however the print ends."""
    profile = tempfile.mkdtemp(dir=work)
    command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
               "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
               "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + html]
    with open(pdf + ".log", "wb") as log:
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            process.wait(timeout=CHROMIUM_SECONDS)
        except subprocess.TimeoutExpired:
            sys.exit("chromium did not print %s within %d s" % (html, CHROMIUM_SECONDS))
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
    if not os.path.exists(pdf):
        with open(pdf + ".log", errors="replace") as log:
            sys.exit("chromium printed no PDF of %s:\n%s" % (html, log.read()))


def on_paper(html, paper):
    """A copy of the page for `paper`: a browser's print dialog picks the
    paper itself, headless Chromium takes it from the page."""
    with open(html, encoding="utf-8") as f:
        text = f.read()
    if not check("size: landscape;" in text, "the page asks for no landscape pages"):
        return html
    copy = html[:-len(".html")] + "-" + paper + ".html"
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text.replace("size: landscape;", PAPERS[paper][0], 1))
    return copy


def page_count_and_size(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    return pages, (float(size.group(1)), float(size.group(2)))


def page_text(pdf, page):
    return subprocess.run(["pdftotext", "-raw", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, text=True, check=True).stdout


class Word:
    def __init__(self, element):
        self.text = element.text or ""
        self.x0, self.y0 = float(element.get("xMin")), float(element.get("yMin"))
        self.x1, self.y1 = float(element.get("xMax")), float(element.get("yMax"))

    def __repr__(self):
        return "%r at (%.1f, %.1f)-(%.1f, %.1f)" % (self.text, self.x0, self.y0, self.x1, self.y1)


def words_of_pages(pdf):
    xhtml = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], capture_output=True,
                           check=True).stdout
    root = ElementTree.fromstring(xhtml)
    return [[Word(w) for w in page.iter() if w.tag.endswith("word")]
            for page in root.iter() if page.tag.endswith("page")]


def normalized(text):
    return " ".join(text.split())


def example_names(sheet):
    with open(sheet, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return [rows[r][30] for r in range(2, 102)]


def check_pages(pdf, paper, source, names):
    pages, size = page_count_and_size(pdf)
    check(pages == 11, "%s on %s: %d pages, not 11" % (source, paper, pages))
    expected = PAPERS[paper][1]
    check(abs(size[0] - expected[0]) < 1 and abs(size[1] - expected[1]) < 1,
          "%s on %s: pages of %.1f x %.1f pt, not landscape %s" % (source, paper, *size, paper))
    for page in range(1, pages + 1):
        text = normalized(page_text(pdf, page))
        check(source[:40] in text,
              "%s on %s: page %d does not name %s" % (source, paper, page, source))
        channels = ["%s ch" % c for c in
                    ("PC1", "PC2", "PC3", "PC4", "PC5", "CC1", "CC2", "ExpA", "ExpB", "Note")]
        check(all(c in text for c in channels),
              "%s on %s: page %d lacks a global channel" % (source, paper, page))
    first = normalized(page_text(pdf, 1))
    for name in names:
        check(normalized(name) in first, "%s on %s: page 1 lacks the name %r" % (source, paper, name))


# The words of a box's message lines: labels and values.
LINE_WORD = re.compile(r"^(PC[1-5]|CC[12]|Exp[AB]|Note|SW[12]|closed|\d+|\d+=\d+|\d+\u2013\d+)$")


def at_least(word, points):
    """Whether `word` is printed in `points` or more."""
    return word.y1 - word.y0 >= points * WORD_BOX


def box_corner(words, name_start, number):
    """Just above and left of what the box of switch `number`, whose name
    begins with `name_start`, shows: its number beside the name on page 1,
    above it on a bank page, each inset in its border."""
    name = next(w for w in words if w.text.startswith(name_start))
    badge = min((w for w in words if w.text == str(number) and abs(w.x0 - name.x0) < 15
                 and -1 < name.y0 - w.y0 < 40),
                key=lambda w: abs(name.x0 - w.x0) + abs(name.y0 - w.y0))
    inset = 3.0  # points, more than a number's border and padding
    return min(badge.x0, name.x0) - inset, min(badge.y0, name.y0) - inset


def reading_order(words):
    """`words` row by row, each row from left to right: poppler's own order
    may put a line's bold value before its label."""
    rows = []
    for w in sorted(words, key=lambda w: w.y0):
        if rows and w.y0 - rows[-1][0].y0 < 2:
            rows[-1].append(w)
        else:
            rows.append([w])
    return [w for row in rows for w in sorted(row, key=lambda w: w.x0)]


def check_stays_in_box(words, left, top, right, bottom, what):
    """Every word that begins inside the box ends inside it."""
    gap = 1.0  # points: the border and the space between boxes are wider
    inside = [w for w in words if left <= w.x0 < right and top <= w.y0 < bottom]
    check(len(inside) > 0, what + ": nothing found in its box")
    for w in inside:
        check(w.x1 <= right - gap and w.y1 <= bottom - gap,
              "%s: %r runs out of its box (%.1f, %.1f)-(%.1f, %.1f)" %
              (what, w, left, top, right, bottom))
    return inside


def check_names_page(pdf, paper):
    pages = words_of_pages(pdf)
    paper_height = PAPERS[paper][1][1]
    # Page 1: bank 0, switches 3 (the long name) and 4 (everything sent)
    # between switch 5 on their right and bank 1 below them.
    for index, label, below in ((0, "page 1", "Belowmarker"), (1, "bank 0's page", None)):
        words = pages[index]
        where = "the names sheet on %s, %s" % (paper, label)
        left3, top3 = box_corner(words, "Wrapword01", 3)
        left4, top4 = box_corner(words, "Rightmarker", 4)
        left5, _ = box_corner(words, "<script>", 5)
        if below:
            _, bottom = box_corner(words, below, 3)
        else:
            bottom = paper_height - 7 * MM
        inside = check_stays_in_box(words, left3, top3, left4, bottom, where + ", the long name")
        name_words = [w for w in inside if w.text.startswith("Wrap")]
        check(len({round(w.y0) for w in name_words}) <= 2,
              where + ": the long name takes more than two lines: %r" % name_words)
        check(name_words and name_words[-1].text.endswith("\u2026"),
              where + ": the long name is not cut with an ellipsis: %r" % name_words)
        # A word's box spans its font's whole height, a little more than the
        # line spacing: a third line of the name would overlap by a line.
        note = [w for w in inside if w.text == "Note"]
        check(note and all(w.y1 <= note[0].y0 + 1.5 for w in name_words),
              where + ": the long name runs into its box's lines: %r %r" % (name_words, note))
        everything = check_stays_in_box(words, left4, top4, left5, bottom,
                                         where + ", the preset that sends everything")
        texts = " ".join(w.text for w in reading_order(everything))
        for line in ("PC1 128", "PC5 124", "CC1 127=127", "CC2 126=126", "ExpA 125 100\u2013127",
                     "ExpB 124 101\u2013126", "Note 123", "SW1 SW2 closed"):
            check(line in texts, where + ": the preset that sends everything lacks " + line)
    check_bank_page_rows(pages[1], paper)
    text = page_text(pdf, 1) + page_text(pdf, 2)
    check(SCRIPT_NAME.replace(" ", "") in "".join(text.split()),
          "the names sheet on %s: the <script> name is not shown as text" % paper)


def switch_numbers(words, first_words):
    """The switch numbers of a bank page: each stands just above the first
    word of its box's name (or its first part, where a long word breaks)."""
    def above_a_name(number):
        return any(0 < w.y0 - number.y0 < 40 and abs(w.x0 - number.x0) < 15 and
                   any(first.startswith(w.text) for first in first_words) for w in words)
    numbers = {str(n) for n in range(1, 11)}
    return [w for w in words if w.text in numbers and above_a_name(w)]


def check_print_sizes(words, numbers, name_words, line_points, where):
    """The switch numbers and the names in 24 pt or more, every word of the
    message lines in `line_points` or more."""
    for w in numbers:
        check(at_least(w, 24), where + ": the switch number %r is under 24 pt" % w)
    for w in (w for w in words if w.text in name_words):
        check(at_least(w, 24), where + ": the name word %r is under 24 pt" % w)
    lines = [w for w in words if LINE_WORD.match(w.text) and w not in numbers
             and w.text not in name_words]
    check(len(lines) > 0, where + ": no message lines found")
    for w in lines:
        check(at_least(w, line_points),
              where + ": the message word %r is under %d pt" % (w, line_points))


def in_one_row(words, *texts):
    """Whether `texts` are words of `words` all in one row."""
    return any(all(any(w.text == t and abs(w.y0 - first.y0) < 2 for w in words) for t in texts)
               for first in words if first.text == texts[0])


def check_bank_page_rows(words, paper):
    """Bank 0's page of the names sheet: lines too long for one row break at a
    blank into an indented row, never inside a value; a preset of eight rows
    cuts its name to one line; one of nine rows, and the preset that sends
    everything, keep each line in one row, in 15 pt or more; each box within
    its bounds."""
    where = "the names sheet on %s, bank 0's page" % paper
    markers = {6: "Breakrows", 7: "Eightrows", 8: "Ninerows", 9: "Nextmarker"}
    corners = {n: box_corner(words, marker, n) for n, marker in markers.items()}
    _, bottom = box_corner(words, "Floormarker", 1)
    numbers = switch_numbers(words, list(markers.values()))

    def box(switch, what, points):
        left, top = corners[switch]
        what = "%s, the %s" % (where, what)
        inside = check_stays_in_box(words, left, top, corners[switch + 1][0], bottom, what)
        check_print_sizes(inside, numbers, {markers[switch]}, points, what)
        return inside

    broken = box(6, "long lines", 20)
    texts = [w.text for w in broken]
    check(all(t in texts for t in ("11", "0\u2013127", "100", "20\u2013127", "closed")) and
          not any(t.endswith("\u2013") for t in texts),
          where + ": the long lines break inside a value: %r" % broken)
    check(in_one_row(broken, "ExpA", "11") and not in_one_row(broken, "ExpA", "0\u2013127") and
          all(w.x0 > min(v.x0 for v in broken) + 3 for w in broken if w.text == "0\u2013127"),
          where + ": ExpA 11 0\u2013127 does not break after 11 into an indented row: %r" % broken)

    packed = box(7, "eight rows", 20)
    name = [w for w in packed if w.y0 < corners[7][1] + 45 and not LINE_WORD.match(w.text)]
    check(len({round(w.y0) for w in name}) == 1 and name[-1].text.endswith("\u2026"),
          where + ": the name of the box of eight rows is not cut to one line: %r" % name)
    check(in_one_row(packed, "Note", "60"), where + ": the eighth row is not shown")

    nine = box(8, "nine rows", 15)
    check(in_one_row(nine, "ExpA", "11", "0\u2013127"),
          where + ": the box of nine rows breaks a line: %r" % nine)

    left4, top4 = box_corner(words, "Rightmarker", 4)
    left5, _ = box_corner(words, "<script>", 5)
    everything = [w for w in words if left4 <= w.x0 < left5 and top4 <= w.y0]
    check_print_sizes(everything, [], {"Rightmarker"}, 15,
                      where + ", the preset that sends everything")
    check(in_one_row(everything, "ExpA", "125", "100\u2013127") and
          in_one_row(everything, "SW1", "SW2", "closed"),
          where + ": the preset that sends everything breaks a line: %r" % everything)


def check_bank_print(pdf, paper, names):
    pages = words_of_pages(pdf)
    for bank in range(10):
        words = [w for w in pages[1 + bank] if w.y0 > 20 * MM]
        bank_names = names[bank * 10:bank * 10 + 10]
        where = "presets.csv on %s, bank %d's page" % (paper, bank)
        numbers = switch_numbers(words, [name.split()[0] for name in bank_names])
        check(sorted(int(w.text) for w in numbers) == list(range(1, 11)),
              where + ": not one switch number above each name: %r" % numbers)
        name_words = {part for name in bank_names for part in name.split()}
        check(any(w.text in name_words for w in words), where + ": no name found")
        check_print_sizes(words, numbers, name_words, 20, where)


def make_names_sheet(example, path):
    """The example with a 200-character name at bank 0 switch 3 (which sends
    only Note 99), a preset that sends everything at switch 4 (three-digit
    values), a <script> name at switch 5, lines too long for one row on a
    bank page at switch 6, presets of eight rows there (with a long name) and
    nine at switches 7 and 8, and names to find the neighbours."""
    with open(example, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")

    def values(line):
        return line.split(",")[2:30]

    def line(bank, switch, cells, name):
        return ",".join([str(bank), str(switch)] + cells + [name])

    only_note = ["1"] * 5 + ["0"] * 6 + ["127"] + ["0", "0", "127", "99"] + ["0"] * 11 + ["1"]
    everything = ["128", "127", "126", "125", "124", "127", "127", "126", "126", "125", "100",
                  "127", "124", "101", "126", "123"] + ["1"] * 12
    # PC1 1, ExpA 11 0–127, ExpB 100 20–127, SW1 SW2 closed: seven rows.
    long_lines = ["1"] * 5 + ["0"] * 4 + ["11", "0", "127", "100", "20", "127", "0"] + \
        ["1", "0", "0", "0", "0", "0", "0", "1", "1", "1", "1", "0"]
    # PC1 1, PC2 2, PC3 3, CC1 1=2, CC2 3=4, ExpA 11 0–127, Note 60: eight.
    eight_rows = ["1", "2", "3", "1", "1", "1", "2", "3", "4", "11", "0", "127", "0", "0", "127",
                  "60", "1", "1", "1", "0", "0", "1", "1", "1", "0", "0", "0", "1"]
    # PC1 1 to PC5 5, CC1 1=2, CC2 3=4, ExpA 11 0–127: nine.
    nine_rows = ["1", "2", "3", "4", "5", "1", "2", "3", "4", "11", "0", "127", "0", "0", "127",
                 "0"] + ["1"] * 8 + ["0"] * 4
    lines[2] = line(0, 1, values(lines[2]), "Floormarker")
    lines[4] = line(0, 3, only_note, LONG_NAME)
    lines[5] = line(0, 4, everything, "Rightmarker")
    lines[6] = line(0, 5, values(lines[6]), SCRIPT_NAME)
    lines[7] = line(0, 6, long_lines, "Breakrows")
    lines[8] = line(0, 7, eight_rows, "Eightrows with a name cut to one line")
    lines[9] = line(0, 8, nine_rows, "Ninerows")
    lines[10] = line(0, 9, values(lines[10]), "Nextmarker")
    lines[14] = line(1, 3, values(lines[14]), "Belowmarker")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(lines))


def make_pictures(program, source, folder, work):
    shutil.copy(os.path.join(source, "examples", "presets.csv"), work)
    html = run_overview(program, work, "presets.csv")
    pdf = os.path.join(work, "presets.pdf")
    print_to_pdf(on_paper(html, "A4"), pdf, work)
    for page, name in ((1, "overview-page-1"), (2, "overview-bank-0")):
        subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-r", "100", "-png",
                        "-singlefile", pdf, os.path.join(folder, name)], check=True)
        print("wrote " + os.path.join(folder, name + ".png"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--pictures")
    args = parser.parse_args()
    missing = tools_missing()
    if missing:
        reason = "not installed: " + ", ".join(missing) + " (Debian: chromium, poppler-utils)"
        if os.environ.get("KELVORN_REQUIRE_CHROMIUM") == "1":
            sys.exit("KELVORN_REQUIRE_CHROMIUM=1, but " + reason)
        print("skipped: " + reason)
        return SKIPPED
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory() as work:
        if args.pictures:
            make_pictures(program, args.source, os.path.abspath(args.pictures), work)
            return 0
        example = os.path.join(work, "presets.csv")
        shutil.copy(os.path.join(args.source, "examples", "presets.csv"), example)
        make_names_sheet(example, os.path.join(work, NAMES_SHEET))
        names = example_names(example)
        for sheet in ("presets.csv", NAMES_SHEET):
            html = run_overview(program, work, sheet)
            with open(html, encoding="utf-8") as f:
                check("<script" not in f.read(), sheet + ": the page holds a script element")
            for paper in PAPERS:
                pdf = os.path.join(work, "%s-%s.pdf" % (sheet[:8], paper))
                print_to_pdf(on_paper(html, paper), pdf, work)
                check_pages(pdf, paper, sheet, names if sheet == "presets.csv" else [])
                if sheet == "presets.csv":
                    check_bank_print(pdf, paper, names)
                else:
                    check_names_page(pdf, paper)
                print("printed and checked %s on %s" % (sheet, paper))
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
