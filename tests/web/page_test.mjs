// The browser page end to end, in headless Chromium: served from a folder with the sample test
// and its index (as a teacher would serve it), driven with keys over the DevTools protocol. After
// each step of keys the canvas must equal, pixel for pixel, the core's own screen for the same
// keys (from quiz_web_frames); every key must reach the program as its console code; a missing
// test and a break show their reports on the canvas, and the end leaves the final page. The page
// says the screen's text to screen readers (the accessibility tree), plays by touch on a phone's
// screen, has its icon and manifest, sleeps its audio while quiet, and starts again offline.
//
// Opened from the disk, the page says what to do, and the page as one file (quiz-make --page)
// plays a test. The page's words follow the browser's language; below one device pixel per
// console pixel the picture is averaged down; in a phone's landscape it takes the height, the
// keys beside it.
//
//   node page_test.mjs SITE FRAMES_TOOL EXAMPLES INDEX_TOOL QUIZ_MAKE
// Exits with 77 (skipped) when there is no chromium or the page was not built.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { averagedDown, check, checkLandscape, checkSweep, DISK_REFUSAL, expectCanvas, finish,
         makeOneFile, READ_RGB, servedFolder, serveFolder, skip, skipWithoutPage, sleep,
         waitFor } from './checks.mjs';
import { findChromium, launchBrowser } from './devtools.mjs';

const [site, framesTool, examples, indexTool, quizMake] = process.argv.slice(2);

const chromium = findChromium();
if (!chromium) skip('no chromium (apt-get install chromium)');
skipWithoutPage(site);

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
const root = servedFolder('web', site, examples, indexTool);
// With the network cut, the server drops every connection unanswered.
let networkCut = false;
const { server, url } = await serveFolder(root, () => networkCut);

// The audio state at a rest: `asleep` it is suspended for quiet, otherwise it runs.
async function checkAudio(page, asleep, what) {
  const expression = `(() => { const a = QuizPage.audio, c = a.context;
    return c !== null && c.state === ${asleep ? "'suspended'" : "'running'"} &&
           a.sleeping === ${asleep} && c.state; })()`;
  const state = await waitFor(page, expression, 3000);
  const want = asleep ? 'suspended' : 'running';
  check(state === want, `${what}: the audio context is ${want} (${state})`);
}
// Sleeps the audio at once (as after a long quiet time), then makes its wake-up slow (resumed
// after 150 ms, as a device may be) or never (no device).
async function sleepAudio(page, wakeUp) {
  await page.evaluate('QuizPage.audio.setQuiet(50)');
  await checkAudio(page, true, 'asleep after its quiet time');
  await page.evaluate(`(() => { QuizPage.audio.setQuiet(15000);
    const resume = AudioContext.prototype.resume;
    AudioContext.prototype.resume = ${wakeUp === 'slow'
      ? `function () { return new Promise((done) => setTimeout(done, 150)).then(() => resume.call(this)); }`
      : '() => new Promise(() => {})'}; })()`);
}

// ---- What a screen reader hears: the names in the accessibility tree, in the tree's order.
async function spokenNames(page) {
  const { nodes } = await page.send('Accessibility.getFullAXTree', {});
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const names = [];
  const visit = (node) => {
    if (!node) return;
    if (!node.ignored && node.name && node.name.value) names.push(node.name.value);
    for (const child of node.childIds || []) visit(byId.get(child));
  };
  visit(nodes[0]);
  return names;
}

// The question and its candidates as the core's rows show them: ">question" at row 3 and
// "1>", "2>", "3>" at column 2 of the rows below.
function questionOnRows(rows) {
  if (!rows[2] || !rows[2].startsWith(' >')) return null;
  const candidates = [];
  for (const row of rows.slice(3)) {
    const label = row.match(/^ ([123])>(.*)$/);
    if (label && Number(label[1]) === candidates.length + 1) candidates.push(label[2].trimEnd());
  }
  if (candidates.length !== 3) return null;
  return { question: rows[2].slice(2).trimEnd(), candidates };
}

