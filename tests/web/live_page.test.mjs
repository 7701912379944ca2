// The live page in a real browser: headless Chromium driven by puppeteer-core, against
// `escape-sim --serve` on a free port. Run by scripts/run_web_tests.sh (ESCAPE_SIM names the program).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'web/package.json'));
const puppeteer = require('puppeteer-core');
const sim = process.env.ESCAPE_SIM || path.join(root, 'build/default/escape-sim');
const scenario = path.join(root, 'tests/web/live.scenario.json');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'escape-live-'));
const recordFile = path.join(work, 'recorded.scenario.json');

let server, base, browser, page, cdp;
let stdout = '';

const LOG_LINE = /^\s*\d+\.\d{3}s\s+f\d+\s{2}\S/;
const logLines = (text) => text.split('\n').filter((l) => LOG_LINE.test(l));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
const state = async (object) =>
  (await fetch(`${base}/state${object ? `?object=${encodeURIComponent(object)}` : ''}`)).json();
const logged = (text) => until(`log line "${text}"`, () => stdout.split('\n').some((l) => l.endsWith(`  ${text}`)));

// Page coordinates of a screen point (pixels, bottom-left origin).
async function pagePoint(x, y) {
  return page.evaluate((x, y) => {
    const r = document.getElementById('overlay').getBoundingClientRect();
    const [W, H] = window.__live.model.screen;
    return { x: r.left + (x / W) * r.width, y: r.top + ((H - y) / H) * r.height };
  }, x, y);
}
async function touch(type, points) {
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, id) => ({ ...p, id })) });
}

before(async () => {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-proxy-server', '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader', `--user-data-dir=${path.join(work, 'profile')}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // The browser first: the session's clock starts with the server.
  browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900, hasTouch: true });
  cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: work }).catch(() =>
    cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: work }));

  server = spawn(sim, ['--serve', '--port', '0', '--record', recordFile, scenario], { stdio: ['ignore', 'pipe', 'pipe'] });
  server.stdout.on('data', (d) => { stdout += d; });
  let status = '';
  base = await new Promise((resolve, reject) => {
    server.stderr.on('data', (d) => {
      status += d;
      const m = status.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve(`http://127.0.0.1:${m[1]}`);
    });
    server.on('exit', (code) => reject(new Error(`escape-sim --serve ended (${code}): ${status}`)));
  });
  await page.goto(base, { waitUntil: 'load' });
  await page.waitForFunction(() => window.__live.frames > 0 && window.__live.rendered > 0);
});

after(async () => {
  await browser?.close();
  if (server && server.exitCode === null) server.kill('SIGKILL');
  // KEEP_WEB_TEST=1 keeps the browser profile, the screenshot and the recordings to look at.
  if (!process.env.KEEP_WEB_TEST) fs.rmSync(work, { recursive: true, force: true });
});

test('the next interstitial is set from the controls and its request fails', async () => {
  // AdMob asks for its first interstitial once it has initialised, 8 s into the session.
  assert.ok((await state()).time < 7, 'the page came up too late to script the first request');
  await page.select('#adNetwork', 'admob');
  await page.select('#adFormat', 'interstitial');
  await page.select('#adOutcome', 'fail');
  await page.click('#adSet');
  await logged('interstitial ad failed to load_Admob an ad with error : No fill');
});

test('tapping the close box of the app-open ad closes it', async () => {
  await until('the app-open ad', async () => (await state()).onScreen === 'appOpen');
  await page.waitForFunction(() => window.__live.model.ads.fullScreen?.format === 'appOpen');
  const [W, H] = await page.evaluate(() => window.__live.model.screen);
  const s = Math.max(44, Math.round(Math.min(W, H) * 0.08));
  const p = await pagePoint(W - 16 - s / 2, H - 16 - s / 2);
  await page.touchscreen.tap(p.x, p.y);
  await logged('App open ad full screen content closed.');
  assert.equal((await state()).onScreen, 'none');
});

test('Escape is the back button: it closes the no-ads offer', async () => {
  assert.equal((await state('Canvas/NoAdsPopup')).object.active, true);
  await page.keyboard.press('Escape');
  await until('the offer to close', async () => (await state('Canvas/NoAdsPopup')).object.active === false);
});

test('in the game scene the 3D view and the overlay draw', async () => {
  await page.select('#scene', '1');
  await page.click('#load');
  await until('the game scene', async () => (await state()).scene === 1);
  await page.waitForFunction(() => window.__live.model.scene === 'Game' && window.__live.model.world.items.length > 0);
  await sleep(300);
  await page.screenshot({ path: path.join(work, 'page.png') });
  const px = await page.evaluate(() => {
    const colours = window.__live.colours3d();
    // The overlay: the on-screen stick's base sits at (200, 200) from the bottom left.
    const ov = document.getElementById('overlay');
    const o = ov.getContext('2d').getImageData(200, ov.height - 200, 1, 1).data;
    return { colours, overlayAlpha: o[3] };
  });
  assert.ok(px.colours > 8, `the 3D view is flat (${px.colours} colours)`);
  assert.ok(px.overlayAlpha > 0, 'the stick is not drawn');
});

test('dragging the on-screen stick north-west walks the player north-west', async () => {
  const start = (await state('Player')).object.position;
  const from = await pagePoint(200, 200), to = await pagePoint(160, 240);
  await touch('touchStart', [from]);
  for (let i = 1; i <= 8; i++) {
    await touch('touchMove', [{ x: from.x + ((to.x - from.x) * i) / 8, y: from.y + ((to.y - from.y) * i) / 8 }]);
    await sleep(20);
  }
  await sleep(700);
  await touch('touchEnd', []);
  const end = (await state('Player')).object.position;
  assert.ok(end[0] < start[0] - 0.1, `x went from ${start[0]} to ${end[0]}`);
  assert.ok(end[2] > start[2] + 0.1, `z went from ${start[2]} to ${end[2]}`);
});

test('the saved session and the recording replay the live log line for line', async () => {
  await page.click('#save');
  const saved = path.join(work, 'session.scenario.json');
  await until('the download', () => fs.existsSync(saved) && fs.statSync(saved).size > 0);
  await sleep(200);
  server.kill('SIGINT');
  await new Promise((r) => (server.exitCode !== null ? r() : server.on('exit', r)));
  assert.equal(server.exitCode, 0);

  const replay = (file) => {
    const r = spawnSync(sim, [file], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return logLines(r.stdout);
  };
  const liveLines = logLines(stdout);
  assert.deepEqual(replay(recordFile), liveLines);
  // The download was taken earlier: it replays the session up to its last frame.
  const frames = JSON.parse(fs.readFileSync(saved, 'utf8')).steps.at(-1).frame;
  const frameOf = (l) => Number(l.match(/f(\d+)/)[1]);
  assert.deepEqual(replay(saved), liveLines.filter((l) => frameOf(l) <= frames));
});
