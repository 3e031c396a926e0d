// The dev server's viewer: the stored beacons, live through server-sent
// events, with the figures that tell whether the data is complete. Everything
// the game sent is shown as text, never as markup.
"use strict";

const viewer = {
  connected: false,   // the live stream is open
  liveReceived: 0,    // beacons this page got through the stream
  paused: false,
  maxRows: 300,
};
window.viewer = viewer;

const $ = (id) => document.getElementById(id);

function el(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (className) e.className = className;
  return e;
}

function row(cells) {
  const tr = document.createElement("tr");
  for (const c of cells) tr.appendChild(c instanceof Node ? c : el("td", c));
  return tr;
}

function num(v, bad) {
  const td = el("td", v, "num");
  if (bad !== undefined) td.classList.add(bad ? "bad-figure" : "ok-figure");
  return td;
}

function clock(ms) {
  if (ms === null || ms === undefined) return "";
  const d = new Date(ms);
  return d.toLocaleTimeString([], { hour12: false }) + "." + String(d.getMilliseconds()).padStart(3, "0");
}

function seconds(ms) {
  return (ms / 1000).toFixed(1) + " s";
}

function shortRun(runId) {
  const cut = runId.indexOf("__");
  return cut < 0 ? runId : runId.slice(0, cut);
}

async function getJson(path) {
  const answer = await fetch(path, { cache: "no-store" });
  if (!answer.ok) throw new Error(path + ": " + answer.status);
  return answer.json();
}

function filters() {
  const f = {
    event: $("f-event").value.trim(),
    level: $("f-level").value,
    run: $("f-run").value,
    device: $("f-device").value,
  };
  const query = new URLSearchParams();
  for (const [k, v] of Object.entries(f)) if (v) query.set(k, v);
  return { f, query: query.toString() };
}

function matches(b, f) {
  return (!f.event || b.event.startsWith(f.event)) && (!f.level || b.level === f.level) &&
    (!f.run || b.run_id === f.run) && (!f.device || b.device_id === f.device);
}

function beaconRow(b, fresh) {
  const data = el("td", b.data, "data");
  data.title = "click to open";
  data.addEventListener("click", () => data.classList.toggle("open"));
  const tr = row([clock(b.received_ms), el("td", b.level, "level " + b.level), b.event,
    b.device_id, shortRun(b.run_id), num(b.record_num), num(b.transmit_num), num(seconds(b.run_ms)), data]);
  tr.dataset.id = b.id;
  if (fresh) tr.classList.add("fresh");
  return tr;
}

async function loadBeacons() {
  const { query } = filters();
  const list = await getJson("/api/beacons?limit=" + viewer.maxRows + (query ? "&" + query : ""));
  const body = $("beacons").tBodies[0];
  body.replaceChildren(...list.beacons.map((b) => beaconRow(b, false)));
}

function addLive(b) {
  viewer.liveReceived++;
  $("live-count").textContent = viewer.liveReceived;
  if (viewer.paused || !matches(b, filters().f)) return;
  const body = $("beacons").tBodies[0];
  body.insertBefore(beaconRow(b, true), body.firstChild);
  while (body.rows.length > viewer.maxRows) body.deleteRow(body.rows.length - 1);
}

async function loadCounts() {
  const { query } = filters();
  const list = await getJson("/api/counts" + (query ? "?" + query : ""));
  $("counts").tBodies[0].replaceChildren(...list.counts.map((c) =>
    row([c.event, num(c.count), num(c.warn), num(c.error)])));
  $("event-names").replaceChildren(...list.counts.map((c) => { const o = el("option"); o.value = c.event; return o; }));
}

function keepOptions(select, values) {
  const chosen = select.value;
  const first = select.options[0];
  select.replaceChildren(first, ...values.map(([value, label]) => {
    const o = el("option", label);
    o.value = value;
    return o;
  }));
  select.value = values.some(([v]) => v === chosen) ? chosen : "";
}

