#!/usr/bin/python3
"""The page in a real browser: headless Chromium through Selenium, the page
opened from file://, archives from the test kit handed to its file input.

    page_test.py PAGE ARCHIVES BUILD SHOTS

PAGE is web/zorarc.html as built, ARCHIVES the directory that web_archives
wrote, BUILD the build directory with zorarc and zorarc-pack, SHOTS where the
screenshots of each view are kept. Prints a line per check and ends with
'N passed, N failed'.
"""

import ast
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from urllib.parse import urlparse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

PAGE, ARCHIVES, BUILD, SHOTS = (os.path.abspath(a) for a in sys.argv[1:5])
ZORARC = os.path.join(BUILD, "zorarc")
ZORARC_PACK = os.path.join(BUILD, "zorarc-pack")
SCRATCH = tempfile.mkdtemp(prefix="zorarc-web-")
DOWNLOADS = os.path.join(SCRATCH, "downloads")
os.makedirs(DOWNLOADS)
os.makedirs(SHOTS, exist_ok=True)

results = {"passed": 0, "failed": 0}


def check(name):
    """Runs the decorated check at once, counting it as passed or failed."""

    def run(function):
        try:
            function()
            results["passed"] += 1
            print(f"ok    {name}", flush=True)
        except Exception:  # a failed check is reported and the rest go on
            results["failed"] += 1
            print(f"FAIL  {name}", flush=True)
            traceback.print_exc(file=sys.stdout)
        return function

    return run


def read_catalogue(path):
    """The catalogue po/LANGUAGE.po as {identifier: (Japanese, translation)}."""
    entries = {}
    fields = {}
    field = None
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines() + [""]
    for line in lines:
        if line.startswith(("msgctxt ", "msgid ", "msgstr ")):
            field, _, quoted = line.partition(" ")
            fields[field] = ast.literal_eval(quoted)
        elif line.startswith('"') and field:
            fields[field] += ast.literal_eval(line)
        elif not line.strip() and "msgctxt" in fields:
            entries[fields["msgctxt"]] = (fields["msgid"], fields["msgstr"])
            fields, field = {}, None
        elif not line.strip():
            fields, field = {}, None
    return entries


CATALOGUE = read_catalogue(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                        "..", "..", "po", "en.po"))


def program_text(identifier, language, *names):
    """A program's text as the page shows it: from the catalogue, in Japanese
    or English, its %s filled with `names`."""
    text = CATALOGUE[identifier][0 if language == "ja" else 1]
    for name in names:
        text = text.replace("%s", name, 1)
    return text.strip()


def start_browser(extra_arguments=(), language="en-US"):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--window-size=1400,900", "--enable-precise-memory-info",
                     f"--lang={language}", *extra_arguments):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": DOWNLOADS,
        "download.prompt_for_download": False,
        "intl.accept_languages": language,
    })
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                            {"behavior": "allow", "downloadPath": DOWNLOADS})
    browser.set_script_timeout(60)
    browser.get("file://" + PAGE)
    browser.execute_async_script("window.zorarcPage.ready.then(arguments[0])")
    return browser


def wait_for(browser, script, *arguments, timeout=10):
    """Waits until `script`, given `arguments`, returns something true, and
    returns it."""
    return WebDriverWait(browser, timeout, poll_frequency=0.05).until(
        lambda b: b.execute_script(script, *arguments))


def open_archive(browser, name):
    """Hands the archive to the page's file input; returns the new tab's
    number once it has loaded or been refused."""
    before = browser.execute_script("return window.zorarcPage.tabs.length")
    browser.find_element(By.ID, "open-input").send_keys(os.path.join(ARCHIVES, name))
    wait_for(browser, f"""const tabs = window.zorarcPage.tabs;
        return tabs.length > {before} &&
          (tabs[{before}].view.classList.contains('loaded') ||
           tabs[{before}].parts.messages.childElementCount > 0)""")
    return before


def rows(browser):
    """The rows drawn in the current tab: ticked, number, name, size, state."""
    return browser.execute_script("""
        const view = [...document.querySelectorAll('.view')].find((v) => !v.hidden);
        return [...view.querySelectorAll('.rows .row')].map((row) =>
          [row.querySelector('input').checked ? 'x' : '',
           ...[...row.querySelectorAll('span')].map((span) => span.textContent)]);""")


