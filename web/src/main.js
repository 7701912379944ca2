// The live page: follows the server's frames, draws the phone screen (3D view and overlay), the top view,
// the log and the ad timeline, and posts what the player does. Posts go one after another, so that the
// server sees a finger's events in the order they happened.
import { View3D } from './view3d.js';
import { drawOverlay } from './overlay.js';
import { drawTopView } from './topview.js';
import { Timeline } from './timeline.js';
import { closeBox, merge } from './model.js';

const $ = (id) => document.getElementById(id);
const live = { model: null, frames: 0, rendered: 0, fps: 0, renderFps: 0, logLines: 0, replies: [] };
window.__live = live;  // read by the browser tests

let view3d = null;
try { view3d = new View3D($('view3d')); } catch (e) { $('status').textContent = `no WebGL: ${e.message}`; }
const overlay = $('overlay').getContext('2d');
const timeline = new Timeline($('timeline'));
const logEl = $('log');

// ---- posting ----
// Posts go one at a time, in order. Moves wait while a post is out and only the latest of each pointer
// is sent; any other event first sends the moves before it, so a finger's events never change order.
const queue = [];
const moves = new Map();
let sending = false;
async function send(body) {
  try {
    const res = await fetch('/input', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    if (!res.ok) {
      const text = (await res.text()).trim();
      $('reply').textContent = text;
      live.replies.push(text);
    }
  } catch (e) {
    $('reply').textContent = String(e);
  }
}
async function pump() {
  if (sending) return;
  sending = true;
  while (queue.length || moves.size) {
    let body;
    if (queue.length) body = queue.shift();
    else {
      const [key, value] = moves.entries().next().value;
      moves.delete(key);
      body = value;
    }
    await send(body);
  }
  sending = false;
}
function flushMoves() {
  for (const body of moves.values()) queue.push(body);
  moves.clear();
}
function post(body) {
  flushMoves();
  queue.push(body);
  pump();
}
function postMove(key, body) {
  moves.set(key, body);
  pump();
}
live.post = post;
live.colours3d = () => (view3d ? view3d.colours() : 0);

// ---- the phone screen: pointers become the engine's touches and mouse ----
const screenSize = () => live.model?.screen || [1280, 720];
function toScreen(e) {
  const r = $('overlay').getBoundingClientRect();
  const [W, H] = screenSize();
  const x = Math.min(W, Math.max(0, ((e.clientX - r.left) / r.width) * W));
  const y = Math.min(H, Math.max(0, H - ((e.clientY - r.top) / r.height) * H));
  return [Math.round(x * 100) / 100, Math.round(y * 100) / 100];
}
const fingers = new Map();  // pointerId -> finger id (the smallest free one, as a phone numbers them)
function fingerOf(id) {
  if (fingers.has(id)) return fingers.get(id);
  const used = new Set(fingers.values());
  let f = 0;
  while (used.has(f)) f++;
  fingers.set(id, f);
  return f;
}
function inCloseBox([x, y]) {
  const fs = live.model?.ads?.fullScreen;
  if (!fs) return false;
  const [W, H] = screenSize();
  const [bx, by, bw, bh] = closeBox(W, H);
  return x >= bx && x <= bx + bw && y >= by && y <= by + bh;
}
// A full-screen ad takes every touch: only its close box does something.
const adUp = () => !!live.model?.ads?.fullScreen;
const el = $('overlay');
el.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  const pos = toScreen(e);
  if (adUp()) { if (inCloseBox(pos)) post({ kind: 'closeAd' }); return; }
  el.setPointerCapture(e.pointerId);
  if (e.pointerType === 'mouse') post({ kind: 'mouse', button: 'down', pos });
  else post({ kind: 'touch', id: fingerOf(e.pointerId), phase: 'began', pos });
});
el.addEventListener('pointermove', (e) => {
  const pos = toScreen(e);
  if (e.pointerType === 'mouse') {
    postMove('mouse', { kind: 'mouse', button: e.buttons & 1 ? 'held' : 'none', pos });
  } else if (fingers.has(e.pointerId)) {
    postMove(e.pointerId, { kind: 'touch', id: fingers.get(e.pointerId), phase: 'moved', pos });
  }
});
function lift(e, phase) {
  const pos = toScreen(e);
  if (e.pointerType === 'mouse') { if (!adUp() || e.type !== 'pointerup') post({ kind: 'mouse', button: 'up', pos }); return; }
  if (!fingers.has(e.pointerId)) return;
  post({ kind: 'touch', id: fingers.get(e.pointerId), phase, pos });
  fingers.delete(e.pointerId);
}
el.addEventListener('pointerup', (e) => lift(e, 'ended'));
el.addEventListener('pointercancel', (e) => lift(e, 'cancelled'));
el.addEventListener('contextmenu', (e) => e.preventDefault());

