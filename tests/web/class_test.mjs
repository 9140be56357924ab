// A class end to end: quiz-serve on 127.0.0.1 with the sample test and a fresh SQLite database,
// three learners' pages (each a browser context of its own, as three devices) playing the test
// to its results and quitting the next run, one of them offline for a stretch of its run, and
// the teacher's dashboard showing them live. The answer log the server exports must hold every
// answer the pages recorded exactly once, with what each key typed there made of it.
//
// node class_test.mjs SITE QUIZ_SERVE EXAMPLES
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { check, finish, skip, skipWithoutPage, sleep } from './checks.mjs';
import { findChromium, launchBrowser } from './devtools.mjs';

const [site, serveTool, examples] = process.argv.slice(2);
const QUESTIONS = 30;  // the sample test's run: 5 topics of 6 questions

const chromium = findChromium();
if (!chromium) skip('no chromium (apt-get install chromium)');
skipWithoutPage(site);
if (!existsSync(serveTool)) skip(`no ${serveTool}`);

// Waits for an expression in the page to be true; fails naming what it waited for.
async function waitFor(page, expression, what, ms = 20000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(expression);
    if (value) return value;
    if (Date.now() > until) throw new Error(`gave up waiting for ${what} (${expression})`);
    await sleep(20);
  }
}

// ---- The server: a folder with the sample test, a database of its own, the built page.
const root = mkdtempSync(join(tmpdir(), 'quiz-class-'));
const folder = join(root, 'tests');
mkdirSync(folder);
for (const file of ['test', 'test1']) copyFileSync(join(examples, file), join(folder, file));
const server = spawn(serveTool, ['--listen', '127.0.0.1:0', '--database',
                                 `sqlite:${join(root, 'answers.sqlite')}`, '--page', site,
                                 '--rate', '0', folder],
                     { stdio: ['ignore', 'pipe', 'pipe'] });
let printed = '', serverErrors = '';
server.stderr.on('data', (d) => { serverErrors += d; });
const started = new Promise((resolve, reject) => {
  server.stdout.on('data', (d) => {
    printed += d;
    const found = /(http:\/\/127\.0\.0\.1:\d+\/)teacher\?token=([0-9A-Za-z_-]+)/.exec(printed);
    if (found) resolve({ url: found[1], token: found[2] });
  });
  server.on('exit', (code) => reject(new Error(`quiz-serve ended (${code}): ${serverErrors}`)));
});
const timeout = setTimeout(() => server.kill('SIGKILL'), 10000);
const { url, token } = await started;
clearTimeout(timeout);

// ---- Keys as the page test types them: DevTools key events.
function keyEvent(key) {
  if (key === 'Enter') {
    return { type: 'keyDown', key, code: 'Enter', text: '\r', unmodifiedText: '\r',
             windowsVirtualKeyCode: 13 };
  }
  if (key === ' ') {
    return { type: 'keyDown', key, code: 'Space', text: ' ', unmodifiedText: ' ',
             windowsVirtualKeyCode: 32 };
  }
  const code = /[0-9]/.test(key) ? `Digit${key}` : `Key${key.toUpperCase()}`;
  return { type: 'keyDown', key, code, text: key, unmodifiedText: key,
           windowsVirtualKeyCode: key.toUpperCase().charCodeAt(0) };
}
async function press(page, key) {
  const event = keyEvent(key);
  await page.send('Input.dispatchKeyEvent', event);
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: event.key, code: event.code,
                                              windowsVirtualKeyCode: event.windowsVirtualKeyCode });
}

// What the page shows, as its screen-reader label says, once it waits for a key.
const LABEL = 'document.getElementById("screen").getAttribute("aria-label") || ""';
const atQuestion = (n) => `QuizPage.resting && (${LABEL}).startsWith("Question ${n} of ")`;
const atAnyKey = `QuizPage.resting && (${LABEL}).startsWith("Waiting for any key")`;
const recorded = 'QuizClass.recorded.length';

// Presses a key at a rest and waits for the next rest, which shows another screen.
async function pressForNext(page, key, what) {
  const before = await page.evaluate(LABEL);
  await press(page, key);
  await waitFor(page, `QuizPage.resting && (${LABEL}) !== ${JSON.stringify(before)}`, what);
}

async function setOffline(page, offline) {
  await page.send('Network.emulateNetworkConditions', { offline, latency: 0,
                                                        downloadThroughput: -1,
                                                        uploadThroughput: -1 });
}

// The key for each position of the first run: z (the quiz's own key for the right answer) now
// and then, digits otherwise, so that some answers are right and some wrong.
function keyFor(learner, position) {
  return (position + learner) % 4 === 0 ? 'z' : String(1 + (position * (learner + 1)) % 3);
}