def click_row(browser, name):
    browser.execute_script("""
        const view = [...document.querySelectorAll('.view')].find((v) => !v.hidden);
        const row = [...view.querySelectorAll('.rows .row')].find(
          (r) => r.querySelector('.name').textContent === arguments[0]);
        row.querySelector('.name').click();""", name)


def tick(browser, names):
    browser.execute_script("""
        const view = [...document.querySelectorAll('.view')].find((v) => !v.hidden);
        for (const row of view.querySelectorAll('.rows .row')) {
          const box = row.querySelector('input');
          if (arguments[0].includes(row.querySelector('.name').textContent) !== box.checked) box.click();
        }""", names)


def press(browser, action):
    browser.execute_script("""
        const view = [...document.querySelectorAll('.view')].find((v) => !v.hidden);
        view.querySelector(`[data-do="${arguments[0]}"]`).click();""", action)


def messages(browser):
    return browser.execute_script("""
        const view = [...document.querySelectorAll('.view')].find((v) => !v.hidden);
        return view ? view.querySelector('.messages').textContent : '';""")


def choose_language(browser, value):
    Select(browser.find_element(By.ID, "language")).select_by_value(value)


def shot(browser, name):
    browser.save_screenshot(os.path.join(SHOTS, name + ".png"))


def downloaded(name, timeout=20):
    """The bytes of the download `name`, once Chromium has finished it."""
    path = os.path.join(DOWNLOADS, name)
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            with open(path, "rb") as file:
                data = file.read()
            os.remove(path)
            return data
        time.sleep(0.1)
    raise AssertionError(f"no download {name}; there are {os.listdir(DOWNLOADS)}")


def run(arguments, cwd, env_locale="C.UTF-8"):
    environment = dict(os.environ, LC_ALL=env_locale, LANGUAGE="")
    return subprocess.run(arguments, cwd=cwd, env=environment, capture_output=True, check=False)


def extracted(archive):
    """The archive extracted by zorarc in C.UTF-8: a directory of files with
    their names as UTF-8 text."""
    target = tempfile.mkdtemp(dir=SCRATCH)
    run([ZORARC, os.path.join(ARCHIVES, archive), "*"], target)
    return target


def files_below(root):
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, root)] = file.read()
    return found


browser = start_browser()
NAMES = extracted("NAMES.ARC")
PACKED = {}  # what zorarc-pack made of the changed inputs, and where they are


@check("the table shows 表, ソ, 能 and sub/ with their sizes")
def table_names():
    open_archive(browser, "NAMES.ARC")
    shown = rows(browser)
    names = [row[2] for row in shown]
    assert names[:4] == ["表.TXT", "ソ.TXT", "能力.TXT", "sub/A.TXT"], names
    assert shown[0][3] == "20" and shown[5][2] == "IMAGE.BMP" and shown[5][3] == "1,206", shown
    assert all(row[4] == "" for row in shown), shown
    shot(browser, "table")


@check("sorting by name and by size, both ways")
def sorting():
    browser.execute_script("document.querySelector('.view:not([hidden]) .head .size').click()")
    sizes = [int(row[3].replace(",", "")) for row in rows(browser)]
    assert sizes == sorted(sizes), sizes
    browser.execute_script("document.querySelector('.view:not([hidden]) .head .size').click()")
    sizes = [int(row[3].replace(",", "")) for row in rows(browser)]
    assert sizes == sorted(sizes, reverse=True), sizes
    browser.execute_script("document.querySelector('.view:not([hidden]) .head .number').click()")
    assert [row[1] for row in rows(browser)] == [str(i) for i in range(8)]