// At a question: the live region's question and, after it, the three candidates in order.
async function checkQuestionSpoken(page, rows, what) {
  const expected = questionOnRows(rows);
  if (!expected) {
    check(false, `${what}: the core's screen shows a question`);
    return;
  }
  const names = await spokenNames(page);
  const at = names.findIndex((name) => /^Question \d+ of \d+: /.test(name) &&
                                        name.endsWith(`: ${expected.question}`));
  let last = at, inOrder = at >= 0;
  for (const candidate of expected.candidates) {
    const found = names.indexOf(candidate, last + 1);
    if (found < 0) inOrder = false;
    last = found;
  }
  const live = await page.evaluate(`document.getElementById('question').getAttribute('aria-live')`);
  check(inOrder && live === 'polite',
        `${what}: a screen reader hears the question and its candidates in order` +
        (inOrder ? '' : ` (${JSON.stringify(names.slice(0, 40))})`));
}

async function runScenario(page, name, testDir, steps, labels, afterStep = {}, beforeKeys = null,
                           address = `${url}?${name}`) {
  const tool = spawnSync(framesTool, [testDir, ...steps.map((s) => s.join(','))],
                         { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (tool.status !== 0) throw new Error(`quiz_web_frames: ${tool.stderr}`);
  const expected = JSON.parse(tool.stdout);
  await page.send('Page.navigate', { url: address });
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
    if (expected.frames[i].question) {
      await checkQuestionSpoken(page, expected.frames[i].rows, `${name}: ${labels[i]}`);
    }
    if (afterStep[i]) await afterStep[i](page, expected.frames[i]);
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

// ---- The icon and the manifest: served, declared by the page, the manifest naming the icons.
async function checkIconAndManifest(page) {
  const got = async (path) => {
    const response = await fetch(new URL(path, url));
    return { ok: response.ok, type: response.headers.get('content-type'),
             bytes: Buffer.from(await response.arrayBuffer()) };
  };
  const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47]);
  const favicon = await got('favicon.ico');
  check(favicon.ok && favicon.bytes.readUInt32LE(0) === 0x10000 &&
        favicon.bytes.subarray(22, 26).equals(PNG), 'the favicon is served, an icon file');
  const declared = JSON.parse(await page.evaluate(`JSON.stringify({
    icons: [...document.querySelectorAll('link[rel~=icon], link[rel=apple-touch-icon]')]
      .map((link) => new URL(link.href).pathname),
    manifest: document.querySelector('link[rel=manifest]')?.getAttribute('href') })`));
  check(declared.icons.includes('/favicon.ico') && declared.icons.includes('/icon-192.png'),
        `the page declares its icons (${declared.icons.join(', ')})`);
  let manifest = null;
  try {
    manifest = JSON.parse((await got(declared.manifest || 'none')).bytes.toString('utf8'));
  } catch (error) {
    check(false, `the manifest is JSON (${error.message})`);
    return;
  }
  const sizes = [];
  for (const icon of manifest.icons || []) {
    const file = await got(icon.src);
    const side = file.bytes.subarray(0, 4).equals(PNG) ? file.bytes.readUInt32BE(16) : 0;
    if (file.ok && `${side}x${side}` === icon.sizes) sizes.push(icon.sizes);
  }
  check(manifest.name === 'Quiz' && manifest.display === 'standalone' &&
        manifest.theme_color && manifest.background_color &&
        sizes.includes('192x192') && sizes.includes('512x512'),
        `the manifest names the quiz, standalone, its colours and its icons (${sizes.join(', ')})`);
}

// ---- Touch: a phone's screen (390 x 844 CSS pixels at 3 device pixels each) with touch only.
// The on-screen keys, the device keyboard's text (typed into the focused field, an input
// method's composition too) and taps on the picture play a question through.
async function tap(page, x, y) {
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}
async function tapElement(page, selector) {
  const box = JSON.parse(await page.evaluate(`JSON.stringify(
    document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect())`));
  await tap(page, box.x + box.width / 2, box.y + box.height / 2);
}
// A tap in the middle of a text row (from 1) of the picture.
async function tapRow(page, row) {
  const box = JSON.parse(await page.evaluate(
    `JSON.stringify(document.getElementById('screen').getBoundingClientRect())`));
  await tap(page, box.x + box.width / 2, box.y + (row - 0.5) * box.height / 30);
}
const CP866 = new TextDecoder('ibm866');
const cyrillicTokens = (text) => [...text].map((c) => {
  for (let b = 128; b < 256; ++b) if (CP866.decode(Uint8Array.of(b)) === c) return `c${b}`;
  throw new Error(`no CP866 byte for ${c}`);
});
// The row on the core's screen of the candidate whose digit the next rest was reached by.
function candidateRow(rows, next) {
  const digit = Number(next.keys[0].slice(1)) - 48;
  return rows.findIndex((row) => row.startsWith(` ${digit}>`)) + 1;
}

async function playByTouch(page) {
  await page.send('Emulation.setDeviceMetricsOverride',
                  { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const steps = [
    // At the title: typed text, Backspace and Esc from the key row, then Cyrillic composed by
    // an input method, and Enter.
    { keys: ['c97', 'c98', 'c8', 'c27', ...cyrillicTokens('Привет'), 'c169', 'c13'],
      act: async (page) => {
        await tapElement(page, '#keyboard');
        const focused = await page.evaluate('document.activeElement.id');
        check(focused === 'typing', `touch: Keyboard focuses the typing field (${focused})`);
        await page.send('Input.insertText', { text: 'ab' });
        await tapElement(page, '#keys [data-key=Backspace]');
        await tapElement(page, '#keys [data-key=Escape]');
        await page.send('Input.insertText', { text: 'Привет' });
        await page.send('Input.imeSetComposition', { text: 'й', selectionStart: 1,
                                                     selectionEnd: 1 });
        await page.send('Input.insertText', { text: 'й' });
        await tapElement(page, '#keys [data-key=Enter]');
      } },
    { keys: ['c13'], act: (page) => tapElement(page, '#keys [data-key=Enter]') },
    { keys: ['wrong'], act: (page, rest, next) => tapRow(page, candidateRow(rest.rows, next)) },
    { keys: ['c32'], act: (page) => tapRow(page, 15) },  // any key: anywhere on the picture
    // The right answer from the 1, 2, 3 row.
    { keys: ['right'], act: async (page, rest, next) => {
      const digit = Number(next.keys[0].slice(1)) - 48;
      const box = JSON.parse(await page.evaluate(`JSON.stringify(
        document.querySelector('#answers [data-key="${digit}"]').getBoundingClientRect())`));
      check(box.height >= 48 && box.width >= 48,
            `touch: the answer ${digit} is a big key (${box.width.toFixed(0)} x ${box.height.toFixed(0)})`);
      await tapElement(page, `#answers [data-key="${digit}"]`);
    } },
    { keys: ['c113'], act: (page) => tapElement(page, '#keys [data-key=q]') },  // back to the title
  ];
  const labels = ['the title', 'the test prompt', 'a question', 'the wrong-answer notice',
                  'the next question', 'the next question after it', 'the title again'];
  const tool = spawnSync(framesTool, [examples, ...steps.map((step) => step.keys.join(','))],
                         { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (tool.status !== 0) throw new Error(`quiz_web_frames: ${tool.stderr}`);
  const expected = JSON.parse(tool.stdout);
  await page.send('Page.navigate', { url: `${url}?touch` });
  check(await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000),
        'touch: the page shows its first frame');
  const keyRow = JSON.parse(await page.evaluate(`JSON.stringify({
    shown: getComputedStyle(document.getElementById('keys')).display !== 'none',
    canvas: document.getElementById('screen').getBoundingClientRect().width })`));
  const names = await spokenNames(page);
  const buttons = ['Enter', 'Esc', 'Backspace', 'Q', 'Keyboard'];
  check(keyRow.shown && buttons.every((name) => names.includes(name)),
        `touch: the key row shows, its buttons named ${buttons.join(', ')}`);
  // 640 pixels on 1,170 device pixels: the fraction that fills the width, not 1.
  check(Math.abs(keyRow.canvas - 390) < 1, `touch: the picture fills the width (${keyRow.canvas})`);
  const sent = [];
  for (let i = 0; i < expected.frames.length; ++i) {
    const { frame, rows } = expected.frames[i];
    await expectCanvas(page, frame, `touch: ${labels[i]}`);
    if (expected.frames[i].question) await checkQuestionSpoken(page, rows, `touch: ${labels[i]}`);
    if (i === steps.length) break;
    const next = expected.frames[i + 1];
    await steps[i].act(page, expected.frames[i], next);
    sent.push(...next.keys);
  }
  const log = await page.evaluate('JSON.stringify(QuizPage.keyLog)');
  check(log === JSON.stringify(sent.map(logged)),
        `touch: every key and tap arrives as its console code` +
        (log === JSON.stringify(sent.map(logged)) ? '' : ` (${log})`));
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: false });
  await page.send('Emulation.clearDeviceMetricsOverride');
}

// ---- Offline: after one load over 127.0.0.1 the service worker holds the page and the tests, so
// that with the network cut a reload shows the title and the sample test still loads.
async function startOffline(page) {
  const tool = spawnSync(framesTool, [examples, 'c13,c13'], { encoding: 'utf8',
                                                              maxBuffer: 64 << 20 });
  const expected = JSON.parse(tool.stdout);
  await page.send('Page.navigate', { url: `${url}?online` });
  const kept = await waitFor(page, 'typeof QuizPage === "object" && QuizPage.offline !== null', 10000);
  check(kept, 'offline: the service worker is active after one load');
  networkCut = true;
  await page.send('Network.enable');
  await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0,
                                                        downloadThroughput: -1,
                                                        uploadThroughput: -1 });
  try {
    await page.send('Page.navigate', { url: `${url}?offline` });
    check(await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000),
          'offline: the reloaded page shows its first frame');
    await expectCanvas(page, expected.frames[0].frame, 'offline: the title');
    for (const token of ['c13', 'c13']) {
      const event = keyEvents(token);
      await page.send('Input.dispatchKeyEvent', event);
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: event.key, code: event.code });
    }
    await expectCanvas(page, expected.frames[1].frame, 'offline: a question of the kept test');
  } finally {
    networkCut = false;
    await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0,
                                                          downloadThroughput: -1,
                                                          uploadThroughput: -1 });
  }
}