// Keys: Escape is the phone's back button; letters and digits go as they are.
const KEYS = { Escape: 'Escape', ' ': 'Space', Enter: 'Return', ArrowUp: 'UpArrow', ArrowDown: 'DownArrow',
  ArrowLeft: 'LeftArrow', ArrowRight: 'RightArrow', Tab: 'Tab', Backspace: 'Backspace' };
document.addEventListener('keydown', (e) => {
  if (e.target.closest('input, select') || e.repeat) return;
  const name = KEYS[e.key] || (/^[a-z0-9]$/i.test(e.key) ? e.key.toUpperCase() : null);
  if (!name) return;
  e.preventDefault();
  post({ kind: 'key', key: name });
});

// ---- the controls ----
$('pause').onclick = () => post({ kind: 'timeScale', value: live.model?.live?.timeScale === 0 ? 1 : 0 });
$('app').onclick = () => post({ kind: 'app', state: live.model?.live?.app === 'background' ? 'foreground' : 'background' });
$('network').onclick = () => post({ kind: 'network', value: live.model?.live?.network === 'none' ? 'wifi' : 'none' });
for (const b of document.querySelectorAll('[data-clock]')) b.onclick = () => post({ kind: 'clock', jump: b.dataset.clock });
$('back').onclick = () => post({ kind: 'key', key: 'Escape' });
$('closeAd').onclick = () => post({ kind: 'closeAd' });
$('load').onclick = () => post({ kind: 'load', index: Number($('scene').value) });
$('call').onclick = () => post({ kind: 'call', op: $('op').value });

const FORMATS = { admob: ['banner', 'mrec', 'interstitial', 'rewarded', 'appOpen', 'native'], mediation: ['banner', 'interstitial'] };
function fillFormats() {
  $('adFormat').innerHTML = FORMATS[$('adNetwork').value].map((f) => `<option>${f}</option>`).join('');
  $('adFormat').value = 'interstitial';
  showReward();
}
function showReward() { $('adRewardBox').style.display = $('adFormat').value === 'rewarded' ? '' : 'none'; }
$('adNetwork').onchange = fillFormats;
$('adFormat').onchange = showReward;
fillFormats();
// What the controls say, as a scenario's "ads" section writes one outcome. Full-screen ads stay up until
// the player closes them here.
export function outcomeOf(kind, format, latency, pays) {
  const full = ['interstitial', 'rewarded', 'appOpen'].includes(format);
  const o = {};
  if (kind === 'fail') { o.fail = 'No fill'; o.after = latency; }
  else if (kind === 'never') o.never = true;
  else o.load = latency;
  if (full) o.show = kind === 'failToOpen' ? { failToOpen: 'Ad failed to show' } : { close: null };
  if (format === 'rewarded') o.reward = pays ? { type: 'coins', amount: 1, at: 2.0 } : null;
  return o;
}
$('adSet').onclick = () => post({ kind: 'adNext', network: $('adNetwork').value, format: $('adFormat').value,
  outcome: outcomeOf($('adOutcome').value, $('adFormat').value, Math.max(0, Number($('adLatency').value) || 0),
    $('adReward').checked) });

