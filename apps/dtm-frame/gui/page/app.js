// The window host's page: the device instance, the frame's actions, the DTM's functions and
// windows, and its message boxes. Everything comes from the JSON API and its event stream.
"use strict";

const $ = (id) => document.getElementById(id);
const state = { instance: null, question: null, ended: false };

async function api(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let data = {};
  try {
    data = await response.json();
  } catch (ignored) {
    data = {};
  }
  if (data && data.question) {
    showQuestion(data.question);
  }
  return { status: response.status, ok: response.ok, data };
}

// ----- messages -----

function timeNow() {
  return new Date().toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

function log(level, text) {
  const item = document.createElement("li");
  const time = document.createElement("time");
  time.textContent = timeNow();
  const message = document.createElement("span");
  message.className = level;
  message.textContent = text;
  item.append(time, message);
  const list = $("log");
  list.prepend(item);
  while (list.children.length > 200) {
    list.lastChild.remove();
  }
}

function toast(level, text) {
  const box = document.createElement("div");
  box.className = "toast " + level;
  box.textContent = text;
  $("toasts").append(box);
  setTimeout(() => box.remove(), level === "error" ? 7000 : 4000);
}

function report(level, text) {
  log(level, text);
  if (level !== "info") {
    toast(level, text);
  }
}

// ----- the instance -----

const connectionText = { offline: "Offline", connecting: "Connecting…", online: "Online" };
const dataSetText = {
  created: "Data set new", valid: "Data set valid", invalid: "Data set invalid",
  released: "Data set released", unknown: "Data set",
};

function setState(element, text, cssState) {
  element.textContent = text;
  element.className = "state " + cssState;
}

function renderInstance(instance) {
  if (state.instance && instance.revision < state.instance.revision) {
    return; // an answer that left before a newer event
  }
  state.instance = instance;
  const device = instance.device || {};
  $("device-name").textContent = (instance.tag || device.name || "MVC340");
  document.title = (instance.tag || device.name || "MVC340") + " – dtm-frame";
  $("question-title").textContent = device.name || "MVC340";
  $("fact-tag").textContent = instance.tag || "(none)";
  $("fact-device").textContent = [device.name, device.version && "version " + device.version]
    .filter(Boolean).join(", ") || "–";
  $("fact-vendor").textContent = device.vendor || "–";
  $("fact-descriptor").textContent = device.descriptor || "–";
  setState($("fact-connection"), connectionText[instance.connection] || instance.connection,
    instance.connection);
  $("fact-link").textContent = instance.deviceLink || "–";
  setState($("fact-dataset"), (dataSetText[instance.dataSet] || instance.dataSet)
    .replace("Data set ", ""), instance.dataSet);
  $("fact-project").textContent = instance.project;
  $("fact-level").textContent = instance.userLevel === 2 ? "2 (maintenance)" : "1 (operator)";

  const connection = $("connection-badge");
  connection.dataset.state = instance.connection;
  connection.textContent = connectionText[instance.connection] || instance.connection;
  const dataSet = $("dataset-badge");
  dataSet.dataset.state = instance.dataSet;
  dataSet.textContent = dataSetText[instance.dataSet] || "Data set";
  $("level-badge").textContent = "User level " + instance.userLevel;

  const transfer = instance.transfer;
  const busy = Boolean(transfer);
  $("act-connect").disabled = instance.connection !== "offline";
  $("act-disconnect").disabled = instance.connection === "offline" || busy;
  $("act-upload").disabled = busy;
  $("act-download").disabled = busy;
  $("act-save").disabled = busy;
  $("transfer").hidden = !busy;
  if (busy) {
    const total = Math.max(transfer.total, 1);
    const percent = Math.min(100, Math.round(100 * transfer.sent / total));
    const verb = transfer.kind === "upload" ? "Uploading from the device" : "Downloading to the device";
    $("transfer-text").textContent = transfer.cancelled ? "Cancelling…"
      : `${verb}: ${Math.min(transfer.sent, transfer.total)} of ${transfer.total}`;
    $("transfer-fill").style.width = percent + "%";
    $("transfer-progress").setAttribute("aria-valuenow", String(percent));
    $("act-cancel").disabled = transfer.cancelled;
  }
  renderFunctions(instance.functions || []);
}

function renderFunctions(functions) {
  const list = $("function-list");
  list.replaceChildren();
  let group = null;
  for (const fn of functions) {
    if (fn.group && fn.group !== group) {
      group = fn.group;
    }
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.function = fn.id;
    button.disabled = !fn.offered;
    button.title = fn.offered ? "Open " + fn.name : "Not offered now (connect to the device first)";
    const name = document.createElement("span");
    name.textContent = fn.name;
    const id = document.createElement("span");
    id.className = "fid";
    id.textContent = fn.id;
    button.append(name, id);
    button.addEventListener("click", () => openFunction(fn));
    item.append(button);
    list.append(item);
  }
  if (!functions.length) {
    list.innerHTML = '<li class="muted">The device type manager offers no functions.</li>';
  }
}

async function refreshInstance() {
  const reply = await api("GET", "/api/instance");
  if (reply.ok) {
    renderInstance(reply.data);
  }
}

async function frameAction(action) {
  const reply = await api("POST", "/api/instance/actions", { action });
  if (!reply.ok && reply.status !== 409) {
    report("error", reply.data.error || "The action failed.");
  } else if (reply.status === 409 && !reply.data.question) {
    report("error", reply.data.error);
  }
}

// ----- windows -----

async function openFunction(fn) {
  const reply = await api("POST", "/api/windows", { function: fn.id });
  if (reply.ok && reply.data.id && window.dtmWindows) {
    window.dtmWindows.opened(reply.data);
  } else if (!reply.ok && !reply.data.question) {
    report("error", `${fn.name}: ${reply.data.error || "the window cannot be opened."}`);
  }
}

function selectTab(name) {
  for (const tab of document.querySelectorAll(".tab")) {
    const active = tab.dataset.tab === name;
    tab.classList.toggle("active", active);
    tab.setAttribute("aria-selected", String(active));
  }
  for (const panel of document.querySelectorAll(".panel")) {
    panel.hidden = panel.id !== "panel-" + name;
  }
}

// ----- message boxes -----

function showQuestion(question) {
  if (state.question && state.question.id === question.id) {
    return;
  }
  state.question = question;
  $("question-prompt").textContent = question.prompt.replace(/\r\n?/g, "\n");
  $("question-icon").dataset.icon = question.icon || "information";
  const buttons = $("question-buttons");
  buttons.replaceChildren();
  let focus = null;
  for (const choice of question.choices) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "btn" + (choice.answer === question.default ? " primary" : "");
    button.textContent = choice.label;
    button.dataset.answer = choice.answer;
    button.addEventListener("click", () => answerQuestion(question, choice.answer));
    buttons.append(button);
    if (choice.answer === question.default) {
      focus = button;
    }
  }
  $("question").hidden = false;
  (focus || buttons.firstChild).focus();
}

