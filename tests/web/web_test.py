#!/usr/bin/python3
"""The program in a web page, driven by headless Chromium.

    web_test.py CASE SITE [--sim CORVELIN_SIM] [--probe-site DIR]

SITE is the folder the web build wrote (index.html, corvelin.js, ...). Every
case serves it from a loopback HTTP server on 127.0.0.1 (an ephemeral port)
that it starts and stops itself, or opens it from a file:// address, and runs
Chromium with a fresh profile of its own. Cases:

  pictures  two screenshots at 1920 x 1080, a second apart: the portrait at
            the left, the red text centred near y 350, the figure at the
            right; later the figure has moved left
  trace     ?trace under virtual time, at viewport widths of 1920 and 500:
            the layout lines equal the simulator's at the same width, then
            moves of -2 px at y 150, and new ids 4, 5, ... after each contact
  file      the page works from a file:// address
  escape    the page loads nothing from elsewhere; Esc ends the program, the
            page says so and starts it again
  stall     after a second in which the page could not run, one tick comes,
            the next a period later, and the figure moves 2 px each
  no-wasm   a browser without WebAssembly gets a message, not a blank canvas
  fatal     a fatal error of the run time shows its message in the page
            (PROBE_SITE: the page with a program that hits one)
"""

import argparse
import contextlib
import functools
import html
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars", "--mute-audio",
]
WIDTH, HEIGHT = 1920, 1080


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise Failure("no Chromium found (Debian package chromium)")


@contextlib.contextmanager
def serve(folder):
    """A static server for `folder` on 127.0.0.1, stopped on leaving."""

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


def run_chromium(url, *flags, width=WIDTH, height=HEIGHT, timeout=180):
    """Runs Chromium once on `url` with a fresh profile; returns its stdout."""
    with tempfile.TemporaryDirectory(prefix="corvelin-chromium-",
                                     ignore_cleanup_errors=True) as profile:
        args = [chromium(), *CHROMIUM_FLAGS, f"--user-data-dir={profile}",
                f"--window-size={width},{height}", *flags, url]
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, check=False)
        if done.returncode != 0:
            raise Failure(f"Chromium ended with {done.returncode}: "
                          f"{done.stderr.decode(errors='replace')[-2000:]}")
        return done.stdout.decode("utf-8", errors="replace")


def dump_dom(url, budget_ms, *flags, width=WIDTH):
    return run_chromium(url, f"--virtual-time-budget={budget_ms}", "--dump-dom", *flags,
                        width=width)


def element_text(dom, element_id):
    m = re.search(r'<(\w+)[^>]*\bid="%s"[^>]*>(.*?)</\1>' % re.escape(element_id), dom, re.S)
    return html.unescape(m.group(2)) if m else None


def element_hidden(dom, element_id):
    m = re.search(r'<\w+[^>]*\bid="%s"[^>]*>' % re.escape(element_id), dom)
    check(m is not None, f"the page has no element #{element_id}")
    return re.search(r'\shidden(=|\s|>)', m.group(0)) is not None


# --- screenshots -------------------------------------------------------------

class Picture:
    def __init__(self, path):
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                             check=True).stdout
        size = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE,
                              check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        check(len(raw) == self.width * self.height * 3, f"{path}: unexpected pixel data")
        self.raw = raw

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.raw[i], self.raw[i + 1], self.raw[i + 2]


WHITE = (255, 255, 255)


def is_red(p):
    return p[0] >= 160 and p[1] <= 90 and p[2] <= 90


def find_canvas(pic):
    """The rows of the white canvas: the first run of rows that are mostly
    white (the page around it is grey)."""
    def white_row(y):
        row = pic.raw[y * pic.width * 3:(y + 1) * pic.width * 3]
        return row.count(b"\xff\xff\xff") >= pic.width // 2
    top = next((y for y in range(pic.height) if white_row(y)), None)
    check(top is not None, "no canvas in the screenshot")
    bottom = top
    while bottom < pic.height and white_row(bottom):
        bottom += 1
    return top, bottom - top