async function loadRuns() {
  const list = await getJson("/api/runs");
  $("late-seconds").textContent = list.late_ms / 1000;
  const body = $("loss-table").tBodies[0];
  body.replaceChildren(...list.runs.map((r) => {
    const bad = r.record.gaps + r.record.repeats + r.transmit.gaps + r.transmit.repeats > 0;
    const tr = row([shortRun(r.run_id), r.device_id, num(r.beacons),
      num(r.record.first + "–" + r.record.last), num(r.record.gaps, r.record.gaps > 0),
      num(r.record.repeats, r.record.repeats > 0), num(r.transmit.batches),
      num(r.transmit.gaps, r.transmit.gaps > 0), num(r.transmit.repeats, r.transmit.repeats > 0),
      num(r.late, r.late > 0), num(seconds(r.max_wait_ms))]);
    tr.dataset.run = r.run_id;
    tr.dataset.missing = r.record.gaps;
    tr.dataset.repeated = r.record.repeats;
    if (bad) tr.classList.add("bad");
    return tr;
  }));
  keepOptions($("f-run"), list.runs.map((r) => [r.run_id, shortRun(r.run_id) + " (" + r.device_id + ")"]));
  const devices = [...new Set(list.runs.map((r) => r.device_id))];
  keepOptions($("f-device"), devices.map((d) => [d, d]));
}

async function loadTimeline() {
  const run = $("f-run").value;
  const box = $("timeline");
  if (!run) {
    box.replaceChildren(el("p", "No run chosen.", "empty"));
    return;
  }
  const t = await getJson("/api/timeline?run=" + encodeURIComponent(run));
  const beacons = t.beacons;
  if (!beacons.length) {
    box.replaceChildren(el("p", "No beacons in this run.", "empty"));
    return;
  }
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 1000 90");
  svg.setAttribute("preserveAspectRatio", "none");
  const end = Math.max(1, beacons[beacons.length - 1].run_ms, ...beacons.map((b) => b.run_ms));
  const colours = { debug: "#8a8f98", info: "#23824a", warn: "#c77700", error: "#c62828" };
  let previous = null;
  for (const b of beacons) {
    const x = 5 + (990 * b.run_ms) / end;
    const mark = document.createElementNS(ns, "rect");
    mark.setAttribute("x", x.toFixed(1));
    mark.setAttribute("y", b.level === "error" ? 10 : b.level === "warn" ? 25 : 40);
    mark.setAttribute("width", 2);
    mark.setAttribute("height", 30);
    mark.setAttribute("fill", colours[b.level] || "#333");
    const tip = document.createElementNS(ns, "title");
    tip.textContent = "#" + b.record_num + " " + b.event + " at " + seconds(b.run_ms);
    mark.appendChild(tip);
    svg.appendChild(mark);
    if (previous !== null && b.record_num > previous + 1) {
      const gap = document.createElementNS(ns, "rect");
      gap.setAttribute("x", (x - 1).toFixed(1));
      gap.setAttribute("y", 75);
      gap.setAttribute("width", 4);
      gap.setAttribute("height", 12);
      gap.setAttribute("fill", "#c62828");
      const gapTip = document.createElementNS(ns, "title");
      gapTip.textContent = (b.record_num - previous - 1) + " records missing before #" + b.record_num;
      gap.appendChild(gapTip);
      svg.appendChild(gap);
    }
    previous = b.record_num;
  }
  const caption = el("p", beacons.length + " beacons over " + seconds(end) + " of the run", "explain");
  box.replaceChildren(svg, caption);
}

async function loadExperiments() {
  const list = await getJson("/api/experiments");
  $("experiments").tBodies[0].replaceChildren(...list.devices.map((d) => {
    const pairs = Object.entries(d.experiments || {}).map(([k, v]) => k + " = " + v).join("\n");
    const td = el("td", pairs || "(none)");
    td.style.whiteSpace = "pre-wrap";
    return row([d.device_id, d.config_ver === null ? "(none)" : d.config_ver, td]);
  }));
}

