#!/usr/bin/python3
"""The window host in a real browser: Debian's Chromium, driven by Selenium through
/usr/bin/chromedriver (nothing is looked up on the network). Starts `dtm-frame gui` on a private
copy of the program folder, works the start page as a user would, answers the device type
manager's question in its dialog, opens the offline window, switches its tabs and changes a
value, walks the analysis method's steps, checks what the page shows against the model (the JSON
API). Then, connected to the
simulated device, it works the windows that talk to it: the loop test of the force window
(fix the current, release it), cyclic reading in the observation window with its trend, the
archive filling meanwhile, the characteristic with its measured point, the diagnosis self test
and a download from the online window. It saves a screenshot of each window under the build
tree and ends the program with Ctrl+C; the simulated device keeps its variables in a state
file, which shows what reached it."""

import argparse
import hashlib
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PROGRAM_FOLDER_VARIABLE = "MVC340_DTM_PROGRAM_FOLDER"


def program_folder_copy(frame, target):
    """The program folder's files (beside the frame program) copied to target."""
    source = os.path.dirname(frame)
    for name in ("Resources", "XMLData", "Samples"):
        if os.path.isdir(os.path.join(source, name)):
            shutil.copytree(os.path.join(source, name), os.path.join(target, name))


def start_gui(frame, folder, project, work, device):
    environment = dict(os.environ, **{PROGRAM_FOLDER_VARIABLE: folder})
    process = subprocess.Popen([frame, "gui", "--project", project, "--device", device],
                               cwd=work, env=environment,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    deadline = time.time() + 20
    while time.time() < deadline:
        line = process.stdout.readline()
        match = re.search(r"(http://127\.0\.0\.1:\d+/\?token=[0-9a-f]+)", line)
        if match:
            return process, match.group(1)
        if not line and process.poll() is not None:
            break
    raise AssertionError("dtm-frame gui printed no address: " + process.stderr.read())


class Api:
    """The model as scripts see it: the JSON API under the session token."""

    def __init__(self, address):
        self.base, self.token = address.split("/?token=")

    def get(self, path):
        request = urllib.request.Request(self.base + path,
                                         headers={"Authorization": "Bearer " + self.token})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    def delete(self, path):
        """The status and the answer of a DELETE, as a page sends it (same origin)."""
        request = urllib.request.Request(self.base + path, method="DELETE",
                                         headers={"Authorization": "Bearer " + self.token,
                                                  "Origin": self.base})
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, json.loads(response.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())


def find_node(node, matches):
    """The first node of a window's tree (the API's) that matches."""
    if matches(node):
        return node
    for child in node["children"]:
        found = find_node(child, matches)
        if found:
            return found
    return None


def tab_path(node, control_id, path=()):
    """The (tab control id, page) pairs that lead to the control, from the root down."""
    if node["id"] == control_id:
        return list(path)
    for child in node["children"]:
        step = ((node["id"], child["tabPage"]),) if node["kind"] == "TabControl" and \
            "tabPage" in child else ()
        found = tab_path(child, control_id, path + step)
        if found is not None:
            return found
    return None


class _Recorder(http.server.BaseHTTPRequestHandler):
    """A server of another program on this machine: it keeps what browsers send it."""
    seen = []
    timeout = 2  # a connection the browser opened ahead and never used ends soon

    def do_GET(self):
        _Recorder.seen.append(self.requestline + "\n" + str(self.headers))
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(b"<!doctype html><title>another server</title><p>another server</p>")

    def log_message(self, *arguments):
        pass


def another_local_server_sees_no_session_key(driver, token):
    """Cookies are not kept apart by port: what the page keeps in one would reach every
    server at 127.0.0.1. A page of another local server gets nothing of the session."""
    assert not driver.get_cookies(), driver.get_cookies()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Recorder)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        page = driver.current_window_handle
        driver.switch_to.new_window("tab")
        driver.get("http://127.0.0.1:%d/page" % server.server_address[1])
        WebDriverWait(driver, 10).until(lambda d: "another server" in d.page_source)
        driver.close()
        driver.switch_to.window(page)
    finally:
        server.shutdown()
        server.server_close()
    assert _Recorder.seen, "the other server was not asked"
    for request in _Recorder.seen:
        assert token not in request, request
        assert "cookie:" not in request.lower(), request


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    options.add_argument("--headless")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--window-size=1360,900")
    options.add_argument("--no-first-run")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


