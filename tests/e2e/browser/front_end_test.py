#!/usr/bin/python3
"""The calculator front end in a real browser: headless Chromium, driven
through chromedriver, talks to the web server of front_end_host over
WebSocket from a page served on loopback, reads its greeting over HTTP, and
is refused from a page of another origin, from a sandboxed frame in it
(whose origin is "null"), and under another site's name that resolves to
loopback.

Usage: front_end_test.py HOST_PROGRAM"""

import http.server
import os
import pathlib
import subprocess
import sys
import tempfile
import threading

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from headless_chromium import headless_chromium

HERE = pathlib.Path(__file__).resolve().parent
FOREIGN_NAME = "calculator.example"

FOREIGN_PAGE = """<!DOCTYPE html><html><body><div id="result"></div><div id="framed"></div>
<iframe sandbox="allow-scripts" srcdoc="<script>
const socket = new WebSocket('ws://127.0.0.1:PORT/');
socket.onopen = () => parent.postMessage('opened', '*');
socket.onclose = () => parent.postMessage('closed', '*');
</script>"></iframe><script>
const record = (id, text) => { document.getElementById(id).textContent = text; };
const ended = (id) => { if (!document.getElementById(id).textContent) record(id, "refused"); };
const socket = new WebSocket("ws://127.0.0.1:PORT/");
socket.onopen = () => record("result", "opened");
socket.onclose = () => ended("result");
window.onmessage = (event) => event.data === "opened" ? record("framed", "opened") : ended("framed");
</script></body></html>"""


def text_of(driver, element, wait=20):
    WebDriverWait(driver, wait).until(lambda d: d.find_element(By.ID, element).text != "")
    return driver.find_element(By.ID, element).text


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def page_server(directory):
    """Serves the directory's files on 127.0.0.1 at a free port."""
    handler = lambda *args: QuietHandler(*args, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    host = subprocess.Popen([sys.argv[1]], stdout=subprocess.PIPE, text=True)
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: got %r, wanted %r" % (what, got, wanted))

    try:
        port = int(host.stdout.readline())
        own_pages = page_server(str(HERE))
        with headless_chromium("--host-resolver-rules=MAP %s 127.0.0.1" % FOREIGN_NAME) as driver:
            driver.get("http://127.0.0.1:%d/front_end_page.html?port=%d"
                       % (own_pages.server_address[1], port))
            done = text_of(driver, "done")
            expect("done", done, "yes")
            expect("push", text_of(driver, "push"), "lcd-update|HELLO_______|BAT")
            expect("foo", text_of(driver, "foo"), "1:42")
            expect("notification", text_of(driver, "silence"), "nothing")
            expect("key_press call", text_of(driver, "method"), "3:-32601:Method not found")
            expect("parse error", text_of(driver, "parse"), "null:-32700:Parse error")
            expect("binary", text_of(driver, "binary"), "4:42")

            driver.get("http://127.0.0.1:%d/" % port)
            expect("greeting", driver.find_element(By.TAG_NAME, "body").text, "Hello, Web!")
            # Another site's name that resolves to loopback (DNS rebinding).
            driver.get("http://%s:%d/" % (FOREIGN_NAME, port))
            expect("greeting under another name", driver.find_element(By.TAG_NAME, "body").text,
                   "origin not allowed")

            with tempfile.TemporaryDirectory() as directory:
                pathlib.Path(directory, "foreign.html").write_text(FOREIGN_PAGE.replace("PORT", str(port)))
                pages = page_server(directory)
                try:
                    driver.get("http://%s:%d/foreign.html" % (FOREIGN_NAME, pages.server_address[1]))
                    expect("foreign page", text_of(driver, "result"), "refused")
                    expect("sandboxed frame", text_of(driver, "framed"), "refused")
                finally:
                    pages.shutdown()
        own_pages.shutdown()
    finally:
        host.terminate()
        events = host.communicate(timeout=10)[0].split()
    # The loopback page registered once and pressed one key; the foreign
    # page and its frame never registered.
    expect("host events", [e for e in events if e in ("link", "key", "18")], ["link", "key", "18"])
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