function renderConfig(config) {
  const box = $("config-files");
  if (!config.files.length) {
    box.replaceChildren(el("p", "No configuration files in " + config.folder + " (name them <system>.json).", "empty"));
    return;
  }
  box.replaceChildren(...config.files.map((f) => {
    const div = el("div", null, "config-file");
    div.dataset.system = f.system;
    const head = el("div");
    head.append(el("b", f.file), " → " + f.path + "  ");
    head.appendChild(el("span", f.status, "status " + (f.status === "ok" ? "ok" : "refused")));
    if (f.version) head.append("  version " + f.version);
    div.appendChild(head);
    if (f.message) {
      const where = f.line === null ? "" : "line " + f.line + ", column " + f.column + ": ";
      div.appendChild(el("div", where + f.message, "message"));
    }
    for (const w of f.warnings) div.appendChild(el("div", w, "explain"));
    if (f.served_text !== null) {
      const details = el("details");
      details.appendChild(el("summary", "the text in use"));
      details.appendChild(el("pre", f.served_text));
      div.appendChild(details);
    }
    return div;
  }));
}

function renderCountries(country) {
  const rows = [row([el("td", "everyone"), el("td", country.global)])];
  for (const [id, cc] of Object.entries(country.devices)) rows.push(row([id, cc]));
  $("countries").tBodies[0].replaceChildren(...rows);
}

async function loadStatus() {
  const s = await getJson("/api/status");
  for (const k of ["beacons", "batches", "runs", "devices", "pings"]) $("total-" + k).textContent = s.totals[k];
  $("game-urls").textContent = Object.entries(s.urls).map(([k, v]) => k + "=" + v).join("\n");
  renderConfig(s.config);
  renderCountries(s.country);
  const r = await getJson("/api/requests");
  $("config-requests").tBodies[0].replaceChildren(...r.requests.map((q) =>
    row([clock(q.received_ms), q.system, q.device_id, q.env, q.app_version,
      q.status + (q.served_version ? " (" + q.served_version + ")" : "")])));
}

async function refreshFigures() {
  try {
    await Promise.all([loadStatus(), loadCounts(), loadRuns(), loadExperiments()]);
    await loadTimeline();
  } catch (e) {
    console.warn("refresh failed", e);
  }
}

// Live beacons come one by one; the figures follow at most once a second.
let refreshTimer = null;
function scheduleRefresh() {
  if (refreshTimer) return;
  refreshTimer = setTimeout(async () => {
    refreshTimer = null;
    await refreshFigures();
  }, 1000);
}

function connect() {
  const stream = new EventSource("/api/stream");
  stream.onopen = () => {
    viewer.connected = true;
    $("stream-state").textContent = "live: connected";
    $("stream-state").className = "state on";
  };
  stream.onerror = () => {
    viewer.connected = false;
    $("stream-state").textContent = "live: reconnecting";
    $("stream-state").className = "state off";
  };
  stream.onmessage = (message) => {
    addLive(JSON.parse(message.data));
    scheduleRefresh();
  };
}

async function filtersChanged() {
  await Promise.all([loadBeacons(), loadCounts(), loadTimeline()]);
}

async function setCountry() {
  const device = $("c-device").value.trim();
  const cc = $("c-code").value.trim();
  const body = { cc: cc || null };
  if (device) body.device_id = device;
  const answer = await fetch("/api/country", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
  });
  const result = await answer.json();
  $("c-result").textContent = answer.ok ? "set" : result.error;
  if (answer.ok) renderCountries(result);
}

async function start() {
  for (const id of ["f-level", "f-run", "f-device"]) $(id).addEventListener("change", filtersChanged);
  $("f-event").addEventListener("input", filtersChanged);
  $("pause").addEventListener("click", () => {
    viewer.paused = !viewer.paused;
    $("pause").textContent = viewer.paused ? "resume" : "pause";
    if (!viewer.paused) loadBeacons();
  });
  $("c-set").addEventListener("click", setCountry);
  connect();
  await Promise.all([loadBeacons(), refreshFigures()]);
  viewer.loaded = true;
  // Configuration files change without a beacon arriving.
  setInterval(() => loadStatus().catch(() => {}), 5000);
}

start();
