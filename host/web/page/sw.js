// The page's service worker: keeps the page's files and the test folder's files (those its
// index.txt lists) in a cache, and answers from the network first, from the cache when the
// network fails. So a reload without network starts the quiz with the tests last seen, and a
// changed test is seen as soon as the network is back.
'use strict';

const CACHE = 'quiz';
const PAGE = ['./', 'index.html', 'words.js', 'page.js', 'class.js', 'quiz.js', 'quiz.wasm',
              'manifest.webmanifest', 'favicon.ico', 'icon-192.png', 'icon-512.png'];

// The files index.txt names, as page.js reads it: no comments, no absolute paths, no folders,
// no "." or "..".
function listedFiles(index) {
  return index.split('\n').map((line) => line.replace(/\r$/, '')).filter((line) =>
    line !== '' && line[0] !== '#' && line[0] !== '/' && !line.endsWith('/') &&
    !line.split('/').some((part) => part === '.' || part === '..'));
}

async function keepEverything() {
  const cache = await caches.open(CACHE);
  await cache.addAll(PAGE);
  const response = await fetch('index.txt', { cache: 'no-cache' });
  if (!response.ok) return;
  await cache.put('index.txt', response.clone());
  const files = listedFiles(await response.text())
    .map((path) => path.split('/').map(encodeURIComponent).join('/'));
  // A listed file that is missing is the page's to report; it is not kept.
  await Promise.all(files.map(async (path) => {
    const got = await fetch(path, { cache: 'no-cache' });
    if (got.ok) await cache.put(path, got);
  }));
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepEverything().then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  // A class server's teacher pages (its live stream, its exports) are no part of the page.
  const path = new URL(request.url).pathname;
  if (path.startsWith(new URL('teacher', self.registration.scope).pathname)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      // Kept beside the page's use of it: the page need not wait for the copy to be stored.
      if (response.ok) event.waitUntil(cache.put(request, response.clone()));
      return response;
    } catch (error) {
      // The page itself under any query (index.html for a navigation), or the file as kept.
      const kept = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
      if (kept) return kept;
      if (request.mode === 'navigate') {
        const page = await cache.match('index.html');
        if (page) return page;
      }
      throw error;
    }
  })());
});