function hideQuestion(id) {
  if (state.question && (id === undefined || state.question.id === id)) {
    state.question = null;
    $("question").hidden = true;
  }
}

async function answerQuestion(question, answer) {
  for (const button of $("question-buttons").children) {
    button.disabled = true;
  }
  hideQuestion(question.id);
  const reply = await api("POST", "/api/question", { id: question.id, answer });
  if (!reply.ok && reply.status !== 409) {
    report("error", reply.data.error || "The answer was not taken.");
  }
  refreshInstance();
}

async function refreshQuestion() {
  const reply = await api("GET", "/api/question");
  if (reply.ok && !reply.data.question) {
    hideQuestion();
  }
}

// ----- the event stream -----

function listen() {
  const events = new EventSource("/api/events");
  events.addEventListener("instance", (event) => renderInstance(JSON.parse(event.data)));
  events.addEventListener("question", (event) => showQuestion(JSON.parse(event.data)));
  events.addEventListener("answered", (event) => hideQuestion(JSON.parse(event.data).id));
  events.addEventListener("notice", (event) => {
    const notice = JSON.parse(event.data);
    report(notice.level, notice.text);
  });
  events.addEventListener("ending", () => {
    state.ended = true;
    events.close();
    $("ended").hidden = false;
  });
  events.addEventListener("resync", () => {
    refreshInstance();
    refreshQuestion();
    if (window.dtmWindows) {
      window.dtmWindows.resync();
    }
  });
  events.addEventListener("open", () => {
    refreshInstance();
    refreshQuestion();
  });
  window.dtmEvents = events;
}

document.addEventListener("DOMContentLoaded", () => {
  for (const button of document.querySelectorAll("[data-action]")) {
    button.addEventListener("click", () => frameAction(button.dataset.action));
  }
  $("tab-instance").addEventListener("click", () => selectTab("instance"));
  document.addEventListener("keydown", (event) => {
    if (state.question && event.key === "Escape") {
      event.preventDefault(); // a message box is answered by one of its buttons only
    }
  });
  listen();
  refreshInstance();
  refreshQuestion();
});