// ---- Below one device pixel per console pixel (a small window, a zoomed-out page): the canvas
// holds the picture averaged down to the device pixels it is shown on, so that no row of a
// letter drops out. Looked at on the title and on a question, in a small window and in one
// whose device pixels are fewer than its CSS pixels.
async function checkSmall(page) {
  const tool = spawnSync(framesTool, [examples, 'c13,c13'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const expected = JSON.parse(tool.stdout);
  for (const [width, height, ratio] of [[800, 560, 1], [1000, 800, 0.5]]) {
    const what = `small: ${width} x ${height} at ${ratio} device pixels per CSS pixel`;
    await page.send('Emulation.setDeviceMetricsOverride',
                    { width, height, deviceScaleFactor: ratio, mobile: false });
    await page.send('Page.navigate', { url: `${url}?small` });
    await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000);
    for (let i = 0; i < 2; ++i) {
      if (i === 1) {
        for (const token of ['c13', 'c13']) {
          const event = keyEvents(token);
          await page.send('Input.dispatchKeyEvent', event);
          await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: event.key, code: event.code });
        }
      }
      await waitFor(page, 'QuizPage.resting', 10000);
      const shown = JSON.parse(await page.evaluate(READ_RGB));
      const scale = await page.evaluate('QuizPage.scale');
      const want = averagedDown(expected.frames[i].frame, shown.width, shown.height);
      const got = Buffer.from(shown.rgb, 'base64');
      let off = 0, first = -1;
      for (let j = 0; j < want.length; ++j) {
        if (Math.abs(want[j] - got[j]) > 1) {
          off += 1;
          if (first < 0) first = j;
        }
      }
      const at = first < 0 ? '' : ` (${off} values off; the first at x=${(first / 3 | 0) % shown.width}, ` +
                                  `y=${Math.floor(first / 3 / shown.width)})`;
      check(scale < 1 && shown.width === Math.round(640 * scale) && off === 0,
            `${what}, ${['the title', 'a question'][i]}: the canvas is the core's screen averaged ` +
            `down to ${shown.width} x ${shown.height} device pixels (scale ${scale.toFixed(3)})${at}`);
    }
  }
  await page.send('Emulation.clearDeviceMetricsOverride');
}

