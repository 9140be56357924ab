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

  // ---- The picture: the largest whole number of device pixels per console pixel that fits, so
  // that every console pixel stays crisp. Where the width is what limits it and that number
  // would leave more than a quarter of the width empty (a phone in portrait gets only 1), and
  // where not even one fits, the fraction that fills it, still nearest neighbour.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const across = stage.clientWidth * ratio / WIDTH, down = stage.clientHeight * ratio / HEIGHT;
    const fits = Math.min(across, down);
    let scale = Math.floor(fits);
    if (scale < 1 || (across <= down && scale < 0.75 * fits)) scale = Math.max(fits, 0.1);
    canvas.style.width = WIDTH * scale / ratio + 'px';
    canvas.style.height = HEIGHT * scale / ratio + 'px';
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

  page.firstFrame = null;  // milliseconds from the navigation to the first picture
  page.present = function (rgba) {
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
    if (page.firstFrame === null) page.firstFrame = performance.now();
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
  // otherwise; it never goes back when it passes from one to the other. The audio clock moves in
  // blocks of samples (about 10 ms) and is seen only after it moved, so its lead over the page's
  // clock is taken as the largest seen lately (each sight is a lower bound of it), shrinking by
  // DECAY while no larger one comes; between its steps the page's clock carries it on, smoothly.
  // An audio clock that has not moved for STALL_MS is given up for the page's. While the audio
  // wakes up for a tone the clock stands still: the program's next tones and waits come after
  // the wake-up, so the time it takes moves the schedule and shortens no tone.
  const STALL_MS = 250, DECAY = 0.001;
  const clock = { last: 0, offset: 0, onAudio: false, seen: -1, seenAt: 0, ahead: 0 };
  page.now = function () {
    if (audio.waking) return clock.last;
    const here = performance.now();
    let audioTime = null;
    const sound = audio.context;
    if (sound !== null && sound.state === 'running' && !audio.sleeping) {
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
  // the changes ahead of the block the audio thread is rendering. After QUIET_MS with no tone
  // the audio context is suspended, so that a page that waits costs nothing; the next tone
  // wakes it and waits, with the ones after it, until it runs (at most WAKE_MS).
  const VOLUME = 0.1, LEAD_MS = 25, BELL_HZ = 800, BELL_MS = 150, QUIET_MS = 500, WAKE_MS = 400;
  const audio = {
    context: null,
    oscillator: null,
    gain: null,
    sleeping: false,  // suspended (or being suspended) for quiet
    waking: false,    // resumed for a tone, not yet running
    held: [],         // the tones asked for while it wakes
    quietUntil: 0,    // the audio clock's seconds when the last tone ends
    quietTimer: 0,
    wakeTimer: 0,
    // The last tones scheduled: pitch, start and end in the audio clock's seconds, the program's
    // own start and end (milliseconds of its clock), and the audio clock as it was scheduled.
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
        this.watchQuiet();
      }
      if (this.context.state === 'suspended' && !this.sleeping) {
        this.context.resume().catch(() => {});
      }
    },
    // The audio clock's seconds for a time of the clock above (valid while it follows audio).
    at(ms) { return (ms - clock.offset + LEAD_MS) / 1000; },
    // A tone asked for before the first gesture is dropped: it would only pile up.
    tone(pitch, startMs, endMs) {
      if (this.context === null) return;
      page.now();
      if (this.waking || this.sleeping || !clock.onAudio) {
        this.held.push([pitch, startMs, endMs]);
        this.wake();
        return;
      }
      this.schedule(pitch, startMs, endMs);
    },
    schedule(pitch, startMs, endMs) {
      const gain = this.gain.gain, start = this.at(startMs), end = this.at(endMs);
      if (pitch > 0) {
        this.oscillator.frequency.setValueAtTime(pitch, start);
        gain.setValueAtTime(VOLUME, start);
      } else {
        gain.setValueAtTime(0, start);
      }
      gain.setValueAtTime(0, end);
      this.log.push({ pitch, start, end, startMs, endMs, at: this.context.currentTime });
      if (this.log.length > 64) this.log.shift();
      if (end > this.quietUntil) this.quietUntil = end;
      this.watchQuiet();
    },
    // Resumes the context for the held tones; the clock stands still until it runs.
    wake() {
      if (this.waking || this.context === null) return;
      this.waking = true;
      this.sleeping = false;
      this.wakes += 1;
      const woken = () => {
        if (!this.waking) return;
        this.waking = false;
        clearTimeout(this.wakeTimer);
        page.now();  // onto the audio clock, from where the program's clock stood
        const held = this.held;
        this.held = [];
        if (clock.onAudio) {
          for (const [pitch, startMs, endMs] of held) this.schedule(pitch, startMs, endMs);
        }
        this.watchQuiet();
      };
      // A context that cannot run (a browser that refuses, a closed page) lets the clock go on.
      this.wakeTimer = setTimeout(woken, WAKE_MS);
      this.context.resume().then(woken, woken);
    },
    // Suspends the context once QUIET_MS have passed since the last tone ended.
    watchQuiet() {
      clearTimeout(this.quietTimer);
      const context = this.context;
      if (context === null || this.sleeping) return;
      const left = (this.quietUntil - context.currentTime) * 1000 + QUIET_MS;
      this.quietTimer = setTimeout(() => {
        if (this.context !== context || this.waking || this.sleeping) return;
        if ((this.quietUntil - context.currentTime) * 1000 + QUIET_MS > 1) {
          this.watchQuiet();
          return;
        }
        this.sleeping = true;
        this.sleeps += 1;
        page.now();  // onto the page's clock, from where the audio clock stood
        context.suspend().catch(() => {});
      }, Math.max(left, 1));
    },
    silence(atMs) {
      if (this.context === null) return;
      this.held = [];
      page.now();
      if (!clock.onAudio) return;  // asleep or waking: nothing sounds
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
      clearTimeout(this.wakeTimer);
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
  // number; where the screen waits for any key a tap anywhere is that key; where it waits for a
  // line a tap opens the device's keyboard.
  const LINE = 0, QUESTION = 1;
  const rest = { kind: LINE, rows: [] };
  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') {
      canvas.focus();
      return;
    }
    event.preventDefault();
    const box = canvas.getBoundingClientRect();
    const row = Math.floor((event.clientY - box.top) / box.height * (HEIGHT / 16)) + 1;
    if (rest.kind === QUESTION) {
      const index = rest.rows.findIndex(([first, last]) => row >= first && row <= last);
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
    question.textContent = `Question ${number} of ${total}: ${texts[0]}`;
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
      label = `Question ${asked.number} of ${asked.total}, waiting for the answer 1, 2 or 3: ` +
              said;
    } else if (kind === LINE) {
      label = `Waiting for a typed line: ${said}`;
    } else {
      label = `Waiting for any key: ${said}`;
    }
    canvas.setAttribute('aria-label', label);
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
  const folder = {
    version: 0,
    picked: null,
    cache: new Map(),
    served: null,
    index() {
      if (folder.picked !== null) return Promise.resolve([...folder.picked.keys()].join('\n'));
      return folder.served;
    },
    fetch(path) {
      if (folder.picked !== null) {
        const bytes = folder.picked.get(path);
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
  folder.served = fetch('index.txt', { cache: 'no-cache' })
    .then((response) => (response.ok ? response.text() : null), () => null)
    .then((index) => {
      if (index !== null) {
        for (const path of listedFiles(index)) folder.cache.set(path, download(path));
      }
      return index;
    });
  page.folder = folder;

  const source = byId('source'), pickButton = byId('pick'), servedButton = byId('served');
  const chooser = byId('files');
  function showSource() {
    if (folder.picked === null) {
      source.textContent = 'Tests: the folder of this page.';
    } else {
      source.textContent = 'Tests: ' + [...folder.picked.keys()].join(', ') + ' from your disk.';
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
  // the quiz. Over plain http the page goes without.
  page.offline = null;  // the worker's registration, once it is active
  if (window.isSecureContext && navigator.serviceWorker && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').then((registration) => {
      navigator.serviceWorker.ready.then(() => { page.offline = registration; });
    }, (error) => console.log(`no offline copy: ${error.message}`));
  }

  page.fail = (message) => finish(message);
  if (typeof WebAssembly !== 'object') {
    finish('This browser cannot run the quiz: it has no WebAssembly.');
  }
  return page;
})();

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => QuizPage.fail('The quiz stopped (' + what + ').'),
};
