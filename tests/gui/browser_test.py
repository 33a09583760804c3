#!/usr/bin/python3
"""The window host in a real browser: Debian's Chromium, driven by Selenium through
/usr/bin/chromedriver (nothing is looked up on the network). Starts `dtm-frame gui` on a private
copy of the program folder, works the start page as a user would, answers the device type
manager's question in its dialog, opens the offline window, switches its tabs and changes a
value, walks the analysis method's steps, checks what the page shows against the model (the JSON
API), saves a screenshot of each step under the build tree and ends the program with Ctrl+C."""

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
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


def start_gui(frame, folder, project, work):
    environment = dict(os.environ, **{PROGRAM_FOLDER_VARIABLE: folder})
    process = subprocess.Popen([frame, "gui", "--project", project], cwd=work, env=environment,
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

        process, address = start_gui(arguments.frame, folder, project, work)
        api = Api(address)
        driver = browser()
        # A control that the page renders anew between finding and asking it is asked again.
        wait = WebDriverWait(driver, 10, ignored_exceptions=[StaleElementReferenceException])
        driver.get(address)

        # The start page: the instance and the DTM's function list as the frame's menu.
        wait.until(lambda d: d.find_element(By.ID, "fact-tag").text == "MVC340")
        assert "token=" not in driver.current_url, "the token stays in the address bar"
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
        lines.send_keys(" ")
        lines.send_keys(Keys.ESCAPE)
        time.sleep(0.3)
        errors = [t.text for t in driver.find_elements(By.CSS_SELECTOR, ".toast.error")]
        assert not errors, errors
        driver.save_screenshot(os.path.join(arguments.screenshots, "analysis-window.png"))
        press("cmdOk")
        wait.until(lambda d: "Press OK to finish" in step_text())
        press("cmdOk")  # the method ends, so that the window lets go at Ctrl+C
        wait.until(lambda d: "Press OK to write" in step_text())

        # Ctrl+C ends the program; the page says so, and the project file was not touched.
        process.send_signal(signal.SIGINT)
        wait.until(lambda d: d.find_element(By.ID, "ended").is_displayed())
        assert process.wait(timeout=15) == 0
        with open(project, "rb") as file:
            assert hashlib.sha256(file.read()).hexdigest() == project_before, "project changed"
        print("the start page, the question, the upload, the offline window and the analysis "
              "method work in the browser; screenshots in",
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
