#!/usr/bin/python3
"""The browser page's speed and memory, in headless Chromium (Selenium):

    bench/web.py PAGE WORKDIR

PAGE is web/zorarc.html as built; WORKDIR receives the workloads and the
downloads. Reports, one line each, with the targets:
- the page's size, and the time from navigation to an interactive page;
- the first rows of a 65,535-entry archive after it is handed to the page
  (target: at most 1 s), and the memory it takes: the JavaScript heap above
  the empty page's plus the module's memory (target: under 64 MiB);
- four 64 MiB members taken out as one zip, against the page's floor in the
  same run: the same slices read and written as one Blob download (target:
  at most 1.5 x the floor);
- saving the archive with one member replaced, against the same floor.
Each time is the median of BENCH_WEB_ROUNDS (default 3) runs.
"""

import os
import statistics
import struct
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PAGE, WORK = (os.path.abspath(a) for a in sys.argv[1:3])
ROUNDS = int(os.environ.get("BENCH_WEB_ROUNDS", "3"))
DOWNLOADS = os.path.join(WORK, "downloads")
MEMBER_BYTES = 64 * 1024 * 1024
os.makedirs(DOWNLOADS, exist_ok=True)


def write_archive(path, members):
    """An archive of (name, size, byte) members in the packer's layout."""
    with open(path, "wb") as out:
        out.write(struct.pack("<i", len(members)))
        offset = 4 + 20 * len(members)
        for name, size, _ in members:
            out.write(name.encode("ascii").ljust(12, b"\0") + struct.pack("<ii", size, offset))
            offset += size
        for _, size, byte in members:
            chunk = bytes([byte]) * (1 << 20)
            for _ in range(size >> 20):
                out.write(chunk)
            out.write(bytes([byte]) * (size & ((1 << 20) - 1)))


def start():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--window-size=1400,900", "--enable-precise-memory-info"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": DOWNLOADS,
                                              "download.prompt_for_download": False})
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": DOWNLOADS})
    browser.set_script_timeout(300)
    return browser


def load(browser):
    browser.get("file://" + PAGE)
    return browser.execute_async_script("""
        const done = arguments[0];
        window.zorarcPage.ready.then(() => done(performance.now()));""")


def wait_download(name, started):
    path = os.path.join(DOWNLOADS, name)
    while not (os.path.exists(path) and not os.path.exists(path + ".crdownload")
               and os.path.getsize(path) > 0):
        time.sleep(0.01)
    elapsed = time.monotonic() - started
    os.remove(path)
    return elapsed


def open_archive(browser, path):
    browser.find_element(By.ID, "open-input").send_keys(path)
    while not browser.execute_script(
            "return document.querySelectorAll('.view:not([hidden]) .rows .row').length > 0"):
        time.sleep(0.005)


def median(values):
    return statistics.median(values)


many = os.path.join(WORK, "MANY.ARC")
write_archive(many, [(f"F{i:05d}.DAT", 1, 97) for i in range(65535)])
big = os.path.join(WORK, "BIG.ARC")
write_archive(big, [(f"M{i}.BIN", MEMBER_BYTES, 65 + i) for i in range(4)])
replacement = os.path.join(WORK, "M1.BIN")
with open(replacement, "wb") as file:
    file.write(b"replaced\n")

browser = start()
print(f"page: {os.path.getsize(PAGE)} bytes")
print(f"page interactive after {median([load(browser) for _ in range(ROUNDS)]):.0f} ms")

firsts, memory = [], []
for _ in range(ROUNDS):
    load(browser)
    heap = browser.execute_script("return performance.memory.usedJSHeapSize")
    started = time.monotonic()
    open_archive(browser, many)
    firsts.append(time.monotonic() - started)
    wasm = browser.execute_async_script("window.zorarcPage.memory().then(arguments[0])")
    memory.append(browser.execute_script("return performance.memory.usedJSHeapSize") - heap + wasm)
first = median(firsts)
used = median(memory) / 1048576
print(f"65,535 entries: first rows after {first * 1000:.0f} ms (target 1000 ms: "
      f"{'met' if first <= 1 else 'missed'}); {used:.1f} MiB (target 64 MiB: "
      f"{'met' if used < 64 else 'missed'})")

floors, zips, saves = [], [], []
for _ in range(ROUNDS):
    load(browser)
    open_archive(browser, big)
    browser.execute_script("window.zorarcPage.downloadOnly = true")
    # The floor: the members' slices read and written as one Blob download.
    started = time.monotonic()
    browser.execute_script("""
        (async () => {
          const tab = window.zorarcPage.tabs[0];
          const parts = [];
          for (let i = 0; i < tab.count; ++i) {
            const blob = tab.file.slice(tab.offsets[i], tab.offsets[i] + tab.sizes[i]);
            for (let at = 0; at < blob.size; at += 4 << 20) {
              parts.push(new Uint8Array(await blob.slice(at, at + (4 << 20)).arrayBuffer()).length);
            }
          }
          const link = document.createElement('a');
          link.href = URL.createObjectURL(tab.file.slice(tab.offsets[0]));
          link.download = 'FLOOR.BIN';
          link.click();
        })();""")
    floors.append(wait_download("FLOOR.BIN", started))
    browser.execute_script("document.querySelector('.view:not([hidden]) [data-do=\"all\"]').click()")
    started = time.monotonic()
    browser.execute_script("document.querySelector('.view:not([hidden]) [data-do=\"download\"]').click()")
    zips.append(wait_download("BIG.zip", started))
    browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-files").send_keys(replacement)
    while not browser.execute_script("return document.querySelectorAll('.view:not([hidden]) .row.changed').length"):
        time.sleep(0.005)
    started = time.monotonic()
    browser.execute_script("document.querySelector('.view:not([hidden]) [data-do=\"save\"]').click()")
    saves.append(wait_download("BIG.ARC", started))
floor, zipped, saved = median(floors), median(zips), median(saves)
print(f"floor (4 x 64 MiB read in slices, one Blob download): {floor * 1000:.0f} ms")
print(f"zip of 4 x 64 MiB: {zipped * 1000:.0f} ms, {zipped / floor:.2f} x the floor (target 1.5: "
      f"{'met' if zipped <= 1.5 * floor else 'missed'})")
print(f"save with one member replaced: {saved * 1000:.0f} ms, {saved / floor:.2f} x the floor (target 1.5: "
      f"{'met' if saved <= 1.5 * floor else 'missed'})")
browser.quit()
