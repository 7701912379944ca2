// The scene from above: +x to the right, +z up the page. Shapes are outlined, meshes (the cones) filled in
// their colour, and the camera is a wedge.
import { cssColor, rotate } from './model.js';

export function drawTopView(canvas, world) {
  const ctx = canvas.getContext('2d');
  const W = canvas.width, H = canvas.height;
  ctx.fillStyle = '#0e0f12';
  ctx.fillRect(0, 0, W, H);
  const items = world?.items || [];
  const pts = [];
  const footprint = (it) => {
    if (it.kind === 'mesh') return [];
    const s = it.kind === 'box' ? [it.size[0] / 2, 0, it.size[2] / 2] : [it.radius, 0, it.radius];
    const c = it.center || [0, 0, 0];
    return [[-1, -1], [1, -1], [1, 1], [-1, 1]].map(([a, b]) => {
      const local = [(c[0] + a * s[0]) * it.scale[0], c[1] * it.scale[1], (c[2] + b * s[2]) * it.scale[2]];
      const r = rotate(it.rotation, local);
      return [it.position[0] + r[0], it.position[2] + r[2]];
    });
  };
  const shapes = items.map((it) => ({ it, poly: footprint(it) }));
  for (const { poly } of shapes) pts.push(...poly);
  for (const it of items) if (it.kind === 'mesh') for (let k = 0; k < it.vertices.length; k += 3) pts.push([it.vertices[k], it.vertices[k + 2]]);
  if (world?.camera) pts.push([world.camera.position[0], world.camera.position[2]]);
  if (!pts.length) return;
  let [x0, z0, x1, z1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const [x, z] of pts) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); z0 = Math.min(z0, z); z1 = Math.max(z1, z); }
  const pad = 1;
  const scale = Math.min(W / (x1 - x0 + 2 * pad), H / (z1 - z0 + 2 * pad));
  const ox = (W - (x1 - x0) * scale) / 2, oz = (H - (z1 - z0) * scale) / 2;
  const P = (x, z) => [ox + (x - x0) * scale, H - (oz + (z - z0) * scale)];

  for (const it of items) {
    if (it.kind !== 'mesh') continue;
    ctx.fillStyle = cssColor(it.color, 0.8);
    const v = it.vertices, t = it.triangles;
    ctx.beginPath();
    for (let k = 0; k + 2 < t.length; k += 3) {
      for (let m = 0; m < 3; m++) {
        const [px, py] = P(v[t[k + m] * 3], v[t[k + m] * 3 + 2]);
        if (m === 0) ctx.moveTo(px, py); else ctx.lineTo(px, py);
      }
      ctx.closePath();
    }
    ctx.fill();
  }
  for (const { it, poly } of shapes) {
    if (!poly.length) continue;
    ctx.strokeStyle = it.trigger ? 'rgba(120,200,255,0.45)' : it.hasMaterial ? cssColor(it.color) : '#5b8cff';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    if (it.kind === 'box') {
      poly.forEach(([x, z], i) => { const [px, py] = P(x, z); if (i) ctx.lineTo(px, py); else ctx.moveTo(px, py); });
      ctx.closePath();
    } else {
      const [cx, cy] = P(it.position[0], it.position[2]);
      ctx.arc(cx, cy, Math.max(2, it.radius * Math.max(it.scale[0], it.scale[2]) * scale), 0, Math.PI * 2);
    }
    ctx.stroke();
  }
  const cam = world?.camera;
  if (cam) {
    const f = rotate(cam.rotation, [0, 0, 1]);
    const yaw = Math.atan2(f[0], f[2]);
    const half = ((cam.fieldOfView || 60) * Math.PI) / 360 * 1.4;
    const [cx, cy] = P(cam.position[0], cam.position[2]);
    const len = 3 * scale;
    ctx.fillStyle = 'rgba(255,220,60,0.25)';
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    for (const a of [yaw - half, yaw + half]) ctx.lineTo(cx + Math.sin(a) * len, cy - Math.cos(a) * len);
    ctx.closePath();
    ctx.fill();
  }
}