def bounding_box(pic, top, x0, y0, x1, y1, wanted):
    """Box (canvas coordinates) of the pixels in the area that `wanted`
    accepts, and their count."""
    box, count = None, 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            if wanted(pic.at(x, top + y)):
                count += 1
                box = (x, y, x, y) if box is None else (
                    min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    return box, count


def scene_of(path):
    pic = Picture(path)
    check(pic.width == WIDTH, f"screenshot {pic.width} wide")
    top, height = find_canvas(pic)
    check(height == 400, f"the canvas is {height} px high, not 400")
    check(pic.at(0, top + 5) == WHITE and pic.at(WIDTH - 1, top + 5) == WHITE,
          "the canvas does not span the page's width")
    other = lambda p: p != WHITE and not is_red(p)
    portrait, portrait_pixels = bounding_box(pic, top, 0, 100, 300, 360, other)
    text, _ = bounding_box(pic, top, 0, 300, WIDTH, 400, is_red)
    # Text without smoothing: the line's pixels are white or its colour.
    blended, _ = (None, 0) if text is None else bounding_box(
        pic, top, text[0], text[1], text[2] + 1, text[3] + 1,
        lambda p: p != WHITE and p != (255, 0, 0))
    figure, _ = bounding_box(pic, top, 300, 100, WIDTH, 330, other)
    return {"portrait": portrait, "portrait_pixels": portrait_pixels, "text": text,
            "text_blended": blended, "figure": figure}


def case_pictures(args):
    import base64
    scenes = []
    with serve(args.site) as base, browser() as tools, tempfile.TemporaryDirectory() as tmp:
        tools.call("Page.navigate", url=base + "index.html")
        tools.wait_for(RUNNING, "the scene to run")
        for n in range(2):
            time.sleep(1.0)
            shot = os.path.join(tmp, f"shot-{n}.png")
            data = tools.call("Page.captureScreenshot", format="png")["data"]
            with open(shot, "wb") as f:
                f.write(base64.b64decode(data))
            scenes.append(scene_of(shot))
    first, later = scenes
    print("first:", first, "\nlater:", later)
    for s in scenes:
        check(s["portrait"] is not None and s["portrait_pixels"] > 5000,
              "no portrait at the left")
        left, top_y, _, _ = s["portrait"]
        check(left <= 10 and 110 <= top_y <= 160, f"portrait misplaced: {s['portrait']}")
        check(s["text"] is not None, "no red text")
        x0, y0, x1, y1 = s["text"]
        check(340 <= y0 <= 356 and y1 <= 375, f"red text not near y 350: {s['text']}")
        check(abs((x0 + x1) / 2 - WIDTH / 2) < WIDTH / 10, f"red text not centred: {s['text']}")
        check(x1 - x0 > 300, f"red text too short: {s['text']}")
        check(s["text_blended"] is None, f"smoothed text pixels in {s['text_blended']}")
        check(s["figure"] is not None, "no figure")
        check(140 <= s["figure"][1] <= 200, f"figure not near y 150: {s['figure']}")
    check(first["figure"][0] > 1000, f"figure not at the right: {first['figure']}")
    # A second is 100 ticks of 2 px; a busy machine delays some of them.
    moved = first["figure"][0] - later["figure"][0]
    check(moved >= 40, f"the figure moved {moved} px left between the screenshots")


# --- the red line --------------------------------------------------------------

# The scene's line of text (动画物体3), as the page draws it.
TEXT = "距离电脑屏幕一米左右，脸对着屏幕中间捂住左眼用右眼集中精力的看美女会有奇迹发生"


def page_font_families(site):
    """The font families the page draws text with, as built into corvelin.js."""
    with open(os.path.join(site, "corvelin.js"), encoding="utf-8") as f:
        m = re.search(r'"WenQuanYi Micro Hei"[^\'"]*(?:"[^"]*"[^\'"]*)*sans-serif', f.read())
    check(m is not None, "corvelin.js names no font families for its text")
    return m.group(0)


def browser_line_coverage(tools, families):
    """The browser's own smoothed drawing of TEXT in the page's default font:
    width, height and the coverage (0-255) of each pixel, drawn as the page's
    text services draw it."""
    line = tools.evaluate("""(() => {
      const text = %s, font = '400 12px ' + %s;
      const c = document.createElement('canvas');
      const ctx = c.getContext('2d', {willReadFrequently: true});
      ctx.font = font;
      const m = ctx.measureText(text);
      const ascent = Math.ceil(m.fontBoundingBoxAscent);
      c.width = Math.ceil(m.width);
      c.height = ascent + Math.ceil(m.fontBoundingBoxDescent);
      ctx.font = font;
      ctx.fillText(text, 0, ascent);
      const d = ctx.getImageData(0, 0, c.width, c.height).data, alpha = [];
      for (let i = 3; i < d.length; i += 4) alpha.push(d[i]);
      return {width: c.width, height: c.height, alpha: alpha};
    })()""" % (json.dumps(TEXT), json.dumps(families)))
    return line["width"], line["height"], line["alpha"]


def lost_crossings(alpha, kept, width, height):
    """Where a stroke crosses a row or a column of the browser's drawing and
    nothing of it is kept. A crossing is a run of touched pixels along a row
    or a column that holds at least half a pixel of ink (faint tips and corners
    hold less). It is lost when neither its pixels nor their neighbours across
    the run are kept: the faint edge that runs alongside a stroke has the
    stroke kept beside it, while a stroke that a rule drops leaves its
    crossings with nothing on either side."""
    def at(x, y):
        return 0 <= x < width and 0 <= y < height and kept[y * width + x]

    lost = []
    lines = [("row", y, [(x, y) for x in range(width)]) for y in range(height)]
    lines += [("column", x, [(x, y) for y in range(height)]) for x in range(width)]
    for kind, where, line in lines:
        across = (0, 1) if kind == "row" else (1, 0)
        run = []
        for p in line + [None]:
            if p is not None and alpha[p[1] * width + p[0]] > 0:
                run.append(p)
                continue
            ink = sum(alpha[y * width + x] for x, y in run)
            if ink >= 128 and not any(at(x, y) or at(x + across[0], y + across[1]) or
                                      at(x - across[0], y - across[1]) for x, y in run):
                lost.append((kind, where, run))
            run = []
    return lost


# --- the trace ---------------------------------------------------------------

LAYOUT_OPS = ("write", "read", "create", "advance")


def trace_lines(text):
    records = []
    for line in text.splitlines():
        line = line.strip()
        if line:
            records.append(json.loads(line))
    return records


def layout(records):
    """The layout lines: writes, reads, creates and the advance before the
    first move, without their times (a browser spends real time decoding the
    pictures, even under virtual time when the machine is busy)."""
    out = []
    for r in records:
        if r["op"] == "move":
            break
        if r["op"] in LAYOUT_OPS:
            out.append({k: v for k, v in r.items() if k != "t"})
    return out


def check_scene_trace(records, width, contacts):
    moves = [r for r in records if r["op"] == "move"]
    check(len(moves) > 10, f"only {len(moves)} moves")
    # Every sprite's moves go 2 px left along y 150, from where it was created.
    # The canvas asks for a tick every 5 ms; the timer gives it one every
    # 10 ms at most (ticks stay on their 10 ms grid, so one that comes late is
    # followed by a shorter gap).
    created = {r["id"]: r for r in records if r["op"] == "create"}
    last = {}
    for m in moves:
        check(m["y"] == 150, f"a move off y 150: {m}")
        before_x, _ = last.get(m["id"], (created[m["id"]]["x"], None))
        check(m["x"] == before_x - 2, f"a move of {m['x'] - before_x} px: {m}")
        last[m["id"]] = (m["x"], m["t"])
    for sprite in last:
        times = [m["t"] for m in moves if m["id"] == sprite]
        if len(times) >= 20:
            mean = (times[-1] - times[0]) / (len(times) - 1)
            check(mean >= 9.9, f"id {sprite} moved every {mean:.2f} ms")
    # After each contact the mover is destroyed and the next one, with the
    # next id, starts at the right again.
    hits = [i for i, r in enumerate(records) if r["op"] == "event" and r["event"] == 11]
    check(len(hits) >= contacts, f"{len(hits)} contacts, expected at least {contacts}")
    for n, i in enumerate(hits):
        mover = 2 if n == 0 else 3 + n
        check(records[i]["args"][0] == mover, f"contact of id {records[i]['args'][0]}")
        create = next(j for j in range(i + 1, len(records)) if records[j]["op"] == "create")
        between = records[i + 1:create]
        check({"op": "destroy", "id": mover} in [{k: r.get(k) for k in ("op", "id")}
                                                 for r in between],
              f"id {mover} not destroyed after its contact: {between}")
        check(not any(r["op"] == "move" for r in between), f"moves before the respawn: {between}")
        respawn = records[create]
        check(respawn["id"] == 4 + n, f"respawn id {respawn['id']}, expected {4 + n}")
        check(respawn["x"] == width - 150 and respawn["y"] == 150,
              f"respawn at {respawn['x']},{respawn['y']}")


def simulator_layout(sim, width, height):
    out = subprocess.run([sim, "--screen", f"{width}x{height}", "--frame", "0,0,0,0",
                          "--ms", "30", "--trace", "-"], stdout=subprocess.PIPE,
                         check=True).stdout.decode()
    return layout(trace_lines(out))


def case_trace(args):
    check(args.sim and os.access(args.sim, os.X_OK), f"simulator not found: {args.sim}")
    # Width, virtual time for the contacts wanted, contacts. 500 px, the
    # narrowest window headless Chromium makes, is narrower than the window
    # of the definition (506 px): the scene follows the granted width.
    table = [(1920, 19000, 2), (500, 6000, 3)]
    with serve(args.site) as base:
        for width, budget, contacts in table:
            dom = dump_dom(base + "index.html?trace", budget, width=width)
            text = element_text(dom, "trace")
            check(text, f"width {width}: no trace in the page")
            records = trace_lines(text)
            web = layout(records)
            sim = simulator_layout(args.sim, width, HEIGHT)
            check(len(web) >= 8, f"width {width}: only {len(web)} layout lines")
            if web != sim:
                raise Failure(f"width {width}: layout differs from the simulator's:\n"
                              f"page: {web}\nsim:  {sim}")
            check_scene_trace(records, width, contacts)
            # The display paces the painting, not the scene: a tick every
            # 10 ms of the clock, as many as fell due.
            moves = [r for r in records if r["op"] == "move" and r["id"] == 2]
            mean = (moves[-1]["t"] - moves[0]["t"]) / (len(moves) - 1)
            check(mean <= 10.5, f"width {width}: a move every {mean:.2f} ms")
            print(f"width {width}: {len(web)} layout lines as the simulator's, "
                  f"{sum(r['op'] == 'move' for r in records)} moves, "
                  f"{sum(r['op'] == 'destroy' for r in records)} respawns")


def case_file(args):
    url = "file://" + os.path.abspath(os.path.join(args.site, "index.html")) + "?trace"
    # The WebAssembly comes inline and is compiled off the page's thread
    # while virtual time runs on, so on a busy machine the budget can run out
    # before the program starts; a second look gets twice the budget.
    for budget in (15000, 30000):
        dom = dump_dom(url, budget)
        check(element_hidden(dom, "error"), f"error shown: {element_text(dom, 'error')}")
        records = trace_lines(element_text(dom, "trace") or "")
        creates = [r["template"] for r in records if r["op"] == "create"]
        if creates:
            break
    check(creates[:3] == ["动画物体1", "动画物体2", "动画物体3"],
          f"from file://: creates {creates}")


def case_no_wasm(args):
    # Without a JIT (as some hardened browser set-ups run), V8 has no
    # WebAssembly at all.
    with serve(args.site) as base:
        dom = dump_dom(base + "index.html", 500, "--js-flags=--jitless")
    check(not element_hidden(dom, "error"), "no message without WebAssembly")
    check("WebAssembly" in element_text(dom, "error"), element_text(dom, "error"))
    check(element_hidden(dom, "scene"), "the canvas shows without WebAssembly")


def case_fatal(args):
    check(args.probe_site, "--probe-site is needed")
    with serve(args.probe_site) as base:
        dom = dump_dom(base + "index.html", 1000)
    message = element_text(dom, "error") or ""
    check(not element_hidden(dom, "error"), "the fatal error is not shown")
    check("Corvelin cannot continue" in message and "has no definition" in message,
          f"message: {message!r}")
    check("error" in (element_text(dom, "status") or ""), element_text(dom, "status"))
    check(not element_hidden(dom, "restart"), "no button to start again")


# --- Esc, over the DevTools protocol ----------------------------------------

class DevTools:
    def __init__(self, websocket_url):
        import websocket  # Debian package python3-websocket
        self.ws = websocket.create_connection(websocket_url, timeout=30)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.ws.recv())
            if "method" in reply:
                self.events.append(reply)
            elif reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")

    def wait_for(self, expression, what, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.1)
        status = self.evaluate("document.getElementById('status').textContent")
        raise Failure(f"timed out waiting for {what}; status: {status!r}")

    def key(self, name, code):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=name, code=name,
                      windowsVirtualKeyCode=code, nativeVirtualKeyCode=code)

    def on_new_document(self, source):
        """Runs `source` in every page loaded from now on, before its own."""
        self.call("Page.enable")
        self.call("Page.addScriptToEvaluateOnNewDocument", source=source)

    def frames(self, count):
        """Waits for `count` animation frames of the page."""
        self.call("Runtime.evaluate", awaitPromise=True, expression=(
            "new Promise(done => { let n = 0; const f = () => ++n >= %d ? done(n) : "
            "requestAnimationFrame(f); requestAnimationFrame(f); })" % count))

    def centre(self, element_id):
        box = self.evaluate("(() => { const r = document.getElementById(%s)"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, "
                            "r.y + r.height / 2, r.width]; })()" % json.dumps(element_id))
        check(box[2] > 0, f"#{element_id} is not shown")
        return box[0], box[1]

    def click(self, element_id):
        """A mouse click on the element, as a user makes it."""
        x, y = self.centre(element_id)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def tap(self, element_id):
        """A tap of a finger on the element, on a touch screen."""
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        x, y = self.centre(element_id)
        self.call("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def press(self, element_id, key, code, text):
        """The element gets the focus, as Tab would give it, and a key."""
        self.evaluate("document.getElementById(%s).focus()" % json.dumps(element_id))
        self.call("Input.dispatchKeyEvent", type="keyDown", key=key, code=code,
                  windowsVirtualKeyCode=ord(text) if text else 0, text=text)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=ord(text) if text else 0)


