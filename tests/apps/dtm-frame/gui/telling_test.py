#!/usr/bin/python3
"""What the page tells the user, in a real browser (the helpers of browser_test.py): the list of
parameters that a refused download did not write, the question before an upload replaces edits
that were not downloaded, the page in German with every number in its decimal separator, the
observation trend with its legend (with --trend-seconds N it reads that long and shows the trend
scrolled on), and eight windows open with every tab title readable. It saves a screenshot of
each under the build tree."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.dont_write_bytecode = True  # importing the helpers leaves the source tree as it is
from browser_test import PROGRAM_FOLDER_VARIABLE, Api, User, browser, program_folder_copy


def run_frame(frame, folder, work, *arguments):
    subprocess.run([frame, *arguments], cwd=work, check=True,
                   env=dict(os.environ, **{PROGRAM_FOLDER_VARIABLE: folder}),
                   stdout=subprocess.DEVNULL)


def start(frame, folder, work, project, device, *options):
    """`dtm-frame gui` with the options, and the address it printed."""
    environment = dict(os.environ, **{PROGRAM_FOLDER_VARIABLE: folder})
    process = subprocess.Popen([frame, "gui", "--project", project, "--device", device, *options],
                               cwd=work, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.time() + 20
    while time.time() < deadline:
        match = re.search(r"(http://127\.0\.0\.1:\d+/\?token=[0-9a-f]+)",
                          process.stdout.readline())
        if match:
            return process, match.group(1)
    process.kill()
    raise AssertionError("dtm-frame gui printed no address")


def open_page(driver, address):
    """The page at the address once it shows the instance, and a wait for it."""
    wait = WebDriverWait(driver, 15, ignored_exceptions=[StaleElementReferenceException])
    driver.get(address)
    wait.until(lambda d: d.find_element(By.ID, "fact-tag").text == "MVC340")
    return wait


def end(process):
    process.send_signal(signal.SIGINT)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def refused_download_and_the_upload_question(frame, folder, work, project, screenshots):
    """A device that refuses every write: the page lists each parameter with the response code
    and its class, and the badge no longer says the data set is valid for the device. Then an
    upload asks before it replaces the edit, and No reads nothing."""
    run_frame(frame, folder, work, "set", "--project", project, "UC015/smoothed_flow_damping",
              "5.5")
    process, address = start(frame, folder, work, project, "sim,code=all:7:1000")
    driver = browser()
    try:
        api = Api(address)
        wait = open_page(driver, address)
        driver.find_element(By.ID, "act-download").click()
        wait.until(lambda d: d.find_element(By.ID, "last-transfer").is_displayed())
        text = driver.find_element(By.ID, "last-transfer-text").text
        assert text.startswith("The download failed after "), text
        rows = {row.find_elements(By.TAG_NAME, "td")[0].text:
                row.find_elements(By.TAG_NAME, "td")[2].text
                for row in driver.find_elements(By.CSS_SELECTOR, "#last-transfer-rows tr")}
        assert rows["CMD148/language"] == \
            "write-protected or access restricted (response code 7)", rows
        model = api.get("/api/instance")["lastTransfer"]
        assert len(rows) == len(model["parameters"]), (len(rows), model)
        assert driver.find_element(By.ID, "dataset-badge").text == "Device not all written"
        wait.until(lambda d: 'see "Last transfer"' in d.find_element(By.ID, "log").text)
        driver.save_screenshot(os.path.join(screenshots, "failed-download.png"))

        driver.find_element(By.ID, "act-upload").click()
        wait.until(lambda d: d.find_element(By.ID, "question").is_displayed())
        prompt = driver.find_element(By.ID, "question-prompt").text
        assert "1 changed value that was not downloaded" in prompt, prompt
        default = driver.find_element(By.CSS_SELECTOR, "#question-buttons .btn.primary").text
        assert default == "No", default
        driver.save_screenshot(os.path.join(screenshots, "upload-question.png"))
        driver.find_element(By.CSS_SELECTOR, '#question-buttons [data-answer="7"]').click()
        wait.until(lambda d: "The upload was not started" in d.find_element(By.ID, "log").text)
        assert api.get("/api/instance")["transfer"] is None
    finally:
        driver.quit()
        end(process)


def tabs_readable(driver):
    """Every tab shows its whole title, and no tab (nor its close button) covers another."""
    tabs = driver.find_elements(By.CSS_SELECTOR, "#tabbar .tab")
    boxes = []
    for tab in tabs:
        title = tab.find_element(By.CSS_SELECTOR, "span:first-child") \
            if tab.get_attribute("id") != "tab-instance" else tab
        cut = driver.execute_script(
            "const e = arguments[0]; return e.scrollWidth > e.clientWidth + 1 || "
            "e.scrollHeight > e.clientHeight + 1;", title)
        assert not cut, tab.text
        box = driver.execute_script(
            "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.right, "
            "r.bottom];", tab)
        closes = tab.find_elements(By.CSS_SELECTOR, ".close")
        if closes:
            close = driver.execute_script(
                "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, "
                "r.right, r.bottom];", closes[0])
            assert box[0] <= close[0] and close[2] <= box[2] + 0.5, (tab.text, box, close)
        boxes.append((tab.text, box))
    for i, (name, a) in enumerate(boxes):
        for other, b in boxes[i + 1:]:
            overlap = min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and \
                min(a[3], b[3]) - max(a[1], b[1]) > 0.5
            assert not overlap, (name, other, a, b)
    return len(tabs)


def german_page_trend_and_eight_windows(frame, folder, work, project, screenshots,
                                        trend_seconds):
    """The page under --language de: every number of the trend and the scale with ",", a
    legend of the trend's two curves; then eight windows open."""
    process, address = start(frame, folder, work, project, "sim,delay=5", "--language", "de")
    driver = browser()
    try:
        api = Api(address)
        wait = open_page(driver, address)
        driver.find_element(By.ID, "act-connect").click()
        wait.until(lambda d: d.find_element(By.ID, "connection-badge").text == "Online")
        user = User(driver, api, screenshots)
        observe = user.open(11)
        user.click(observe, "chkCycle")
        user.tab(observe, "SSTab1", 4)
        trend = user.node(observe, "Trend1")["id"]
        polyline = "#c%d svg polyline" % trend
        user.wait(lambda: len(driver.find_elements(By.CSS_SELECTOR, polyline)) == 2)
        time.sleep(max(2, trend_seconds))
        # Read at once: the window renders anew with every reading.
        texts = driver.execute_script(
            "return [...document.querySelectorAll(arguments[0])].map(e => e.textContent);",
            "#panel-w%s svg text" % user.windows[observe])
        assert "338,4" in texts, texts
        assert not [t for t in texts if re.search(r"\d\.\d", t)], texts
        assert [t for t in texts if t.startswith("Durchfluss")] and "I, mA" in texts, texts
        if trend_seconds > 120:
            # The time axis has scrolled on: its last label is the newest reading's time.
            stamps = [t for t in texts if re.fullmatch(r"\d\d:\d\d:\d\d", t)]
            first, last = stamps[0], stamps[-1]
            seconds = lambda s: int(s[:2]) * 3600 + int(s[3:5]) * 60 + int(s[6:])
            assert (seconds(last) - seconds(first)) % 86400 == 120, stamps
            driver.save_screenshot(os.path.join(screenshots, "trend-after-reading.png"))
        driver.save_screenshot(os.path.join(screenshots, "german-observe-trend.png"))
        user.tab(observe, "SSTab1", 0)
        fields = driver.execute_script(
            "return [...document.querySelectorAll(arguments[0])].map(e => e.value);",
            "#panel-w%s input" % user.windows[observe])
        assert not [f for f in fields if f and re.fullmatch(r"-?\d+\.\d+", f)], fields
        driver.save_screenshot(os.path.join(screenshots, "german-observe.png"))

        for function in (10, 12, 13, 14, 16, 17, 18):
            user.open(function)
        assert tabs_readable(driver) == 9  # the instance and eight windows
        driver.save_screenshot(os.path.join(screenshots, "eight-windows.png"))
        title = driver.find_element(By.CSS_SELECTOR, "#tabbar .tab:last-child")
        assert title.get_attribute("title") == title.text.rstrip("×").strip(), title.text
    finally:
        driver.quit()
        end(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frame", required=True, help="the dtm-frame program")
    parser.add_argument("--screenshots", required=True, help="folder for the screenshots")
    parser.add_argument("--trend-seconds", type=int, default=0,
                        help="how long the observation reads before its trend is looked at")
    arguments = parser.parse_args()
    os.makedirs(arguments.screenshots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="dtm-gui-telling-")
    try:
        folder = os.path.join(work, "program")
        program_folder_copy(arguments.frame, folder)
        project = os.path.join(work, "project.txt")
        run_frame(arguments.frame, folder, work, "upload", "--project", project)
        refused_download_and_the_upload_question(arguments.frame, folder, work, project,
                                                 arguments.screenshots)
        german_page_trend_and_eight_windows(arguments.frame, folder, work, project,
                                            arguments.screenshots, arguments.trend_seconds)
        print("the failure list, the upload question, the German page and eight windows "
              "show as they should; screenshots in", arguments.screenshots)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
