// The quiz page: the canvas and its scale, the keyboard, the clock and the tones, the waits of
// the program and the folder its tests come from. The program (quiz.js and quiz.wasm, built from
// host/web.cpp and the core) calls QuizPage; this script knows nothing of the quiz itself.
'use strict';

var QuizPage = (function () {
  const WIDTH = 640, HEIGHT = 480;
  const byId = (id) => document.getElementById(id);
  const canvas = byId('screen');
  const stage = byId('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const page = {};

  // ---- The picture: the largest whole number of device pixels per console pixel that fits
  // (below one, when even that does not fit, whatever fraction fits).
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const fits = Math.min(stage.clientWidth * ratio / WIDTH, stage.clientHeight * ratio / HEIGHT);
    const scale = fits >= 1 ? Math.floor(fits) : Math.max(fits, 0.1);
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
  // An audio clock that has not moved for STALL_MS is given up for the page's.
  const STALL_MS = 250, DECAY = 0.001;
  const clock = { last: 0, offset: 0, onAudio: false, seen: -1, seenAt: 0, ahead: 0 };
  page.now = function () {
    const here = performance.now();
    let audioTime = null;
    const sound = audio.context;
    if (sound !== null && sound.state === 'running') {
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
  // the changes ahead of the block the audio thread is rendering.
  const VOLUME = 0.1, LEAD_MS = 25, BELL_HZ = 800, BELL_MS = 150;
  const audio = {
    context: null,
    oscillator: null,
    gain: null,
    // The last tones scheduled: pitch, start and end in the audio clock's seconds, and the
    // program's own start and end (milliseconds of its clock).
    log: [],
    // On the first key: browsers let a page make sound only after a user's gesture.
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
      }
      if (this.context.state === 'suspended') this.context.resume().catch(() => {});
    },
    // The audio clock's seconds for a time of the clock above (valid while it follows audio).
    at(ms) { return (ms - clock.offset + LEAD_MS) / 1000; },
    // A tone asked for before the audio runs is dropped: it would only pile up.
    tone(pitch, startMs, endMs) {
      page.now();
      if (!clock.onAudio) return;
      const gain = this.gain.gain, start = this.at(startMs), end = this.at(endMs);
      if (pitch > 0) {
        this.oscillator.frequency.setValueAtTime(pitch, start);
        gain.setValueAtTime(VOLUME, start);
      } else {
        gain.setValueAtTime(0, start);
      }
      gain.setValueAtTime(0, end);
      this.log.push({ pitch, start, end, startMs, endMs });
      if (this.log.length > 64) this.log.shift();
    },
    silence(atMs) {
      if (this.context === null) return;
      page.now();
      const at = clock.onAudio ? this.at(atMs) : this.context.currentTime;
      this.gain.gain.cancelScheduledValues(at);
      this.oscillator.frequency.cancelScheduledValues(at);
      this.gain.gain.setValueAtTime(0, at);
    },
    bell() {
      const now = page.now();
      this.tone(BELL_HZ, now, now + BELL_MS);
    },
    close() {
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
  let listener = null;
  page.keyLog = [];
  page.listen = function (handler) { listener = handler; };
  window.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    audio.start();
    if (listener === null) return;
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                      (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0) | (altGraph ? 16 : 0);
    const result = listener(event.key, event.code, modifiers);
    if (result & 1) event.preventDefault();
    if (result & 2) {
      page.keyLog.push({ kind: (result >> 4) & 15, code: (result >> 8) & 255 });
      if (page.keyLog.length > 64) page.keyLog.shift();
      wake();
    }
  });
  canvas.addEventListener('pointerdown', () => canvas.focus());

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
