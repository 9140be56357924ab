// The learner's side of a class: where the page is served by a class server (GET api/class says
// so), the page asks for the learner's name before the program starts, and every answer the
// program records (host/web/web_main.cpp hands each record over) is kept in the browser's
// storage and sent to the server in the background, with retries, until the server has
// acknowledged or refused it. The program never waits for the network: it only adds to the
// queue. Elsewhere (another web server, the page opened from the disk) this script does nothing.
//
//   QuizClass.learner()   { device, name } once the name is given, null when not in a class
//   QuizClass.answer(r)   a record from the program: queued, then sent
//   QuizClass.queued()    the records not yet acknowledged or refused
//   QuizClass.recorded    every record this page made (the tests compare them with the server's)
'use strict';

var QuizClass = (function () {
  const QUEUE_KEY = 'quiz.class.queue', DEVICE_KEY = 'quiz.class.device';
  const NAME_KEY = 'quiz.class.name';
  const MAX_RECORDS = 500, MAX_BYTES = 250 * 1024;  // within the server's 500 and 256 KiB
  const FIRST_RETRY_MS = 1000, LONGEST_RETRY_MS = 30000;
  const MAX_NAME_BYTES = 200;

  const words = {
    en: { 'class.name': 'Your name', 'class.go': 'Start',
          'class.hint': 'Your answers go to the class.' },
    ru: { 'class.name': 'Ваше имя', 'class.go': 'Начать',
          'class.hint': 'Ваши ответы получит класс.' },
  };
  // The page's words (words.js) where it has them; the browser's first language otherwise.
  let say;
  if (typeof QuizWords === 'object') {
    QuizWords.add(words);
    say = (id) => QuizWords.t(id);
  } else {
    const lang = (navigator.languages || [navigator.language || 'en'])
        .map((l) => String(l).slice(0, 2).toLowerCase()).find((l) => l in words) || 'en';
    say = (id) => words[lang][id];
  }

  const klass = { recorded: [] };
  let learner = null;

  function storedQueue() {
    try {
      const queue = JSON.parse(localStorage.getItem(QUEUE_KEY) || '[]');
      return Array.isArray(queue) ? queue : [];
    } catch (error) {
      return [];
    }
  }
  function storeQueue(queue) {
    try {
      localStorage.setItem(QUEUE_KEY, JSON.stringify(queue));
    } catch (error) {
      console.error(`answers not kept in the browser: ${error.message}`);
    }
  }

  function deviceId() {
    let id = localStorage.getItem(DEVICE_KEY);
    if (!/^[0-9a-f]{32}$/.test(id || '')) {
      const bytes = new Uint8Array(16);
      crypto.getRandomValues(bytes);
      id = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
      localStorage.setItem(DEVICE_KEY, id);
    }
    return id;
  }

  // A name a record can carry: some text, no control characters, at most 200 bytes of UTF-8.
  function plainName(text) {
    const name = String(text || '').trim();
    if (name === '' || /[\u0000-\u001f\u007f-\u009f]/.test(name)) return null;
    if (new TextEncoder().encode(name).length > MAX_NAME_BYTES) return null;
    return name;
  }

  // ---- Sending: one request at a time with the queue's oldest records; what the server
  // acknowledged or refused leaves the queue, anything else (no network, 503, 429) is retried
  // after a wait that doubles, or at once when the browser is back online.
  let sending = false, retry = FIRST_RETRY_MS, retryTimer = 0;
  function batchOf(queue) {
    const batch = [];
    let bytes = 0;
    for (const record of queue) {
      const size = JSON.stringify(record).length * 3;  // UTF-8 bytes at most
      if (batch.length === MAX_RECORDS || (batch.length > 0 && bytes + size > MAX_BYTES)) break;
      batch.push(record);
      bytes += size;
    }
    return batch;
  }
  function later() {
    clearTimeout(retryTimer);
    retryTimer = setTimeout(send, retry);
    retry = Math.min(retry * 2, LONGEST_RETRY_MS);
  }
  async function send() {
    if (learner === null) return;
    if (sending) return;  // its end sends the rest
    clearTimeout(retryTimer);
    const batch = batchOf(storedQueue());
    if (batch.length === 0) return;
    sending = true;
    let done = null;
    try {
      const response = await fetch('api/answers', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ records: batch }),
        cache: 'no-store',
      });
      if (response.ok) {
        const reply = await response.json();
        done = new Set([...(reply.acknowledged || []),
                        ...(reply.refused || []).map((r) => r.id)]);
        for (const refused of reply.refused || []) {
          console.error(`answer ${refused.id} refused: ${refused.reason}`);
        }
      }
    } catch (error) {
      // No network, or no answer: kept for the next try.
    }
    sending = false;
    const sent = done !== null && batch.some((r) => done.has(r.id));
    if (sent) {
      // Read again: another tab of the page may have added to the queue meanwhile.
      storeQueue(storedQueue().filter((r) => !done.has(r.id)));
      retry = FIRST_RETRY_MS;
      send();
    } else {
      later();
    }
  }
  window.addEventListener('online', () => {
    retry = FIRST_RETRY_MS;
    send();
  });

  klass.learner = () => learner;
  klass.answer = function (record) {
    klass.recorded.push(record);
    const queue = storedQueue();
    queue.push(record);
    storeQueue(queue);
    send();
  };
  klass.queued = () => storedQueue().length;

  // ---- The name, before the program starts: from ?name=NAME, or typed into a form beside the
  // picture (the name typed last stands in it already).
  function askName() {
    return new Promise((resolve) => {
      const form = document.createElement('form');
      form.id = 'class-form';
      form.style.cssText = 'display:flex;flex-direction:column;gap:8px;padding:16px;color:#ddd';
      const label = document.createElement('label');
      label.textContent = say('class.name');
      label.htmlFor = 'class-name';
      const input = document.createElement('input');
      input.id = 'class-name';
      input.type = 'text';
      input.autocomplete = 'name';
      input.required = true;
      input.maxLength = 100;
      input.value = localStorage.getItem(NAME_KEY) || '';
      input.style.cssText = 'font:inherit;font-size:16px;padding:4px';
      const button = document.createElement('button');
      button.type = 'submit';
      button.id = 'class-go';
      button.textContent = say('class.go');
      const hint = document.createElement('p');
      hint.textContent = say('class.hint');
      hint.style.margin = '0';
      form.append(label, input, button, hint);
      form.addEventListener('submit', (event) => {
        event.preventDefault();
        const name = plainName(input.value);
        if (name === null) {
          input.focus();
          return;
        }
        form.remove();
        resolve(name);
      });
      const stage = document.getElementById('stage');
      stage.insertBefore(form, stage.firstChild);
      input.focus();
    });
  }

  async function join() {
    let inClass = false;
    try {
      const response = await fetch('api/class', { cache: 'no-store' });
      inClass = response.ok && (await response.json()).class === true;
    } catch (error) {
      // Not a class server, or not reachable now: the page is the plain quiz.
    }
    if (!inClass) return;
    const given = plainName(new URLSearchParams(location.search).get('name'));
    const name = given !== null ? given : await askName();
    localStorage.setItem(NAME_KEY, name);
    learner = { device: deviceId(), name };
    send();  // what an earlier visit left unsent
  }
  const joined = join();

  // The program starts once it is known whether this is a class, and the name is given.
  if (typeof Module === 'object') {
    Module.preRun = [].concat(Module.preRun || [], [() => {
      // A program built without these exports starts at once (and records nothing).
      if (typeof Module.addRunDependency !== 'function') return;
      Module.addRunDependency('class');
      joined.finally(() => Module.removeRunDependency('class'));
    }]);
  }
  return klass;
})();
