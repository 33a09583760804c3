// The window host's page: the device instance, the frame's actions, the DTM's functions and
// windows, and its message boxes. Everything comes from the JSON API and its event stream.
"use strict";

const $ = (id) => document.getElementById(id);
const state = { instance: null, question: null, ended: false, selected: "instance" };

// The session key: given in the address that the frame printed, kept for this tab (a reload
// finds it again) and dropped from the address; every request sends it as a header. No cookie
// holds it: cookies are not kept apart by port, so every server of this machine would get it.
const sessionKey = (() => {
  const given = new URLSearchParams(location.search).get("token");
  if (given) {
    sessionStorage.setItem("dtm-session", given);
    history.replaceState(null, "", location.pathname);
  }
  return sessionStorage.getItem("dtm-session") || "";
})();

function authorization() {
  return { Authorization: "Bearer " + sessionKey };
}

async function api(method, path, body) {
  const options = { method, headers: authorization() };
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
  // A data set is "valid" for the device only while its last transfer went through.
  const last = instance.lastTransfer;
  const incomplete = last && last.outcome !== "done" && instance.dataSet === "valid";
  const dataSetShown = incomplete
    ? (last.kind === "upload" ? "Data set not all read" : "Device not all written")
    : dataSetText[instance.dataSet] || "Data set";
  const dataSetState = incomplete ? "incomplete" : instance.dataSet;
  setState($("fact-dataset"), dataSetShown.replace("Data set ", ""), dataSetState);
  $("fact-project").textContent = instance.project;
  $("fact-level").textContent = instance.userLevel === 2 ? "2 (maintenance)" : "1 (operator)";

  const connection = $("connection-badge");
  connection.dataset.state = instance.connection;
  connection.textContent = connectionText[instance.connection] || instance.connection;
  const dataSet = $("dataset-badge");
  dataSet.dataset.state = dataSetState;
  dataSet.textContent = dataSetShown;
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
  renderLastTransfer(last);
  renderFunctions(instance.functions || []);
}

// How the last transfer ended: for a failed one, what happened and each parameter it did not
// transfer with why, as the console lists them.
function renderLastTransfer(last) {
  const card = $("last-transfer");
  card.hidden = !last || last.outcome === "done";
  if (card.hidden) {
    return;
  }
  card.dataset.outcome = last.outcome;
  const what = last.kind === "upload" ? "upload" : "download";
  const how = last.outcome === "cancelled" ? "was cancelled" : "failed";
  const missed = last.parameters.length;
  let text = `The ${what} ${how}`;
  if (last.reason) {
    text += `: ${last.reason}; nothing was ${last.kind === "upload" ? "read" : "written"}.`;
  } else {
    text += ` after ${last.transactions} transaction${last.transactions === 1 ? "" : "s"}`;
    text += missed ? `; ${missed} parameter${missed === 1 ? " was" : "s were"} not ` +
      `${last.kind === "upload" ? "read" : "written"}:` : ".";
  }
  $("last-transfer-text").textContent = text;
  const rows = $("last-transfer-rows");
  rows.replaceChildren();
  for (const parameter of last.parameters) {
    const row = document.createElement("tr");
    for (const text of [parameter.key, parameter.label, parameter.status]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.append(cell);
    }
    rows.append(row);
  }
  $("last-transfer-table").hidden = missed === 0;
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
  if (reply.ok && reply.data.id) {
    window.dtmWindows.opened(reply.data, true);
  } else if (!reply.ok && !reply.data.question) {
    report("error", `${fn.name}: ${reply.data.error || "the window cannot be opened."}`);
  }
}