ONLINE_TAG = "FT101"


def answer_no(driver, wait):
    """Answers the device type manager's question about the other device type with "No"."""
    wait.until(lambda d: d.find_element(By.ID, "question").is_displayed())
    driver.find_element(By.CSS_SELECTOR, '#question-buttons [data-answer="7"]').click()
    wait.until(lambda d: not d.find_element(By.ID, "question").is_displayed())


class User:
    """A person at the page: opens windows from the menu, clicks their controls and types into
    them; what the model holds is read through the JSON API."""

    def __init__(self, driver, api, screenshots):
        self.driver = driver
        self.api = api
        self.screenshots = screenshots
        self.windows = {}  # window name (its root control) -> window id

    def wait(self, condition, timeout=10, message=""):
        WebDriverWait(self.driver, timeout).until(lambda d: condition(), message)

    def tree(self, window):
        return self.api.get("/api/windows/" + self.windows[window])["tree"]

    def node(self, window, name, index=None):
        found = find_node(self.tree(window), lambda n: n["name"] == name and
                          (index is None or n["index"] == index))
        assert found, (window, name)
        return found

    def rect(self, window, name, index=None, css=""):
        """Where the control (or the part of it that css names) stands on the page."""
        return self.driver.find_element(
            By.CSS_SELECTOR, ("#c%d " % self.node(window, name, index)["id"]) + css).rect

    def caption(self, window, name):
        return self.node(window, name)["caption"]

    def open(self, function):
        before = {w["id"] for w in self.api.get("/api/windows")["windows"]}
        self.driver.find_element(
            By.CSS_SELECTOR, '#function-list button[data-function="%d"]' % function).click()
        self.wait(lambda: {w["id"] for w in self.api.get("/api/windows")["windows"]} - before)
        window = ({w["id"] for w in self.api.get("/api/windows")["windows"]} - before).pop()
        root = self.api.get("/api/windows/" + window)["tree"]
        self.windows[root["name"]] = window
        self.wait(lambda: self.driver.find_element(By.ID, "tab-w" + window)
                  .get_attribute("aria-selected") == "true")
        self.wait(lambda: self.driver.find_elements(
            By.CSS_SELECTOR, "#panel-w%s .window-body > .ctl" % window))
        return root["name"]

    def element(self, window, name, css, index=None):
        control = "#c%d " % self.node(window, name, index)["id"]
        return self.driver.find_element(
            By.CSS_SELECTOR, ", ".join(control + part for part in css.split(", ")))

    def click(self, window, name):
        # The page may render the window anew between finding the button and clicking it
        # (after a question was answered, say): find it again then.
        for attempt in range(20):
            try:
                self.element(window, name, "button, input").click()
                return
            except StaleElementReferenceException:
                if attempt == 19:
                    raise
                time.sleep(0.05)

    def type(self, window, tag, text):
        parameter = find_node(self.tree(window), lambda n: n.get("tag") == tag)
        box = self.driver.find_element(By.CSS_SELECTOR, "#c%d input" % parameter["id"])
        box.clear()
        box.send_keys(text + "\n")
        self.wait(lambda: find_node(self.tree(window), lambda n: n.get("tag") == tag)["value"]
                  == text, message=tag)

    def tab(self, window, name, page):
        tabs = self.node(window, name)
        self.driver.find_element(
            By.CSS_SELECTOR, '#c%d > .ui-tabstrip [data-tab="%d"]' % (tabs["id"], page)).click()
        self.wait(lambda: self.node(window, name)["tab"] == page)

    def show(self, window):
        self.driver.find_element(By.CSS_SELECTOR, "#tab-w%s > span" % self.windows[window]).click()

    def screenshot(self, name):
        time.sleep(0.2)  # the last event's HTML
        self.driver.save_screenshot(os.path.join(self.screenshots, name + ".png"))

    def close(self, window):
        self.driver.find_element(By.CSS_SELECTOR, "#tab-w%s .close" % self.windows[window]).click()
        identifier = self.windows.pop(window)
        self.wait(lambda: identifier not in
                  {w["id"] for w in self.api.get("/api/windows")["windows"]})