// One learner: the name (from the address, or typed into the form), the first run to its
// results, then the quit key at the next run's first question and the quit word at the title.
// `atResults` is awaited at the results; `offline` (positions from, to) cuts the network there.
async function playLearner(page, index, name, viaForm, atResults, offline = null) {
  const typed = [];
  await page.send('Page.enable');
  await page.send('Runtime.enable');
  await page.send('Network.enable');
  page.on((message) => {
    if (message.method === 'Runtime.exceptionThrown') {
      check(false, `${name}: no script error (${JSON.stringify(message.params.exceptionDetails).slice(0, 300)})`);
    }
  });
  await page.send('Page.navigate', { url: viaForm ? url : `${url}?name=${encodeURIComponent(name)}` });
  if (viaForm) {
    await waitFor(page, 'document.getElementById("class-name") !== null', `${name}: the name form`);
    check(await page.evaluate('document.querySelector("label[for=class-name]").textContent') ===
          'Your name', `${name}: the form asks for the name in the browser's language`);
    check(await page.evaluate('QuizPage.firstFrame === null'),
          `${name}: the program waits for the name before it starts`);
    await page.evaluate('document.getElementById("class-name").focus()');
    await page.send('Input.insertText', { text: name });
    await page.evaluate('document.getElementById("class-go").click()');
  }
  await waitFor(page, 'typeof QuizPage === "object" && QuizPage.resting', `${name}: the title`);
  await press(page, 'Enter');
  await press(page, 'Enter');
  for (let position = 1; position <= QUESTIONS; ++position) {
    await waitFor(page, atQuestion(position), `${name}: question ${position}`);
    if (offline && position === offline[0]) await setOffline(page, true);
    if (offline && position === offline[1]) {
      check(await page.evaluate('QuizClass.queued()') >= offline[1] - offline[0],
            `${name}: the answers given offline wait in the browser's queue`);
      await setOffline(page, false);
    }
    const key = keyFor(index, position);
    await press(page, key);
    typed.push({ run: 1, position, key });
    await waitFor(page, `${recorded} === ${position}`, `${name}: the record of answer ${position}`);
    const last = await page.evaluate('QuizClass.recorded.at(-1).result');
    if (last === 'wrong') {
      await waitFor(page, atAnyKey, `${name}: the notice of a wrong answer ${position}`);
      await pressForNext(page, ' ', `${name}: the screen after the notice ${position}`);
    }
  }
  await waitFor(page, atAnyKey, `${name}: the results`);
  await atResults();
  await pressForNext(page, ' ', `${name}: the screen after the results`);
  await waitFor(page, atQuestion(1), `${name}: the next run's first question`);
  await press(page, 'q');
  typed.push({ run: 2, position: 1, key: 'q' });
  await waitFor(page, `${recorded} === ${QUESTIONS + 1}`, `${name}: the record of the quit key`);
  await waitFor(page, 'QuizPage.resting', `${name}: the title again`);
  await press(page, 'q');
  await press(page, 'Enter');
  await waitFor(page, 'document.body.classList.contains("ended")', `${name}: the final page`);
  await waitFor(page, 'QuizClass.queued() === 0', `${name}: an empty queue`, 60000);
  return { name, typed, records: await page.evaluate('QuizClass.recorded') };
}

// ---- The answer log as the teacher exports it: RFC 4180 rows after the byte order mark.
function parseCsv(text) {
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  const rows = [];
  let row = [], cell = '', quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i += 1;
      } else if (c === '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      row.push(cell);
      cell = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
      i += 1;
    } else {
      cell += c;
    }
  }
  return rows;
}
// A record as its row of the log.
function cellsOf(r) {
  return [r.learner, r.device, r.test, r.fingerprint, r.run, r.position, r.topic, r.question,
          r.question_text, r.candidate_1, r.candidate_2, r.candidate_3, r.right,
          r.pressed === 0 ? '' : r.pressed, r.result, r.ms, r.answered_at].map(String);
}

const browser = await launchBrowser(chromium, ['--lang=en-US', '--disable-background-timer-throttling',
                                               '--disable-renderer-backgrounding',
                                               '--disable-backgrounding-occluded-windows']);
