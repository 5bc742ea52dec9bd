#!/usr/bin/python3
"""The calculator front end in a real browser: headless Chromium, driven
through chromedriver, talks to the web server of front_end_host over
WebSocket from a file:// page, reads its greeting over HTTP, and is refused
from a page of another origin.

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

FOREIGN_PAGE = """<!DOCTYPE html><html><body><div id="result"></div><script>
const socket = new WebSocket("ws://127.0.0.1:PORT/");
const record = (text) => { document.getElementById("result").textContent = text; };
socket.onopen = () => record("opened");
socket.onclose = () => { if (!document.getElementById("result").textContent) record("refused"); };
</script></body></html>"""


def text_of(driver, element, wait=20):
    WebDriverWait(driver, wait).until(lambda d: d.find_element(By.ID, element).text != "")
    return driver.find_element(By.ID, element).text


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def foreign_server(directory):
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
        with headless_chromium("--host-resolver-rules=MAP %s 127.0.0.1" % FOREIGN_NAME) as driver:
            driver.get((HERE / "front_end_page.html").as_uri() + "?port=%d" % port)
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

            with tempfile.TemporaryDirectory() as directory:
                pathlib.Path(directory, "foreign.html").write_text(FOREIGN_PAGE.replace("PORT", str(port)))
                pages = foreign_server(directory)
                try:
                    driver.get("http://%s:%d/foreign.html" % (FOREIGN_NAME, pages.server_address[1]))
                    expect("foreign page", text_of(driver, "result"), "refused")
                finally:
                    pages.shutdown()
    finally:
        host.terminate()
        events = host.communicate(timeout=10)[0].split()
    # The file:// page registered once and pressed one key; the foreign
    # page never registered.
    expect("host events", [e for e in events if e in ("link", "key", "18")], ["link", "key", "18"])
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