@contextlib.contextmanager
def browser(width=WIDTH, height=HEIGHT, scroll_bars=False):
    """Chromium with a page to drive; `scroll_bars` keeps the scroll bars,
    which take room from the page as on a desktop."""
    flags = [f for f in CHROMIUM_FLAGS if scroll_bars is False or f != "--hide-scrollbars"]
    with tempfile.TemporaryDirectory(prefix="corvelin-chromium-",
                                     ignore_cleanup_errors=True) as profile:
        proc = subprocess.Popen([chromium(), *flags, f"--user-data-dir={profile}",
                                 f"--window-size={width},{height}",
                                 "--remote-debugging-address=127.0.0.1",
                                 "--remote-debugging-port=0", "about:blank"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            port_file = os.path.join(profile, "DevToolsActivePort")
            deadline = time.monotonic() + 60
            while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
                check(proc.poll() is None, "Chromium ended at start")
                check(time.monotonic() < deadline, "Chromium did not open its DevTools port")
                time.sleep(0.1)
            port = int(open(port_file).read().split()[0])
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as r:
                pages = [t for t in json.load(r) if t["type"] == "page"]
            check(pages, "no page in Chromium")
            tools = DevTools(pages[0]["webSocketDebuggerUrl"])
            try:
                yield tools
            finally:
                tools.ws.close()
        finally:
            # Chromium and the processes it started: their own group.
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()


# Whether an element is rendered: what a reader sees, not its attributes.
SHOWN = ("(id => { const e = document.getElementById(id); "
         "return getComputedStyle(e).display !== 'none' && e.getClientRects().length > 0; })")
RUNNING = ("document.getElementById('status').textContent === 'Corvelin is running.' && "
           f"{SHOWN}('scene') && document.getElementById('scene').width > 0")
ENDED = ("document.getElementById('status').textContent === 'Corvelin has ended.' && "
         f"!{SHOWN}('scene') && !{SHOWN}('hint') && !{SHOWN}('controls') && "
         f"{SHOWN}('restart')")


def case_escape(args):
    with serve(args.site) as base, browser() as tools:
        tools.call("Network.enable")
        tools.call("Page.navigate", url=base + "index.html")
        tools.wait_for(RUNNING, "the scene to run")
        # The page loads nothing from elsewhere.
        urls = [e["params"]["request"]["url"] for e in tools.events
                if e["method"] == "Network.requestWillBeSent"]
        check(any(u.endswith("/corvelin.wasm") for u in urls), f"requests seen: {urls}")
        foreign = [u for u in urls if not u.startswith(base) and not u.startswith("data:")]
        check(not foreign, f"the page loads from elsewhere: {foreign}")
        # The page's width, as the program saw it, is the canvas's.
        check(tools.evaluate("document.getElementById('scene').width") == WIDTH,
              "the canvas is not as wide as the page")
        tools.key("Escape", 27)
        tools.wait_for(ENDED, "the page to say that Corvelin ended")
        check(tools.evaluate("document.getElementById('error').hidden"), "an error is shown")
        # The button to start again has the focus: Enter starts a fresh
        # program, which Esc ends again.
        check(tools.evaluate("document.activeElement.id") == "restart",
              "the restart button does not have the focus")
        tools.call("Input.dispatchKeyEvent", type="keyDown", key="Enter", code="Enter",
                   windowsVirtualKeyCode=13, text="\r")
        tools.call("Input.dispatchKeyEvent", type="keyUp", key="Enter", code="Enter",
                   windowsVirtualKeyCode=13)
        tools.wait_for(RUNNING, "the scene to run again")
        tools.key("Escape", 27)
        tools.wait_for(ENDED, "the page to say that Corvelin ended again")


def case_stall(args):
    with serve(args.site) as base, browser() as tools:
        tools.call("Page.navigate", url=base + "index.html?trace")
        tools.wait_for(RUNNING, "the scene to run")
        time.sleep(0.5)
        # The page's thread is busy for a second, as a hidden tab's timers
        # are held back: a hundred ticks fall due meanwhile.
        tools.evaluate("(() => { const t = performance.now(); "
                       "while (performance.now() - t < 1000) {} })()")
        time.sleep(0.8)
        records = trace_lines(tools.evaluate("document.getElementById('trace').textContent"))
        tools.key("Escape", 27)
        tools.wait_for(ENDED, "the page to say that Corvelin ended")
    moves = [r for r in records if r["op"] == "move"]
    stall = next((i for i in range(1, len(moves)) if moves[i]["t"] - moves[i - 1]["t"] >= 900),
                 None)
    check(stall is not None, "no stall in the trace")
    after = moves[stall:]
    check(len(after) >= 3, f"the scene did not go on after the stall: {after}")
    # One tick for the stall, then one a period: at most 11 in the next 100 ms
    # (a burst of the ticks that fell due would show dozens).
    start = after[0]["t"]
    burst = [m for m in after if m["t"] - start < 100]
    check(len(burst) <= 11, f"{len(burst)} moves in the 100 ms after the stall: {burst[:12]}")
    for before, move in zip(moves[stall - 1:], after):
        check(move["x"] == before["x"] - 2 or move["id"] != before["id"],
              f"the canvas made up for the stall: {before} then {move}")


def page_records(tools):
    return trace_lines(tools.evaluate("document.getElementById('trace').textContent"))


# Counts what the page puts on its canvases (the program paints with these
# two) and the timers it sets (the program's waits for its own timers).
COUNT_PAINTS = """
window.paints = 0;
for (const name of ['putImageData', 'fillRect']) {
  const paint = CanvasRenderingContext2D.prototype[name];
  CanvasRenderingContext2D.prototype[name] = function() {
    ++window.paints;
    return paint.apply(this, arguments);
  };
}
window.timers = 0;
const setTimer = window.setTimeout;
window.setTimeout = function() {
  ++window.timers;
  return setTimer.apply(this, arguments);
};
"""


def case_text(args):
    """The red line keeps every stroke of the browser's own drawing, and is
    lighter than all that the glyphs touch."""
    families = page_font_families(args.site)
    with serve(args.site) as base, browser() as tools:
        tools.call("Page.navigate", url=base + "index.html?trace")
        tools.wait_for(RUNNING + " && document.getElementById('trace').textContent"
                       ".includes('\"move\"')", "the scene to run")
        line = next(r for r in page_records(tools) if r["op"] == "create" and r["id"] == 3)
        width, height, alpha = browser_line_coverage(tools, families)
        # The line's pixels on the scene: red or the canvas's white.
        pixels = tools.evaluate(
            "Array.from(document.getElementById('scene').getContext('2d')"
            ".getImageData(%d, %d, %d, %d).data)" % (line["x"], line["y"], width, height))
    kept, stray = [], []
    for i in range(width * height):
        p = tuple(pixels[4 * i:4 * i + 3])
        check(p in (WHITE, (255, 0, 0)), f"a pixel of the line is {p}")
        kept.append(p != WHITE)
        if kept[-1] and alpha[i] == 0:
            stray.append((i % width, i // width))
    check(not stray, f"red where the browser draws nothing (misplaced line?): {stray[:10]}")
    lost = lost_crossings(alpha, kept, width, height)
    check(not lost, f"{len(lost)} strokes lost, the first: " + "; ".join(
        f"{TEXT[min(len(TEXT) - 1, run[0][0] * len(TEXT) // width)]} {kind} {at} at "
        f"{run}" for kind, at, run in lost[:5]))
    touched = sum(a > 0 for a in alpha)
    print(f"{sum(kept)} red pixels of the {touched} the glyphs touch; no stroke lost")
    # Drawing every touched pixel runs the strokes of dense characters into
    # blots; the line keeps what it needs and not much more.
    check(sum(kept) <= 0.7 * touched, f"{sum(kept)} red pixels of {touched}: too heavy")


def case_pause(args):
    """Pause and Play by mouse, touch and keyboard: while paused nothing
    ticks or paints, and the scene goes on where it stopped, at its speed."""
    with serve(args.site) as base, browser() as tools:
        tools.on_new_document(COUNT_PAINTS)
        tools.call("Page.navigate", url=base + "index.html?trace")
        tools.wait_for(RUNNING, "the scene to run")
        check(tools.evaluate(f"{SHOWN}('pause')"), "no Pause button")
        ways = [("mouse", tools.click, "click"), ("touch", tools.tap, "tap"),
                ("keyboard", lambda e: tools.press(e, " ", "Space", " "), "Space"),
                ("keyboard", lambda e: tools.press(e, "Enter", "Enter", "\r"), "Enter")]
        for n in range(2):
            tools.frames(20)
            pause_by, pause_do, _ = ways[2 * n]
            play_by, play_do, _ = ways[2 * n + 1]
            pause_do("pause")
            tools.wait_for("document.getElementById('pause').textContent === 'Play'",
                           f"the button to offer Play after pause by {pause_by}")
            paused_at = tools.evaluate("performance.now()")
            check("paused" in tools.evaluate("document.getElementById('status').textContent"),
                  "the status does not say that the scene is paused")
            paints, timers = tools.evaluate("[window.paints, window.timers]")
            before = page_records(tools)
            tools.frames(60)
            still = page_records(tools)
            check(tools.evaluate("window.paints") == paints,
                  f"pause by {pause_by}: {tools.evaluate('window.paints') - paints} paints "
                  "while paused")
            # Asleep until Play or a key: not woken by its timers meanwhile.
            check(tools.evaluate("window.timers") == timers,
                  f"pause by {pause_by}: {tools.evaluate('window.timers') - timers} timers "
                  "set while paused")
            check(len(still) == len(before), f"pause by {pause_by}: the program went on: "
                  f"{still[len(before):][:5]}")
            play_do("pause")
            tools.wait_for("document.getElementById('pause').textContent === 'Pause'",
                           f"the button to offer Pause after play by {play_by}")
            played_at = tools.evaluate("performance.now()")
            tools.wait_for("(document.getElementById('trace').textContent.match(/\"move\"/g)"
                           f" || []).length >= {sum(r['op'] == 'move' for r in still) + 30}",
                           f"the scene to go on after play by {play_by}")
            records = page_records(tools)
            moves = [r for r in records if r["op"] == "move"]
            # Where it stopped: every move 2 px from the last, however long
            # the pause, and at its speed, a tick every 10 ms of the clock.
            check_scene_trace(records, WIDTH, 0)
            # The program's clock stood still: the pause is no gap on it.
            gap = max(b["t"] - a["t"] for a, b in zip(moves, moves[1:]))
            paused_ms = played_at - paused_at
            check(gap < paused_ms / 2, f"after play by {play_by}: the clock jumped {gap} ms "
                  f"over a pause of {paused_ms:.0f} ms")
            recent = moves[-30:]
            mean = (recent[-1]["t"] - recent[0]["t"]) / (len(recent) - 1)
            check(mean <= 12, f"after play by {play_by}: a move every {mean:.2f} ms")
            print(f"paused by {pause_by} for {paused_ms:.0f} ms: no paint, no tick; played by "
                  f"{play_by}: the longest gap on the clock {gap} ms, then a move every "
                  f"{mean:.2f} ms")


def case_reduced_motion(args):
    """With reduced motion asked for, the scene starts paused on its first
    frame and the page says how to play it."""
    with serve(args.site) as base, browser() as tools:
        tools.call("Emulation.setEmulatedMedia",
                   features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
        tools.on_new_document(COUNT_PAINTS)
        tools.call("Page.navigate", url=base + "index.html?trace")
        tools.wait_for(f"{SHOWN}('scene') && {SHOWN}('pause') && "
                       "document.getElementById('status').textContent.includes('Play')",
                       "the scene to show, paused")
        status = tools.evaluate("document.getElementById('status').textContent")
        check("paused" in status and "reduced motion" in status, f"status: {status!r}")
        check(tools.evaluate("document.getElementById('pause').textContent") == "Play",
              "the button does not offer Play")
        paints, timers = tools.evaluate("[window.paints, window.timers]")
        tools.frames(60)
        records = page_records(tools)
        # Asleep until Play: no timer wakes it meanwhile.
        check(tools.evaluate("window.timers") == timers,
              f"{tools.evaluate('window.timers') - timers} timers set while paused")
        check(not any(r["op"] == "move" for r in records),
              f"the scene moved: {[r for r in records if r['op'] == 'move'][:3]}")
        check(tools.evaluate("window.paints") == paints, "the paused scene painted")
        # The first frame: the figure at its starting place, the portrait.
        figure = tools.evaluate(
            "(() => { const d = document.getElementById('scene').getContext('2d')"
            ".getImageData(%d, 150, 140, 140).data; let n = 0; "
            "for (let i = 0; i < d.length; i += 4) n += d[i] + d[i + 1] + d[i + 2] < 600; "
            "return n; })()" % (WIDTH - 150))
        check(figure > 500, f"no figure at its starting place ({figure} dark pixels)")
        tools.click("pause")
        tools.wait_for("document.getElementById('trace').textContent.includes('\"move\"')",
                       "the scene to play")
        check(tools.evaluate("document.getElementById('status').textContent") ==
              "Corvelin is running.", "the status does not say that the scene runs")


def case_layout(args):
    """In a window lower than the page, with scroll bars that take room, the
    canvas is as wide as the page's content: no sideways scroll bar."""
    with serve(args.site) as base, browser(1366, 500, scroll_bars=True) as tools:
        tools.call("Page.navigate", url=base + "index.html")
        tools.wait_for(RUNNING, "the scene to run")
        tools.frames(2)
        page = tools.evaluate("(() => { const d = document.documentElement; return {"
                              "client: d.clientWidth, scroll: d.scrollWidth, inner: innerWidth, "
                              "high: d.scrollHeight, view: d.clientHeight, "
                              "canvas: document.getElementById('scene').width}; })()")
    print(page)
    check(page["high"] > page["view"], f"the page fits its window, nothing to scroll: {page}")
    check(page["inner"] > page["client"], f"the scroll bar takes no room here: {page}")
    check(page["canvas"] == page["client"], f"the canvas is not the content's width: {page}")
    check(page["scroll"] <= page["client"], f"the page scrolls sideways: {page}")


def case_size(args):
    """The download: corvelin.js and corvelin.wasm within their budget, and
    every file a server sends with its gzip and brotli forms beside it."""
    import gzip
    sizes = {}
    for name in ("index.html", "page.js", "corvelin.ico", "corvelin.js", "corvelin.wasm"):
        path = os.path.join(args.site, name)
        for form in (".gz", ".br"):
            check(os.path.exists(path + form), f"no {name}{form} beside {name}")
        with open(path, "rb") as f:
            raw = f.read()
        with open(path + ".gz", "rb") as f:
            gz = f.read()
        check(gzip.decompress(gz) == raw, f"{name}.gz is not {name}")
        br = subprocess.run(["brotli", "-dc", path + ".br"], stdout=subprocess.PIPE,
                            check=True).stdout
        check(br == raw, f"{name}.br is not {name}")
        sizes[name] = (len(raw), len(gz), os.path.getsize(path + ".br"))
        print(f"{name:14} {sizes[name][0]:7d} B, gzip {sizes[name][1]:7d}, "
              f"brotli {sizes[name][2]:7d}")
    raw = sizes["corvelin.js"][0] + sizes["corvelin.wasm"][0]
    br = sizes["corvelin.js"][2] + sizes["corvelin.wasm"][2]
    check(raw <= 480_000, f"corvelin.js and corvelin.wasm are {raw} B, over 480,000 B")
    check(br <= 300_000, f"corvelin.js and corvelin.wasm are {br} B brotli, over 300,000 B")


def case_wait_chain(args):
    """Every function on the stack while the program waits is in the list of
    those Asyncify saves and restores (app/web/CMakeLists.txt): one missing
    would return to the page from the middle of a wait. CHAIN_SITE is the
    page with the same program, its functions named."""
    check(args.chain_site and args.chain, "--chain-site and --chain are needed")
    with open(args.chain, encoding="utf-8") as f:
        chain = [line.strip() for line in f if line.strip()]
    record = """
    window.waitStacks = [];
    Error.stackTraceLimit = 200;
    for (const name of ['setTimeout', 'requestAnimationFrame']) {
      const call = window[name];
      window[name] = function() {
        const stack = new Error().stack;
        if (stack.includes(':wasm-function[')) window.waitStacks.push(stack);
        return call.apply(this, arguments);
      };
    }
    """
    with serve(args.chain_site) as base, browser() as tools:
        tools.on_new_document(record)
        tools.call("Page.navigate", url=base + "index.html")
        tools.wait_for(RUNNING + " && window.waitStacks.length > 0", "the program to wait")
        tools.frames(10)
        stacks = tools.evaluate("window.waitStacks")
    seen = set()
    for stack in stacks:
        frames = [m.group(1) for m in re.finditer(r"^\s*at (.*) \(\S*:wasm-function\[\d+\]",
                                                  stack, re.M)]
        seen.update(frames)
        missing = [f for f in frames if f not in chain]
        check(not missing, f"waiting with functions that Asyncify does not save: {missing}\n"
                           f"the stack:\n{stack}")
    print("on the stack while waiting:", sorted(seen))
    check("corvelin::platform::SoftBackend::RunMessageLoop()" in seen and "main" in seen,
          f"the stacks do not show the message loop: {sorted(seen)}")


def case_polish(args):
    """The favicon is the program's icon; without JavaScript the page shows
    neither the hint nor the controls; full screen shows the scene as it
    started, 400 px high at its width, unscaled."""
    import base64
    with serve(args.site) as base, browser(1366, 768) as tools:
        tools.call("Emulation.setScriptExecutionDisabled", value=True)
        tools.call("Page.navigate", url=base + "index.html")
        tools.wait_for("document.readyState === 'complete'", "the page without JavaScript")
        for element in ("hint", "controls", "scene"):
            check(not tools.evaluate(f"{SHOWN}('{element}')"),
                  f"#{element} shows without JavaScript")
        check("Turn JavaScript on" in tools.evaluate("document.body.innerText"),
              "no word that the page needs JavaScript")
        tools.call("Emulation.setScriptExecutionDisabled", value=False)

        tools.call("Page.navigate", url=base + "index.html")
        tools.wait_for(RUNNING, "the scene to run")
        check(tools.evaluate(f"{SHOWN}('hint')"), "no hint while the scene runs")
        icon = tools.call(
            "Runtime.evaluate", awaitPromise=True, returnByValue=True, expression=(
                "fetch(document.querySelector('link[rel=icon]').href).then(r => r.ok ? "
                "r.arrayBuffer().then(b => btoa(String.fromCharCode(...new Uint8Array(b))))"
                " : '')"))["result"]["value"]
        ico = base64.b64decode(icon)
        check(ico[:4] == b"\0\0\1\0", "the favicon is not an icon file")
        sizes = sorted(ico[6 + 16 * i] or 256 for i in range(int.from_bytes(ico[4:6], "little")))
        check(sizes == [16, 32, 48], f"the favicon has images of {sizes} px")

        started = tools.evaluate("document.getElementById('scene').width")
        tools.click("fullscreen")
        tools.wait_for("document.fullscreenElement !== null", "full screen")
        tools.frames(2)
        shown = tools.evaluate("(() => { const c = document.getElementById('scene'), "
                               "r = c.getBoundingClientRect(); return [c.width, c.height, "
                               "r.width, r.height, screen.width, screen.height]; })()")
        print(f"started {started} px wide; in full screen: canvas {shown[0]} x {shown[1]}, "
              f"shown {shown[2]} x {shown[3]} on a {shown[4]} x {shown[5]} screen")
        check(shown[:4] == [started, 400, started, 400],
              f"full screen changed the scene: {shown[:4]}, started {started} px wide")
        check(tools.evaluate("document.getElementById('fullscreen').textContent") ==
              "Leave full screen", "no way back from full screen on the screen")
        tools.click("fullscreen")
        tools.wait_for("document.fullscreenElement === null", "the end of full screen")


CASES = {"stall": case_stall, "pictures": case_pictures, "trace": case_trace, "file": case_file,
         "escape": case_escape, "no-wasm": case_no_wasm, "fatal": case_fatal, "text": case_text,
         "pause": case_pause, "reduced-motion": case_reduced_motion, "layout": case_layout,
         "size": case_size, "wait-chain": case_wait_chain, "polish": case_polish}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("site")
    parser.add_argument("--sim")
    parser.add_argument("--probe-site")
    parser.add_argument("--chain-site")
    parser.add_argument("--chain")
    args = parser.parse_args()
    check(os.path.exists(os.path.join(args.site, "corvelin.wasm")),
          f"no web build in {args.site}")
    try:
        CASES[args.case](args)
    except Failure as e:
        print(f"FAIL ({args.case}): {e}", file=sys.stderr)
        return 1
    print(f"ok ({args.case})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
