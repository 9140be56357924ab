// The browser page end to end in a second engine: Firefox ESR, headless, driven over WebDriver
// BiDi with puppeteer-core. The same screens as the core's, pixel for pixel; the tones with a
// sound device that takes long to wake up (PulseAudio's null sink, Firefox's own slow wake-up)
// and with none at all; the page as one file and the served page opened from the disk with
// Firefox's default file-origin policy; touch on a phone's screen; a scale below one; the
// Russian words.
//
//   node firefox_test.mjs SITE FRAMES_TOOL EXAMPLES INDEX_TOOL QUIZ_MAKE NODE_MODULES
// Exits with 77 (skipped) when there is no firefox-esr, no puppeteer-core in NODE_MODULES
// (scripts/setup.sh installs it) or no page.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { averagedDown, check, checkLandscape, checkSweep, DISK_REFUSAL, expectCanvas, finish,
         makeOneFile, READ_RGB, servedFolder, serveFolder, skip, skipWithoutPage, sleep,
         waitFor } from './checks.mjs';

const [site, framesTool, examplesArg, indexTool, quizMake, modules] = process.argv.slice(2);
const examples = resolve(examplesArg);
const firefox = ['/usr/bin/firefox-esr', '/usr/bin/firefox'].find((path) => existsSync(path));
if (!firefox) skip('no firefox-esr (apt-get install firefox-esr)');
skipWithoutPage(site);
let puppeteer;
try {
  const found = createRequire(join(resolve(modules), 'x.js')).resolve('puppeteer-core');
  puppeteer = (await import(pathToFileURL(found))).default;
} catch (error) {
  skip(`no puppeteer-core in ${modules} (scripts/setup.sh installs it): ${error.message}`);
}

function frames(testDir, steps) {
  const tool = spawnSync(framesTool, [testDir, ...steps.map((step) => step.join(','))],
                         { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (tool.status !== 0) throw new Error(`quiz_web_frames: ${tool.stderr}`);
  return JSON.parse(tool.stdout);
}

// ---- The served folder, as in the Chromium test.
const root = servedFolder('firefox', site, examples, indexTool);
const { server, url } = await serveFolder(root);

// ---- A sound device: a PulseAudio daemon of this test's own with a null sink, where there is
// one; Firefox takes long to wake it up from a suspend.
const pulseDir = mkdtempSync(join(tmpdir(), 'quiz-pulse-'));
let pulse = null;
if (spawnSync('sh', ['-c', 'command -v pulseaudio && command -v pactl']).status === 0) {
  pulse = spawn('pulseaudio', ['--daemonize=no', '--exit-idle-time=-1', '-n', '--disallow-exit',
                               '--load=module-null-sink sink_name=quiz',
                               '--load=module-native-protocol-unix'],
                { env: { ...process.env, XDG_RUNTIME_DIR: pulseDir }, stdio: 'ignore' });
  process.on('exit', () => pulse && pulse.kill());
  const until = Date.now() + 10000;
  while (spawnSync('pactl', ['info'], { env: { ...process.env, XDG_RUNTIME_DIR: pulseDir } }).status !== 0) {
    if (Date.now() > until) {
      console.log('no PulseAudio daemon came up: the sound device is Firefox\'s own, if any');
      pulse.kill();
      pulse = null;
      break;
    }
    await sleep(50);
  }
}

let refusalsExpected = false;
async function launch({ sound, language }) {
  // No sound device at all: no PulseAudio server to be found.
  const env = sound ? { ...process.env, XDG_RUNTIME_DIR: pulseDir }
                    : { ...process.env, XDG_RUNTIME_DIR: mkdtempSync(join(tmpdir(), 'quiz-none-')),
                        PULSE_SERVER: 'unix:/nonexistent' };
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: firefox, headless: true, protocol: 'webDriverBiDi', env,
    extraPrefsFirefox: {
      // Firefox's defaults, whatever puppeteer's profile says: each file its own origin.
      'security.fileuri.strict_origin_policy': true,
      'intl.accept_languages': language,
      'media.autoplay.default': 0,
    },
  });
  const page = await browser.newPage();
  // From the disk Firefox reports its refusals of the served page's fetches: expected there.
  page.on('pageerror', (error) => {
    if (!(refusalsExpected && /CORS request not http/.test(error.message))) {
      check(false, `no script error (${error.message})`);
    }
  });
  await page.setViewport({ width: 1280, height: 1024 });
  return { browser, page };
}

