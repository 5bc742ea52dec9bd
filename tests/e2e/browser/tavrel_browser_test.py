#!/usr/bin/python3
"""tavrel's web server and a calculator front end in a real browser:
headless Chromium pages connect to a running console session over
WebSocket. A second page closes the first with 1000 "closed, switching to
another front end"; three pages within 3 s give two such closes and one
console line "Another user interface connects, disconnecting previous"; a
key_press sent with an id is answered -32601; "quit" still ends the session
with 0.

Usage: tavrel_browser_test.py TAVREL"""

import os
import pathlib
import socket
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = pathlib.Path(__file__).resolve().parent
SWITCHING = "1000:closed, switching to another front end"
RECONNECT = "Another user interface connects, disconnecting previous"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def text_of(driver, element, wait=20):
    WebDriverWait(driver, wait).until(lambda d: d.find_element(By.ID, element).text != "")
    return driver.find_element(By.ID, element).text


class Session:
    """tavrel's console session in a home of its own, its output collected."""

    def __init__(self, tavrel, home):
        self.port = free_port()
        self.process = subprocess.Popen(
            [tavrel, "--nx", "-p", str(self.port)], cwd=home, env=dict(os.environ, HOME=home),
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

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        status = self.process.wait(timeout=20)
        self.reader.join(timeout=5)
        return status


def open_page(driver, port, first=False):
    if not first:
        driver.switch_to.new_window("tab")
    driver.get((HERE / "tavrel_page.html").as_uri() + "?port=%d" % port)
    text_of(driver, "state")
    return driver.current_window_handle


def closed_text(driver, handle):
    driver.switch_to.window(handle)
    return text_of(driver, "closed")


def main():
    tavrel = sys.argv[1]
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: got %r, wanted %r" % (what, got, wanted))

    driver = browser()
    try:
        with tempfile.TemporaryDirectory() as home:
            session = Session(tavrel, home)
            listening = "listening for user interface connections on port %d" % session.port
            expect("listening", session.await_line(listening), True)
            first = open_page(driver, session.port, first=True)
            expect("display push", text_of(driver, "push"), "lcd-update")
            second = open_page(driver, session.port)
            expect("first page closed", closed_text(driver, first), SWITCHING)
            driver.switch_to.window(second)
            driver.execute_script('callWithId("key_press", 3, {code: 18, timestamp: 5})')
            expect("key_press with an id", text_of(driver, "reply"), "3:-32601")
            expect("second session's end", session.quit(), 0)

        with tempfile.TemporaryDirectory() as home:
            session = Session(tavrel, home)
            expect("listening", session.await_line("listening for user interface"), True)
            started = time.time()
            pages = [open_page(driver, session.port) for _ in range(3)]
            expect("three pages within 3 s", time.time() - started < 3, True)
            expect("reconnects", [closed_text(driver, page) for page in pages[:2]],
                   [SWITCHING, SWITCHING])
            session.await_line(RECONNECT, wait=2)
            expect("status", session.quit(), 0)
            expect("reconnect lines", sum(RECONNECT in line for line in session.lines), 1)
    finally:
        driver.quit()
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