@check("the filter matches by the extraction rule, ignoring case, * not crossing /")
def filtering():
    field = browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .filter")
    field.send_keys("*.txt")
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row').length === 4")
    assert [row[2] for row in rows(browser)] == ["表.TXT", "ソ.TXT", "能力.TXT", "UTF8.TXT"]
    field.clear()
    field.send_keys("SUB/*")
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row').length === 1")
    assert rows(browser)[0][2] == "sub/A.TXT"
    shot(browser, "filter")
    # zorarc -x's rule: '\\' separates as '/' does, a set holds one character
    # (its letters of either case alike here), and [*] is a literal '*'.
    for pattern, shown in (("sub\\a.txt", ["sub/A.TXT"]), ("[s-t]UB/?.txt", ["sub/A.TXT"]),
                           ("[表能]*", ["表.TXT", "能力.TXT"]), ("[*]*", [])):
        field.clear()
        field.send_keys(pattern)
        wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row').length === "
                 + str(len(shown)))
        assert [row[2] for row in rows(browser)] == shown, (pattern, rows(browser))
    field.clear()
    field.send_keys(" ")
    field.clear()
    browser.execute_script("""const f = document.querySelector('.view:not([hidden]) .filter');
        f.value = ''; f.dispatchEvent(new Event('input'));""")
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row').length === 8")


@check("an image previews at its own size, with its pixel size")
def image_preview():
    click_row(browser, "IMAGE.BMP")
    caption = wait_for(browser, "return document.querySelector('.view:not([hidden]) .pixels')?.textContent")
    assert caption == "24 × 16 pixels", caption
    size = browser.execute_script("""const i = document.querySelector('.view:not([hidden]) .preview-image');
        return [i.naturalWidth, i.naturalHeight, i.width, i.height]""")
    assert size == [24, 16, 24, 16], size
    shot(browser, "preview-image")


@check("a Shift_JIS text previews through the library's table, line ends kept")
def text_preview():
    click_row(browser, "表.TXT")
    text = wait_for(browser, "return document.querySelector('.view:not([hidden]) .preview-text')?.textContent")
    assert text == "表示テスト\r\n二行目\r\n", repr(text)
    kind = browser.execute_script("return document.querySelector('.view:not([hidden]) .text-kind').textContent")
    assert kind == "Text, Shift_JIS", kind
    shot(browser, "preview-text")
    click_row(browser, "UTF8.TXT")
    text = wait_for(browser, """const k = document.querySelector('.view:not([hidden]) .text-kind');
        return k && k.textContent === 'Text, UTF-8' &&
          document.querySelector('.view:not([hidden]) .preview-text').textContent""")
    assert text == "UTF-8 テキスト\nline 2\n", repr(text)


@check("a sound gets the audio player, other bytes a hex view")
def other_previews():
    click_row(browser, "SOUND.WAV")
    wait_for(browser, "return document.querySelector('.view:not([hidden]) .preview audio')")
    shot(browser, "preview-audio")
    click_row(browser, "DATA.BIN")
    hex_view = wait_for(browser, "return document.querySelector('.view:not([hidden]) .preview-hex')?.textContent")
    assert hex_view.startswith("00000000  1f c6 6d"), hex_view[:40]
    assert len(hex_view.split("\n")) == 19, hex_view
    shot(browser, "preview-hex")


@check("several members download as one stored zip that unzip -t accepts")
def zip_download():
    tick(browser, ["表.TXT", "ソ.TXT", "能力.TXT", "sub/A.TXT", "IMAGE.BMP", "DATA.BIN"])
    press(browser, "download")
    data = downloaded("NAMES.zip")
    path = os.path.join(SCRATCH, "NAMES.zip")
    with open(path, "wb") as file:
        file.write(data)
    # unzip writes names of the UTF-8 flag in the locale's codeset.
    utf8 = dict(os.environ, LC_ALL="C.UTF-8")
    tested = subprocess.run(["unzip", "-t", path], capture_output=True, check=False, env=utf8)
    assert tested.returncode == 0, tested.stdout.decode()
    target = tempfile.mkdtemp(dir=SCRATCH)
    subprocess.run(["unzip", "-q", path, "-d", target], check=True, env=utf8)
    got = files_below(target)
    want = {name: data for name, data in files_below(NAMES).items()
            if name in ("表.TXT", "ソ.TXT", "能力.TXT", "sub/A.TXT", "IMAGE.BMP", "DATA.BIN")}
    assert got == want, (sorted(got), sorted(want))
    listing = subprocess.run(["zipinfo", "-v", path], capture_output=True, check=False).stdout.decode()
    assert "compression method:                             none (stored)" in listing


