// The dev server's viewer: the stored beacons, live through server-sent
// events, with the figures that tell whether the data is complete. Everything
// the game sent is shown as text, never as markup.
"use strict";

const viewer = {
  connected: false,   // the live stream is open
  liveReceived: 0,    // beacons this page got through the stream
  paused: false,
  maxRows: 300,
  beforeId: null,       // the page of beacons shown: null for the newest, else those older than it
  newerPages: [],       // the beforeId and offset of each newer page, to go back
  offset: 0,            // how many newer beacons the page shown leaves out
  matching: 0,          // beacons stored under the filters
  runNums: new Map(),   // run id -> run number, from the runs list
  timelineLimit: 5000,  // beacons per page of a run's timeline
  timelineFrom: null,   // the page's first record number; null for the run's start
  timelinePages: [],    // earlier pages' first record numbers
  sizes: { runs: 0, devices: 0, config_requests: 0, pings: 0 },
  analystEveryMs: 10000,  // how often the analyst's panels follow the live stream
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

function pad(n, width) {
  return String(n).padStart(width || 2, "0");
}

function dateTime(ms) {
  const d = new Date(ms);
  return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()) + " " +
    pad(d.getHours()) + ":" + pad(d.getMinutes()) + ":" + pad(d.getSeconds());
}

// A run by its start time (its id begins with it) and its number on the device.
function runName(runId) {
  const cut = runId.indexOf("__");
  const start = Number(cut < 0 ? NaN : runId.slice(0, cut));
  const num = viewer.runNums.get(runId);
  const when = Number.isFinite(start) && cut > 0 ? dateTime(start) : runId;
  return num === undefined || num === null ? when : when + " · run " + num;
}

// "showing N of M" under a bounded list, marked when it is not everything.
function shown(id, count, total, what) {
  const p = $(id);
  p.textContent = count >= total ? "all " + total + " " + what
    : "showing " + count + " of " + total + " " + what;
  p.classList.toggle("cut", count < total);
  p.dataset.count = count;
  p.dataset.total = total;
}

function money(micros, currency) {
  return (micros / 1e6).toLocaleString("en", { maximumFractionDigits: 6 }) + " " + currency;
}

function revenueCell(list) {
  const td = el("td", list.length ? list.map((r) => money(r.micros, r.currency) + " (" + r.events + ")").join("\n") : "–", "num");
  td.style.whiteSpace = "pre-wrap";
  td.dataset.micros = JSON.stringify(list.map((r) => [r.currency, r.micros, r.events]));
  return td;
}

function rate(r) {
  return r.rate === null ? "– (of 0)" : (100 * r.rate).toFixed(1) + " % (of " + r.of + ")";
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
    b.device_id, runName(b.run_id), num(b.record_num), num(b.transmit_num), num(seconds(b.run_ms)), data]);
  tr.dataset.id = b.id;
  if (fresh) tr.classList.add("fresh");
  return tr;
}

async function loadBeacons() {
  const { query } = filters();
  const before = viewer.beforeId === null ? "" : "&before=" + viewer.beforeId;
  const list = await getJson("/api/beacons?limit=" + viewer.maxRows + before + (query ? "&" + query : ""));
  const body = $("beacons").tBodies[0];
  body.replaceChildren(...list.beacons.map((b) => beaconRow(b, false)));
  showBeaconsShown();
}

function showBeaconsShown() {
  const rows = $("beacons").tBodies[0].rows.length;
  const newest = viewer.beforeId === null;
  shown("beacons-shown", rows, viewer.matching, "beacons, newest first");
  if (rows < viewer.matching) {
    $("beacons-shown").textContent = "showing beacons " + (viewer.offset + (rows ? 1 : 0)) + "–" +
      (viewer.offset + rows) + " of " + viewer.matching + ", newest first";
  }
  $("beacons-newer").disabled = newest;
  $("beacons-newest").disabled = newest;
  $("beacons-older").disabled = rows < viewer.maxRows;
}