def loop_test_through_the_force_window(user):
    """The loop test: fixes the output at 50 %, refuses to close meanwhile, and releases it
    again."""
    force = user.open(13)
    step_text = lambda: user.caption(force, "txt_window")
    start = step_text()
    assert not user.node(force, "cmdCancel")["enabled"]
    user.screenshot("force-window")
    user.click(force, "cmdOk")
    user.wait(lambda: step_text() != start)
    user.click(force, "cmdOk")
    user.wait(lambda: user.node(force, "ctlParameter")["shown"], message="the value field")
    user.type(force, "CC066/value", "50")
    user.click(force, "cmdOk")
    user.wait(lambda: "50" in step_text(), message="fixed at 50 %")
    assert user.node(force, "cmdCancel")["enabled"] and user.node(force, "cmdOk")["enabled"]
    user.screenshot("force-window-fixed")
    # Closing is refused while the output is fixed: the window says why, and stays open.
    user.driver.find_element(By.CSS_SELECTOR, "#tab-w%s .close" % user.windows[force]).click()
    user.wait(lambda: user.driver.find_element(By.ID, "question").is_displayed())
    assert "method is running" in user.driver.find_element(By.ID, "question-prompt").text
    user.screenshot("force-window-close-refused")
    user.driver.find_element(By.CSS_SELECTOR, "#question-buttons .btn").click()
    user.wait(lambda: not user.driver.find_element(By.ID, "question").is_displayed())
    assert user.windows[force] in {w["id"] for w in user.api.get("/api/windows")["windows"]}

    fixed = step_text()
    user.click(force, "cmdCancel")
    user.wait(lambda: step_text() != fixed and user.node(force, "cmdOk")["enabled"],
              message="released")
    user.screenshot("force-window-released")
    user.click(force, "cmdOk")
    user.wait(lambda: step_text() == start, message="back at the start")
    assert not user.node(force, "cmdCancel")["enabled"]
    user.close(force)


def cyclic_reading_and_the_archive(user):
    """The trend grows while the observation window reads cyclically, and the archive window
    fills meanwhile."""
    observe = user.open(11)
    user.click(observe, "chkCycle")
    user.tab(observe, "SSTab1", 4)
    points = lambda: min(c["points"] for c in user.node(observe, "Trend1")["curves"])
    seen = points()
    user.wait(lambda: points() >= seen + 3, message="the trend grows")
    assert user.node(observe, "chkCycle")["value"] == "1"
    polyline = "#c%d svg polyline" % user.node(observe, "Trend1")["id"]
    user.wait(lambda: len(user.driver.find_elements(By.CSS_SELECTOR, polyline)) == 2)
    time.sleep(1.5)  # a few seconds of the two-minute window, so that the curves show
    user.screenshot("observe-window-trend")
    user.tab(observe, "SSTab1", 0)
    user.screenshot("observe-window")

    archive = user.open(17)
    table = "#panel-w%s .archive-table tbody" % user.windows[archive]
    rows = lambda: len(user.driver.find_elements(By.CSS_SELECTOR, table + " tr"))
    shown = lambda: user.driver.execute_script(
        "const rows = document.querySelector(arguments[0]); return rows ? rows.textContent : ''",
        table)
    user.wait(lambda: rows() >= 2, message="the archive fills")
    # The table shows the newest 50 samples: once it holds them all, it grows by showing newer
    # ones in their place.
    recorded = (rows(), shown())
    user.wait(lambda: rows() > recorded[0] or (rows() == 50 and shown() != recorded[1]),
              message="the archive grows")
    samples = lambda: min(c["points"] for c in user.node(archive, "ctlTrend")["curves"])
    seen = samples()
    user.wait(lambda: samples() > seen, message="the archive's chart grows")
    user.screenshot("archive-window")
    user.close(archive)
    return observe


