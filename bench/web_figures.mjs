// Figures of the browser page, measured in headless Chromium: the size of the page's files as a
// server sends them gzipped (and of the page as one file, quiz-make --page), the time from
// navigation to the first frame that shows the title, the page's main thread while the program
// waits, and the CPU of all the browser's processes together (renderer, audio, GPU, browser)
// while the program waits for a key: at the title before any key, at the title after the first
// key (the audio has started), and at a question after the wrong-answer sweep, with the audio
// still running (it keeps running between a test's tones) and once it sleeps after its quiet
// time, each beside a static page in the same browser. The aim for the last: at most 0.3 % of
// a core above the static page. The browser itself still works for about 3 s on its own side
// of the audio stream after the audio sleeps, so that is measured from SETTLE seconds on. The
// same first frame and waiting question in Firefox ESR, where puppeteer-core is installed.
//
//   node bench/web_figures.mjs SITE EXAMPLES [SECONDS [SETTLE [QUIZ_MAKE [NODE_MODULES]]]]
// SITE: build/web/site; SECONDS of each CPU measurement (10 by default), SETTLE 5 by default;
// QUIZ_MAKE the program that writes the one file; NODE_MODULES where puppeteer-core is. The
// suite runs it short: there the quiet time is cut short rather than waited out.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync,
         writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { findChromium, launchBrowser, treeCpuSeconds } from '../tests/web/devtools.mjs';

const [site, examples, secondsArg, settleArg, quizMake, modules] = process.argv.slice(2);
const SECONDS = Number(secondsArg || 10);
const SETTLE = Number(settleArg || 5);
const SHORT = SECONDS < 10;
// Without a browser or a page there is nothing to measure: 77, which the suite counts as skipped.
const chromium = findChromium();
if (!chromium || !existsSync(join(site, 'quiz.wasm'))) {
  console.log(`skipped: ${chromium ? `no page in ${site}` : 'no chromium'}`);
  process.exit(77);
}
const PAGE = readdirSync(site).sort();

let total = 0, totalGzip = 0;
for (const file of PAGE) {
  const bytes = readFileSync(join(site, file));
  const gzip = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGzip += gzip;
  console.log(`${file.padEnd(21)} ${String(bytes.length).padStart(8)} bytes, gzipped ${gzip}`);
}
console.log(`${'all'.padEnd(21)} ${String(total).padStart(8)} bytes, gzipped ${totalGzip}`);
if (quizMake) {
  const folder = mkdtempSync(join(tmpdir(), 'quiz-one-'));
  const made = spawnSync(quizMake, ['--page', resolve(examples, 'capitals.csv'), join(folder, 'one.html')],
                         { encoding: 'utf8', env: { ...process.env, QUIZ_PAGE_DIR: site } });
  if (made.status === 0) {
    const bytes = readFileSync(join(folder, 'one.html'));
    console.log(`${'one file (--page)'.padEnd(21)} ${String(bytes.length).padStart(8)} bytes, ` +
                `gzipped ${gzipSync(bytes, { level: 9 }).length}`);
  } else {
    console.log(`quiz-make --page: ${made.stderr.trim()}`);
  }
  rmSync(folder, { recursive: true, force: true });
}

const root = mkdtempSync(join(tmpdir(), 'quiz-figures-'));
for (const file of PAGE) copyFileSync(join(site, file), join(root, file));
for (const file of ['test', 'test1']) copyFileSync(join(examples, file), join(root, file));
writeFileSync(join(root, 'index.txt'), 'test\ntest1\n');
writeFileSync(join(root, 'static.html'),
              '<!doctype html><title>Static</title><p>A page that does nothing.</p>');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.png': 'image/png', '.ico': 'image/x-icon',
                '.webmanifest': 'application/manifest+json' };
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://x').pathname;
  const file = path === '/' ? 'index.html' : path;
  try {
    const bytes = readFileSync(join(root, file));
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'text/plain' });
    response.end(bytes);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const page = await launchBrowser(chromium);
