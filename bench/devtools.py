#!/usr/bin/python3
"""A page's own view of a playing movie, through the web engine's DevTools port, the same way
for the player and for a browser, for bench/play_cost.sh.

  devtools.py PORT wait SECONDS      until a page shows a movie on its stage (the runtime's
                                     canvas), then counts the frames the runtime begins on it
  devtools.py PORT play              a click in the middle of the page and a key (space)
  devtools.py PORT frames            the frames begun since `wait`
  devtools.py PORT viewport SECONDS  the page's size, WxH, once there is a page
  devtools.py PORT evaluate FILE     the value of the script FILE (awaited), as JSON
"""
import json
import sys
import time
import urllib.request

import websocket

# Counts the frames the runtime begins on its stage: its canvas renderer fills or clears the whole
# canvas once at the start of every frame it draws. The stage is the largest canvas in the
# player element's shadow tree. The count is kept on the page, so reading it costs one call.
COUNTER = r"""
(() => {
  if (window.__benchFrames !== undefined) return true;
  const player = document.querySelector("ruffle-player, #player");
  const canvases = player?.shadowRoot ? [...player.shadowRoot.querySelectorAll("canvas")] : [];
  const stage = canvases.sort((a, b) => b.width * b.height - a.width * a.height)[0];
  if (!stage || stage.width < 50) return false;
  window.__benchFrames = 0;
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of ["fillRect", "clearRect"]) {
    const original = proto[name];
    proto[name] = function (x, y, w, h) {
      if (this.canvas === stage && x <= 0 && y <= 0 && w >= stage.width && h >= stage.height) {
        ++window.__benchFrames;
      }
      return original.call(this, x, y, w, h);
    };
  }
  return true;
})()
"""


def page_socket(port, deadline):
    while True:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json", timeout=5) as answer:
                pages = [t for t in json.load(answer) if t.get("type") == "page"]
            for page in pages:
                if "webSocketDebuggerUrl" in page and not page["url"].startswith("devtools"):
                    return websocket.create_connection(page["webSocketDebuggerUrl"], timeout=30)
        except OSError:
            pass
        if time.monotonic() > deadline:
            sys.exit("no page on the DevTools port")
        time.sleep(0.2)


class Page:
    def __init__(self, port, seconds=60):
        self.socket = page_socket(port, time.monotonic() + seconds)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    sys.exit(f"{method}: {message['error']}")
                return message["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result["result"].get("value")


def main():
    port, command = sys.argv[1], sys.argv[2]
    if command == "wait":
        seconds = float(sys.argv[3])
        page = Page(port, seconds)
        deadline = time.monotonic() + seconds
        while not page.evaluate(COUNTER):
            if time.monotonic() > deadline:
                sys.exit("no movie showed on the page")
            time.sleep(0.2)
    elif command == "play":
        page = Page(port)
        width, height = page.evaluate("[innerWidth, innerHeight]")
        x, y = width / 2, height / 2
        for kind in ("mousePressed", "mouseReleased"):
            page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
        for kind in ("keyDown", "keyUp"):
            page.call("Input.dispatchKeyEvent", type=kind, key=" ", code="Space",
                      windowsVirtualKeyCode=32, text=" " if kind == "keyDown" else "")
    elif command == "frames":
        print(Page(port).evaluate("window.__benchFrames"))
    elif command == "evaluate":
        with open(sys.argv[3], encoding="utf-8") as script:
            result = Page(port).call("Runtime.evaluate", expression=script.read(),
                                     returnByValue=True, awaitPromise=True)
        print(json.dumps(result["result"].get("value")))
    elif command == "viewport":
        width, height = Page(port, float(sys.argv[3])).evaluate("[innerWidth, innerHeight]")
        print(f"{width}x{height}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
