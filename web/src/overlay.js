// What lies over the 3D view: the canvases' elements in drawing order, then the ads (banners, the medium
// rectangle, native panels, and a full-screen ad with its close box on top of everything).
import { canvasRect, closeBox, cssColor } from './model.js';

const ALIGN = {
  topLeft: ['left', 'top'], top: ['center', 'top'], topRight: ['right', 'top'],
  left: ['left', 'middle'], center: ['center', 'middle'], right: ['right', 'middle'],
  bottomLeft: ['left', 'bottom'], bottom: ['center', 'bottom'], bottomRight: ['right', 'bottom'],
};

function label(ctx, text, x, y, w, h, size, color, alignment = 'center') {
  const [ha, va] = ALIGN[alignment] || ALIGN.center;
  ctx.fillStyle = color;
  ctx.font = `${size}px system-ui, sans-serif`;
  ctx.textAlign = ha;
  ctx.textBaseline = va;
  const tx = ha === 'left' ? x + 4 : ha === 'right' ? x + w - 4 : x + w / 2;
  const ty = va === 'top' ? y + 2 : va === 'bottom' ? y + h - 2 : y + h / 2;
  ctx.fillText(text, tx, ty, Math.max(8, w - 4));
}

function element(ctx, it, H) {
  const [x, y, w, h] = canvasRect(it.rect, H);
  switch (it.kind) {
    case 'image':
      ctx.fillStyle = cssColor(it.color);
      ctx.fillRect(x, y, w, h);
      break;
    case 'rawImage':
      ctx.fillStyle = cssColor(it.color, it.texture ? 1 : 0.25);
      ctx.fillRect(x, y, w, h);
      if (it.texture) label(ctx, it.texture, x, y, w, h, 14, 'rgba(0,0,0,0.7)');
      break;
    case 'text':
      label(ctx, it.text, x, y, w, h, it.fontSize || 24, cssColor(it.color), it.alignment);
      break;
    case 'button':
      ctx.strokeStyle = it.interactable ? 'rgba(255,255,255,0.85)' : 'rgba(140,140,140,0.6)';
      ctx.lineWidth = 2;
      ctx.strokeRect(x + 1, y + 1, w - 2, h - 2);
      break;
    case 'dropdown':
      ctx.fillStyle = 'rgba(240,240,240,0.9)';
      ctx.fillRect(x, y, w, h);
      label(ctx, `${it.text} ▾`, x, y, w, h, 18, '#222', 'left');
      break;
  }
}

function banner(ctx, b, H) {
  const [x, y, w, h] = canvasRect(b.rect, H);
  ctx.fillStyle = b.format === 'mrec' ? '#2f4f6f' : '#3a3f8f';
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = '#cfd6ff';
  ctx.lineWidth = 1;
  ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  label(ctx, `${b.network} ${b.format === 'mrec' ? 'MREC' : 'banner'}`, x, y, w, h, Math.min(18, h * 0.5), '#fff');
}

function native(ctx, n, H) {
  if (!n.rect) return;
  const [x, y, w, h] = canvasRect(n.rect, H);
  ctx.strokeStyle = '#ffd166';
  ctx.lineWidth = 2;
  ctx.strokeRect(x, y, w, h);
  const size = Math.max(10, Math.min(22, h / 5));
  label(ctx, n.headline, x, y, w, h / 2, size, '#ffd166');
  label(ctx, `${n.advertiser} · ${n.callToAction}`, x, y + h / 2, w, h / 2, size * 0.8, '#ffe6a8');
}

function fullScreen(ctx, f, W, H) {
  ctx.fillStyle = 'rgb(12,14,30)';
  ctx.fillRect(0, 0, W, H);
  const name = { interstitial: 'Interstitial', rewarded: 'Rewarded video', appOpen: 'App-open ad' }[f.format] || f.format;
  label(ctx, `${f.network} ${name}`, 0, H * 0.35, W, 60, 44, '#ffffff');
  const extra = f.format === 'rewarded' ? (f.rewardPending ? ' · reward pending' : ' · reward earned') : '';
  label(ctx, `${f.secondsShown.toFixed(1)} s${extra}`, 0, H * 0.35 + 60, W, 40, 22, '#aab');
  const [x, y, w, h] = canvasRect(closeBox(W, H), H);
  ctx.fillStyle = '#eeeeee';
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = '#111';
  ctx.lineWidth = 4;
  ctx.beginPath();
  ctx.moveTo(x + w * 0.28, y + h * 0.28); ctx.lineTo(x + w * 0.72, y + h * 0.72);
  ctx.moveTo(x + w * 0.72, y + h * 0.28); ctx.lineTo(x + w * 0.28, y + h * 0.72);
  ctx.stroke();
}

export function drawOverlay(ctx, model) {
  const [W, H] = model.screen;
  ctx.clearRect(0, 0, W, H);
  for (const it of model.ui?.items || []) element(ctx, it, H);
  const ads = model.ads || {};
  for (const n of ads.natives || []) native(ctx, n, H);
  for (const b of ads.banners || []) banner(ctx, b, H);
  if (ads.fullScreen) fullScreen(ctx, ads.fullScreen, W, H);
}
