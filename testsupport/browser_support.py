"""What the browser checks share: a folder served from 127.0.0.1, headless Chromium over
WebDriver (a check that cannot start it fails, never skips), and the browser's own log
of console errors and failed requests."""
import atexit
import functools
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves quietly and keeps the requests that failed."""
    failed = []

    def log_message(self, fmt, *args):
        pass

    def send_error(self, code, message=None, explain=None):
        QuietHandler.failed.append("%d %s" % (code, self.path))
        super().send_error(code, message, explain)


def serve(folder):
    """Serves folder on a free port; returns the server and its base address."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def start_chromium(arguments):
    """Headless Chromium with its console and network logs kept; returns the driver and
    the By locator class."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
    except ImportError as e:
        fail("python3-selenium is missing (scripts/install-deps installs it): %s" % e)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage") + tuple(arguments):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    # Chromium keeps its profile and its single-instance socket in the temporary folder and
    # leaves them there when it is stopped: they go into a folder of this run, removed at exit.
    scratch = tempfile.mkdtemp(prefix="velmora-chromium-")
    atexit.register(shutil.rmtree, scratch, True)
    service = Service("/usr/bin/chromedriver", env=dict(os.environ, TMPDIR=scratch))
    try:
        return webdriver.Chrome(service=service, options=options), By
    except Exception as e:  # the browser must start: a check that cannot run has failed
        fail("headless Chromium did not start: %s" % e)


def collect_logs(driver, errors):
    """Console errors, failed and refused requests (the browser asks every site for an
    icon of its own, which ours do not have: that one is left out)."""
    own = lambda text: "/favicon.ico" not in text
    for entry in driver.get_log("browser"):
        if entry.get("level") == "SEVERE" and own(entry.get("message", "")):
            errors.append("console: %s" % entry.get("message"))
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.loadingFailed":
            p = message.get("params", {})
            if p.get("canceled"):
                continue  # a frame or page left for the next one
            errors.append("request failed: %s" % p.get("errorText"))
        if message.get("method") == "Network.responseReceived":
            resp = message["params"]["response"]
            if resp.get("status", 200) >= 400 and own(resp.get("url", "")):
                errors.append("request %s: %s" % (resp.get("status"), resp.get("url")))
    errors.extend("server: " + f for f in QuietHandler.failed if own(f))