@check("one member downloads as itself")
def single_download():
    tick(browser, ["ソ.TXT"])
    press(browser, "download")
    assert downloaded("ソ.TXT") == files_below(NAMES)["ソ.TXT"]


@check("saving with no change gives a copy of the original")
def save_unchanged():
    # The save picker cannot be driven headless: saves download here, and
    # the picker's writable stream is tried on a file of its own below.
    browser.execute_script("window.zorarcPage.downloadOnly = true")
    press(browser, "save")
    with open(os.path.join(ARCHIVES, "NAMES.ARC"), "rb") as file:
        assert downloaded("NAMES.ARC") == file.read()


@check("a replaced and an added member save as zorarc-pack -u makes them")
def save_changed():
    inputs = tempfile.mkdtemp(dir=SCRATCH)
    shutil.copytree(NAMES, inputs, dirs_exist_ok=True)
    with open(os.path.join(inputs, "ソ.TXT"), "wb") as file:
        file.write("ソース, edited\n".encode("shift_jis"))
    with open(os.path.join(inputs, "NEW.TXT"), "wb") as file:
        file.write(b"a new member\n")
    field = browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-files")
    field.send_keys(os.path.join(inputs, "ソ.TXT") + "\n" + os.path.join(inputs, "NEW.TXT"))
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === 2")
    shot(browser, "pack-back")
    press(browser, "save")
    saved = downloaded("NAMES.ARC")
    shutil.copy(os.path.join(ARCHIVES, "NAMES.ARC"), os.path.join(SCRATCH, "PACKED.ARC"))
    packed = run([ZORARC_PACK, "-u", os.path.join(SCRATCH, "PACKED.ARC"), "ソ.TXT", "NEW.TXT"], inputs)
    assert packed.returncode == 0, packed.stdout
    with open(os.path.join(SCRATCH, "PACKED.ARC"), "rb") as file:
        PACKED["bytes"] = file.read()
    PACKED["inputs"] = inputs
    assert saved == PACKED["bytes"]


def add_long_name(browser, changed):
    """Adds a file whose name is longer than an entry holds; waits until
    `changed` rows show as changed."""
    inputs = tempfile.mkdtemp(dir=SCRATCH)
    path = os.path.join(inputs, "MUCH-TOO-LONG-NAME.TXT")
    with open(path, "wb") as file:
        file.write(b"x")
    browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-files").send_keys(path)
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === "
             + str(changed))


def resave_in(browser, language, refused):
    """Switches to `language` and saves again: the refusal of the long name
    is the catalogue's text in that language after the page's `refused`."""
    choose_language(browser, language)
    press(browser, "save")
    expected = program_text("kNameTooLong", language, "MUCH-TOO-LONG-NAME.TXT")
    text = wait_for(browser, """const m = document.querySelector('.view:not([hidden]) .message.error');
        return m && m.textContent.includes(arguments[0]) && m.textContent""", expected)
    assert text == refused + expected, text


@check("a name the packer refuses is refused in the page's language")
def save_refused():
    add_long_name(browser, 3)
    press(browser, "save")
    text = wait_for(browser, "return document.querySelector('.view:not([hidden]) .message.error')?.textContent")
    english = program_text("kNameTooLong", "en", "MUCH-TOO-LONG-NAME.TXT")
    assert text == "The archive cannot be saved: " + english, text
    shot(browser, "refusal-pack")
    resave_in(browser, "ja", "アーカイブを保存できません: ")
    shot(browser, "refusal-pack-ja")
    choose_language(browser, "en")


@check("removed members are left out of the saved archive, and a loose file replaces by its name")
def save_removed():
    tick(browser, [])
    click_row(browser, "MUCH-TOO-LONG-NAME.TXT")
    press(browser, "remove")
    tick(browser, ["DATA.BIN"])
    press(browser, "remove")
    inputs = PACKED["inputs"]
    loose = tempfile.mkdtemp(dir=SCRATCH)
    with open(os.path.join(loose, "A.TXT"), "wb") as file:
        file.write(b"replaces sub/A.TXT by its last component\n")
    browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-files").send_keys(
        os.path.join(loose, "A.TXT"))
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === 3")
    assert [row[4] for row in rows(browser) if row[2] == "DATA.BIN"] == ["removed"]
    shot(browser, "pack-back-removed")
    press(browser, "save")
    saved = downloaded("NAMES.ARC")
    shutil.copy(os.path.join(loose, "A.TXT"), os.path.join(inputs, "sub", "A.TXT"))
    order = ["表.TXT", "ソ.TXT", "能力.TXT", "sub/A.TXT", "UTF8.TXT", "IMAGE.BMP", "SOUND.WAV", "NEW.TXT"]
    packed = run([ZORARC_PACK, os.path.join(SCRATCH, "REMOVED.ARC"), *order], inputs)
    assert packed.returncode == 0, packed.stdout
    with open(os.path.join(SCRATCH, "REMOVED.ARC"), "rb") as file:
        assert saved == file.read()