fetch('/info').then((r) => r.json()).then((info) => {
  $('scene').innerHTML = info.scenes.map((s, i) => `<option value="${i}">${i} ${s}</option>`).join('');
  $('op').innerHTML = info.operations.map((o) => `<option>${o}</option>`).join('');
});

// ---- frames ----
function appendLog(lines) {
  const frag = document.createDocumentFragment();
  for (const [t, f, level, text] of lines) {
    const div = document.createElement('div');
    div.className = level;
    div.textContent = `${t.toFixed(3).padStart(8)}s ${('f' + f).padStart(6)}  ${level.padEnd(5)}  ${text}`;
    frag.appendChild(div);
  }
  const stick = logEl.scrollTop + logEl.clientHeight >= logEl.scrollHeight - 4;
  logEl.appendChild(frag);
  while (logEl.childElementCount > 2000) logEl.firstChild.remove();
  if (stick) logEl.scrollTop = logEl.scrollHeight;
  live.logLines += lines.length;
}

let dirty = false;
const source = new EventSource('/events');
source.onmessage = (ev) => {
  const msg = JSON.parse(ev.data);
  if (msg.full) {
    live.model = msg.model;
    logEl.textContent = '';
    live.logLines = 0;
    timeline.reset();
  } else if (live.model) {
    merge(live.model, msg.model);
  } else {
    return;  // a diff before the first full frame cannot be applied
  }
  live.model.live = msg.live;
  appendLog(msg.log);
  timeline.addCalls(msg.calls);
  timeline.frame(live.model.time, live.model.ads?.fullScreen);
  live.frames++;
  dirty = true;
};
source.onerror = () => { $('status').textContent = 'disconnected: retrying…'; };

function layout() {
  const [W, H] = screenSize();
  const phone = $('phone');
  phone.style.aspectRatio = `${W} / ${H}`;
  const c = $('overlay');
  if (c.width !== W || c.height !== H) { c.width = W; c.height = H; }
  if (view3d) view3d.resize(W, H);
}

// Frame rates over the last second: frames received and frames drawn.
let statT = performance.now(), statFrames = 0, statRendered = 0;
function render(now) {
  requestAnimationFrame(render);
  if (now - statT >= 1000) {
    live.fps = ((live.frames - statFrames) * 1000) / (now - statT);
    live.renderFps = ((live.rendered - statRendered) * 1000) / (now - statT);
    statT = now; statFrames = live.frames; statRendered = live.rendered;
  }
  if (!dirty || !live.model) return;
  dirty = false;
  const m = live.model;
  layout();
  const t0 = performance.now();
  if (view3d) { view3d.update(m.world || {}); view3d.render(); }
  const t1 = performance.now();
  drawOverlay(overlay, m);
  drawTopView($('top'), m.world);
  timeline.draw();
  const t2 = performance.now();
  // Milliseconds per drawn frame, smoothed: the 3D view, and the 2D canvases.
  live.ms3d = live.ms3d === undefined ? t1 - t0 : live.ms3d * 0.9 + (t1 - t0) * 0.1;
  live.ms2d = live.ms2d === undefined ? t2 - t1 : live.ms2d * 0.9 + (t2 - t1) * 0.1;
  live.rendered++;
  const l = m.live || {};
  $('pause').textContent = l.timeScale === 0 ? 'Resume' : 'Pause';
  $('app').textContent = l.app === 'background' ? 'Foreground' : 'Background';
  $('network').textContent = l.network === 'none' ? 'Network on' : 'Network off';
  $('status').textContent = `${m.scene} · frame ${m.frame} · ${m.time.toFixed(2)} s · ${l.clock} · network ${l.network}` +
    ` · ${l.app}${l.timeScale === 0 ? ' · paused' : ''} · ${live.fps.toFixed(0)} frames/s in, ${live.renderFps.toFixed(0)} drawn` +
    ` (${live.ms3d.toFixed(1)} + ${live.ms2d.toFixed(1)} ms)`;
}
requestAnimationFrame(render);
