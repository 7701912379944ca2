// The ad timeline as it grows: one lane per network and format, a mark per call to the client libraries
// (colour by operation), and a bar for each stretch a full-screen ad was on screen.
const OP_COLOR = { initialize: '#9aa0a8', create: '#6aa1ff', load: '#5b8cff', show: '#3fcf6e', hide: '#e6a06b',
  destroy: '#ff7b72' };

export class Timeline {
  constructor(canvas) { this.canvas = canvas; this.reset(); }
  reset() { this.calls = []; this.spans = []; this.open = null; this.now = 0; }
  addCalls(calls) { for (const c of calls) this.calls.push(c); }
  // Follows the full-screen ad of each frame.
  frame(time, fullScreen) {
    this.now = time;
    const key = fullScreen ? `${fullScreen.network} ${fullScreen.format}` : null;
    if (this.open && this.open.key !== key) { this.open.end = time; this.open = null; }
    if (key && !this.open) { this.open = { key, start: time - (fullScreen.secondsShown || 0), end: null }; this.spans.push(this.open); }
  }
  draw() {
    const ctx = this.canvas.getContext('2d');
    const W = this.canvas.width, H = this.canvas.height;
    ctx.fillStyle = '#0e0f12';
    ctx.fillRect(0, 0, W, H);
    const span = 60, t1 = Math.max(span, this.now), t0 = t1 - span;
    const lanes = [];
    const laneOf = (name) => { let i = lanes.indexOf(name); if (i < 0) { lanes.push(name); i = lanes.length - 1; } return i; };
    for (const [, , net, , fmt] of this.calls) laneOf(`${net} ${fmt || 'init'}`);
    laneOf('on screen');
    const lh = Math.min(18, (H - 14) / Math.max(1, lanes.length));
    const X = (t) => 90 + ((t - t0) / span) * (W - 96);
    ctx.font = '10px ui-monospace, monospace';
    ctx.textBaseline = 'middle';
    lanes.forEach((name, i) => { ctx.fillStyle = '#7d848e'; ctx.fillText(name, 2, 8 + i * lh + lh / 2, 86); });
    const sl = laneOf('on screen');
    for (const s of this.spans) {
      const a = X(Math.max(t0, s.start)), b = X(s.end ?? this.now);
      if (b < 90) continue;
      ctx.fillStyle = '#3fcf6e88';
      ctx.fillRect(a, 8 + sl * lh + 2, Math.max(2, b - a), lh - 4);
    }
    for (const [t, , net, op, fmt] of this.calls) {
      if (t < t0) continue;
      ctx.fillStyle = OP_COLOR[op] || '#ccc';
      ctx.fillRect(X(t) - 1.5, 8 + laneOf(`${net} ${fmt || 'init'}`) * lh + 2, 3, lh - 4);
    }
    ctx.fillStyle = '#7d848e';
    for (let t = Math.ceil(t0 / 10) * 10; t <= t1; t += 10) ctx.fillText(`${t}s`, X(t) - 8, H - 5);
  }
}