let failed = false;
try {
  await page.send('Page.enable');
  await page.send('Network.enable');
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.send('Performance.enable');
  const until = async (expression, ms = 10000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = await page.evaluate(expression);
      if (value || Date.now() > end) return value;
      await sleep(20);
    }
  };
  const firstFrames = [];
  for (let i = 0; i < (SHORT ? 1 : 5); ++i) {
    await page.send('Page.navigate', { url });
    firstFrames.push(await until('typeof QuizPage === "object" && QuizPage.firstFrame'));
  }
  firstFrames.sort((a, b) => a - b);
  console.log(`chromium: the title's first frame after navigation: median ` +
              `${firstFrames[firstFrames.length >> 1].toFixed(1)} ms ` +
              `(of ${firstFrames.map((t) => t.toFixed(0)).join(', ')})`);

  // The CPU of every process of the browser over SECONDS, in % of one core, and the page's
  // main thread over the same time.
  async function cpu(what, settle = 1, span = SECONDS) {
    await sleep(settle * 1000);  // the load's (or the key's) own work is over
    const metric = async () => Object.fromEntries(
      (await page.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const before = await metric();
    const cpuBefore = treeCpuSeconds(page.pid);
    const start = Date.now();
    await sleep(span * 1000);
    const cpuAfter = treeCpuSeconds(page.pid);
    const after = await metric();
    const seconds = (Date.now() - start) / 1000;
    const all = cpuBefore === null ? NaN : 100 * (cpuAfter - cpuBefore) / seconds;
    const busy = 100 * (after.TaskDuration - before.TaskDuration) / seconds;
    const audio = await page.evaluate('typeof QuizPage === "object" && QuizPage.audio.context ' +
                                      '? QuizPage.audio.context.state : "none"');
    console.log(`${what}: all processes ${all.toFixed(2)} % of a core, main thread ` +
                `${busy.toFixed(2)} %, audio ${audio} (${seconds.toFixed(1)} s)`);
    return all;
  }
  const key = async (key, code, text = key) => {
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text,
                                                windowsVirtualKeyCode: key.charCodeAt(0) });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code });
  };
  const enter = () => key('Enter', 'Enter', '\r');
  const rest = () => until('QuizPage.resting');

  await page.send('Page.navigate', { url });
  await until('typeof QuizPage === "object" && QuizPage.resting');
  // The first load also fills the offline copy: it is over by then.
  await cpu('the title before any key', SETTLE);
  // A key that the title's line editor takes, and takes back: the audio starts with it.
  await key('a', 'KeyA');
  await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Backspace',
                                              code: 'Backspace', windowsVirtualKeyCode: 8 });
  await rest();
  await cpu('the title after the first key', SETTLE);
  await enter();
  await rest();
  await enter();
  await rest();
  // Answer 1 until an answer is wrong: its sweep, then a key for the notice, then the question.
  let swept = false;
  for (let i = 0; i < 10 && !swept; ++i) {
    const before = await page.evaluate('QuizPage.audio.log.length');
    await key('1', 'Digit1');
    await sleep(300);
    await rest();
    swept = await page.evaluate(`QuizPage.audio.log.slice(${before}).some((t) => t.pitch > 430 &&
                                                                         t.pitch < 450)`);
    if (swept) {
      await key(' ', 'Space');
      await rest();
    }
  }
  if (!swept) throw new Error('no wrong answer in 10 questions');
  const awake = await page.evaluate('QuizPage.audio.context.state');
  if (awake !== 'running') throw new Error(`the audio ${awake} right after the sweep`);
  await cpu('a question after a sweep, the audio awake', 0);
  // The quiet time (15 s) waited out, or cut short in a short run.
  if (SHORT) await page.evaluate('QuizPage.audio.setQuiet(100)');
  if (!await until('QuizPage.audio.sleeping', 30000)) throw new Error('the audio never slept');
  await cpu(`a question after a sweep, the audio asleep, its first ${SETTLE} s`, 0, SETTLE);
  const question = await cpu('a question after a sweep, the audio asleep', 0);
  const state = await page.evaluate('QuizPage.audio.context.state');
  if (state !== 'suspended') throw new Error(`the audio ${state} at the question`);
  // The static page last, when the browser's own start and the quiz's audio are long over.
  await page.send('Page.navigate', { url: `${url}static.html` });
  const still = await cpu('a static page', SETTLE);
  const above = question - still;
  console.log(`a question after a sweep: ${above.toFixed(2)} % of a core above the static ` +
              `page (aim: at most 0.30 %)`);
} catch (error) {
  console.error(`web_figures: ${error.message}`);
  failed = true;
} finally {
  await page.close();
}

// ---- Firefox ESR: the title's first frame and a waiting question, with no sound device.
const firefox = ['/usr/bin/firefox-esr', '/usr/bin/firefox'].find((path) => existsSync(path));
let puppeteer = null;
try {
  if (modules && firefox) {
    const found = createRequire(join(resolve(modules), 'x.js')).resolve('puppeteer-core');
    puppeteer = (await import(pathToFileURL(found))).default;
  }
} catch {
  puppeteer = null;
}
if (!puppeteer) {
  console.log('firefox: not measured (no firefox-esr or no puppeteer-core)');
} else {
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox,
                                           headless: true, protocol: 'webDriverBiDi' });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1024 });
    const firstFrames = [];
    for (let i = 0; i < (SHORT ? 1 : 5); ++i) {
      await page.goto(`${url}?firefox${i}`);
      await page.waitForFunction('typeof QuizPage === "object" && QuizPage.firstFrame',
                                 { timeout: 10000, polling: 20 });
      firstFrames.push(await page.evaluate('QuizPage.firstFrame'));
    }
    firstFrames.sort((a, b) => a - b);
    console.log(`firefox: the title's first frame after navigation: median ` +
                `${firstFrames[firstFrames.length >> 1].toFixed(1)} ms ` +
                `(of ${firstFrames.map((t) => t.toFixed(0)).join(', ')})`);
    await page.waitForFunction('QuizPage.resting', { polling: 20 });
    await page.keyboard.press('Enter');
    await page.waitForFunction('QuizPage.resting', { polling: 20 });
    await page.keyboard.press('Enter');
    await sleep(300);
    await page.waitForFunction('QuizPage.resting', { polling: 20 });
    const pid = browser.process().pid;
    const measure = async () => {
      await sleep(SETTLE * 1000);
      const before = treeCpuSeconds(pid), start = Date.now();
      await sleep(SECONDS * 1000);
      const seconds = (Date.now() - start) / 1000;
      return [before === null ? NaN : 100 * (treeCpuSeconds(pid) - before) / seconds, seconds];
    };
    const [all, seconds] = await measure();
    const audio = await page.evaluate('QuizPage.audio.context ? QuizPage.audio.context.state : "none"');
    console.log(`firefox: a waiting question: all processes ${all.toFixed(2)} % of a core, ` +
                `audio ${audio} (${seconds.toFixed(1)} s)`);
    await page.goto(`${url}static.html`);
    const [still] = await measure();
    console.log(`firefox: a static page: all processes ${still.toFixed(2)} % of a core; the ` +
                `question ${(all - still).toFixed(2)} % above it`);
  } catch (error) {
    console.error(`web_figures (firefox): ${error.message}`);
    failed = true;
  } finally {
    await browser.close();
  }
}
server.close();
rmSync(root, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