// ---- A phone in landscape (844 x 390 CSS pixels): the picture takes the height, as large as
// it fits, with the keys beside it, not over it; a question is answered with the 1, 2, 3 row.
async function playLandscape(page) {
  await page.send('Emulation.setDeviceMetricsOverride',
                  { width: 844, height: 390, deviceScaleFactor: 3, mobile: true,
                    screenOrientation: { type: 'landscapePrimary', angle: 90 } });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const tool = spawnSync(framesTool, [examples, 'c13', 'c13', 'right'], { encoding: 'utf8',
                                                                       maxBuffer: 64 << 20 });
  const expected = JSON.parse(tool.stdout);
  await page.send('Page.navigate', { url: `${url}?landscape` });
  await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000);
  await tapElement(page, 'body');  // a first touch: the page takes the touch layout
  await expectCanvas(page, expected.frames[0].frame, 'landscape: the title');
  const canvas = await checkLandscape(page, 390);
  await tapElement(page, '#keys [data-key=Enter]');
  await expectCanvas(page, expected.frames[1].frame, 'landscape: the test prompt');
  await tapElement(page, '#keys [data-key=Enter]');
  await expectCanvas(page, expected.frames[2].frame, 'landscape: a question');
  const answers = JSON.parse(await page.evaluate(`JSON.stringify([...document.querySelectorAll(
    '#answers button')].map((b) => ({ shown: getComputedStyle(b).visibility === 'visible',
                                      box: b.getBoundingClientRect() })))`));
  check(answers.length === 3 && answers.every((a) => a.shown && a.box.height >= 48 &&
                                                     a.box.width >= 48 && a.box.left >= canvas.right),
        'landscape: at a question the 1, 2, 3 row is there beside the picture, each at least ' +
        `48 x 48 (${answers.map((a) => `${a.box.width.toFixed(0)} x ${a.box.height.toFixed(0)}`)})`);
  const digit = Number(expected.frames[3].keys[0].slice(1)) - 48;
  await tapElement(page, `#answers [data-key="${digit}"]`);
  await expectCanvas(page, expected.frames[3].frame, 'landscape: the 1, 2, 3 row answers');
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: false });
  await page.send('Emulation.clearDeviceMetricsOverride');
}

