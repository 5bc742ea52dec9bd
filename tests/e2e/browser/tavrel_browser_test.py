#!/usr/bin/python3
"""tavrel's web server and a calculator front end in a real browser:
headless Chromium pages, served on loopback, connect to a running console
session over WebSocket. A second page closes the first with 1000 "closed,
switching to another front end"; a second page 0.5 s after the first that
then closes by itself gives no console line "Another user interface
connects, disconnecting previous" (no one connected); three pages, the
last two within 3 s, give two such closes and one such line; a key_press sent with an id is
answered -32601; a call that the page posts to /rpc with fetch, after the
browser's CORS preflight, is answered; key_press and key_release
notifications reach a running program (tests/fixtures/debugger/keys.s,
built with gorvel and morkin from tavrel's directory), which shows the
key's code in the next display push, also after a key pressed again
before its release (one stroke, as a page that maps keydown sends while
the key auto-repeats); "quit" still ends the session with 0.

Usage: tavrel_browser_test.py TAVREL"""

import http.server
import os
import pathlib
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from headless_chromium import headless_chromium

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parent.parent / "fixtures" / "debugger"
SWITCHING = "1000:closed, switching to another front end"
RECONNECT = "Another user interface connects, disconnecting previous"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def text_of(driver, element, wait=20):
    WebDriverWait(driver, wait).until(lambda d: d.find_element(By.ID, element).text != "")
    return driver.find_element(By.ID, element).text


