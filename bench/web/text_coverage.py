#!/usr/bin/python3
"""How much of the browser's smoothed drawing of the scene's line a coverage
rule keeps, measured in headless Chromium.

    bench/web/text_coverage.py [PICTURE [THRESHOLD]]

Draws the line as the page does (the default 12 px CJK sans-serif) and prints,
for a range of thresholds, how many pixels a rule "coverage >= t" keeps and
how many stroke crossings it loses: a crossing is a run of touched pixels
along a row or a column that holds at least half a pixel of ink, and it is
lost when neither it nor its neighbours across it are kept (see
lost_crossings in tests/web/web_test.py). PICTURE (a PNG) gets the browser's
drawing, the rule of half coverage and the rule of THRESHOLD (96, the page's),
4x, one above the other. Reads the font families from out/web/corvelin.js.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "web"))
import web_test  # noqa: E402


def main():
    site = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "out", "web")
    with web_test.browser() as tools:
        tools.call("Page.navigate", url="about:blank")
        families = web_test.page_font_families(site)
        width, height, alpha = web_test.browser_line_coverage(tools, families)
    print(f"{web_test.TEXT}: {width} x {height} px")
    print(" rule          pixels  lost crossings")
    rows = []
    for t in (1, 16, 32, 48, 64, 80, 96, 112, 116, 120, 126, 128):
        kept = [a >= t for a in alpha]
        lost = web_test.lost_crossings(alpha, kept, width, height)
        rows.append((t, sum(kept), len(lost)))
        print(f" >= {t:3d}/255  {sum(kept):7d}  {len(lost):5d}")
    if len(sys.argv) > 1:
        chosen = int(sys.argv[2]) if len(sys.argv) > 2 else 96
        bands = [[255 - a for a in alpha],
                 [0 if a >= 128 else 255 for a in alpha],
                 [0 if a >= chosen else 255 for a in alpha]]
        gap = [255] * (width * 4)
        with tempfile.TemporaryDirectory() as tmp:
            raw = os.path.join(tmp, "line.gray")
            with open(raw, "wb") as f:
                for n, band in enumerate(bands):
                    if n:
                        f.write(bytes(gap))
                    f.write(bytes(band))
            total = 3 * height + 8
            # Scale each band 4x without smoothing, on a light grey margin.
            subprocess.run(["convert", "-size", f"{width}x{total}", "-depth", "8", f"gray:{raw}",
                            "-filter", "point", "-resize", "400%", "-bordercolor", "#e4e6ea",
                            "-border", "8", sys.argv[1]], check=True)
        print(f"wrote {sys.argv[1]}: the browser's drawing, coverage >= 128, "
              f"coverage >= {chosen}")


if __name__ == "__main__":
    main()
