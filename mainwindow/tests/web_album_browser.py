#!/usr/bin/python3
"""A written web album in a real browser: headless Chromium over WebDriver, the album
served from 127.0.0.1. Fails (never skips) when the browser cannot be started.

  web_album_browser.py <WebAlbumFixture program> <work folder>

Checks: no failed request and no console error; the frame tree of the main file; every
image's natural size equals its width and height attributes; the pictures stand where
the album view showed them (within 1 px); the arrows go to the next and previous pages
and back out. Keeps a screenshot of the first page as <work folder>/page.png.
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testsupport"))
from browser_support import collect_logs, fail, serve, start_chromium  # noqa: E402


def main():
    if len(sys.argv) != 3:
        fail("usage: web_album_browser.py <fixture> <folder>")
    fixture, work = sys.argv[1], os.path.abspath(sys.argv[2])
    site = os.path.join(work, "site")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    made = subprocess.run([fixture, site], capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("the fixture did not write the album: " + made.stdout + made.stderr)
    with open(os.path.join(site, "expected.json")) as f:
        expected = json.load(f)

    server, base = serve(site)
    driver, By = start_chromium(("--window-size=1400,1000", "--force-device-scale-factor=1", "--hide-scrollbars"))
    errors = []
    try:
        check_album(driver, By, base, expected, work, errors)
    finally:
        driver.quit()
        server.shutdown()
    if errors:
        for e in errors:
            print("FAIL: " + e)
        sys.exit(1)
    print("web album checked in Chromium: frames, requests, console, image sizes, boxes, arrows")


def wait_loaded(driver):
    for _ in range(100):
        if driver.execute_script("return document.readyState") == "complete":
            return
        time.sleep(0.05)


def frame_path(driver, By, names):
    """Switches into the nested frames showing the pages named, in turn."""
    driver.switch_to.default_content()
    for name in names:
        wait_loaded(driver)
        # A frame's SRC stays what the page said; where it is now is its window's location.
        here = lambda f: driver.execute_script("return arguments[0].contentWindow.location.pathname", f) or ""
        frames = [f for f in driver.find_elements(By.TAG_NAME, "frame") if here(f).endswith(name)]
        if not frames:
            srcs = [here(f) for f in driver.find_elements(By.TAG_NAME, "frame")]
            raise LookupError("no frame %s among %s" % (name, srcs))
        driver.switch_to.frame(frames[0])
    wait_loaded(driver)


def page_location(driver):
    return driver.execute_script("return location.pathname")


def check_images(driver, where, errors):
    for img in driver.execute_script(
            "return Array.from(document.images).map(i => [i.getAttribute('src'), i.naturalWidth, "
            "i.naturalHeight, i.getAttribute('width'), i.getAttribute('height'), i.complete])"):
        src, nw, nh, w, h, complete = img
        if not complete or nw == 0:
            errors.append("%s: %s did not load" % (where, src))
        elif (str(nw), str(nh)) != (w, h):
            errors.append("%s: %s is %dx%d but says %sx%s" % (where, src, nw, nh, w, h))


def check_album(driver, By, base, expected, work, errors):
    driver.get(base + "album.html")
    time.sleep(1.0)
    wait_loaded(driver)
    # The frame tree: thumbnails beside the compound frame, which holds a page above its
    # music footer; a page is its turn bar above (by default) its content.
    top = [f.get_attribute("src") for f in driver.find_elements(By.TAG_NAME, "frame")]
    if not (len(top) == 2 and top[0].endswith("albumSPF/Border.html") and top[1].endswith("albumSPF/Frame0.html")):
        errors.append("main frames: %s" % top)
    frame_path(driver, By, ["Frame0.html"])
    inner = [f.get_attribute("src") for f in driver.find_elements(By.TAG_NAME, "frame")]
    if not (len(inner) == 2 and inner[0].endswith("Page000.html") and inner[1].endswith("Music0.html")):
        errors.append("start frames: %s" % inner)
    frame_path(driver, By, ["Frame0.html", "Page000.html"])
    page = [f.get_attribute("src") for f in driver.find_elements(By.TAG_NAME, "frame")]
    if not (len(page) == 2 and page[0].endswith("Turn000.html") and page[1].endswith("Content000.html")):
        errors.append("page frames: %s" % page)

    frame_path(driver, By, ["Border.html"])
    check_images(driver, "Border.html", errors)
    size = expected["pageSize"]
    checked = []
    for p in expected["pages"]:
        n = "%03d" % p["page"]
        frame_path(driver, By, ["Border.html"])
        # The thumbnail of the page's first picture shows the page.
        first = sum(len(b["boxes"]) for b in expected["pages"] if b["page"] < p["page"])
        driver.execute_script("document.querySelectorAll('a')[arguments[0]].click()", first)
        time.sleep(0.3)
        frame_path(driver, By, ["Frame0.html", "Page%s.html" % n, "Content%s.html" % n])
        check_images(driver, "Content%s.html" % n, errors)
        origin = driver.execute_script(
            "const t = Array.from(document.querySelectorAll('table')).find(t => t.getAttribute('width') == "
            "arguments[0] && t.getAttribute('height') == arguments[1]); const r = t.getBoundingClientRect(); "
            "return [r.left, r.top];", str(size["width"]), str(size["height"]))
        for box in p["boxes"]:
            r = driver.execute_script(
                "const i = Array.from(document.images).find(i => i.getAttribute('src') == arguments[0]);"
                "const r = i.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];", box["image"])
            got = [r[0] - origin[0], r[1] - origin[1], r[2], r[3]]
            want = [box["left"], box["top"], box["width"], box["height"]]
            checked.append(box["image"])
            if any(abs(a - b) > 1 for a, b in zip(got, want)):
                errors.append("page %s: %s stands at %s, the album view at %s" % (n, box["image"], got, want))
        if p["page"] == 0:
            driver.switch_to.default_content()
            driver.save_screenshot(os.path.join(work, "page.png"))

    if len(checked) != sum(len(p["boxes"]) for p in expected["pages"]):
        errors.append("boxes checked: %s" % checked)
    print("picture boxes within 1 px of the album view: %s" % ", ".join(checked))

    # The arrows: next, previous, and out, from the album's start.
    driver.get(base + "album.html")
    time.sleep(1.0)
    frame_path(driver, By, ["Frame0.html", "Page000.html", "Turn000.html"])
    check_images(driver, "Turn000.html", errors)
    driver.find_element(By.CSS_SELECTOR, "img[src='RightArrow.gif']").click()
    time.sleep(0.5)
    frame_path(driver, By, ["Frame0.html"])
    shown = driver.execute_script("return document.getElementsByTagName('frame')[0].contentWindow.location.pathname")
    if not shown.endswith("Page001.html"):
        errors.append("the right arrow went to %s" % shown)
    frame_path(driver, By, ["Frame0.html", "Page001.html", "Turn001.html"])
    driver.find_element(By.CSS_SELECTOR, "img[src='LeftArrow.gif']").click()
    time.sleep(0.5)
    frame_path(driver, By, ["Frame0.html"])
    shown = driver.execute_script("return document.getElementsByTagName('frame')[0].contentWindow.location.pathname")
    if not shown.endswith("Page000.html"):
        errors.append("the left arrow went to %s" % shown)
    frame_path(driver, By, ["Frame0.html", "Page000.html", "Turn000.html"])
    driver.find_element(By.CSS_SELECTOR, "img[src='UpArrow.gif']").click()
    time.sleep(0.5)
    driver.switch_to.default_content()
    if not page_location(driver).endswith("albumSPF/Back.html"):
        errors.append("the up arrow went to %s" % page_location(driver))

    collect_logs(driver, errors)


if __name__ == "__main__":
    main()