async function pageBeacons(direction) {
  const body = $("beacons").tBodies[0];
  if (direction === "older") {
    if (!body.rows.length) return;
    viewer.newerPages.push([viewer.beforeId, viewer.offset]);
    viewer.offset += body.rows.length;
    viewer.beforeId = Number(body.rows[body.rows.length - 1].dataset.id);
  } else if (direction === "newer" && viewer.newerPages.length) {
    [viewer.beforeId, viewer.offset] = viewer.newerPages.pop();
  } else {
    viewer.beforeId = null;
    viewer.offset = 0;
    viewer.newerPages = [];
  }
  await loadBeacons();
}

function addLive(b) {
  viewer.liveReceived++;
  $("live-count").textContent = viewer.liveReceived;
  if (!matches(b, filters().f)) return;
  viewer.matching++;
  if (viewer.paused || viewer.beforeId !== null) return showBeaconsShown();
  const body = $("beacons").tBodies[0];
  body.insertBefore(beaconRow(b, true), body.firstChild);
  while (body.rows.length > viewer.maxRows) body.deleteRow(body.rows.length - 1);
  showBeaconsShown();
}

async function loadCounts() {
  const { query } = filters();
  const list = await getJson("/api/counts" + (query ? "?" + query : ""));
  $("counts").tBodies[0].replaceChildren(...list.counts.map((c) =>
    row([c.event, num(c.count), num(c.warn), num(c.error)])));
  $("event-names").replaceChildren(...list.counts.map((c) => { const o = el("option"); o.value = c.event; return o; }));
  viewer.matching = list.counts.reduce((sum, c) => sum + c.count, 0);
  showBeaconsShown();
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
  for (const r of list.runs) viewer.runNums.set(r.run_id, r.run_num);
  $("late-seconds").textContent = list.late_ms / 1000;
  const body = $("loss-table").tBodies[0];
  body.replaceChildren(...list.runs.map((r) => {
    const bad = r.record.gaps + r.record.repeats + r.transmit.gaps + r.transmit.repeats > 0;
    const tr = row([runName(r.run_id), r.device_id, num(r.beacons),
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
  shown("runs-shown", list.runs.length, Math.max(viewer.sizes.runs, list.runs.length), "runs, newest first");
  keepOptions($("f-run"), list.runs.map((r) => [r.run_id, runName(r.run_id) + " (" + r.device_id + ")"]));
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
  if (viewer.timelineRun !== run) {
    viewer.timelineRun = run;
    viewer.timelineFrom = null;
    viewer.timelinePages = [];
  }
  const from = viewer.timelineFrom === null ? "" : "&from=" + viewer.timelineFrom;
  const t = await getJson("/api/timeline?run=" + encodeURIComponent(run) + "&limit=" + viewer.timelineLimit + from);
  const beacons = t.beacons;
  if (!beacons.length) {
    box.replaceChildren(el("p", "No beacons in this run.", "empty"));
    return;
  }
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 1000 90");
  svg.setAttribute("preserveAspectRatio", "none");
  // The axis is the whole run, so that every page shows where it lies in it.
  const begin = Math.min(0, t.run_ms.first);
  const end = Math.max(begin + 1, t.run_ms.last);
  const colours = { debug: "#8a8f98", info: "#23824a", warn: "#c77700", error: "#c62828" };
  let previous = null;
  for (const b of beacons) {
    const x = 5 + (990 * (b.run_ms - begin)) / (end - begin);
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
  const first = beacons[0], last = beacons[beacons.length - 1];
  const whole = beacons.length === t.total;
  const caption = el("p", (whole ? t.total + " beacons" : "showing " + beacons.length + " of " + t.total +
    " beacons (records " + first.record_num + "–" + last.record_num + ")") + " over " +
    seconds(t.run_ms.last - t.run_ms.first) + " of the run", whole ? "shown" : "shown cut");
  caption.id = "timeline-shown";
  caption.dataset.count = beacons.length;
  caption.dataset.total = t.total;
  const pager = el("div", null, "pager");
  const earlier = el("button", "earlier");
  earlier.type = "button";
  earlier.disabled = !viewer.timelinePages.length;
  earlier.addEventListener("click", () => {
    viewer.timelineFrom = viewer.timelinePages.pop();
    loadTimeline();
  });
  const later = el("button", "later");
  later.type = "button";
  later.id = "timeline-later";
  later.disabled = t.next_from === null;
  later.addEventListener("click", () => {
    viewer.timelinePages.push(viewer.timelineFrom);
    viewer.timelineFrom = t.next_from;
    loadTimeline();
  });
  pager.append(earlier, later, caption);
  box.replaceChildren(svg, pager);
}

async function loadDevices() {
  const list = await getJson("/api/devices");
  $("devices").tBodies[0].replaceChildren(...list.devices.map((d) => {
    const pairs = Object.entries(d.experiments || {}).map(([k, v]) => k + " = " + v).join("\n");
    const td = el("td", pairs || "(none)");
    td.style.whiteSpace = "pre-wrap";
    const config = el("td", d.config_ver === null ? "(none)" : d.config_ver);
    if (d.config_error !== null) config.appendChild(el("div", d.config_error, "error-text"));
    const tr = row([d.device_id, config, td, num(d.runs), num(d.beacons), clock(d.last_received_ms)]);
    tr.dataset.device = d.device_id;
    return tr;
  }));
  shown("devices-shown", list.devices.length, list.total, "devices, newest first");
}

function figureCells(f) {
  return [num(f.devices), num(f.sessions), num(f.levels.started), num(f.levels.won), num(f.levels.lost),
    num(rate(f.win_rate)), num(f.rewarded_finished), revenueCell(f.revenue)];
}

async function loadVariants() {
  const v = await getJson("/api/variants");
  const rows = v.variants.map((r) => {
    const tr = row([r.experiment, r.variant, ...figureCells(r)]);
    tr.dataset.key = r.experiment + "=" + r.variant;
    return tr;
  });
  const none = row([el("td", "(no experiments)", "empty"), "", ...figureCells(v.without_experiments)]);
  none.dataset.key = "";
  rows.push(none);
  $("variants").tBodies[0].replaceChildren(...rows);
  shown("variants-shown", v.variants.length, v.total, "variants");
}

async function loadRevenue() {
  const r = await getJson("/api/revenue");
  $("revenue-networks").tBodies[0].replaceChildren(...r.by_network.map((n) => {
    const tr = row([n.network, num(money(n.micros, n.currency)), num(n.events)]);
    tr.dataset.micros = n.micros;
    return tr;
  }));
  $("revenue-days").tBodies[0].replaceChildren(...r.by_day.map((d) => {
    const tr = row([d.day, d.network, num(money(d.micros, d.currency)), num(d.events)]);
    tr.dataset.micros = d.micros;
    return tr;
  }));
  const days = new Set(r.by_day.map((d) => d.day)).size;
  shown("revenue-shown", days, r.days_total, "days, newest first");
}

async function loadFunnel() {
  const f = await getJson("/api/funnel");
  const steps = [["ready", f.plays.ready], ["started", f.plays.started], ["won", f.plays.won]];
  const top = Math.max(1, f.plays.ready);
  $("funnel").replaceChildren(...steps.map(([name, count], i) => {
    const step = el("div", null, "funnel-step");
    step.dataset.step = name;
    step.dataset.count = count;
    const bar = el("div", null, "bar");
    bar.style.width = (60 * count / top).toFixed(1) + "%";
    const share = i === 0 ? "" : " (" + rate(i === 1 ? f.started_of_ready : f.won_of_started) + ")";
    step.append(el("span", name, "label"), bar, el("span", count + share));
    return step;
  }));
  $("funnel-levels").tBodies[0].replaceChildren(...f.levels.map((l) =>
    row([num(l.level_num), num(l.ready), num(l.started), num(l.won)])));
  shown("funnel-shown", f.levels.length, f.levels_total, "levels");
}

async function loadSeries() {
  const { query } = filters();
  const day = $("series-day").value;
  const params = new URLSearchParams(query);
  if (day) params.set("day", day);
  const s = await getJson("/api/series?" + params.toString());
  keepOptions($("series-day"), s.days.map((d) => [d.day, d.day + " (" + d.beacons + ")"]));
  const box = $("series");
  if (s.day === null) {
    box.replaceChildren(el("p", "No beacons yet.", "empty"));
    return;
  }
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 1440 100");
  svg.setAttribute("preserveAspectRatio", "none");
  const dayStart = Date.parse(s.day + "T00:00:00Z");
  const top = Math.max(1, ...s.minutes.map((m) => m.beacons));
  for (const m of s.minutes) {
    const minute = Math.round((m.start_ms - dayStart) / 60000);
    const h = (95 * m.beacons) / top;
    const bar = document.createElementNS(ns, "rect");
    bar.setAttribute("x", minute);
    bar.setAttribute("y", (100 - h).toFixed(1));
    bar.setAttribute("width", 1);
    bar.setAttribute("height", h.toFixed(1));
    bar.setAttribute("fill", "#23824a");
    const tip = document.createElementNS(ns, "title");
    tip.textContent = new Date(m.start_ms).toISOString().slice(11, 16) + " UTC: " + m.beacons + " beacons";
    bar.appendChild(tip);
    svg.appendChild(bar);
  }
  const caption = el("p", s.beacons + " beacons on " + s.day + " (UTC) in " + s.minutes.length +
    " minutes with beacons, at most " + (s.minutes.length ? top : 0) + " in one", "explain");
  caption.id = "series-caption";
  caption.dataset.day = s.day;
  caption.dataset.beacons = s.beacons;
  caption.dataset.minutes = JSON.stringify(s.minutes.map((m) => [m.start_ms, m.beacons]));
  const days = el("p", null, "shown");
  days.id = "series-days-shown";
  box.replaceChildren(svg, caption, days);
  shown("series-days-shown", s.days.length, s.days_total, "days to choose from, newest first");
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
  shown("requests-shown", r.requests.length, Math.max(viewer.sizes.config_requests, r.requests.length),
    "requests, newest first");
}

async function refreshFigures() {
  try {
    viewer.sizes = await getJson("/api/sizes");
    // The analyst's panels read every beacon: they follow the live stream more slowly.
    const now = Date.now();
    const analyst = now - (viewer.analystAt || 0) >= viewer.analystEveryMs;
    if (analyst) viewer.analystAt = now;
    await Promise.all([loadStatus(), loadCounts(), loadRuns(), loadDevices(),
      ...(analyst ? [loadVariants(), loadRevenue(), loadFunnel(), loadSeries()] : [])]);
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
  viewer.beforeId = null;
  viewer.offset = 0;
  viewer.newerPages = [];
  await Promise.all([loadBeacons(), loadCounts(), loadTimeline(), loadSeries()]);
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
    if (!viewer.paused && viewer.beforeId === null) loadBeacons();
  });
  $("c-set").addEventListener("click", setCountry);
  $("beacons-older").addEventListener("click", () => pageBeacons("older"));
  $("beacons-newer").addEventListener("click", () => pageBeacons("newer"));
  $("beacons-newest").addEventListener("click", () => pageBeacons("newest"));
  $("series-day").addEventListener("change", () => loadSeries().catch(() => {}));
  connect();
  await refreshFigures();
  await loadBeacons();
  viewer.loaded = true;
  // Configuration files change without a beacon arriving.
  setInterval(() => loadStatus().catch(() => {}), 5000);
}

start();
