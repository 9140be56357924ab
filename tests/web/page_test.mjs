// The browser page end to end, in headless Chromium: served from a folder with the sample test
// and its index (as a teacher would serve it), driven with keys over the DevTools protocol. After
// each step of keys the canvas must equal, pixel for pixel, the core's own screen for the same
// keys (from quiz_web_frames); every key must reach the program as its console code; a missing
// test and a break show their reports on the canvas, and the end leaves the final page.
//
//   node page_test.mjs SITE FRAMES_TOOL EXAMPLES INDEX_TOOL
// Exits with 77 (skipped) when there is no chromium or the page was not built.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';

import { findChromium, launchBrowser } from './devtools.mjs';

const [site, framesTool, examples, indexTool] = process.argv.slice(2);
const SKIP = 77;

function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(SKIP);
}

const chromium = findChromium();
if (!chromium) skip('no chromium (apt-get install chromium)');
if (!existsSync(join(site, 'quiz.wasm'))) skip(`no page in ${site} (emscripten missing?)`);

// ---- Keys: each step is a list of tokens (cN the character N, eN the extended code N, b
// Ctrl+Break, "wrong" a wrong answer that quiz_web_frames resolves), sent as DevTools events.
const CYRILLIC = { 169: ['й', 'KeyQ', 81] };
function keyEvents(token) {
  if (token === 'b') {
    return { type: 'rawKeyDown', key: 'Pause', code: 'Pause', modifiers: 2,
             windowsVirtualKeyCode: 19 };
  }
  const n = Number(token.slice(1));
  if (token[0] === 'e') {
    if (n >= 59 && n <= 68) {
      return { type: 'rawKeyDown', key: `F${n - 58}`, code: `F${n - 58}`,
               windowsVirtualKeyCode: 112 + n - 59 };
    }
    throw new Error(`no key for ${token}`);
  }
  const typed = (key, code, vk, text = key) => ({ type: 'keyDown', key, code, text,
                                                  unmodifiedText: text, windowsVirtualKeyCode: vk });
  if (n === 13) return typed('Enter', 'Enter', 13, '\r');
  if (n === 27) return { type: 'rawKeyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 };
  if (n === 32) return typed(' ', 'Space', 32);
  if (n >= 1 && n <= 26) {
    const letter = String.fromCharCode(96 + n);
    return { type: 'rawKeyDown', key: letter, code: `Key${letter.toUpperCase()}`, modifiers: 2,
             windowsVirtualKeyCode: 64 + n };
  }
  if (n >= 48 && n <= 57) return typed(String.fromCharCode(n), `Digit${n - 48}`, n);
  if (n >= 65 && n <= 90) {
    const letter = String.fromCharCode(n);
    return { ...typed(letter, `Key${letter}`, n), modifiers: 8 };  // with Shift
  }
  if (n >= 97 && n <= 122) {
    const letter = String.fromCharCode(n);
    return typed(letter, `Key${letter.toUpperCase()}`, n - 32);
  }
  if (CYRILLIC[n]) return typed(...CYRILLIC[n]);
  throw new Error(`no key for ${token}`);
}
// What the page's key log must show for a token: the event's kind and code.
function logged(token) {
  if (token === 'b') return { kind: 4, code: 0 };
  return { kind: token[0] === 'e' ? 1 : 0, code: Number(token.slice(1)) };
}

// ---- The served folder: the page's files, the sample test and the index the tool writes.
const root = mkdtempSync(join(tmpdir(), 'quiz-web-'));
for (const file of ['index.html', 'page.js', 'quiz.js', 'quiz.wasm']) {
  copyFileSync(join(site, file), join(root, file));
}
for (const file of ['test', 'test1']) copyFileSync(join(examples, file), join(root, file));
const indexed = spawnSync('bash', [indexTool, root], { encoding: 'utf8' });
if (indexed.status !== 0) throw new Error(`index tool: ${indexed.stderr}`);

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.txt': 'text/plain' };
const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = join(root, path === '/' ? 'index.html' : path);
  if (!file.startsWith(root) || !existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
  response.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

// ---- The canvas as colour numbers (base64, like quiz_web_frames).
const PALETTE = [[0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170],
                 [170, 85, 0], [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85],
                 [85, 255, 255], [255, 85, 85], [255, 85, 255], [255, 255, 85], [255, 255, 255]];
const READ_CANVAS = `(() => {
  const palette = ${JSON.stringify(PALETTE)};
  const colours = new Map(palette.map((c, i) => [(c[0] << 16) | (c[1] << 8) | c[2], i]));
  const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
  const numbers = new Uint8Array(d.length / 4);
  for (let i = 0; i < numbers.length; ++i) {
    const c = colours.get((d[4 * i] << 16) | (d[4 * i + 1] << 8) | d[4 * i + 2]);
    numbers[i] = c === undefined ? 255 : c;
  }
  let text = '';
  for (let i = 0; i < numbers.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, numbers.subarray(i, i + 0x8000));
  }
  return btoa(text);
})()`;

function describeDifference(expected, got) {
  const a = Buffer.from(expected, 'base64'), b = Buffer.from(got, 'base64');
  let count = 0, first = -1;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) {
      count += 1;
      if (first < 0) first = i;
    }
  }
  return `${count} pixels differ; the first at x=${first % 640}, y=${Math.floor(first / 640)}: ` +
         `expected colour ${a[first]}, canvas ${b[first]}`;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures += 1;
}