@check("a folder's files replace the members at their paths below it, as -u does")
def folder_files():
    tab = open_archive(browser, "NAMES.ARC")
    folder = os.path.join(tempfile.mkdtemp(dir=SCRATCH), "EDITED")
    os.makedirs(os.path.join(folder, "sub"))
    with open(os.path.join(folder, "sub", "A.TXT"), "wb") as file:
        file.write(b"edited in a folder\n")
    with open(os.path.join(folder, "表.TXT"), "wb") as file:
        file.write("表, edited\n".encode("shift_jis"))
    browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-folder").send_keys(folder)
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === 2")
    assert [row[2] for row in rows(browser) if row[4] == "replaced"] == ["表.TXT", "sub/A.TXT"]
    press(browser, "save")
    saved = downloaded("NAMES.ARC")
    shutil.copy(os.path.join(ARCHIVES, "NAMES.ARC"), os.path.join(SCRATCH, "FOLDER.ARC"))
    packed = run([ZORARC_PACK, "-u", os.path.join(SCRATCH, "FOLDER.ARC"), "sub/A.TXT", "表.TXT"], folder)
    assert packed.returncode == 0, packed.stdout
    with open(os.path.join(SCRATCH, "FOLDER.ARC"), "rb") as file:
        assert saved == file.read()
    browser.execute_script(f"window.zorarcPage.tabs[{tab}].button.querySelector('.close').click()")


def drop(paths, x, y):
    """Drops the files or folders `paths` at (x, y), as a drag from the
    desktop would."""
    data = {"items": [], "files": paths, "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        browser.execute_cdp_cmd("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data})


@check("an archive dropped on the tabs opens; a folder and a loose file dropped on the table replace")
def dropping():
    before = browser.execute_script("return window.zorarcPage.tabs.length")
    drop([os.path.join(ARCHIVES, "NAMES.ARC")], 700, 18)  # on the bar of tabs
    wait_for(browser, f"""const tabs = window.zorarcPage.tabs;
        return tabs.length > {before} && tabs[{before}].view.classList.contains('loaded')""")
    edited = tempfile.mkdtemp(dir=SCRATCH)
    folder = os.path.join(edited, "EDITED")
    os.makedirs(os.path.join(folder, "sub"))
    with open(os.path.join(folder, "sub", "A.TXT"), "wb") as file:
        file.write(b"dropped in a folder\n")
    with open(os.path.join(edited, "ソ.TXT"), "wb") as file:
        file.write("ソ, dropped\n".encode("shift_jis"))
    drop([folder, os.path.join(edited, "ソ.TXT")], 300, 300)
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === 2")
    assert [row[2] for row in rows(browser) if row[4] == "replaced"] == ["ソ.TXT", "sub/A.TXT"]
    press(browser, "save")
    saved = downloaded("NAMES.ARC")
    inputs = tempfile.mkdtemp(dir=SCRATCH)
    shutil.copytree(NAMES, inputs, dirs_exist_ok=True)
    shutil.copytree(folder, inputs, dirs_exist_ok=True)
    shutil.copy(os.path.join(edited, "ソ.TXT"), os.path.join(inputs, "ソ.TXT"))
    order = ["表.TXT", "ソ.TXT", "能力.TXT", "sub/A.TXT", "UTF8.TXT", "IMAGE.BMP", "SOUND.WAV", "DATA.BIN"]
    packed = run([ZORARC_PACK, os.path.join(SCRATCH, "DROPPED.ARC"), *order], inputs)
    assert packed.returncode == 0, packed.stdout
    with open(os.path.join(SCRATCH, "DROPPED.ARC"), "rb") as file:
        assert saved == file.read()
    browser.execute_script(f"window.zorarcPage.tabs[{before}].button.querySelector('.close').click()")


