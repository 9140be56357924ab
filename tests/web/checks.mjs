// What the page tests look at in any browser: the canvas read as the console's colour numbers,
// the core's screen averaged down as a smaller canvas shows it, and the wrong-answer sweep as
// the page logged its tones; and what runs around those checks: skips, the tally, waits, the
// served folder and the page as one file.
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync,
         readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';

// ---- The canvas as colour numbers (base64, like quiz_web_frames).
export const PALETTE = [[0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170],
                 [170, 85, 0], [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85],
                 [85, 255, 255], [255, 85, 85], [255, 85, 255], [255, 255, 85], [255, 255, 255]];
export const READ_CANVAS = `(() => {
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

// The canvas as it is, whatever its size: its width, height and RGB bytes (base64).
export const READ_RGB = `(() => {
  const canvas = document.getElementById('screen');
  const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < d.length; i += 4) text += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
  return JSON.stringify({ width: canvas.width, height: canvas.height, rgb: btoa(text) });
})()`;

// The core's screen (colour numbers, base64) averaged down to width x height, as a picture
// on fewer pixels keeps every console pixel's share of light: each pixel the mean of the
// console pixels it covers, weighted by the area covered.
export function averagedDown(frame, width, height) {
  const colours = Buffer.from(frame, 'base64');
  const cover = (from, to) => Array.from({ length: to }, (_, i) => {
    const a = i * from / to, b = (i + 1) * from / to, parts = [];
    for (let j = Math.floor(a); j < b && j < from; ++j) {
      parts.push([j, (Math.min(b, j + 1) - Math.max(a, j)) * to / from]);
    }
    return parts;
  });
  const xs = cover(640, width), ys = cover(480, height);
  const out = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        for (const [sy, wy] of ys[y]) {
          for (const [sx, wx] of xs[x]) sum += PALETTE[colours[sy * 640 + sx]][c] * wx * wy;
        }
        out[(y * width + x) * 3 + c] = Math.round(sum);
      }
    }
  }
  return out;
}

export function describeDifference(expected, got) {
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

// The rising sweep of a wrong answer as the page logged it: 19 square waves of the console's
// pitches, each exactly its number of tone steps, back to back on the program's clock, every
// one asked for whatever the audio did. `device` says what the audio did meanwhile: 'awake' (it
// ran all along: every tone sounds, on one fixed mapping of the program's clock to the audio
// clock, so that tones back to back sound back to back), 'slow' (it woke up during the sweep:
// the tones from the wake-up on sound, the first of them perhaps cut at its start), 'late'
// (woken during the sweep or after it: as 'slow', perhaps none sounding) or 'missing' (it never
// ran: none sounds). In every case the program's clock went on at the
// page's pace: it did not stand still for the audio.
export function sweepProblems(log, device) {
  const sweep = log.slice(-19);
  const STEP = 2048 / 1193182;
  const halfEven = (v) => {
    const whole = Math.floor(v), fraction = v - whole;
    return fraction > 0.5 || (fraction === 0.5 && whole % 2 !== 0) ? whole + 1 : whole;
  };
  const problems = [];
  let mapping = null, sounded = 0, firstSounded = -1;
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
    if (Math.abs(tone.endMs - tone.startMs - seconds * 1000) > 1e-3) {
      problems.push(`${f} Hz lasts ${tone.endMs - tone.startMs} ms, not ${seconds * 1000} ms`);
    }
    // Back to back, unless the program asked for it only once the tone before had ended (a
    // machine so loaded that the page woke late): the channel then starts it at its next step.
    if (i > 0 && tone.startMs !== sweep[i - 1].endMs &&
        !(tone.askedAt >= sweep[i - 1].endMs && tone.startMs > sweep[i - 1].endMs)) {
      problems.push(`${f} Hz ${(tone.startMs - sweep[i - 1].endMs).toFixed(3)} ms after the one ` +
                    `before, asked for ${(sweep[i - 1].endMs - tone.askedAt).toFixed(3)} ms ` +
                    'before it ended');
    }
    if (!tone.sounded) {
      if (firstSounded >= 0) problems.push(`${f} Hz silent after ${440 + 20 * firstSounded} Hz sounded`);
      continue;
    }
    sounded += 1;
    if (firstSounded < 0) firstSounded = i;
    // A tone placed where the audio clock has passed would sound cut short.
    if (tone.start < tone.at) {
      problems.push(`${f} Hz placed ${((tone.at - tone.start) * 1000).toFixed(1)} ms in the past`);
    }
    const offset = tone.end - tone.endMs / 1000;
    if (mapping === null) mapping = offset;
    if (Math.abs(offset - mapping) > 1e-6) problems.push(`${f} Hz is placed off the program's time`);
    const whole = Math.abs(tone.start - tone.startMs / 1000 - mapping) < 1e-6;
    if (!whole && !(device !== 'awake' && i === firstSounded && tone.start > tone.startMs / 1000 + mapping)) {
      problems.push(`${f} Hz cut at its start`);
    }
  }
  if (device === 'awake' && sounded !== 19) problems.push(`${sounded} of 19 sounded`);
  if (device === 'slow' && !(sounded > 0 && sounded < 19)) {
    problems.push(`${sounded} of 19 sounded, not those from the wake-up on`);
  }
  if (device === 'late' && sounded === 19) problems.push('all 19 sounded: the audio was awake');
  if (device === 'missing' && sounded !== 0) problems.push(`${sounded} of 19 sounded`);
  // The program asks for each tone about when the one before starts: on a clock that stands
  // still for a waking device, the asks would spread over more of the page's time than the
  // tones span on the program's.
  if (sweep.length === 19) {
    const span = sweep[18].startMs - sweep[0].startMs, asked = sweep[18].asked - sweep[0].asked;
    if (asked - span > 75) {
      problems.push(`the program's clock lost ${(asked - span).toFixed(0)} ms to the audio`);
    }
  }
  return problems;
}