class Session:
    """tavrel's console session in a home of its own, its output collected."""

    def __init__(self, tavrel, home, program=None):
        self.port = free_port()
        self.process = subprocess.Popen(
            [tavrel, "--nx", "-p", str(self.port)] + ([program] if program else []),
            cwd=home, env=dict(os.environ, HOME=home),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def await_line(self, text, wait=20):
        deadline = time.time() + wait
        while time.time() < deadline:
            if any(text in line for line in self.lines):
                return True
            time.sleep(0.05)
        return False

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def quit(self):
        self.send("quit")
        status = self.process.wait(timeout=20)
        self.reader.join(timeout=5)
        return status


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def page_server():
    """Serves this directory's pages on 127.0.0.1 at a free port: tavrel
    takes front ends from loopback pages only."""
    handler = lambda *args: QuietHandler(*args, directory=str(HERE))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def page_url(pages, port):
    return "http://127.0.0.1:%d/tavrel_page.html?port=%d" % (pages.server_address[1], port)


def open_page(driver, pages, port, first=False):
    if not first:
        driver.switch_to.new_window("tab")
    driver.get(page_url(pages, port))
    text_of(driver, "state")
    return driver.current_window_handle


def closed_text(driver, handle):
    driver.switch_to.window(handle)
    return text_of(driver, "closed")


def key_program(tavrel, home):
    """keys.s assembled and linked in HOME; the path of its executable."""
    programs = pathlib.Path(tavrel).parent
    for name in ("keys.s", "page.scm", "page.moddesc"):
        (pathlib.Path(home) / name).write_bytes((FIXTURES / name).read_bytes())
    subprocess.run([programs / "gorvel", "-g", "keys.s"], cwd=home, check=True)
    subprocess.run([programs / "morkin", "-g", "-o", "keys.elf", "keys.o", "page.scm",
                    "page.moddesc"], cwd=home, check=True)
    return str(pathlib.Path(home) / "keys.elf")


def displays(driver):
    return driver.execute_script("return displays")


def await_display(driver, count, wait=20):
    """The display text of push number COUNT (from 0), once it has come."""
    WebDriverWait(driver, wait).until(lambda d: len(displays(d)) > count)
    return displays(driver)[count]


def shown_code(code):
    """What keys.s shows for a key: the two hexadecimal digits of its code
    (characters 0x30 and on: for digits 0 to 9 the digits), then blanks."""
    return "%02X" % code + " " * 10


def main():
    tavrel = sys.argv[1]
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: got %r, wanted %r" % (what, got, wanted))

    pages = page_server()
    with headless_chromium() as driver:
        with tempfile.TemporaryDirectory() as home:
            session = Session(tavrel, home)
            listening = "listening for user interface connections on port %d" % session.port
            expect("listening", session.await_line(listening), True)
            first = open_page(driver, pages, session.port, first=True)
            expect("display push", text_of(driver, "push"), "lcd-update")
            second = open_page(driver, pages, session.port)
            expect("first page closed", closed_text(driver, first), SWITCHING)
            driver.switch_to.window(second)
            driver.execute_script('callWithId("key_press", 3, {code: 18, timestamp: 5})')
            expect("key_press with an id", text_of(driver, "reply"), "3:-32601")
            driver.execute_script('post("foo", 4)')
            expect("a call posted to /rpc", text_of(driver, "posted"), "4:42")
            expect("second session's end", session.quit(), 0)

        with tempfile.TemporaryDirectory() as home:
            session = Session(tavrel, home)
            expect("listening", session.await_line("listening for user interface"), True)
            first = open_page(driver, pages, session.port)
            time.sleep(0.5)
            second = open_page(driver, pages, session.port)
            expect("first of two pages closed", closed_text(driver, first), SWITCHING)
            driver.switch_to.window(second)
            driver.close()
            driver.switch_to.window(first)
            expect("a line for a page that closed by itself",
                   session.await_line(RECONNECT, wait=2), False)
            expect("status", session.quit(), 0)

        # The second and third pages must connect within 3 s of each other;
        # a browser slowed by a busy machine may take longer to open them,
        # and the session is then tried again.
        for attempt in range(5):
            with tempfile.TemporaryDirectory() as home:
                session = Session(tavrel, home)
                expect("listening", session.await_line("listening for user interface"), True)
                tabs = [open_page(driver, pages, session.port)]
                started = time.time()
                tabs += [open_page(driver, pages, session.port) for _ in range(2)]
                if time.time() - started >= 3 and attempt < 4:
                    session.quit()
                    continue
                expect("two reconnects within 3 s", time.time() - started < 3, True)
                expect("reconnects", [closed_text(driver, tab) for tab in tabs[:2]],
                       [SWITCHING, SWITCHING])
                session.await_line(RECONNECT, wait=2)
                expect("status", session.quit(), 0)
                expect("reconnect lines", sum(RECONNECT in line for line in session.lines), 1)
                break

        with tempfile.TemporaryDirectory() as home:
            session = Session(tavrel, home, key_program(tavrel, home))
            expect("listening", session.await_line("listening for user interface"), True)
            open_page(driver, pages, session.port)
            session.send("run")
            # Switched on, the program blanks the display and waits for a key.
            pushes = 0
            while await_display(driver, pushes) != " " * 12:
                pushes += 1
            timestamp = 1000
            for code in (0x12, 0x34):
                pushes = len(displays(driver))
                driver.execute_script('notify("key_press", {code: %d, timestamp: %d})'
                                      % (code, timestamp))
                if code == 0x12:
                    driver.execute_script('notify("key_press", {code: %d, timestamp: %d})'
                                          % (code, timestamp + 30))
                driver.execute_script('notify("key_release", {code: %d, timestamp: %d})'
                                      % (code, timestamp + 100))
                timestamp += 1000
                # Within 5 s: a second stroke of 0x12, never released, would
                # hold 0x34 back until the keyboard's hold limit of 10 s.
                expect("the display after key %#x" % code, await_display(driver, pushes, 5),
                       shown_code(code))
            # The console reads "quit" once Ctrl-C has stopped the program.
            session.process.send_signal(signal.SIGINT)
            expect("interrupted", session.await_line("program received signal SIGINT"), True)
            expect("key program session's end", session.quit(), 0)
    pages.shutdown()
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