@check("a loose file of a name two members end in asks which it replaces")
def loose_file_asks():
    open_archive(browser, "TWINS.ARC")
    loose = os.path.join(tempfile.mkdtemp(dir=SCRATCH), "X.TXT")
    with open(loose, "wb") as file:
        file.write(b"which one?\n")
    browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-files").send_keys(loose)
    choices = wait_for(browser, """const d = document.querySelector('dialog.choice[open]');
        return d && [...d.querySelectorAll('button')].map((b) => b.textContent)""")
    assert choices == ["0: a/X.TXT", "1: b/X.TXT", "Add as a new member", "Cancel"], choices
    shot(browser, "ask-which")
    browser.execute_script("document.querySelector('dialog.choice[open] button[data-choice=\"1\"]').click()")
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === 1")
    assert [(row[2], row[4]) for row in rows(browser)] == [("a/X.TXT", ""), ("b/X.TXT", "replaced")]


@check("a damaged archive shows each entry's state")
def damaged_states():
    open_archive(browser, "DAMAGED.ARC")
    shown = rows(browser)
    assert [(row[2], row[4]) for row in shown] == [
        ("OK.TXT", ""), ("SHORT.TXT", "data short"), ("OUTSIDE.TXT", "outside the archive"),
        ("../EVIL.TXT", "unsafe name"), ("sub/", "names no file")], shown
    click_row(browser, "SHORT.TXT")
    note = wait_for(browser, "return document.querySelector('.view:not([hidden]) .partial')?.textContent")
    assert note == "Only 5 of 100 bytes are in the archive: this is what there is.", note
    shot(browser, "damaged")


@check("an archive with a member cut short is not saved back, and the page names the member")
def damaged_save():
    path = os.path.join(tempfile.mkdtemp(dir=SCRATCH), "NEW.TXT")
    with open(path, "wb") as file:
        file.write(b"new\n")
    browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-files").send_keys(path)
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === 1")
    press(browser, "save")
    text = wait_for(browser, "return document.querySelector('.view:not([hidden]) .message.error')?.textContent")
    assert text == "The archive cannot be saved: " + program_text(
        "kUpdateMemberNotWhole", "en", "DAMAGED.ARC", "SHORT.TXT"), text
    # zorarc-pack -u refuses the same archive with the same words.
    work = os.path.dirname(path)
    shutil.copy(os.path.join(ARCHIVES, "DAMAGED.ARC"), work)
    refused = run([ZORARC_PACK, "-u", "DAMAGED.ARC", "NEW.TXT"], work, "en_US.UTF-8")
    assert refused.returncode == 255, refused.stdout
    assert program_text("kUpdateMemberNotWhole", "en", "DAMAGED.ARC", "SHORT.TXT") in refused.stdout.decode()


@check("archives that do not load get the library's verdicts")
def verdicts():
    for name, text in (("TINY.ARC", "not an archive"), ("COUNT.ARC", "out of range"),
                       ("CUT.ARC", "damaged")):
        open_archive(browser, name)
        assert text in messages(browser), (name, messages(browser))
    shot(browser, "refusal-archive")