try {
  const dashboard = await browser.isolatedPage();
  await dashboard.send('Page.enable');
  await dashboard.send('Page.navigate', { url: `${url}teacher?token=${token}` });
  await waitFor(dashboard, 'document.getElementById("live-empty") !== null', 'the dashboard');

  const names = ['Anna', 'Boris', 'Вера'];
  const pages = [];
  for (let i = 0; i < names.length; ++i) pages.push(await browser.isolatedPage());
  // The three pause at their results until the dashboard has shown all three runs.
  let atResults = 0, release;
  const released = new Promise((resolve) => { release = resolve; });
  const arrive = async () => {
    atResults += 1;
    if (atResults === names.length) release();
    await released;
  };
  const rowsOf = `[...document.querySelectorAll('#live-rows tr')].map((tr) =>
      [...tr.children].map((td) => td.textContent))`;
  const played = Promise.all(names.map((name, i) =>
    playLearner(pages[i], i, name, i === 2, arrive, i === 1 ? [8, 20] : null)));
  await released;
  // Each learner's row: test, run 1, the last position, the right and the wrong answers so far.
  const expectedRows = async () => {
    const rows = [];
    for (let i = 0; i < names.length; ++i) {
      const records = await pages[i].evaluate('QuizClass.recorded');
      const count = (result) => records.filter((r) => r.result === result).length;
      rows.push([names[i], 'test', '1', String(QUESTIONS), String(count('right')),
                 String(count('wrong'))]);
    }
    return JSON.stringify(rows.sort((a, b) => a[0].localeCompare(b[0])));
  };
  const wanted = await expectedRows();
  const shown = await waitFor(dashboard, `(() => { const rows = ${rowsOf};
      return JSON.stringify(rows.sort((a, b) => a[0].localeCompare(b[0]))) === ${JSON.stringify(wanted)} && rows; })()`,
                              `the dashboard's rows ${wanted}`,
                              // the learners are still playing: on a loaded machine that is long
                              120000).catch((error) => {
    check(false, error.message);
    return null;
  });
  if (shown) check(true, 'the dashboard shows each learner\'s run as it is answered');
  const results = await played;

  // The answer log holds every answer each page recorded, once, in the order given.
  const response = await fetch(`${url}teacher/answers.csv?token=${token}`);
  const rows = parseCsv(await response.text());
  check(rows.length > 0 && rows[0].join(',') ===
        'learner,device,test,fingerprint,run,position,topic,question,question_text,candidate_1,' +
        'candidate_2,candidate_3,right,pressed,result,ms,answered_at', 'the log\'s header');
  const logged = rows.slice(1);
  const all = results.flatMap((r) => r.records);
  check(logged.length === all.length && all.length === names.length * (QUESTIONS + 1),
        `the log holds ${all.length} answers, as many as were given (${logged.length})`);
  for (const { name, typed, records } of results) {
    const mine = logged.filter((row) => row[0] === name);
    check(JSON.stringify(mine) === JSON.stringify(records.map(cellsOf)),
          `${name}: the log's answers are those the page recorded, once each and in order`);
    check(new Set(records.map((r) => r.device)).size === 1, `${name}: one device`);
    // What each key made of the question it answered.
    let keysMatch = records.length === typed.length;
    for (let i = 0; keysMatch && i < typed.length; ++i) {
      const r = records[i], t = typed[i];
      const pressed = t.key === 'q' ? 0 : t.key === 'z' ? r.right : Number(t.key);
      const result = pressed === 0 ? 'quit' : pressed === r.right ? 'right' : 'wrong';
      keysMatch = r.run === t.run && r.position === t.position && r.pressed === pressed &&
                  r.result === result;
    }
    check(keysMatch, `${name}: each answer is the key typed at its question`);
    const kinds = new Set(records.map((r) => r.result));
    check(kinds.has('right') && kinds.has('wrong') && kinds.has('quit'),
          `${name}: right, wrong and quit answers among them`);
  }
  check(new Set(all.map((r) => r.device)).size === names.length, 'three devices');
  // The test's fingerprint: FNV-1a (64 bits) over the size file, a NUL and the item file.
  let hash = 0xcbf29ce484222325n;
  const bytes = [...readFileSync(join(examples, 'test1')), 0, ...readFileSync(join(examples, 'test'))];
  for (const byte of bytes) hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  const fingerprint = hash.toString(16).padStart(16, '0');
  check(all.every((r) => r.fingerprint === fingerprint && r.test === 'test'),
        `every answer names the sample test by its files' fingerprint ${fingerprint}`);
  // A learner's offline copy keeps the page, never the teacher's pages: an export fetched there
  // (the teacher trying the page on the same browser) stays out of its cache. The cache takes its
  // entries in order, so once a later file of the page is in it the export would be too.
  const learner = pages[0];
  await waitFor(learner, 'QuizPage.offline !== null', 'the learner\'s offline copy');
  const kept = await learner.evaluate(`(async () => {
    await fetch('teacher/answers.csv?token=${token}');
    await fetch('index.txt?after');
    const cache = await caches.open('quiz');
    for (let i = 0; i < 500 && !(await cache.match('index.txt?after')); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return [!!(await cache.match('index.txt?after')),
            !!(await cache.match('teacher/answers.csv?token=${token}'))];
  })()`);
  check(kept[0] && !kept[1], `the offline copy holds no teacher's export (${kept})`);
  // The dashboard follows into the next run: a quit at its first question.
  await waitFor(dashboard, `(() => { const rows = ${rowsOf};
      return rows.length === 3 && rows.every((row) => row[2] === '2' && row[3] === '1'); })()`,
                'the dashboard at the next run\'s quit').then(
    () => check(true, 'the dashboard follows each learner into the next run'),
    (error) => check(false, error.message));
} catch (error) {
  check(false, error.stack);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await new Promise((resolve) => server.on('exit', resolve));
  rmSync(root, { recursive: true, force: true });
}
finish();