async function waitFor(page, expression, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(expression);
    if (value || Date.now() > until) return value;
    await sleep(20);
  }
}

// The canvas once the program rests (waits for a key with no deadline), as quiz_web_frames
// takes the core's screen; looked at again a few times in case the picture lags.
async function expectCanvas(page, frame, what) {
  let got;
  for (let attempt = 0; attempt < 5; ++attempt) {
    await waitFor(page, 'QuizPage.resting', 10000);
    got = await page.evaluate(READ_CANVAS);
    if (got === frame) break;
    await sleep(100);
  }
  check(got === frame, `${what}: the canvas equals the core's screen` +
                       (got === frame ? '' : ` (${describeDifference(frame, got)})`));
}

// The rising sweep of a wrong answer as the page scheduled it on the audio clock: 19 square
// waves of the console's pitches, each exactly its number of tone steps, at the program's times
// on one fixed mapping to the audio clock, so that the tones the program put back to back (all,
// unless the page woke too late for the tone channel) sound back to back.
async function checkSweep(page) {
  const log = JSON.parse(await page.evaluate('JSON.stringify(QuizPage.audio.log)'));
  if (process.env.QUIZ_WEB_DEBUG) console.log(JSON.stringify(log));
  const sweep = log.slice(-19);
  const STEP = 2048 / 1193182;
  const halfEven = (v) => {
    const whole = Math.floor(v), fraction = v - whole;
    return fraction > 0.5 || (fraction === 0.5 && whole % 2 !== 0) ? whole + 1 : whole;
  };
  const problems = [];
  let joined = 0;
  for (let i = 0; i < 19; ++i) {
    const f = 440 + 20 * i, tone = sweep[i];
    if (!tone) {
      problems.push(`tone ${f} Hz missing`);
      break;
    }
    const n = halfEven(22 * Math.fround(f / 1000));
    const seconds = (n + Math.floor(n / 2)) * STEP;
    if (Math.abs(tone.pitch - 1193182 / Math.floor(1193180 / f)) > 1e-9) {
      problems.push(`${f} Hz sounds at ${tone.pitch} Hz`);
    }
    if (Math.abs(tone.end - tone.start - seconds) > 1e-6) {
      problems.push(`${f} Hz lasts ${tone.end - tone.start} s, not ${seconds} s`);
    }
    if (Math.abs(tone.start - tone.startMs / 1000 - (sweep[0].start - sweep[0].startMs / 1000)) >
        1e-6) {
      problems.push(`${f} Hz is placed off the program's time`);
    }
    if (i > 0 && tone.startMs === sweep[i - 1].endMs) {
      joined += 1;
      if (Math.abs(tone.start - sweep[i - 1].end) > 1e-6) {
        problems.push(`a gap or overlap before ${f} Hz`);
      }
    }
  }
  check(problems.length === 0, 'the wrong-answer sweep is scheduled on the audio clock, each ' +
                               `tone its exact length (${joined} of 18 back to back) ` +
                               problems.join('; '));
}