def inside(inner, outer):
    return (inner["x"] >= outer["x"] and inner["y"] >= outer["y"] and
            inner["x"] + inner["width"] <= outer["x"] + outer["width"] and
            inner["y"] + inner["height"] <= outer["y"] + outer["height"])


def online_download(user):
    """A value edited in the online window and downloaded reaches the device (the state file
    shows it at the end)."""
    online = user.open(14)
    user.tab(online, "SSTab1", 1)
    # The stop button lies on the page but stands inside the totalizer's frame, beside resume.
    frame = user.rect(online, "group_totalizer", css="fieldset")
    resume = user.rect(online, "cmdResumeTotals", css="button")
    stop = user.rect(online, "cmdStopTotals", css="button")
    assert inside(resume, frame) and inside(stop, frame), (frame, resume, stop)
    assert abs(stop["y"] - resume["y"]) <= 1 and stop["x"] > resume["x"] + resume["width"], \
        (resume, stop)
    user.screenshot("online-window-reset")
    user.tab(online, "SSTab1", 3)
    user.type(online, "UC013/tag", ONLINE_TAG)
    tag = find_node(user.tree(online), lambda n: n.get("tag") == "UC013/tag")
    assert tag["statusIcon"] == "Changed", tag
    user.screenshot("online-window-edited")
    user.click(online, "cmdDownloadChanges")
    user.wait(lambda: find_node(user.tree(online), lambda n: n.get("tag") == "UC013/tag")
              ["statusIcon"] != "Changed", message="the download clears the mark")
    user.screenshot("online-window")
    user.close(online)


def diagnosis_self_test(user):
    """The self test runs to its end: the button waits disabled with the running icon, then
    comes back."""
    diagnosis = user.open(12)
    user.tab(diagnosis, "SSTab1", 1)
    user.click(diagnosis, "cmdStartSelftest")
    user.wait(lambda: not user.node(diagnosis, "cmdStartSelftest")["enabled"])
    assert user.node(diagnosis, "Picture2")["shown"]
    user.screenshot("diagnosis-window-self-test")
    user.wait(lambda: user.node(diagnosis, "cmdStartSelftest")["enabled"], timeout=15,
              message="the self test ends")
    assert not user.node(diagnosis, "Picture2")["shown"]
    assert user.node(diagnosis, "chkCycle")["value"] == "0"
    user.wait(lambda: user.element(diagnosis, "cmdStartSelftest", "button").is_enabled())
    user.screenshot("diagnosis-window")
    user.close(diagnosis)


