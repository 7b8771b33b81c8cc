// The service worker: the game's files are kept in a cache named after their contents, so the
// game starts and plays offline; everything else (the highscore requests) goes to the network,
// and fails while offline as any lost connection does (the game goes on and tries again later).
"use strict";
const CACHE = "velmora-@VERSION@";
const FILES = @FILES@;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith("velmora-") && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path === "") path = "./";
  if (path === null || !FILES.includes(path)) return;  // not a game file: the network's
  event.respondWith(caches.match(path === "./" ? "./" : path, { ignoreSearch: true })
    .then((hit) => hit || fetch(request)));
});
