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


@contextlib.contextmanager
def headless_chromium(*arguments):
    """A browser started with the arguments beside the headless ones."""
    scratch = tempfile.mkdtemp(prefix="vornale-chromium-")
    try:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage",
                         "--user-data-dir=" + os.path.join(scratch, "profile")) + arguments:
            options.add_argument(argument)
        service = Service("/usr/bin/chromedriver", env=dict(os.environ, TMPDIR=scratch))
        driver = webdriver.Chrome(service=service, options=options)
        try:
            yield driver
        finally:
            driver.quit()
    finally:
        remove_tree(scratch)
