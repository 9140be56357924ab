// Figures of the browser page, measured in headless Chromium: the size of the page's files as a
// server sends them gzipped, the time from navigation to the first frame, and the CPU the page
// uses while the program waits for a key (at the title screen and at a question).
//
//   node bench/web_figures.mjs SITE EXAMPLES     (SITE: build-web/site or build/web/site)
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { findChromium, launchBrowser } from '../tests/web/devtools.mjs';

const [site, examples] = process.argv.slice(2);
const PAGE = ['index.html', 'page.js', 'quiz.js', 'quiz.wasm'];

let total = 0, totalGzip = 0;
for (const file of PAGE) {
  const bytes = readFileSync(join(site, file));
  const gzip = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGzip += gzip;
  console.log(`${file.padEnd(11)} ${String(bytes.length).padStart(8)} bytes, gzipped ${gzip}`);
}
console.log(`${'all'.padEnd(11)} ${String(total).padStart(8)} bytes, gzipped ${totalGzip}`);

const root = mkdtempSync(join(tmpdir(), 'quiz-figures-'));
for (const file of PAGE) copyFileSync(join(site, file), join(root, file));
for (const file of ['test', 'test1']) copyFileSync(join(examples, file), join(root, file));
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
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

const page = await launchBrowser(findChromium());
try {
  await page.send('Page.enable');
  await page.send('Network.enable');
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.send('Performance.enable');
  const firstFrames = [];
  for (let i = 0; i < 5; ++i) {
    await page.send('Page.navigate', { url });
    let frame = null;
    while (frame === null) {
      await sleep(20);
      frame = await page.evaluate('typeof QuizPage === "object" ? QuizPage.firstFrame : null');
    }
    firstFrames.push(frame);
  }
  firstFrames.sort((a, b) => a - b);
  console.log(`first frame after navigation: median ${firstFrames[2].toFixed(1)} ms ` +
              `(of ${firstFrames.map((t) => t.toFixed(0)).join(', ')})`);

  async function idle(what) {
    await sleep(1000);  // the load's own work is over
    await page.evaluate(`(() => { window.waitsSeen = 0; const wait = QuizPage.wait;
      QuizPage.wait = (ms) => { window.waitsSeen += 1; return wait(ms); }; })()`);
    const metric = async () => Object.fromEntries(
      (await page.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const before = await metric();
    const start = Date.now();
    await sleep(3000);
    const after = await metric();
    const seconds = (Date.now() - start) / 1000;
    const busy = after.TaskDuration - before.TaskDuration;
    const script = after.ScriptDuration - before.ScriptDuration;
    const waits = await page.evaluate('window.waitsSeen');
    console.log(`${what}: main thread busy ${(100 * busy / seconds).toFixed(2)} % ` +
                `(script ${(100 * script / seconds).toFixed(2)} %), ${waits} wake-ups in ` +
                `${seconds.toFixed(1)} s`);
  }
  await idle('waiting at the title screen');
  const enter = { type: 'keyDown', key: 'Enter', code: 'Enter', text: '\r',
                  windowsVirtualKeyCode: 13 };
  for (let i = 0; i < 2; ++i) {
    await page.send('Input.dispatchKeyEvent', enter);
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter' });
  }
  while (!(await page.evaluate('QuizPage.resting'))) await sleep(20);
  await sleep(500);
  await idle('waiting for an answer');
} finally {
  await page.close();
  server.close();
  rmSync(root, { recursive: true, force: true });
}
