#!/usr/bin/python3
"""The help pages in a real browser: headless Chromium over WebDriver, the help folder
served from 127.0.0.1. Fails (never skips) when the browser cannot be started.

  help_pages_browser.py <help folder> <work folder>

Every page of the folder is loaded and checked: each image loads with a size, each link
inside the folder leads to a page that loads (followed by clicking it), no request fails
and the console shows no error. The pages the help commands open must be there. Keeps a
screenshot of the contents page as <work folder>/contents.png.
"""
import os
import shutil
import sys
import time
from urllib.parse import urljoin, urlparse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testsupport"))
from browser_support import collect_logs, fail, serve, start_chromium  # noqa: E402

# The pages the programs' help commands open.
OPENED = ["Duzev.html", "Trellan.html", "Createabasicalbum.htm", "EndUserLicenseAgreement.htm"]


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

    server, base = serve(folder)
    driver, By = start_chromium(("--window-size=1100,900", "--force-device-scale-factor=1"))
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


if __name__ == "__main__":
    main()