async function press(page, token) {
  const n = Number(token.slice(1));
  if (token[0] !== 'c') throw new Error(`no key for ${token}`);
  await page.keyboard.press(n === 13 ? 'Enter' : n === 32 ? ' ' : String.fromCharCode(n));
}
// The steps' keys from `address`, each rest's canvas against the core's screen; after[i] runs
// at the i-th rest.
async function play(page, name, address, testDir, steps, labels, after = {}) {
  const expected = frames(testDir, steps);
  await page.goto(address);
  check(await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000),
        `${name}: the page shows its first frame`);
  for (let i = 0; i < expected.frames.length; ++i) {
    for (const token of expected.frames[i].keys) await press(page, token);
    await expectCanvas(page, expected.frames[i].frame, `${name}: ${labels[i]}`);
    if (after[i]) await after[i](page);
  }
}
const running = `(() => { const a = QuizPage.audio;
  return a.context !== null && a.context.state === 'running' && !a.waking && !a.sleeping; })()`;

const enter = 'c13', z = 'c122';
const { browser, page } = await launch({ sound: pulse !== null, language: 'en-US, en' });
try {
  if (pulse !== null) {
    // The device wakes up slowly once, at the first key; then it stays awake between the
    // tones of a test. Put to sleep, its wake-up (a second or more) misses the sweep, or
    // all of it, and the program keeps its pace; after it the next sweep sounds whole.
    await play(page, 'sound', `${url}?sound`, examples,
               [[enter, enter], ['wrong'], ['c32'], ['wrong'], ['c32'], ['wrong'], ['c32'],
                Array(26).fill(z)],
               ['the title', 'a question', 'the wrong-answer notice', 'the next question',
                'the notice again', 'the question after it', 'the notice once more',
                'the question after that', 'the results'],
               { 1: async (page) => check(await waitFor(page, running, 10000),
                                          'sound: the audio runs once woken'),
                 2: (page) => checkSweep(page, 'awake', 'sound: the audio awake'),
                 3: async (page) => {
                   await page.evaluate('QuizPage.audio.setQuiet(50)');
                   check(await waitFor(page, 'QuizPage.audio.sleeping && QuizPage.audio.context.state === "suspended"', 5000),
                         'sound: the audio sleeps after its quiet time');
                   await page.evaluate('QuizPage.audio.setQuiet(180000)');
                 },
                 4: (page) => checkSweep(page, 'late', 'sound: the device waking slowly'),
                 5: async (page) => check(await waitFor(page, running, 10000),
                                          'sound: the audio runs again'),
                 6: (page) => checkSweep(page, 'awake', 'sound: after a slow wake-up') });
  } else {
    console.log('skipped the sound device\'s part: no PulseAudio (apt-get install pulseaudio ' +
                'pulseaudio-utils)');
  }

  // From the disk with the default file-origin policy: the served page says what to do; the
  // page as one file plays its test to the results.
  refusalsExpected = true;
  await page.goto(pathToFileURL(join(root, 'index.html')).href);
  const told = await waitFor(page, DISK_REFUSAL, 10000);
  await page.goto('about:blank');
  refusalsExpected = false;
  check(typeof told === 'string' && told.includes('quiz-make --page'),
        `disk: the served page opened from the disk says what to do (${told})`);
  const folder = mkdtempSync(join(tmpdir(), 'quiz-one-'));
  try {
    const { page: oneFile, tests } = makeOneFile(quizMake, site, examples, folder);
    await play(page, 'one file', pathToFileURL(oneFile).href, tests,
               [[enter, enter], ['wrong'], ['c32'], Array(29).fill(z)],
               ['the title', 'a question', 'the wrong-answer notice', 'the next question',
                'the results']);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }

  // Touch, on a phone's screen in portrait: the key row, the 1, 2, 3 row, a candidate's row and
  // the picture as any key; then in landscape the picture the screen's height, the keys beside.
  {
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3 });
    const expected = frames(examples, [['c13'], ['c13'], ['right'], ['wrong'], ['c32']]);
    await page.goto(`${url}?touch`);
    await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000);
    const tapOn = async (selector) => {
      const box = await (await page.$(selector)).boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    };
    const tapRow = async (row) => {
      const box = await (await page.$('#screen')).boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + (row - 0.5) * box.height / 30);
    };
    const digit = (i) => Number(expected.frames[i].keys[0].slice(1)) - 48;
    const acts = [
      () => tapOn('body'),
      () => tapOn('#keys [data-key=Enter]'),
      () => tapOn('#keys [data-key=Enter]'),
      () => tapOn(`#answers [data-key="${digit(3)}"]`),
      () => tapRow(expected.frames[3].rows.findIndex((row) => row.startsWith(` ${digit(4)}>`)) + 1),
      () => tapRow(15),
    ];
    const labels = ['the title', 'the test prompt', 'a question', 'the 1, 2, 3 row answers',
                    "a candidate's row answers", 'the picture is any key'];
    await acts[0]();
    for (let i = 0; i < expected.frames.length; ++i) {
      await expectCanvas(page, expected.frames[i].frame, `touch: ${labels[i]}`);
      if (i + 1 < acts.length) await acts[i + 1]();
    }
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3 });
    await sleep(100);
    await checkLandscape(page, 390);
  }

  // Below one device pixel per console pixel: the core's screen averaged down.
  await page.setViewport({ width: 800, height: 560 });
  const expected = frames(examples, [[enter, enter]]);
  await page.goto(`${url}?small`);
  await waitFor(page, 'typeof QuizPage === "object" && QuizPage.firstFrame', 10000);
  for (const token of [enter, enter]) await press(page, token);
  await waitFor(page, 'QuizPage.resting', 10000);
  const shown = JSON.parse(await page.evaluate(READ_RGB));
  const want = averagedDown(expected.frames[1].frame, shown.width, shown.height);
  const got = Buffer.from(shown.rgb, 'base64');
  const off = want.filter((value, i) => Math.abs(value - got[i]) > 1).length;
  check(shown.width < 640 && off === 0, 'small: a question at 800 x 560 is the core\'s screen ' +
                                        `averaged down to ${shown.width} x ${shown.height} (${off} values off)`);
} finally {
  await browser.close();
}

// No sound device, a Russian browser: silent tones at the program's pace, Russian words.
{
  const { browser, page } = await launch({ sound: false, language: 'ru-RU, ru' });
  try {
    await play(page, 'mute', `${url}?mute`, examples, [[enter, enter], ['wrong'], ['c32']],
               ['the title', 'a question', 'the wrong-answer notice', 'the next question'],
               { 0: async (page) => {
                 const seen = JSON.parse(await page.evaluate(`JSON.stringify({
                   lang: document.documentElement.lang,
                   keyboard: document.getElementById('keyboard').textContent,
                   pick: document.getElementById('pick').textContent })`));
                 check(seen.lang === 'ru' && seen.keyboard === 'Клавиатура' &&
                       seen.pick === 'Открыть файлы теста…',
                       `ru: the page's words are Russian, lang="ru" (${JSON.stringify(seen)})`);
               },
                 2: (page) => checkSweep(page, 'missing', 'mute: no sound device') });
  } finally {
    await browser.close();
  }
}

server.close();
if (pulse !== null) pulse.kill();
rmSync(root, { recursive: true, force: true });
rmSync(pulseDir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
finish();