// ---- A Russian browser: the words around the picture, the key row and what a screen reader
// hears are Russian, and the document says so.
async function checkRussian(page) {
  const { userAgent } = await page.send('Browser.getVersion');
  await page.send('Network.enable');
  await page.send('Network.setUserAgentOverride', { userAgent, acceptLanguage: 'ru-RU,ru' });
  try {
    await page.send('Page.navigate', { url: `${url}?ru` });
    await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000);
    await waitFor(page, 'QuizPage.resting', 10000);
    const seen = JSON.parse(await page.evaluate(`JSON.stringify({
      lang: document.documentElement.lang,
      hint: document.querySelector('.keys-only').textContent,
      keyboard: document.getElementById('keyboard').textContent,
      source: document.getElementById('source').textContent,
      label: document.getElementById('screen').getAttribute('aria-label'),
      answer: document.querySelector('#answers button').getAttribute('aria-label') })`));
    const names = await spokenNames(page);
    check(seen.lang === 'ru' && seen.hint.startsWith('Чтобы начать, нажмите Enter') &&
          seen.keyboard === 'Клавиатура' && seen.source === 'Тесты: папка этой страницы.' &&
          /^Ждёт набранной строки: /.test(seen.label) && seen.answer === 'Ответ 1' &&
          names.some((n) => n.startsWith('Ждёт')),
          `ru: the page's words are Russian, lang="ru" (${JSON.stringify(seen)})`);
  } finally {
    await page.send('Network.setUserAgentOverride', { userAgent, acceptLanguage: 'en-US,en' });
  }
}

