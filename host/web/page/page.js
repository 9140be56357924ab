// The quiz page: the canvas and its scale, the keyboard and the keys of a touch screen, the clock
// and the tones, the waits of the program, the screen's text for screen readers, the folder its
// tests come from and the offline copy. The program (quiz.js and quiz.wasm, built from
// host/web/web.cpp and the core) calls QuizPage; this script knows nothing of the quiz itself.
'use strict';

var QuizPage = (function () {
  const WIDTH = 640, HEIGHT = 480;
  const byId = (id) => document.getElementById(id);
  const canvas = byId('screen');
  const stage = byId('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const page = {};

  // ---- The picture: on a screen without touch, the largest whole number of device pixels per
  // console pixel that fits, so that every console pixel stays crisp, unless the width is what
  // limits it and that number would leave more than a quarter of it empty; then, and on a touch
  // screen (a phone, whose room is small), the fraction that fills the room, nearest neighbour. Below one device pixel per console pixel nearest neighbour would drop whole
  // rows of pixels out of the letters: there the canvas holds one pixel per device pixel, each
  // the average of the console pixels it covers.
  const frame = new Uint8ClampedArray(WIDTH * HEIGHT * 4);  // the last picture, as the core's
  page.scale = 1;  // device pixels per console pixel
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const across = stage.clientWidth * ratio / WIDTH, down = stage.clientHeight * ratio / HEIGHT;
    const fits = Math.min(across, down);
    const touch = document.body.classList.contains('touch');
    let scale = Math.floor(fits);
    if (scale < 1 || touch || (across <= down && scale < 0.75 * fits)) scale = Math.max(fits, 0.1);
    page.scale = scale;
    let wide = WIDTH, high = HEIGHT;
    if (scale < 1) {
      wide = Math.max(1, Math.round(WIDTH * scale));
      high = Math.max(1, Math.round(HEIGHT * scale));
      canvas.style.width = wide / ratio + 'px';
      canvas.style.height = high / ratio + 'px';
    } else {
      canvas.style.width = WIDTH * scale / ratio + 'px';
      canvas.style.height = HEIGHT * scale / ratio + 'px';
    }
    if (canvas.width !== wide || canvas.height !== high) {
      canvas.width = wide;
      canvas.height = high;
      draw();
    }
  }
  // For each of `to` cells, the first of the `from` cells it covers and the share of each.
  function shares(from, to) {
    const step = from / to, list = [];
    for (let i = 0; i < to; ++i) {
      const a = i * step, b = Math.min(from, (i + 1) * step);
      const first = Math.floor(a), weights = [];
      for (let j = first; j < b; ++j) weights.push((Math.min(b, j + 1) - Math.max(a, j)) / step);
      list.push({ first, weights });
    }
    return list;
  }
  // The picture averaged down to wide x high pixels, across first, then down.
  function averaged(wide, high) {
    const xs = shares(WIDTH, wide), ys = shares(HEIGHT, high);
    const across = new Float32Array(wide * HEIGHT * 3);
    for (let y = 0; y < HEIGHT; ++y) {
      for (let x = 0; x < wide; ++x) {
        const { first, weights } = xs[x];
        let r = 0, g = 0, b = 0;
        for (let k = 0; k < weights.length; ++k) {
          const at = (y * WIDTH + first + k) * 4;
          r += frame[at] * weights[k];
          g += frame[at + 1] * weights[k];
          b += frame[at + 2] * weights[k];
        }
        const to = (y * wide + x) * 3;
        across[to] = r;
        across[to + 1] = g;
        across[to + 2] = b;
      }
    }
    const small = context.createImageData(wide, high), out = small.data;
    for (let y = 0; y < high; ++y) {
      const { first, weights } = ys[y];
      for (let x = 0; x < wide; ++x) {
        let r = 0, g = 0, b = 0;
        for (let k = 0; k < weights.length; ++k) {
          const at = ((first + k) * wide + x) * 3;
          r += across[at] * weights[k];
          g += across[at + 1] * weights[k];
          b += across[at + 2] * weights[k];
        }
        const to = (y * wide + x) * 4;
        out[to] = Math.round(r);
        out[to + 1] = Math.round(g);
        out[to + 2] = Math.round(b);
        out[to + 3] = 255;
      }
    }
    return small;
  }
  function draw() {
    if (canvas.width === WIDTH && canvas.height === HEIGHT) {
      image.data.set(frame);
      context.putImageData(image, 0, 0);
    } else {
      context.putImageData(averaged(canvas.width, canvas.height), 0, 0);
    }
  }
  // A page zoom or another screen changes the device pixel ratio.
  function watchRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      fit();
      watchRatio();
    }, { once: true });
  }
  if (window.ResizeObserver) {
    new ResizeObserver(fit).observe(stage);
  } else {
    window.addEventListener('resize', fit);
  }
  if (window.matchMedia) watchRatio();
  fit();

  // Milliseconds from the navigation to the first picture that shows something (the program
  // opens its screen black, then draws the title).
  page.firstFrame = null;
  page.present = function (rgba) {
    frame.set(rgba);
    draw();
    if (page.firstFrame === null) {
      for (let i = 0; i < rgba.length; i += 4) {
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) {
          page.firstFrame = performance.now();
          break;
        }
      }
    }
  };
  page.openScreen = function () { canvas.focus(); };

  // ---- The end: a final page in place of the picture, with the report if there was one.
  const report = byId('report');
  page.write = function (stream, text) {
    if (stream === 2) {
      console.error(text);
      report.textContent += text;
    } else {
      console.log(text);
    }
  };
  function finish(message) {
    if (message) byId('ended').textContent = message;
    document.body.classList.add('ended');
    listener = null;
    audio.close();
  }
  page.closeScreen = () => finish();
  page.ended = () => finish();
  byId('again').addEventListener('click', () => location.reload());

  // ---- The clock, in milliseconds: the audio clock while the audio runs, the page's clock
  // otherwise; it never goes back when it passes from one to the other, and it never waits for
  // the audio: while the audio device wakes up (or where it never does) the program's tones and
  // waits keep their times on the page's clock. The audio clock moves in blocks of samples
  // (about 10 ms) and is seen only after it moved, so its lead over the page's clock is taken as
  // the largest seen lately (each sight is a lower bound of it), shrinking by DECAY while no
  // larger one comes; between its steps the page's clock carries it on, smoothly. An audio clock
  // that has not moved for STALL_MS is given up for the page's.
  const STALL_MS = 250, DECAY = 0.001;
  const clock = { last: 0, offset: 0, onAudio: false, seen: -1, seenAt: 0, ahead: 0 };
  page.now = function () {
    const here = performance.now();
    let audioTime = null;
    const sound = audio.context;
    if (sound !== null && sound.state === 'running' && !audio.sleeping && !audio.waking) {
      const at = sound.currentTime * 1000;
      if (at !== clock.seen) {
        const ahead = at - here;
        const kept = clock.ahead - DECAY * (here - clock.seenAt);
        clock.ahead = clock.seen < 0 ? ahead : Math.max(ahead, kept);
        clock.seen = at;
        clock.seenAt = here;
      }
      if (here - clock.seenAt < STALL_MS) audioTime = here + clock.ahead;
    }
    let time;
    if (audioTime !== null) {
      if (!clock.onAudio) {
        clock.onAudio = true;
        clock.offset = clock.last - audioTime;
      }
      time = clock.offset + audioTime;
    } else {
      if (clock.onAudio) {
        clock.onAudio = false;
        clock.offset = clock.last - here;
        clock.seen = -1;
      }
      time = clock.offset + here;
    }
    if (time < clock.last) time = clock.last;
    clock.last = time;
    return time;
  };

  // ---- Tones: one square-wave oscillator whose pitch and gain are set on the audio clock, so
  // that each tone has its exact length and the next one follows without a gap. LEAD_MS keeps
  // the changes ahead of the block the audio thread is rendering. A tone asked for while the
  // audio is not running is held and the audio woken; once it runs, what is still due of the
  // held tones sounds. The context is suspended only after a long quiet time (quietMs), so that
  // a page left waiting costs nothing while the tones of a test, even where the device takes
  // long to wake up (a second and more in some browsers), do not meet a sleeping device; after
  // a wake-up slower than SLOW_WAKE_MS the quiet time is the longer slowQuietMs.
  const VOLUME = 0.1, LEAD_MS = 25, BELL_HZ = 800, BELL_MS = 150, SLOW_WAKE_MS = 100;
  const audio = {
    context: null,
    oscillator: null,
    gain: null,
    sleeping: false,  // suspended (or being suspended) for quiet
    waking: false,    // resumed (or just made), not yet running
    held: [],         // the tones asked for while it was not running
    quietUntil: 0,    // the audio clock's seconds when the last tone ends
    quietTimer: 0,
    quietMs: 15000,
    slowQuietMs: 180000,
    wakeMs: null,     // how long the last wake-up took
    // Every tone asked for, the last 64: pitch, the program's start and end (milliseconds of
    // its clock), the page's clock (asked) and the program's (askedAt) when it was asked for,
    // whether it sounded, and for those that did: start and end in the audio clock's seconds
    // and the audio clock as it was scheduled.
    log: [],
    // Counts of suspensions and wake-ups (tests look at them).
    sleeps: 0,
    wakes: 0,
    // On the first key or tap: browsers let a page make sound only after a user's gesture.
    start() {
      if (this.context === null) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
          this.context = new Context();
        } catch (e) {
          return;
        }
        this.oscillator = this.context.createOscillator();
        this.oscillator.type = 'square';
        this.gain = this.context.createGain();
        this.gain.gain.value = 0;
        this.oscillator.connect(this.gain).connect(this.context.destination);
        this.oscillator.start();
        this.quietUntil = 0;
      }
      if (this.context.state !== 'running' && !this.sleeping) this.wake();
    },
    // The audio clock's seconds for a time of the clock above (valid while it follows audio).
    at(ms) { return (ms - clock.offset + LEAD_MS) / 1000; },
    playing() {
      return this.context !== null && !this.waking && !this.sleeping && clock.onAudio &&
             this.context.state === 'running';
    },
    // A tone asked for before the first gesture is logged only: there is no audio yet.
    tone(pitch, startMs, endMs) {
      const now = page.now();
      const tone = { pitch, startMs, endMs, asked: performance.now(), askedAt: now,
                     sounded: false };
      this.log.push(tone);
      if (this.log.length > 64) this.log.shift();
      if (this.context === null) return;
      if (this.playing()) {
        this.schedule(tone, -Infinity);  // LEAD_MS ahead of the audio clock: whole
        return;
      }
      this.held = this.held.filter((held) => held.endMs > now);
      this.held.push(tone);
      this.wake();
    },
    // Sounds what is left of a tone after `now` (of the clock above): a held tone sounds late.
    schedule(tone, now) {
      const gain = this.gain.gain;
      const start = this.at(Math.max(tone.startMs, now)), end = this.at(tone.endMs);
      if (tone.pitch > 0) {
        this.oscillator.frequency.setValueAtTime(tone.pitch, start);
        gain.setValueAtTime(VOLUME, start);
      } else {
        gain.setValueAtTime(0, start);
      }
      gain.setValueAtTime(0, end);
      Object.assign(tone, { sounded: true, start, end, at: this.context.currentTime });
      if (end > this.quietUntil) this.quietUntil = end;
      this.watchQuiet();
    },
    // Resumes the context; the held tones sound, what is still due of them, once it runs.
    wake() {
      if (this.waking || this.context === null) return;
      const context = this.context;
      this.waking = true;
      this.sleeping = false;
      this.wakes += 1;
      const asked = performance.now();
      const woken = () => {
        if (!this.waking || this.context !== context) return;
        if (context.state !== 'running') {
          // Not running after all (no device): the next tone tries again.
          this.waking = false;
          this.sleeping = true;
          return;
        }
        this.waking = false;
        this.wakeMs = performance.now() - asked;
        const now = page.now();  // onto the audio clock, from where the page's clock stood
        const held = this.held;
        this.held = [];
        if (clock.onAudio) {
          for (const tone of held) if (tone.endMs > now) this.schedule(tone, now);
        }
        this.watchQuiet();
      };
      if (context.state === 'running') {
        woken();
      } else {
        context.resume().then(woken, woken);
      }
    },
    // Suspends the context once the quiet time has passed since the last tone ended.
    watchQuiet() {
      clearTimeout(this.quietTimer);
      const context = this.context;
      if (context === null || this.sleeping || this.waking) return;
      const quiet = () => (this.wakeMs !== null && this.wakeMs > SLOW_WAKE_MS ? this.slowQuietMs
                                                                            : this.quietMs);
      const left = (this.quietUntil - context.currentTime) * 1000 + quiet();
      this.quietTimer = setTimeout(() => {
        if (this.context !== context || this.waking || this.sleeping) return;
        if ((this.quietUntil - context.currentTime) * 1000 + quiet() > 1) {
          this.watchQuiet();
          return;
        }
        this.sleeping = true;
        this.sleeps += 1;
        page.now();  // onto the page's clock, from where the audio clock stood
        context.suspend().catch(() => {});
      }, Math.max(left, 1));
    },
    // Tests shorten or lengthen the quiet time; the watch starts again with it.
    setQuiet(ms) {
      this.quietMs = ms;
      this.slowQuietMs = ms;
      this.watchQuiet();
    },
    silence(atMs) {
      if (this.context === null) return;
      this.held = this.held.filter((tone) => tone.endMs <= atMs);
      page.now();
      if (!this.playing()) return;
      const at = this.at(atMs);
      this.gain.gain.cancelScheduledValues(at);
      this.oscillator.frequency.cancelScheduledValues(at);
      this.gain.gain.setValueAtTime(0, at);
    },
    bell() {
      const now = page.now();
      this.tone(BELL_HZ, now, now + BELL_MS);
    },
    close() {
      clearTimeout(this.quietTimer);
      this.waking = false;
      this.held = [];
      if (this.context !== null) this.context.close().catch(() => {});
      this.context = null;
    },
  };
  page.audio = audio;

  // ---- Waits: the program awaits one promise, which the next key or the deadline's timer
  // resolves. A wait of 0 only lets the browser deliver what is waiting (a message, not a timer,
  // which the browser would stretch to 4 ms).
  let resume = null, timer = 0, turn = 0;
  page.resting = false;  // the program waits for a key with no deadline (tests wait for this)
  const yielder = new MessageChannel();
  yielder.port1.onmessage = (event) => { if (event.data === turn) wake(); };
  function wake() {
    if (timer) clearTimeout(timer);
    timer = 0;
    const done = resume;
    resume = null;
    page.resting = false;
    if (done) done();
  }
  page.wait = function (ms) {
    return new Promise((resolve) => {
      resume = resolve;
      turn += 1;
      if (ms === 0) {
        yielder.port2.postMessage(turn);
      } else if (ms > 0) {
        timer = setTimeout(wake, ms);
      } else {
        page.resting = true;
      }
    });
  };

  // ---- Keys: every keydown goes to the program, which says whether it takes the key (then the
  // browser's own action is prevented) and what it made of it. keyLog holds the last of these.
  // The on-screen keys, the typing field and taps hand their keys in the same way.
  let listener = null;
  page.keyLog = [];
  page.listen = function (handler) { listener = handler; };
  function deliver(key, code, modifiers) {
    audio.start();
    if (listener === null) return 0;
    const result = listener(key, code, modifiers);
    if (result & 2) {
      page.keyLog.push({ kind: (result >> 4) & 15, code: (result >> 8) & 255 });
      if (page.keyLog.length > 64) page.keyLog.shift();
      wake();
    }
    return result;
  }
  window.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                      (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0) | (altGraph ? 16 : 0);
    if (deliver(event.key, event.code, modifiers) & 1) event.preventDefault();
  });

  // ---- Touch: on a device without a keyboard (a coarse pointer, or a first touch) a row of keys
  // under the picture, and a text field for the device's own keyboard, whose text reaches the
  // program character by character, as typed keys do (an input method's once composed).
  const typing = byId('typing');
  function useTouch() {
    if (document.body.classList.contains('touch')) return;
    document.body.classList.add('touch');
    fit();
  }
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) useTouch();
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') useTouch();
  }, { capture: true });
  window.addEventListener('touchstart', useTouch, { capture: true, passive: true });
  for (const button of document.querySelectorAll('#keys button')) {
    // The keys leave the focus where it is, so that the device's keyboard stays open.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      if (button.dataset.key) {
        deliver(button.dataset.key, button.dataset.code, 0);
      } else {
        typing.focus();
      }
    });
  }
  function typeOut() {
    const text = typing.value;
    typing.value = '';
    for (const character of text) deliver(character, '', 0);
  }
  typing.addEventListener('beforeinput', (event) => {
    // Keyboards that send no keydown for them: deleting and the line's end.
    if (event.inputType === 'deleteContentBackward' && typing.value === '') {
      event.preventDefault();
      deliver('Backspace', 'Backspace', 0);
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      event.preventDefault();
      typeOut();
      deliver('Enter', 'Enter', 0);
    }
  });
  typing.addEventListener('input', (event) => {
    if (!event.isComposing) typeOut();
  });
  typing.addEventListener('compositionend', typeOut);

  // ---- Taps on the picture: at a question a tap on a candidate's rows answers with its
  // number (each candidate's strip reaching halfway to the next, and a row beyond the first and
  // the last, so that it is more than its two thin rows); where the screen waits for any key a
  // tap anywhere is that key; where it waits for a line a tap opens the device's keyboard.
  const LINE = 0, QUESTION = 1;
  const rest = { kind: LINE, rows: [] };
  // The candidates' strips at a question, in rows (row n spans n to n + 1).
  page.strips = function () {
    const rows = rest.rows;
    if (rows.length !== 3) return [];
    const bounds = [rows[0][0] - 1, (rows[0][1] + 1 + rows[1][0]) / 2,
                    (rows[1][1] + 1 + rows[2][0]) / 2, rows[2][1] + 2];
    return [0, 1, 2].map((i) => [bounds[i], bounds[i + 1]]);
  };
  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') {
      canvas.focus();
      return;
    }
    event.preventDefault();
    const box = canvas.getBoundingClientRect();
    const row = (event.clientY - box.top) / box.height * (HEIGHT / 16) + 1;
    if (rest.kind === QUESTION) {
      const index = page.strips().findIndex(([top, bottom]) => row >= top && row < bottom);
      if (index >= 0) deliver(String(index + 1), `Digit${index + 1}`, 0);
    } else if (rest.kind === LINE) {
      typing.focus();
    } else {
      deliver(' ', 'Space', 0);
    }
  });

  // ---- The screen as text for screen readers: its rows, renewed whenever the program waits
  // for a key, the question with its candidates in a live region as it appears, and the canvas
  // labelled with what the screen is.
  const rowsText = byId('rows'), questionText = byId('question');
  let asked = null;
  page.question = function (number, total, texts, rows) {
    asked = { number, total };
    rest.rows = [[rows[0], rows[1]], [rows[2], rows[3]], [rows[4], rows[5]]];
    const question = document.createElement('p');
    question.textContent = QuizWords.t('question', number, total, texts[0]);
    const list = document.createElement('ol');
    for (const candidate of texts.slice(1)) {
      const item = document.createElement('li');
      item.textContent = candidate;
      list.append(item);
    }
    questionText.replaceChildren(question, list);
  };
  page.rest = function (kind, text) {
    rest.kind = kind;
    const rows = text.split('\n').filter((row) => row.trim() !== '');
    rowsText.replaceChildren(...rows.map((row) => {
      const line = document.createElement('div');
      line.textContent = row;
      return line;
    }));
    const said = rows.map((row) => row.trim()).join(' ');
    let label;
    if (kind === QUESTION && asked) {
      label = QuizWords.t('rest.question', asked.number, asked.total, said);
    } else if (kind === LINE) {
      label = QuizWords.t('rest.line', said);
    } else {
      label = QuizWords.t('rest.key', said);
    }
    canvas.setAttribute('aria-label', label);
    document.body.classList.toggle('asking', kind === QUESTION);
    if (kind !== QUESTION) questionText.replaceChildren();
  };

  // ---- The folder of tests. Served: the page's own folder, whose index.txt names its files
  // (a web server cannot be listed); the listed files are all fetched as the page loads, so the
  // page keeps working offline. Without an index, names go to the server as typed. Picked: the
  // files a person chose from their disk, which take the served folder's place.
  const NOT_FOUND = 1, DENIED = 2, NOT_READY = 3, IO_ERROR = 4;
  function download(path) {
    const url = new URL(path.split('/').map(encodeURIComponent).join('/'), document.baseURI);
    return fetch(url, { cache: 'no-cache' }).then((response) => {
      if (response.ok) {
        return response.arrayBuffer().then((bytes) => ({ status: 0, bytes: new Uint8Array(bytes) }),
                                            () => ({ status: IO_ERROR }));
      }
      const status = response.status;
      if (status === 404 || status === 410) return { status: NOT_FOUND };
      if (status === 401 || status === 403) return { status: DENIED };
      return { status: IO_ERROR };
    }, () => ({ status: NOT_READY }));
  }
  function listedFiles(index) {
    return index.split('\n').map((line) => line.replace(/\r$/, '')).filter((line) =>
      line !== '' && line[0] !== '#' && line[0] !== '/' && !line.endsWith('/') &&
      !line.split('/').some((part) => part === '.' || part === '..'));
  }
  // The page as one file (quiz-make --page) holds its test, under the names of the default
  // test, and the program (QuizInside, before this script): nothing is fetched.
  const inside = typeof QuizInside === 'object' ? QuizInside : null;
  const decode = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const folder = {
    version: 0,
    picked: null,
    inside: inside && new Map(Object.entries(inside.files).map(([name, data]) => [name, decode(data)])),
    insideName: inside ? inside.name : '',
    cache: new Map(),
    served: null,
    index() {
      const files = folder.picked || folder.inside;
      if (files !== null) return Promise.resolve([...files.keys()].join('\n'));
      return folder.served;
    },
    fetch(path) {
      const files = folder.picked || folder.inside;
      if (files !== null) {
        const bytes = files.get(path);
        return Promise.resolve(bytes ? { status: 0, bytes } : { status: NOT_FOUND });
      }
      let got = folder.cache.get(path);
      if (!got) {
        got = download(path);
        folder.cache.set(path, got);
      }
      return got.then((result) => {
        if (result.status === NOT_READY) folder.cache.delete(path);  // tried again next time
        return result;
      });
    },
  };
  folder.served = inside !== null ? Promise.resolve(null) : fetch('index.txt', { cache: 'no-cache' })
    .then((response) => (response.ok ? response.text() : null), () => null)
    .then((index) => {
      if (index !== null) {
        for (const path of listedFiles(index)) folder.cache.set(path, download(path));
      }
      return index;
    });
  page.folder = folder;

  // Opened from the disk, a browser refuses the page's fetches of the files beside it: the
  // program (quiz.wasm) cannot start, or the tests cannot be read. The page says so, and what
  // to do, in place of a black picture.
  page.blocked = null;  // 'program' or 'tests' where the disk refused them
  if (inside === null && location.protocol === 'file:') {
    fetch('quiz.wasm').then((response) => response.ok, () => false).then((ok) => {
      if (!ok) {
        page.blocked = 'program';
        finish(QuizWords.t('blocked'));
        return;
      }
      folder.served.then((index) => {
        if (index !== null || folder.picked !== null) return;
        page.blocked = 'tests';
        const note = byId('blocked');
        note.textContent = QuizWords.t('blocked.tests');
        note.hidden = false;
      });
    });
  }

  const source = byId('source'), pickButton = byId('pick'), servedButton = byId('served');
  const chooser = byId('files');
  function showSource() {
    if (folder.picked === null) {
      source.textContent = folder.inside !== null ? QuizWords.t('source.inside', folder.insideName)
                                                  : QuizWords.t('source.served');
    } else {
      source.textContent = QuizWords.t('source.picked', [...folder.picked.keys()].join(', '));
    }
    servedButton.hidden = folder.picked === null;
  }
  async function pick(files) {
    const picked = new Map();
    for (const file of files) picked.set(file.name, new Uint8Array(await file.arrayBuffer()));
    if (picked.size === 0) return;
    folder.picked = picked;
    folder.version += 1;
    showSource();
  }
  pickButton.addEventListener('click', () => chooser.click());
  chooser.addEventListener('change', () => {
    const files = Array.from(chooser.files);
    chooser.value = '';  // the same files can be picked again
    pick(files).finally(() => canvas.focus());
  });
  servedButton.addEventListener('click', () => {
    folder.picked = null;
    folder.version += 1;
    showSource();
    canvas.focus();
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer) pick(Array.from(event.dataTransfer.files)).finally(() => canvas.focus());
  });

  // ---- Offline: where the page is a secure context (https, or this machine), a service worker
  // keeps the page and the test folder's files, so that a reload without network still starts
  // the quiz. Over plain http the page goes without, and the one file needs none.
  page.offline = null;  // the worker's registration, once it is active
  if (inside === null && window.isSecureContext && navigator.serviceWorker &&
      location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').then((registration) => {
      navigator.serviceWorker.ready.then(() => { page.offline = registration; });
    }, (error) => console.log(`no offline copy: ${error.message}`));
  }

  page.fail = (message) => {
    if (page.blocked !== 'program') finish(message);
  };
  showSource();
  if (typeof WebAssembly !== 'object') {
    finish(QuizWords.t('no.wasm'));
  }
  return page;
})();

var Module = {
  wasmBinary: typeof QuizInside === 'object' ? Uint8Array.from(atob(QuizInside.wasm),
                                                                 (c) => c.charCodeAt(0)) : undefined,
  // From the disk, the program's file is fetched here, so that a browser's refusal (which the
  // page tells in words) is no error of the page.
  instantiateWasm: typeof QuizInside !== 'object' && location.protocol === 'file:'
    ? (imports, done) => {
        fetch('quiz.wasm').then((response) => response.arrayBuffer())
          .then((bytes) => WebAssembly.instantiate(bytes, imports))
          .then((made) => done(made.instance, made.module), () => {});
        return {};
      }
    : undefined,
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => QuizPage.fail(QuizWords.t('stopped', what)),
};
