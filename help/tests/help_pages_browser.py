#!/usr/bin/python3
"""The help pages in a real browser: headless Chromium over WebDriver, the help folder
served from 127.0.0.1. Fails (never skips) when the browser cannot be started.

  help_pages_browser.py <help folder> <work folder>

Every page of the folder is loaded and checked: each image loads with a size, each link
inside the folder leads to a page that loads (followed by clicking it), no request fails
and the console shows no error. The pages the help commands open must be there. Keeps a
screenshot of the contents page as <work folder>/contents.png.
"""
import functools
import http.server
import json
import os
import shutil
import sys
import threading
import time
from urllib.parse import urljoin, urlparse

# The pages the programs' help commands open.
OPENED = ["Duzev.html", "Trellan.html", "Createabasicalbum.htm", "EndUserLicenseAgreement.htm"]


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    failed = []

    def log_message(self, fmt, *args):
        pass

    def send_error(self, code, message=None, explain=None):
        QuietHandler.failed.append("%d %s" % (code, self.path))
        super().send_error(code, message, explain)


def main():
    if len(sys.argv) != 3:
        fail("usage: help_pages_browser.py <help folder> <work folder>")
    folder, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for page in OPENED:
        if not os.path.isfile(os.path.join(folder, page)):
            fail("the help commands open %s, which is not in %s" % (page, folder))
    pages = sorted(p for p in os.listdir(folder) if p.endswith((".html", ".htm")))

    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/" % server.server_address[1]

    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
    except ImportError as e:
        fail("python3-selenium is missing (scripts/install-deps installs it): %s" % e)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=1100,900", "--force-device-scale-factor=1"):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    try:
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    except Exception as e:  # the browser must start: a check that cannot run has failed
        fail("headless Chromium did not start: %s" % e)
    errors = []
    links = 0
    try:
        for page in pages:
            links += check_page(driver, By, base, page, errors)
        driver.get(base + "Duzev.html")
        wait_loaded(driver)
        driver.save_screenshot(os.path.join(work, "contents.png"))
        collect_logs(driver, errors)
    finally:
        driver.quit()
        server.shutdown()
    errors.extend("server: " + f for f in QuietHandler.failed if "/favicon.ico" not in f)
    if errors:
        for e in errors:
            print("FAIL: " + e)
        sys.exit(1)
    print("help pages checked in Chromium: %d pages, %d links followed, images, console, requests"
          % (len(pages), links))


def wait_loaded(driver):
    for _ in range(100):
        if driver.execute_script("return document.readyState") == "complete":
            return
        time.sleep(0.05)


def check_page(driver, By, base, page, errors):
    driver.get(base + page)
    wait_loaded(driver)
    title = driver.execute_script("return document.title")
    if not title:
        errors.append("%s has no title" % page)
    for src, width, height, complete in driver.execute_script(
            "return Array.from(document.images).map(i => [i.getAttribute('src'), i.naturalWidth, "
            "i.naturalHeight, i.complete])"):
        if not complete or width == 0 or height == 0:
            errors.append("%s: the image %s did not load" % (page, src))
    sheets = driver.execute_script(
        "return Array.from(document.styleSheets).map(s => { try { return s.cssRules.length } catch (e) { return -1 } })")
    if any(n <= 0 for n in sheets):
        errors.append("%s: a style sheet did not load" % page)
    hrefs = driver.execute_script("return Array.from(document.links).map(a => a.getAttribute('href'))")
    followed = 0
    for i, href in enumerate(hrefs):
        target = urlparse(urljoin(base + page, href))
        if target.netloc != urlparse(base).netloc:
            errors.append("%s: the link %s leaves the help folder" % (page, href))
            continue
        driver.get(base + page)
        wait_loaded(driver)
        driver.execute_script("document.links[arguments[0]].click()", i)
        time.sleep(0.1)
        wait_loaded(driver)
        here = urlparse(driver.current_url).path
        if here != target.path:
            errors.append("%s: the link %s went to %s" % (page, href, here))
        elif driver.execute_script("return document.title") in ("", None) or "404" in driver.title:
            errors.append("%s: the link %s leads to a page that did not load" % (page, href))
        followed += 1
    return followed


def collect_logs(driver, errors):
    own = lambda text: "/favicon.ico" not in text
    for entry in driver.get_log("browser"):
        if entry.get("level") == "SEVERE" and own(entry.get("message", "")):
            errors.append("console: %s" % entry.get("message"))
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.loadingFailed":
            p = message.get("params", {})
            if not p.get("canceled"):
                errors.append("request failed: %s" % p.get("errorText"))
        if message.get("method") == "Network.responseReceived":
            resp = message["params"]["response"]
            if resp.get("status", 200) >= 400 and own(resp.get("url", "")):
                errors.append("request %s: %s" % (resp.get("status"), resp.get("url")))


if __name__ == "__main__":
    main()