// ---- From the disk: the page as served, double-clicked, tells in words why it cannot start;
// the page as one file plays the test it holds through to its results.
async function fromDisk(page) {
  await page.send('Page.navigate', { url: `file://${root}/index.html` });
  const told = await waitFor(page, DISK_REFUSAL, 10000);
  check(typeof told === 'string' && told.includes('quiz-make --page'),
        `disk: the served page opened from the disk says what to do (${told})`);
  const folder = mkdtempSync(join(tmpdir(), 'quiz-one-'));
  try {
    const { page: oneFile, tests } = makeOneFile(quizMake, site, examples, folder);
    await runScenario(page, 'one file', tests, [['c13', 'c13'], ['wrong'], ['c32'], Array(29).fill('c122')],
                      ['the title', 'a question', 'the wrong-answer notice', 'the next question',
                       'the results'], {}, null, `file://${oneFile}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A window in which the picture has one device pixel or more per console pixel: the canvas holds
// the core's pixels as they are (the small window's averaging is looked at on its own).
const page = await launchBrowser(chromium, ['--window-size=1280,1024']);
try {
  await page.send('Page.enable');
  await page.send('Runtime.enable');
  page.on((message) => {
    if (message.method === 'Runtime.exceptionThrown') {
      check(false, `no script error (${JSON.stringify(message.params.exceptionDetails).slice(0, 300)})`);
    }
  });
  const enter = 'c13', z = 'c122';
  await page.send('Accessibility.enable');
  // The audio keeps running between the tones of a test: the first answer's sweep finds it
  // awake. Put to sleep at the next question, with a slow wake-up, it misses the sweep's first
  // tones only, and the program's pace holds; then the results.
  await runScenario(page, 'run', examples,
                    [[enter, enter], ['wrong'], ['c32'], ['wrong'], ['c32'], Array(28).fill(z)],
                    ['the title', 'a question', 'the wrong-answer notice', 'the next question',
                     'the wrong-answer notice again', 'the question after it', 'the results'],
                    { 1: (page) => checkAudio(page, false, 'run: at the first question'),
                      2: (page) => checkSweep(page, 'awake', 'run: the audio awake'),
                      3: (page) => sleepAudio(page, 'slow'),
                      4: (page) => checkSweep(page, 'slow', 'run: the audio waking slowly'),
                      5: (page) => checkAudio(page, false, 'run: after a slow wake-up') });
  // No audio device: the context never runs; the program goes on at its pace, silent.
  await runScenario(page, 'mute', examples, [[enter, enter], ['wrong'], ['c32']],
                    ['the title', 'a question', 'the wrong-answer notice', 'the next question'],
                    { 1: (page) => sleepAudio(page, 'never'),
                      2: (page) => checkSweep(page, 'missing', 'mute: no audio device') });
  // At the title: a Cyrillic letter, Ctrl+A, F1, then Esc clears the line.
  const nosuch = [...'nosuch'].map((c) => `c${c.charCodeAt(0)}`);
  await runScenario(page, 'missing', examples,
                    [['c169', 'c1', 'e59', 'c27', enter], [...nosuch, enter], ['c32']],
                    ['the title', 'the test prompt', 'the report of a missing test'],
                    { 2: async (page) => {
                      const names = await spokenNames(page);
                      check(names.some((name) => name.includes('File not found in line 60')),
                            'missing: a screen reader hears the report');
                    } });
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
  await checkIconAndManifest(page);
  await playByTouch(page);
  await playLandscape(page);
  await checkSmall(page);
  await checkRussian(page);
  await fromDisk(page);
  await startOffline(page);
} finally {
  await page.close();
  server.close();
  rmSync(root, { recursive: true, force: true });
}
finish();
