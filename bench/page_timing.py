#!/usr/bin/env python3
"""How fast a day page opens and its detail view moves, in headless Chromium.

Drives the browser through its DevTools protocol over a pipe (fds 3 and 4,
--remote-debugging-pipe), so that nothing listens on a port and the times are
real: a page run under a virtual time budget has frozen clocks.

usage: page_timing.py PAGE [--rounds N] [--steps N]

Per round, in a fresh tab: the page opened from disk (until its load event
and until its script has decoded every sample), then a 15-minute span opened
through its address, then STEPS zoom and pan steps by key (+, -, arrows),
each timed from the key to just after the next frame is rendered, so that the
drawing and the frame it lands in are counted (the wait for that frame is
part of it), and the script's own drawing time beside it. Prints one line per
round, then the medians and the worst step.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


class Browser:
    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [chromium, "--headless=new", "--remote-debugging-pipe", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--hide-scrollbars", "--force-device-scale-factor=1",
                "--window-size=1100,1000", "--user-data-dir=" + profile, "about:blank"]
        # Chromium refuses to start as root without it; users are never root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=pipes, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        self.process.kill()
        self.process.wait()

    def _read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser went away")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def wait_event(self, method, session):
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    del self.events[: i + 1]
                    return event
            self.events.append(self._read_message())

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session)
        if "exceptionDetails" in result:
            raise RuntimeError(json.dumps(result["exceptionDetails"])[:400])
        return result["result"]["value"]


OPENED = """(async () => {
  const until = async (test) => { while (!test()) await new Promise((r) => setTimeout(r, 5)); };
  await until(() => document.body && document.body.dataset.decodeMs !== undefined);
  const nav = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  return { load_ms: nav.loadEventEnd, first_paint_ms: paint ? paint.startTime : -1,
           decoded_ms: performance.now(), decode_ms: Number(document.body.dataset.decodeMs) };
})()"""

STEPS = """(async (steps) => {
  // Right after the next frame is rendered: a task queued from its animation frame callback.
  const frames = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  let began = performance.now();
  location.hash = '#t=14:00-14:15';
  while (!document.body.dataset.span) await new Promise((r) => setTimeout(r, 1));
  await frames();
  const open_ms = performance.now() - began;
  const keys = ['+', '+', 'ArrowRight', 'ArrowLeft', '-', '-', '-', 'ArrowRight', '-', '-', '+', 'ArrowLeft'];
  const times = [];
  const draws = [];
  for (let i = 0; i < steps; i++) {
    began = performance.now();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: keys[i % keys.length], bubbles: true }));
    await frames();
    times.push(performance.now() - began);
    draws.push(Number(document.body.dataset.drawMs));
  }
  return { open_ms, times, draws, spans: document.body.dataset.span };
})(STEP_COUNT)"""


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    page = os.path.abspath(args[0])
    rounds = int(args[args.index("--rounds") + 1]) if "--rounds" in args else 5
    steps = int(args[args.index("--steps") + 1]) if "--steps" in args else 24
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed", file=sys.stderr)
        return 2
    profile = tempfile.mkdtemp(prefix="morvane-timing.")
    browser = Browser(chromium, profile)
    results = []
    try:
        for r in range(rounds):
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            browser.call("Page.enable", {}, session)
            browser.call("Page.navigate", {"url": "file://" + page}, session)
            browser.wait_event("Page.loadEventFired", session)
            opened = browser.evaluate(session, OPENED)
            moved = browser.evaluate(session, STEPS.replace("STEP_COUNT", str(steps)))
            browser.call("Target.closeTarget", {"targetId": target})
            results.append((opened, moved))
            print(f"round {r + 1}: load event {opened['load_ms']:.0f} ms, first paint {opened['first_paint_ms']:.0f} ms, "
                  f"samples decoded {opened['decoded_ms']:.0f} ms (decoding {opened['decode_ms']:.0f} ms), "
                  f"a span opened {moved['open_ms']:.1f} ms, steps median {statistics.median(moved['times']):.1f} ms, "
                  f"worst {max(moved['times']):.1f} ms (drawing alone: median {statistics.median(moved['draws']):.1f} ms, "
                  f"worst {max(moved['draws']):.1f} ms)")
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    median = lambda key: statistics.median(o[key] for o, _ in results)
    all_steps = [t for _, m in results for t in m["times"]]
    all_draws = [t for _, m in results for t in m["draws"]]
    print(f"medians over {rounds} rounds: load event {median('load_ms'):.0f} ms, first paint "
          f"{median('first_paint_ms'):.0f} ms, every sample decoded {median('decoded_ms'):.0f} ms; a span opened "
          f"{statistics.median(m['open_ms'] for _, m in results):.1f} ms; {len(all_steps)} zoom and pan steps: median "
          f"{statistics.median(all_steps):.1f} ms, 90th percentile {sorted(all_steps)[int(len(all_steps) * 0.9)]:.1f} ms, "
          f"worst {max(all_steps):.1f} ms; the script's drawing alone: median {statistics.median(all_draws):.1f} ms, "
          f"worst {max(all_draws):.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