@check("65,535 entries: a few rows drawn, the last reached by scrolling")
def many_entries():
    heap_before = browser.execute_script("return performance.memory.usedJSHeapSize")
    started = time.monotonic()
    tab = open_archive(browser, "MANY.ARC")
    wait_for(browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row').length > 10")
    elapsed = time.monotonic() - started
    # The targets of time and memory are the benchmark's; here they are
    # only shown.
    print(f"      first rows of 65,535 entries after {elapsed * 1000:.0f} ms")
    drawn = len(rows(browser))
    assert drawn < 100, drawn
    browser.execute_script("const s = document.querySelector('.view:not([hidden]) .scroller'); s.scrollTop = s.scrollHeight;")
    wait_for(browser, "return [...document.querySelectorAll('.view:not([hidden]) .rows .name')].some((n) => n.textContent === 'F65534.DAT')")
    shot(browser, "many")
    wasm_bytes = browser.execute_async_script("window.zorarcPage.memory().then(arguments[0])")
    heap_after = browser.execute_script("return performance.memory.usedJSHeapSize")
    used = heap_after - heap_before + wasm_bytes
    print(f"      JavaScript heap {heap_after - heap_before} bytes above the page's, "
          f"wasm memory {wasm_bytes} bytes: {used / 1048576:.1f} MiB")
    assert tab >= 0


@check("65,535 members download as one zip with ZIP64's end records")
def many_zip():
    started = time.monotonic()
    press(browser, "all")
    press(browser, "download")
    data = downloaded("MANY.zip", timeout=120)
    print(f"      the zip of 65,535 members took {time.monotonic() - started:.1f} s")
    path = os.path.join(SCRATCH, "MANY.zip")
    with open(path, "wb") as file:
        file.write(data)
    assert b"PK\x06\x06" in data[-200:] and b"PK\x06\x07" in data[-200:]
    tested = subprocess.run(["unzip", "-tq", path], capture_output=True, check=False)
    assert tested.returncode == 0, tested.stdout.decode()[-500:]
    listing = subprocess.run(["unzip", "-Z1", path], capture_output=True, check=True).stdout.split()
    assert len(listing) == 65535 and listing[-1] == b"F65534.DAT", listing[-3:]
    os.remove(path)


@check("an archive of almost 2 GiB opens at once, its last member previewed")
def almost_2_gib():
    # The big member is a hole: the page must read the directory and the
    # last member's slice, never the file whole.
    import struct
    big = 2**31 - 1 - 44 - 7
    path = os.path.join(SCRATCH, "HUGE.ARC")
    with open(path, "wb") as file:
        file.write(struct.pack("<i", 2))
        file.write(b"HUGE.BIN".ljust(12, b"\0") + struct.pack("<ii", big, 44))
        file.write(b"END.TXT".ljust(12, b"\0") + struct.pack("<ii", 7, 44 + big))
        file.seek(44 + big)
        file.write(b"ending\n")
    started = time.monotonic()
    before = browser.execute_script("return window.zorarcPage.tabs.length")
    browser.find_element(By.ID, "open-input").send_keys(path)
    wait_for(browser, f"return window.zorarcPage.tabs.length > {before} && "
             f"window.zorarcPage.tabs[{before}].view.classList.contains('loaded')")
    print(f"      opened in {time.monotonic() - started:.2f} s")
    assert [row[2:] for row in rows(browser)] == [["HUGE.BIN", f"{big:,}", ""], ["END.TXT", "7", ""]], \
        rows(browser)
    click_row(browser, "END.TXT")
    text = wait_for(browser, "return document.querySelector('.view:not([hidden]) .preview-text')?.textContent")
    assert text == "ending\n", repr(text)
    os.remove(path)


@check("the page is in Japanese when switched")
def japanese():
    choose_language(browser, "ja")
    browser.execute_script(
        "window.zorarcPage.tabs.find((tab) => tab.file.name === 'DAMAGED.ARC').button.click()")
    head = browser.execute_script("return document.querySelector('.view:not([hidden]) .head .number').textContent")
    assert head == "番号", head
    assert [row[4] for row in rows(browser)][1:3] == ["データ不足", "アーカイブ外"]
    shot(browser, "damaged-ja")
    choose_language(browser, "en")


@check("no request of a scheme but blob:, data: and file:, and nothing on the console")
def nothing_leaves():
    import json
    schemes = set()
    for entry in browser.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            schemes.add(urlparse(message["params"]["request"]["url"]).scheme)
    assert schemes <= {"blob", "data", "file"}, schemes
    problems = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    assert not problems, problems


browser.quit()

# A page opened under a Japanese navigator.language starts in Japanese.
japanese_browser = start_browser(language="ja-JP")


@check("under a Japanese navigator.language a refusal is the catalogue's Japanese, switchable to English")
def refusal_japanese():
    browser = japanese_browser
    open_archive(browser, "NAMES.ARC")
    add_long_name(browser, 1)
    browser.execute_script("window.zorarcPage.downloadOnly = true")
    press(browser, "save")
    text = wait_for(browser, "return document.querySelector('.view:not([hidden]) .message.error')?.textContent")
    assert text == "アーカイブを保存できません: " + program_text(
        "kNameTooLong", "ja", "MUCH-TOO-LONG-NAME.TXT"), text
    resave_in(browser, "en", "The archive cannot be saved: ")


japanese_browser.quit()

# The folder-writing code, handed a directory of the origin-private file
# system, which has a picked folder's interface: this alone needs the flag.
folder_browser = start_browser(["--allow-file-access-from-files"])


@check("taking out into a folder: directories made, unsafe names left out, existing names asked")
def into_folder():
    open_archive(folder_browser, "NAMES.ARC")
    written = folder_browser.execute_async_script("""
        const done = arguments[0];
        (async () => {
          const root = await navigator.storage.getDirectory();
          for await (const name of root.keys()) await root.removeEntry(name, { recursive: true });
          const page = window.zorarcPage;
          const tab = page.tabs[0];
          const all = [...Array(tab.count).keys()];
          const first = await page.takeOutInto(tab, root, all, () => 'replace');
          let asked = -1;
          const second = await page.takeOutInto(tab, root, all, (n) => { asked = n; return 'keep'; });
          const files = {};
          async function walk(directory, prefix) {
            for await (const [name, handle] of directory.entries()) {
              if (handle.kind === 'directory') await walk(handle, prefix + name + '/');
              else {
                const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
                let text = '';
                for (const b of bytes) text += String.fromCharCode(b);
                files[prefix + name] = btoa(text);
              }
            }
          }
          await walk(root, '');
          return { first, second, asked, files };
        })().then(done, (e) => done({ error: String(e) }));""")
    assert "error" not in written, written
    got = {name: base64.b64decode(data) for name, data in written["files"].items()}
    assert got == files_below(NAMES), sorted(got)
    assert written["first"] == 8 and written["asked"] == 8 and written["second"] == 0, written
    open_archive(folder_browser, "DAMAGED.ARC")
    left = folder_browser.execute_async_script("""
        const done = arguments[0];
        (async () => {
          const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('d', { create: true });
          const tab = window.zorarcPage.tabs[1];
          const count = await window.zorarcPage.takeOutInto(tab, root, [0, 3, 4], () => 'replace');
          const names = [];
          for await (const name of root.keys()) names.push(name);
          return { count, names, text: tab.parts.messages.textContent };
        })().then(done, (e) => done({ error: String(e) }));""")
    assert left["count"] == 1 and left["names"] == ["OK.TXT"], left
    assert "../EVIL.TXT" in left["text"] and "sub/" in left["text"], left
    shot(folder_browser, "folder")


@check("saving through the save picker's writable stream")
def save_through_picker():
    folder_browser.execute_script("window.zorarcPage.tabs[0].button.click()")
    inputs = PACKED["inputs"]
    folder_browser.find_element(By.CSS_SELECTOR, ".view:not([hidden]) .add-files").send_keys(
        os.path.join(inputs, "ソ.TXT") + "\n" + os.path.join(inputs, "NEW.TXT"))
    wait_for(folder_browser, "return document.querySelectorAll('.view:not([hidden]) .rows .row.changed').length === 2")
    saved = folder_browser.execute_async_script("""
        const done = arguments[0];
        (async () => {
          const root = await navigator.storage.getDirectory();
          window.showSaveFilePicker = async () => root.getFileHandle('SAVED.ARC', { create: true });
          document.querySelector('.view:not([hidden]) [data-do="save"]').click();
          for (let i = 0; i < 100; ++i) {
            if (document.querySelector('.view:not([hidden]) .messages').textContent.startsWith('Saved')) break;
            await new Promise((resolve) => setTimeout(resolve, 50));
          }
          const bytes = new Uint8Array(await (await (await root.getFileHandle('SAVED.ARC')).getFile()).arrayBuffer());
          let text = '';
          for (const b of bytes) text += String.fromCharCode(b);
          return btoa(text);
        })().then(done, (e) => done('error: ' + e));""")
    assert base64.b64decode(saved) == PACKED["bytes"], saved[:80]


folder_browser.quit()
shutil.rmtree(SCRATCH, ignore_errors=True)
print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