function selectTab(name) {
  const previous = state.selected;
  state.selected = name;
  if (window.dtmWindows && previous !== name) {
    window.dtmWindows.switched(previous, name);
  }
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

// The event stream, read by fetch since an EventSource cannot send the session key. Its events
// are dispatched as an EventSource dispatches them ("open" once connected); it connects again
// 2 s after it broke, until close().
function eventStream(path) {
  const stream = new EventTarget();
  const stop = new AbortController();
  let closed = false;
  stream.close = () => {
    closed = true;
    stop.abort();
  };
  const dispatch = (name, data) => stream.dispatchEvent(new MessageEvent(name, { data }));
  const readEvents = async (response) => {
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    let text = "";
    for (;;) {
      const { value, done } = await reader.read();
      if (done) {
        return;
      }
      text += value;
      let end;
      while ((end = text.indexOf("\n\n")) >= 0) {
        let name = "message";
        const data = [];
        for (const line of text.slice(0, end).split("\n")) {
          if (line.startsWith("event:")) {
            name = line.slice(6).trim();
          } else if (line.startsWith("data:")) {
            data.push(line.slice(5).replace(/^ /, ""));
          }
        }
        text = text.slice(end + 2);
        if (data.length) {
          dispatch(name, data.join("\n"));
        }
      }
    }
  };
  (async () => {
    while (!closed) {
      try {
        const response = await fetch(path, { headers: authorization(), signal: stop.signal });
        if (response.ok && response.body) {
          dispatch("open", "");
          await readEvents(response);
        }
      } catch (ignored) {
        // the stream broke, or close() ended it
      }
      if (!closed) {
        await new Promise((resolve) => setTimeout(resolve, 2000));
      }
    }
  })();
  return stream;
}

function listen() {
  const events = eventStream("/api/events");
  events.addEventListener("instance", (event) => renderInstance(JSON.parse(event.data)));
  events.addEventListener("question", (event) => showQuestion(JSON.parse(event.data)));
  events.addEventListener("answered", (event) => {
    hideQuestion(JSON.parse(event.data).id);
    // While the question waited the server answered nothing else: a page opened meanwhile
    // fetches its instance and windows now.
    refreshInstance();
    window.dtmWindows.resync();
  });
  events.addEventListener("notice", (event) => {
    const notice = JSON.parse(event.data);
    report(notice.level, notice.text);
  });
  events.addEventListener("window", (event) => {
    const change = JSON.parse(event.data);
    window.dtmWindows.changed(change.id, change.changes);
  });
  events.addEventListener("windowOpened", (event) => {
    window.dtmWindows.opened(JSON.parse(event.data), false);
  });
  events.addEventListener("windowClosed", (event) => {
    window.dtmWindows.closed(JSON.parse(event.data).id);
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
    window.dtmWindows.resync();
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

// ----- the device type manager's windows -----

window.dtmWindows = (() => {
  const open = new Map(); // window id -> { tab, panel, body }
  const pending = new Map(); // input element -> timer of its typing
  const refusals = new Map(); // control id -> why its number field refused the text typed

  function controlOf(element) {
    return element.closest(".ctl[data-control]");
  }

  // A window's actions reach the host in the order the user did them: each is sent once the one
  // before was answered. Sent at once, they race on the browser's connections: a text committed
  // as its box gives the focus to a button could arrive after the button's click, and write the
  // old text over what the click had shown.
  const lastAction = new Map(); // window id -> its last action's answer
  function act(id, body) {
    const sent = (lastAction.get(id) || Promise.resolve()).then(async () => {
      const reply = await api("POST", `/api/windows/${id}/actions`, body);
      if (!reply.ok && !reply.data.question) {
        report("error", reply.data.error || "The action failed.");
      }
      return reply;
    });
    lastAction.set(id, sent.catch(() => {}));
    return sent;
  }

  function actOn(id, element, body) {
    const control = controlOf(element);
    if (!control) {
      return null;
    }
    return act(id, Object.assign({ control: Number(control.dataset.control) }, body));
  }

  function create(info) {
    const tab = document.createElement("button");
    tab.className = "tab";
    tab.setAttribute("role", "tab");
    tab.dataset.tab = "w" + info.id;
    tab.id = "tab-w" + info.id;
    tab.title = info.title;
    const title = document.createElement("span");
    title.textContent = info.title;
    const close = document.createElement("span");
    close.className = "close";
    close.setAttribute("role", "button");
    close.title = "Close " + info.title;
    close.textContent = "×";
    tab.append(title, close);
    tab.addEventListener("click", (event) => {
      if (event.target === close) {
        closeWindow(info.id, info.title);
      } else {
        selectTab("w" + info.id);
      }
    });
    $("tabbar").append(tab);

    const panel = document.createElement("section");
    panel.className = "panel window-panel";
    panel.id = "panel-w" + info.id;
    panel.hidden = true;
    const body = document.createElement("div");
    body.className = "window-body";
    panel.append(body);
    document.querySelector(".workspace").append(panel);
    wire(info.id, body);
    open.set(info.id, { tab, panel, body, info });
  }

  // The window's whole HTML. Changes that arrive while it loads may be older or newer than the
  // answer, so one more load follows them; a second load while one runs waits for it.
  function load(id) {
    const entry = open.get(id);
    if (!entry) {
      return Promise.resolve();
    }
    if (entry.loading) {
      entry.stale = true;
      return entry.loading;
    }
    entry.loading = (async () => {
      do {
        entry.stale = false;
        const reply = await api("GET", `/api/windows/${id}/html`);
        if (reply.ok && open.get(id) === entry) {
          entry.body.innerHTML = reply.data.html;
          showRefusals();
        }
      } while (entry.stale && open.get(id) === entry);
      entry.loading = null;
    })();
    return entry.loading;
  }

  async function opened(info, select) {
    if (!open.has(info.id)) {
      create(info);
      await load(info.id);
    } else if (open.get(info.id).loading) {
      await open.get(info.id).loading;
    }
    if (select) {
      selectTab("w" + info.id);
    }
  }

  function closed(id) {
    const entry = open.get(id);
    if (!entry) {
      return;
    }
    const wasSelected = state.selected === "w" + id;
    entry.tab.remove();
    entry.panel.remove();
    open.delete(id);
    if (wasSelected) {
      state.selected = "instance";
      selectTab("instance");
    }
  }

  async function closeWindow(id, title) {
    const reply = await api("DELETE", `/api/windows/${id}`);
    if (reply.data.question) {
      return; // the window asks first; a close that goes ahead arrives as "windowClosed"
    }
    if (reply.ok) {
      closed(id);
      log("info", title + " closed.");
    } else if (!reply.data.question) {
      report("error", reply.data.error || "The window cannot be closed.");
    }
  }

  function switched(previous, next) {
    const left = previous && previous.startsWith("w") ? previous.slice(1) : null;
    const entered = next && next.startsWith("w") ? next.slice(1) : null;
    if (left && open.has(left) && !entered) {
      act(left, { action: "blur" });
    }
    if (entered && open.has(entered)) {
      act(entered, { action: "focus" }).then(() => act(entered, { action: "paint" }));
    }
  }

  // A control's new HTML; a field the user is typing in keeps the user's text and the focus.
  function changed(id, changes) {
    const entry = open.get(id);
    if (!entry) {
      return;
    }
    if (entry.loading) {
      entry.stale = true;
      return;
    }
    for (const change of changes) {
      const element = document.getElementById("c" + change.control);
      if (!element) {
        continue;
      }
      const active = document.activeElement;
      const keep = active && element.contains(active) && active.matches("input, select, textarea")
        ? { act: active.dataset.act, bit: active.dataset.bit, value: active.value,
            typing: pending.has(active) || active.dataset.dirty === "1",
            start: active.selectionStart, end: active.selectionEnd }
        : null;
      element.outerHTML = change.html;
      if (keep) {
        const replaced = document.getElementById("c" + change.control);
        const selector = keep.bit !== undefined ? `[data-bit="${keep.bit}"]` : `[data-act="${keep.act}"]`;
        const field = replaced && replaced.querySelector(selector);
        if (field) {
          if (keep.typing && field.matches("textarea, input:not([type=checkbox])")) {
            field.value = keep.value;
            field.dataset.dirty = "1";
          }
          field.focus();
          if (keep.start !== null && keep.start !== undefined && field.setSelectionRange) {
            try { field.setSelectionRange(keep.start, keep.end); } catch (ignored) { /* no text */ }
          }
        }
      }
    }
    showRefusals();
  }

  // Shows at a parameter's field why it refused the text typed; nothing once it took one.
  function showRefusal(controlId) {
    const element = document.getElementById("c" + controlId);
    const field = element && element.querySelector(".ui-param-field");
    if (!field) {
      return;
    }
    const why = refusals.get(controlId);
    const input = field.querySelector("input[data-act=type]");
    let note = field.querySelector(".ui-param-refusal");
    if (!why) {
      if (note) {
        note.remove();
      }
      if (input) {
        input.removeAttribute("aria-invalid");
      }
      return;
    }
    if (!note) {
      note = document.createElement("span");
      note.className = "ui-param-refusal";
      note.setAttribute("role", "alert");
      field.append(note);
    }
    note.textContent = "Not taken: the entry " + why + ".";
    if (input) {
      input.setAttribute("aria-invalid", "true");
    }
  }

  function showRefusals() {
    for (const controlId of refusals.keys()) {
      showRefusal(controlId);
    }
  }

  async function typed(id, input, commit) {
    clearTimeout(pending.get(input));
    pending.delete(input);
    const text = input.value;
    const body = { action: "type", value: text };
    if (commit) {
      body.commit = true;
      delete input.dataset.dirty;
    }
    const control = controlOf(input);
    const reply = await actOn(id, input, body);
    if (control && reply && reply.ok) {
      const controlId = Number(control.dataset.control);
      if (reply.data.refused) {
        // The field keeps the person's text, to be corrected.
        refusals.set(controlId, reply.data.refused);
        const element = document.getElementById("c" + controlId);
        const live = element && element.querySelector("input[data-act=type]");
        if (live) {
          live.value = text;
          live.dataset.dirty = "1";
        }
      } else {
        refusals.delete(controlId);
      }
      showRefusal(controlId);
    }
    return reply;
  }

  function bitsOf(container, clicked) {
    return [...container.querySelectorAll("input[data-bit]")]
      .sort((a, b) => Number(a.dataset.bit) - Number(b.dataset.bit))
      .map((box) => (box === clicked ? box.checked : box.checked) ? "1" : "0")
      .join("|");
  }

  function hideMenus(except) {
    for (const menu of document.querySelectorAll(".ui-menu:not([hidden])")) {
      if (menu !== except) {
        menu.hidden = true;
      }
    }
  }

  function wire(id, body) {
    body.addEventListener("click", (event) => {
      const target = event.target;
      const more = target.closest("[data-menu=open]");
      if (more) {
        const menu = more.parentElement.querySelector(".ui-menu");
        hideMenus(menu);
        menu.hidden = !menu.hidden;
        return;
      }
      hideMenus();
      const item = target.closest("[data-act=menu]");
      if (item) {
        actOn(id, item, { action: "menu", item: Number(item.dataset.item) });
        return;
      }
      const bit = target.closest("input[data-bit]");
      if (bit) {
        event.preventDefault();
        const value = bitsOf(bit.closest(".ui-bits"), bit);
        if (bit.dataset.locked !== "1") {
          actOn(id, bit, { action: "choose", value });
        }
        return;
      }
      const flag = target.closest("input[data-act=bool]");
      if (flag) {
        const value = flag.checked;
        event.preventDefault();
        if (flag.dataset.locked !== "1") {
          actOn(id, flag, { action: "choose", value });
        }
        return;
      }
      const tab = target.closest("[data-act=tab]");
      if (tab) {
        actOn(id, tab, { action: "tab", tab: Number(tab.dataset.tab) });
        return;
      }
      const click = target.closest("[data-act=click]");
      if (click) {
        if (click.type === "checkbox") {
          event.preventDefault(); // the window's model decides the tick
        }
        actOn(id, click, { action: "click" });
      }
    });
    body.addEventListener("change", (event) => {
      const target = event.target;
      if (target.matches("select[data-act=choose]")) {
        actOn(id, target, { action: "choose", index: Number(target.value) });
      } else if (target.matches("select[data-act=code]")) {
        actOn(id, target, { action: "choose", value: target.value });
      }
    });
    body.addEventListener("input", (event) => {
      const target = event.target;
      if (target.matches("input[data-act=type], textarea[data-act=type]")) {
        target.dataset.dirty = "1";
        clearTimeout(pending.get(target));
        pending.set(target, setTimeout(() => typed(id, target, false), 250));
      }
    });
    body.addEventListener("keydown", (event) => {
      const target = event.target;
      if (event.key === "F1") {
        event.preventDefault(); // Shift+F1 asks the window for the parameter's help
        actOn(id, target, { action: "key", key: 112, shift: event.shiftKey ? 1 : 0 });
        return;
      }
      if (!target.matches("input[data-act=type], textarea[data-act=type]")) {
        return;
      }
      if (event.key === "Enter" && target.tagName === "INPUT") { // in a text of lines, a new line
        event.preventDefault();
        typed(id, target, true);
      } else if (event.key === "Escape" && target.dataset.dirty === "1" &&
                 target.closest(".ui-param")) { // a parameter drops the entry; a text box has none
        clearTimeout(pending.get(target));
        pending.delete(target);
        delete target.dataset.dirty;
        target.value = target.defaultValue; // the value the model holds, as last shown
        const control = controlOf(target);
        if (control) {
          refusals.delete(Number(control.dataset.control));
          showRefusal(Number(control.dataset.control));
        }
        actOn(id, target, { action: "cancel" });
      }
    });
    body.addEventListener("focusout", (event) => {
      const target = event.target;
      if (target.matches("input[data-act=type], textarea[data-act=type]") &&
          target.dataset.dirty === "1") {
        typed(id, target, true);
      }
    });
    body.addEventListener("contextmenu", (event) => {
      const row = event.target.closest(".ui-param");
      const menu = row && row.querySelector(".ui-menu");
      if (menu) {
        event.preventDefault();
        hideMenus(menu);
        menu.hidden = false;
      }
    });
  }

  async function resync() {
    const reply = await api("GET", "/api/windows");
    if (!reply.ok) {
      return;
    }
    const listed = new Set(reply.data.windows.map((w) => w.id));
    for (const id of [...open.keys()]) {
      if (!listed.has(id)) {
        closed(id);
      }
    }
    for (const info of reply.data.windows) {
      if (open.has(info.id)) {
        await load(info.id);
      } else {
        await opened(info, false);
      }
    }
  }

  return { opened, closed, changed, switched, resync };
})();