// ---- Around a page test: skips, the checks' tally, waits, the served folder, the one file.

// A test that cannot run here says why and exits with 77, which ctest counts as skipped.
export function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}
export function skipWithoutPage(site) {
  if (!existsSync(join(site, 'quiz.wasm'))) skip(`no page in ${site} (emscripten missing?)`);
}

let failures = 0;
export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures += 1;
}
// Says how the checks went and exits: 0 when all passed.
export function finish() {
  console.log(failures === 0 ? 'all passed' : `${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// The expression's value in the page once it is true, or its last value after `ms`.
export async function waitFor(page, expression, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(expression);
    if (value || Date.now() > until) return value;
    await sleep(20);
  }
}

// A new folder holding the built page and the sample test with its index, as a teacher serves
// it; NAME shows in the folder's name.
export function servedFolder(name, site, examples, indexTool) {
  const root = mkdtempSync(join(tmpdir(), `quiz-${name}-`));
  for (const file of readdirSync(site)) copyFileSync(join(site, file), join(root, file));
  for (const file of ['test', 'test1']) copyFileSync(join(examples, file), join(root, file));
  const indexed = spawnSync('bash', [indexTool, root], { encoding: 'utf8' });
  if (indexed.status !== 0) throw new Error(`index tool: ${indexed.stderr}`);
  return root;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.txt': 'text/plain', '.png': 'image/png', '.ico': 'image/x-icon',
                '.webmanifest': 'application/manifest+json' };
// An HTTP server of the folder on 127.0.0.1; while `cut()` is true it drops every connection
// unanswered. Its address is `url`.
export async function serveFolder(root, cut = () => false) {
  const server = createServer((request, response) => {
    if (cut()) {
      request.socket.destroy();
      return;
    }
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
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// The served page opened from the disk: true once it has ended saying why it cannot start, with
// what it said.
export const DISK_REFUSAL = `document.body && typeof QuizPage === 'object' &&
  document.body.classList.contains('ended') &&
  QuizPage.blocked === 'program' && document.getElementById('ended').textContent`;

// The sample capitals test in FOLDER as one page file (quiz-make --page, with the page from
// SITE), checked, and as the test of FOLDER/tests (test and test1) for the core's screens.
export function makeOneFile(quizMake, site, examples, folder) {
  const made = spawnSync(quizMake, ['--page', join(examples, 'capitals.csv'),
                                    join(folder, 'capitals.html')],
                         { encoding: 'utf8', env: { ...process.env, QUIZ_PAGE_DIR: site } });
  check(made.status === 0, `disk: quiz-make --page writes the one file (${made.stderr.trim()})`);
  const tests = join(folder, 'tests');
  mkdirSync(tests);
  const test = spawnSync(quizMake, [resolve(examples, 'capitals.csv'), 'test'],
                         { encoding: 'utf8', cwd: tests });
  if (test.status !== 0) throw new Error(`quiz-make: ${test.stderr}`);
  return { page: join(folder, 'capitals.html'), tests };
}

// The canvas once the program rests (waits for a key with no deadline), as quiz_web_frames
// takes the core's screen; looked at again a few times in case the picture lags.
export async function expectCanvas(page, frame, what) {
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

// The wrong-answer sweep as the page logged it (sweepProblems above).
export async function checkSweep(page, device, what) {
  const log = JSON.parse(await page.evaluate('JSON.stringify(QuizPage.audio.log)'));
  if (process.env.QUIZ_WEB_DEBUG) console.log(JSON.stringify(log));
  const problems = sweepProblems(log, device);
  check(problems.length === 0, `${what}: the wrong-answer sweep, every tone its exact length, ` +
                               `back to back, at the page's pace ${problems.join('; ')}`);
}

// A phone's screen in landscape, HEIGHT pixels high: the picture takes the height and no key
// lies over it. The picture's box.
export async function checkLandscape(page, height) {
  const boxes = JSON.parse(await page.evaluate(`JSON.stringify({
    canvas: document.getElementById('screen').getBoundingClientRect(),
    keys: [...document.querySelectorAll('#keys button')].map((b) => b.getBoundingClientRect()) })`));
  const { canvas } = boxes;
  const over = boxes.keys.filter((key) => key.left < canvas.right && key.right > canvas.left &&
                                          key.top < canvas.bottom && key.bottom > canvas.top);
  check(canvas.height >= 0.95 * height && canvas.bottom <= height && over.length === 0,
        `landscape: the picture is ${canvas.width.toFixed(0)} x ${canvas.height.toFixed(0)} ` +
        `within the screen's height, no key over it (${over.length} over it)`);
  return canvas;
}