def about_page_of_the_served_device_type(frame, work, project, driver, screenshots):
    """The diagnosis window's about page on a program folder that serves the project's device
    type (the main run's serves another one, so its about page has no device texts): the
    device type's information as text, one line per item."""
    folder = os.path.join(work, "program-served")
    program_folder_copy(frame, folder)
    served = os.path.join(work, "project-served.txt")
    shutil.copyfile(project, served)
    process, address = start_gui(frame, folder, served, work, "sim")
    try:
        driver.get(address)
        WebDriverWait(driver, 10).until(
            lambda d: d.find_element(By.ID, "fact-tag").text == "MVC340")
        user = User(driver, Api(address), screenshots)
        diagnosis = user.open(12)
        user.tab(diagnosis, "SSTab1", 4)
        user.wait(lambda: user.element(diagnosis, "about_info_lbl", ".ui-label-text")
                  .is_displayed())
        about = user.element(diagnosis, "about_info_lbl", ".ui-label-text").text
        assert "<" not in about, about
        for line in ("Flow Instruments", "HART signal converter for flow measurement",
                     "Device: MVC340", "Version: 1.00", "Manufacturer id: 60",
                     "Device type id: 164", "Software:"):
            assert line in about, (line, about)
        user.screenshot("diagnosis-window-about")
        user.close(diagnosis)
        process.send_signal(signal.SIGINT)
        assert process.wait(timeout=15) == 0
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def characteristic_with_its_measured_point(user):
    """The characteristic of the device's configuration, with the measured point as a circle."""
    characteristic = user.open(16)
    drawing = "#c%d svg" % user.node(characteristic, "Picture1")["id"]
    user.wait(lambda: user.driver.find_elements(By.CSS_SELECTOR, drawing + " line"),
              message="the characteristic is drawn")
    assert not user.driver.find_elements(By.CSS_SELECTOR, drawing + " circle")
    user.click(characteristic, "cmdGetMeasuredValue")
    user.wait(lambda: user.driver.find_elements(By.CSS_SELECTOR, drawing + " circle"),
              message="the measured point")
    # The labels of the chart's edges left of it, the ticks under it with the zero under the
    # centre tick, the column of currents left of it.
    chart = user.rect(characteristic, "Picture1", css="svg")
    for name, edge in (("Label1", chart["y"]), ("Label2", chart["y"] + chart["height"])):
        label = user.rect(characteristic, name)
        assert label["x"] + label["width"] <= chart["x"] + 1, (name, label, chart)
        assert label["y"] <= edge <= label["y"] + label["height"], (name, label, chart)
    ticks = [user.rect(characteristic, name, css="hr") for name in ("Line2", "Line1", "Line3")]
    for tick, x in zip(ticks, (chart["x"], chart["x"] + chart["width"] / 2,
                               chart["x"] + chart["width"])):
        assert tick["height"] > 0 and abs(tick["x"] - x) <= 2, (tick, chart)
        assert abs(tick["y"] - (chart["y"] + chart["height"])) <= 2, (tick, chart)
    assert ticks[1]["height"] < ticks[0]["height"], ticks
    zero = user.rect(characteristic, "Label7", css="span")
    assert abs(zero["x"] + zero["width"] / 2 - ticks[1]["x"]) <= 3, (zero, ticks[1])
    assert zero["y"] >= ticks[1]["y"] + ticks[1]["height"], (zero, ticks[1])
    tops = []
    for index in (12, 13, 11, 10):
        parameter = user.rect(characteristic, "ctlParameter", index)
        assert parameter["x"] + parameter["width"] < chart["x"], (index, parameter, chart)
        tops.append(parameter["y"])
    assert tops == sorted(tops), tops
    circle = user.driver.find_element(By.CSS_SELECTOR, drawing + " circle")
    assert circle.get_attribute("stroke") == "#FF0000", circle.get_attribute("stroke")
    user.screenshot("characteristic-window")
    user.close(characteristic)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frame", required=True, help="the dtm-frame program")
    parser.add_argument("--screenshots", required=True, help="folder for the screenshots")
    arguments = parser.parse_args()
    os.makedirs(arguments.screenshots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="dtm-gui-browser-")
    driver = None
    process = None
    try:
        folder = os.path.join(work, "program")
        program_folder_copy(arguments.frame, folder)
        project = os.path.join(work, "project.txt")
        # A project of this device type; the simulated device then reports another one, so that
        # connecting asks the device type manager's question.
        subprocess.run([arguments.frame, "upload", "--project", project], cwd=work, check=True,
                       env=dict(os.environ, **{PROGRAM_FOLDER_VARIABLE: folder}),
                       stdout=subprocess.DEVNULL)
        identity = os.path.join(folder, "XMLData", "DTMInformation.xml")
        with open(identity, encoding="utf-8") as file:
            text = file.read()
        with open(identity, "w", encoding="utf-8") as file:
            file.write(text.replace('deviceTypeId="164"', 'deviceTypeId="165"'))
        with open(project, "rb") as file:
            project_before = hashlib.sha256(file.read()).hexdigest()

        # The device answers after a few milliseconds and runs its self test for a second, so
        # that cyclic reading goes at a pace a person can follow and the test stays short.
        device_state = os.path.join(work, "device-state.txt")
        process, address = start_gui(arguments.frame, folder, project, work,
                                     "sim,delay=5,selftest=1000,state=" + device_state)
        api = Api(address)
        driver = browser()
        # A control that the page renders anew between finding and asking it is asked again.
        wait = WebDriverWait(driver, 10, ignored_exceptions=[StaleElementReferenceException])
        driver.get(address)

        # The start page: the instance and the DTM's function list as the frame's menu.
        wait.until(lambda d: d.find_element(By.ID, "fact-tag").text == "MVC340")
        assert "token=" not in driver.current_url, "the token stays in the address bar"
        another_local_server_sees_no_session_key(driver, api.token)
        model = api.get("/api/instance")
        page_functions = {
            int(b.get_attribute("data-function")): b.is_enabled()
            for b in driver.find_elements(By.CSS_SELECTOR, "#function-list button")}
        model_functions = {f["id"]: f["offered"] for f in model["functions"]}
        assert page_functions == model_functions, (page_functions, model_functions)
        assert page_functions[10] and not page_functions[14]
        assert driver.find_element(By.ID, "fact-connection").text == "Offline"
        driver.save_screenshot(os.path.join(arguments.screenshots, "start-page.png"))

        # Upload: connecting asks whether to refuse the other device type; "No" goes ahead.
        driver.find_element(By.ID, "act-upload").click()
        wait.until(lambda d: d.find_element(By.ID, "question").is_displayed())
        prompt = driver.find_element(By.ID, "question-prompt").text
        assert prompt == api.get("/api/question")["question"]["prompt"], prompt
        assert "device type" in prompt, prompt
        driver.save_screenshot(os.path.join(arguments.screenshots, "question.png"))
        labels = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#question-buttons .btn")]
        assert labels == ["Yes", "No"], labels
        driver.find_element(By.CSS_SELECTOR, '#question-buttons [data-answer="7"]').click()
        wait.until(lambda d: not d.find_element(By.ID, "question").is_displayed())
        assert api.get("/api/question")["question"] is None

        wait.until(lambda d: "Upload done" in d.find_element(By.ID, "log").text)
        wait.until(lambda d: not d.find_element(By.ID, "transfer").is_displayed())
        model = api.get("/api/instance")
        assert model["connection"] == "online" and model["dataSet"] == "valid", model
        wait.until(lambda d: d.find_element(By.ID, "connection-badge").text == "Online")
        assert driver.find_element(By.ID, "dataset-badge").text == "Data set valid"
        assert not driver.find_element(By.ID, "act-connect").is_enabled()
        driver.save_screenshot(os.path.join(arguments.screenshots, "uploaded.png"))

        driver.find_element(By.ID, "act-disconnect").click()
        wait.until(lambda d: d.find_element(By.ID, "connection-badge").text == "Offline")
        assert api.get("/api/instance")["connection"] == "offline"

        # The offline window from the menu, in a tab of its own.
        driver.find_element(By.CSS_SELECTOR, '#function-list button[data-function="10"]').click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".window-body .ctl-TabControl"))
        windows = api.get("/api/windows")["windows"]
        assert [w["title"] for w in windows] == ["Offline parameterization"], windows
        window = windows[0]["id"]
        tree = api.get("/api/windows/" + window)["tree"]
        damping = find_node(tree, lambda n: n.get("tag") == "UC015/smoothed_flow_damping")
        field = "#c%d input" % damping["id"]
        assert driver.find_element(By.CSS_SELECTOR, field).get_attribute("value") == \
            damping["value"]
        driver.save_screenshot(os.path.join(arguments.screenshots, "offline-window.png"))

        # Its tabs: the user goes to the damping's page, the model follows.
        for tabs, page in tab_path(tree, damping["id"]):
            driver.find_element(
                By.CSS_SELECTOR, '#c%d > .ui-tabstrip [data-tab="%d"]' % (tabs, page)).click()
            wait.until(lambda d, t=tabs, p=page:
                       find_node(api.get("/api/windows/" + window)["tree"],
                                 lambda n: n["id"] == t)["tab"] == p)
        wait.until(lambda d: d.find_element(By.CSS_SELECTOR, field).is_displayed())

        # A new value, committed with Enter: the data set takes it, the page shows the model.
        box = driver.find_element(By.CSS_SELECTOR, field)
        box.clear()
        box.send_keys("6.5\n")
        wait.until(lambda d: find_node(api.get("/api/windows/" + window)["tree"],
                                       lambda n: n["id"] == damping["id"])["value"] == "6.5")
        edited = find_node(api.get("/api/windows/" + window)["tree"],
                           lambda n: n["id"] == damping["id"])
        assert edited["statusIcon"] == "Changed", edited
        wait.until(lambda d: d.find_element(By.CSS_SELECTOR, "#c%d .ui-param-icon" % damping["id"])
                   .get_attribute("alt") == "Changed")
        assert driver.find_element(By.CSS_SELECTOR, field).get_attribute("value") == "6.5"
        driver.save_screenshot(os.path.join(arguments.screenshots, "offline-window-edited.png"))

        # A number with a thousands separator would be read as another number: the field says
        # why it does not take it, keeps the text to be corrected, and the model keeps 6.5.
        box = driver.find_element(By.CSS_SELECTOR, field)
        box.clear()
        box.send_keys("1,000.5\n")
        refusal = "#c%d .ui-param-refusal" % damping["id"]
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, refusal))
        note = driver.find_element(By.CSS_SELECTOR, refusal).text
        assert "in English 1,000 is one thousand: write 1.5" in note, note
        assert driver.find_element(By.CSS_SELECTOR, field).get_attribute("value") == "1,000.5"
        assert find_node(api.get("/api/windows/" + window)["tree"],
                         lambda n: n["id"] == damping["id"])["value"] == "6.5"
        driver.save_screenshot(os.path.join(arguments.screenshots, "offline-window-refused.png"))
        # Escape drops the entry: the field shows the model's value again, without the note.
        driver.find_element(By.CSS_SELECTOR, field).send_keys(Keys.ESCAPE)
        wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, refusal))
        assert driver.find_element(By.CSS_SELECTOR, field).get_attribute("value") == "6.5"

        # A question of the window waits; a page opened meanwhile shows it, and once it is
        # answered, the windows that are open.
        tabs = find_node(tree, lambda n: n["kind"] == "TabControl")
        write = find_node(tree, lambda n: n["name"] == "cmdWritePolAddress")
        driver.find_element(By.CSS_SELECTOR,
                            '#c%d > .ui-tabstrip [data-tab="0"]' % tabs["id"]).click()
        wait.until(lambda d: d.find_element(By.CSS_SELECTOR, "#c%d button" % write["id"])
                   .is_displayed())
        driver.find_element(By.CSS_SELECTOR, "#c%d button" % write["id"]).click()
        wait.until(lambda d: d.find_element(By.ID, "question").is_displayed())
        driver.refresh()
        wait.until(lambda d: d.find_element(By.ID, "question").is_displayed())
        driver.find_element(By.CSS_SELECTOR, '#question-buttons [data-answer="7"]').click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".window-body .ctl-TabControl"))
        assert [t.text.rstrip("×").strip() for t in
                driver.find_elements(By.CSS_SELECTOR, "#tabbar .tab")] == \
            ["Device instance", "Offline parameterization"]

        # The analysis method step by step: its step texts show whole, the written analysis in
        # a box of lines; Escape in that box is no error of the page.
        driver.find_element(By.CSS_SELECTOR, '#function-list button[data-function="18"]').click()
        method = '[data-name="ctlMethodAnalysis"]'
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, method))

        def press(button):
            driver.find_element(By.CSS_SELECTOR,
                                '%s [data-name="%s"] button' % (method, button)).click()

        def step_text():
            box = driver.find_elements(By.CSS_SELECTOR, method + ' [data-name="txt_window"] .ui-text')
            return box[0].get_attribute("value") if box else ""

        for expected in ("lists every value", "will be written", "was written"):
            press("cmdOk")
            wait.until(lambda d, e=expected: e in step_text())
        lines = driver.find_element(By.CSS_SELECTOR, method + " textarea.ui-text-lines")
        assert "\n" in lines.get_attribute("value"), lines.get_attribute("value")
        # The text typed into the box is slow to reach the host: the click of OK that follows
        # must still come after it, or the old text comes back over the next step's.
        driver.execute_script("""
            window.fetchBeforeTest = window.fetch;
            window.typesUnanswered = 0;
            window.fetch = (path, options) => {
              const typing = options && options.body && options.body.includes('"type"');
              window.typesUnanswered += typing ? 1 : 0;
              return new Promise((resolve) => setTimeout(resolve, typing ? 600 : 0))
                .then(() => window.fetchBeforeTest(path, options))
                .finally(() => { window.typesUnanswered -= typing ? 1 : 0; });
            };""")
        lines.send_keys(" ")
        lines.send_keys(Keys.ESCAPE)
        time.sleep(0.3)
        errors = [t.text for t in driver.find_elements(By.CSS_SELECTOR, ".toast.error")]
        assert not errors, errors
        driver.save_screenshot(os.path.join(arguments.screenshots, "analysis-window.png"))
        press("cmdOk")
        wait.until(lambda d: d.execute_script("return window.typesUnanswered") == 0)
        driver.execute_script("window.fetch = window.fetchBeforeTest;")
        wait.until(lambda d: "Press OK to finish" in step_text())
        analysis = api.get("/api/windows")["windows"][-1]["id"]
        shown = find_node(api.get("/api/windows/" + analysis)["tree"],
                          lambda n: n["name"] == "txt_window")
        assert "Press OK to finish" in shown["value"], shown
        press("cmdOk")  # the method ends, so that the window lets go at Ctrl+C
        wait.until(lambda d: "Press OK to write" in step_text())

        # Online again (the device type question once more, "No" goes ahead).
        driver.find_element(By.ID, "tab-instance").click()
        driver.find_element(By.ID, "act-connect").click()
        answer_no(driver, wait)
        wait.until(lambda d: d.find_element(By.ID, "connection-badge").text == "Online")
        user = User(driver, api, arguments.screenshots)
        loop_test_through_the_force_window(user)
        observe = cyclic_reading_and_the_archive(user)
        user.close(observe)
        online_download(user)
        diagnosis_self_test(user)
        characteristic_with_its_measured_point(user)

        # Ctrl+C ends the program; the page says so, and the project file was not touched.
        process.send_signal(signal.SIGINT)
        wait.until(lambda d: d.find_element(By.ID, "ended").is_displayed())
        assert process.wait(timeout=15) == 0
        with open(project, "rb") as file:
            assert hashlib.sha256(file.read()).hexdigest() == project_before, "project changed"
        with open(device_state, encoding="utf-8", errors="replace") as file:
            assert ONLINE_TAG in file.read(), "the online download did not reach the device"
        about_page_of_the_served_device_type(arguments.frame, work, project, driver,
                                             arguments.screenshots)
        print("the start page, the question, the upload, the analysis method and every window on the "
              "simulated device "
              "work in the browser; screenshots in",
              arguments.screenshots)
        return 0
    finally:
        if driver is not None:
            driver.quit()
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