async function runScenario(page, name, testDir, steps, labels, afterStep = {}, beforeKeys = null) {
  const tool = spawnSync(framesTool, [testDir, ...steps.map((s) => s.join(','))],
                         { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (tool.status !== 0) throw new Error(`quiz_web_frames: ${tool.stderr}`);
  const expected = JSON.parse(tool.stdout);
  await page.send('Page.navigate', { url: `${url}?${name}` });
  const firstFrame = await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000);
  check(firstFrame, `${name}: the page shows its first frame`);
  if (beforeKeys) await beforeKeys(page);
  const sent = [];
  for (let i = 0; i < expected.frames.length; ++i) {
    const { keys, frame } = expected.frames[i];
    for (const token of keys) {
      const event = keyEvents(token);
      await page.send('Input.dispatchKeyEvent', event);
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: event.key, code: event.code,
                                                  modifiers: event.modifiers,
                                                  windowsVirtualKeyCode: event.windowsVirtualKeyCode });
      sent.push(token);
    }
    // The next keys go once the program waits for them, as in quiz_web_frames (the key prompt
    // of a report, for one, drops the keys typed during its pause).
    await expectCanvas(page, frame, `${name}: ${labels[i]}`);
    if (afterStep[i]) await afterStep[i](page);
  }
  // The keys that end the program come after the last rest.
  if (expected.ended) {
    for (const token of steps[steps.length - 1]) {
      const event = keyEvents(token);
      await page.send('Input.dispatchKeyEvent', event);
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: event.key, code: event.code });
      sent.push(token);
    }
    const ended = await waitFor(page, 'document.body.classList.contains("ended")', 5000);
    check(ended, `${name}: the end leaves the final page`);
  }
  const log = await page.evaluate('JSON.stringify(QuizPage.keyLog)');
  check(log === JSON.stringify(sent.map(logged)),
        `${name}: every key arrives as its console code` + (log === JSON.stringify(sent.map(logged)) ? '' : ` (${log})`));
  return page;
}

const page = await launchBrowser(chromium);
try {
  await page.send('Page.enable');
  await page.send('Runtime.enable');
  page.on((message) => {
    if (message.method === 'Runtime.exceptionThrown') {
      check(false, `no script error (${JSON.stringify(message.params.exceptionDetails).slice(0, 300)})`);
    }
  });
  const enter = 'c13', z = 'c122';
  await runScenario(page, 'run', examples,
                    [[enter, enter], ['wrong'], ['c32', ...Array(29).fill(z)]],
                    ['the title', 'a question', 'the wrong-answer notice', 'the results'],
                    { 2: checkSweep });
  // At the title: a Cyrillic letter, Ctrl+A, F1, then Esc clears the line.
  const nosuch = [...'nosuch'].map((c) => `c${c.charCodeAt(0)}`);
  await runScenario(page, 'missing', examples,
                    [['c169', 'c1', 'e59', 'c27', enter], [...nosuch, enter], ['c32']],
                    ['the title', 'the test prompt', 'the report of a missing test']);
  const finalReport = await page.evaluate('document.getElementById("report").textContent');
  check(/^File not found in line 60 of module QUIZ +at address [0-9A-F]{4}:[0-9A-F]{4}/.test(finalReport.trim()),
        `missing: the final page repeats the report (${JSON.stringify(finalReport)})`);
  await runScenario(page, 'break', examples, [[enter, enter], ['b'], ['c32']],
                    ['the title', 'a question', 'the break report']);
  // Test files picked from the disk take the served folder's place: MINE is found there only.
  const mine = join(root, 'picked');
  mkdirSync(mine);
  copyFileSync(join(examples, 'test'), join(mine, 'mine'));
  copyFileSync(join(examples, 'test1'), join(mine, 'mine1'));
  const pickFiles = async (page) => {
    const { root: documentNode } = await page.send('DOM.getDocument', {});
    const { nodeId } = await page.send('DOM.querySelector', { nodeId: documentNode.nodeId,
                                                              selector: '#files' });
    await page.send('DOM.setFileInputFiles', { nodeId, files: [join(mine, 'mine'),
                                                                join(mine, 'mine1')] });
    const shown = await waitFor(page, 'document.getElementById("source").textContent.includes("mine1")', 5000);
    check(shown, 'picked: the page names the picked files');
  };
  const typedMine = [...'MINE'].map((c) => `c${c.charCodeAt(0)}`);
  await runScenario(page, 'picked', mine, [[enter, ...typedMine, enter]],
                    ['the title', 'a question of the picked test'], {}, pickFiles);
} finally {
  await page.close();
  server.close();
  rmSync(root, { recursive: true, force: true });
}
console.log(failures === 0 ? 'all passed' : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
