// The page's copy of the server's screen model: a full message replaces it, a frame's message merges into
// it (objects member by member, anything else replaced), as the server's diff is made.
export function merge(target, patch) {
  for (const [k, v] of Object.entries(patch)) {
    const t = target[k];
    if (v && typeof v === 'object' && !Array.isArray(v) && t && typeof t === 'object' && !Array.isArray(t)) merge(t, v);
    else target[k] = v;
  }
  return target;
}

// Screen rectangles are [x, y, width, height] in pixels from the bottom left; canvases count from the top.
export function canvasRect(rect, screenHeight) {
  const [x, y, w, h] = rect;
  return [x, screenHeight - y - h, w, h];
}

// Rotates v by the unit quaternion q = [x, y, z, w].
export function rotate(q, v) {
  const [qx, qy, qz, qw] = q;
  const [vx, vy, vz] = v;
  const tx = 2 * (qy * vz - qz * vy), ty = 2 * (qz * vx - qx * vz), tz = 2 * (qx * vy - qy * vx);
  return [vx + qw * tx + (qy * tz - qz * ty), vy + qw * ty + (qz * tx - qx * tz), vz + qw * tz + (qx * ty - qy * tx)];
}

export function cssColor(c, alphaScale = 1) {
  const [r, g, b, a] = c || [1, 1, 1, 1];
  return `rgba(${Math.round(r * 255)},${Math.round(g * 255)},${Math.round(b * 255)},${(a ?? 1) * alphaScale})`;
}

// The close box of a full-screen ad, in screen pixels (bottom-left origin): the top right corner.
export function closeBox(width, height) {
  const s = Math.max(44, Math.round(Math.min(width, height) * 0.08));
  return [width - s - 16, height - s - 16, s, s];
}
