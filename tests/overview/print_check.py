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
- the bank pages' names are at least 24 pt tall, their values at least 14 pt.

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


def box_corner(words, name_start, number):
    """Just above and left of what the box of switch `number`, whose name
    begins with `name_start`, shows: its number beside the name on page 1,
    above it on a bank page, each inset in its border."""
    name = next(w for w in words if w.text.startswith(name_start))
    badge = min((w for w in words if w.text == str(number) and abs(w.x0 - name.x0) < 15
                 and -1 < name.y0 - w.y0 < 30),
                key=lambda w: abs(name.x0 - w.x0) + abs(name.y0 - w.y0))
    inset = 3.0  # points, more than a number's border and padding
    return min(badge.x0, name.x0) - inset, min(badge.y0, name.y0) - inset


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
        texts = " ".join(w.text for w in everything)
        for line in ("PC1 128", "PC5 124", "CC1 127=127", "CC2 126=126", "ExpA 125 100\u2013127",
                     "ExpB 124 101\u2013126", "Note 123", "SW1 SW2 closed"):
            check(line in texts, where + ": the preset that sends everything lacks " + line)
    text = page_text(pdf, 1) + page_text(pdf, 2)
    check(SCRIPT_NAME.replace(" ", "") in "".join(text.split()),
          "the names sheet on %s: the <script> name is not shown as text" % paper)


def check_bank_print(pdf, paper, names):
    pages = words_of_pages(pdf)
    value_labels = {"PC1", "PC2", "PC3", "PC4", "PC5", "CC1", "CC2", "ExpA", "ExpB", "Note"}
    for bank in range(10):
        words = pages[1 + bank]
        name_words = {part for name in names[bank * 10:bank * 10 + 10] for part in name.split()}
        where = "presets.csv on %s, bank %d's page" % (paper, bank)
        tall = [w for w in words if w.text in name_words and w.y0 > 20 * MM]
        check(len(tall) > 0, where + ": no name found")
        for w in tall:
            check(w.y1 - w.y0 >= 24, where + ": the name word %r is under 24 pt tall" % w)
        values = [w for w in words if w.text in value_labels and w.y0 > 20 * MM]
        check(len(values) > 0, where + ": no values found")
        for w in values:
            check(w.y1 - w.y0 >= 14, where + ": the value %r is under 14 pt tall" % w)


def make_names_sheet(example, path):
    """The example with a 200-character name at bank 0 switch 3 (which sends
    only Note 99), a preset that sends everything at switch 4 (three-digit
    values), a <script> name at switch 5, and names to find the neighbours."""
    with open(example, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")

    def values(line):
        return line.split(",")[2:30]

    def line(bank, switch, cells, name):
        return ",".join([str(bank), str(switch)] + cells + [name])

    only_note = ["1"] * 5 + ["0"] * 6 + ["127"] + ["0", "0", "127", "99"] + ["0"] * 11 + ["1"]
    everything = ["128", "127", "126", "125", "124", "127", "127", "126", "126", "125", "100",
                  "127", "124", "101", "126", "123"] + ["1"] * 12
    lines[4] = line(0, 3, only_note, LONG_NAME)
    lines[5] = line(0, 4, everything, "Rightmarker")
    lines[6] = line(0, 5, values(lines[6]), SCRIPT_NAME)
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
