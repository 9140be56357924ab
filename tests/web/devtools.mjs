// Headless Chromium driven over the DevTools protocol through a pipe (--remote-debugging-pipe:
// requests on descriptor 3, replies on 4, each a JSON text ended by a NUL byte), so that node
// needs no WebSocket and no package.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0) return found.stdout.trim();
  }
  return null;
}

// The CPU time (seconds) used so far by a process and all its descendants, from /proc; null
// where there is no /proc.
export function treeCpuSeconds(root) {
  const parents = new Map(), times = new Map();
  let entries;
  try {
    entries = readdirSync('/proc').filter((name) => /^[0-9]+$/.test(name));
  } catch {
    return null;
  }
  for (const pid of entries) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      // The fields after the command's name (which may hold blanks) in parentheses.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(pid), Number(fields[1]));
      times.set(Number(pid), Number(fields[11]) + Number(fields[12]));  // utime + stime
    } catch {
      // The process ended meanwhile.
    }
  }
  let ticks = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p)) {
      if (p === root) {
        ticks += time;
        break;
      }
      if (!parents.has(p)) break;
    }
  }
  return ticks / 100;  // USER_HZ
}

export async function launchBrowser(executable, extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'quiz-chromium-'));
  const args = ['--headless', '--remote-debugging-pipe', '--disable-background-networking',
                '--disable-component-update', '--no-first-run', '--no-default-browser-check',
                '--disable-gpu', `--user-data-dir=${profile}`, ...extraArgs, 'about:blank'];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const child = spawn(executable, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  const requests = child.stdio[3], replies = child.stdio[4];
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', resolve));

  let buffer = Buffer.alloc(0);
  let lastId = 0;
  const pending = new Map();
  const listeners = new Set();
  replies.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    let end;
    while ((end = buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
      buffer = buffer.subarray(end + 1);
      const waiting = message.id !== undefined && pending.get(message.id);
      if (waiting) {
        pending.delete(message.id);
        if (message.error) {
          waiting.reject(new Error(`${waiting.method}: ${JSON.stringify(message.error)}`));
        } else {
          waiting.resolve(message.result);
        }
      } else {
        for (const listener of listeners) listener(message);
      }
    }
  });
  exited.then(() => {
    for (const waiting of pending.values()) {
      waiting.reject(new Error(`chromium ended: ${stderr.slice(-2000)}`));
    }
  });
  function send(method, params = {}, sessionId = undefined) {
    return new Promise((resolve, reject) => {
      const message = { id: ++lastId, method, params };
      if (sessionId) message.sessionId = sessionId;
      pending.set(message.id, { resolve, reject, method });
      requests.write(JSON.stringify(message) + '\0');
    });
  }

  // A page's session: its commands, and the value of an expression in it (promises awaited).
  async function attach(targetId) {
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const session = {
      send: (method, params) => send(method, params, sessionId),
      // Its own events only.
      on(listener) { listeners.add((m) => { if (m.sessionId === sessionId) listener(m); }); },
      async evaluate(expression) {
        const reply = await session.send('Runtime.evaluate',
                                         { expression, returnByValue: true, awaitPromise: true });
        if (reply.exceptionDetails) {
          throw new Error(`${expression}: ${JSON.stringify(reply.exceptionDetails).slice(0, 500)}`);
        }
        return reply.result.value;
      },
    };
    return session;
  }

  const { targetInfos } = await send('Target.getTargets');
  const target = targetInfos.find((t) => t.type === 'page');
  const first = await attach(target.targetId);
  const page = {
    pid: child.pid,
    send: first.send,
    on(listener) { listeners.add(listener); },
    evaluate: first.evaluate,
    // Another page in a browser context of its own: its own storage and cookies, as another
    // device's browser would have them.
    async isolatedPage() {
      const { browserContextId } = await send('Target.createBrowserContext');
      const created = await send('Target.createTarget', { url: 'about:blank', browserContextId });
      return attach(created.targetId);
    },
    // Asks the browser to quit (its helper processes go with it), then removes its profile.
    async close() {
      const quit = send('Browser.close').catch(() => {});
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await Promise.race([quit, exited]);
      await exited;
      clearTimeout(timer);
      try {
        rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch (error) {
        console.error(`left ${profile}: ${error.message}`);
      }
    },
  };
  return page;
}
