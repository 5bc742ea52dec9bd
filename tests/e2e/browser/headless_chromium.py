"""Headless Chromium for the browser tests, driven through chromedriver,
with a directory of its own under the system's temporary directory: the
browser's profile and the files it keeps in its temporary directory (the
socket of its process singleton) go there, and the directory is removed
with all of it when the browser has ended, also when the test fails."""

import contextlib
import os
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def remove_tree(directory):
    """Removes the directory; the browser's last processes may still write
    into it for a moment after they were told to end."""
    for _ in range(50):
        shutil.rmtree(directory, ignore_errors=True)
        if not os.path.lexists(directory):
            return
        time.sleep(0.1)
    shutil.rmtree(directory)


def program(setting, name):
    """The program that the environment variable names, else the one on PATH."""
    found = os.environ.get(setting) or shutil.which(name)
    if not found:
        raise RuntimeError("%s not found on PATH (or set %s)" % (name, setting))
    return found


@contextlib.contextmanager
def headless_chromium(*arguments):
    """A browser started with the arguments beside the headless ones. The
    browser is CHROMIUM or chromium on PATH, its driver CHROMEDRIVER or
    chromedriver on PATH. Chromium's own sandbox stays on, except for root,
    as whom Chromium does not start with it."""
    scratch = tempfile.mkdtemp(prefix="vornale-chromium-")
    try:
        options = webdriver.ChromeOptions()
        options.binary_location = program("CHROMIUM", "chromium")
        headless = ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + os.path.join(scratch, "profile")]
        if os.geteuid() == 0:
            headless.append("--no-sandbox")
        for argument in headless + list(arguments):
            options.add_argument(argument)
        service = Service(program("CHROMEDRIVER", "chromedriver"),
                          env=dict(os.environ, TMPDIR=scratch))
        driver = webdriver.Chrome(service=service, options=options)
        try:
            yield driver
        finally:
            driver.quit()
    finally:
        remove_tree(scratch)
