// The hosted page's service worker: it keeps the page, its manifest and its
// icons, so that the page opens and works with no network after its first
// visit. The page is one file that holds everything it runs, so these few
// files are all there is to keep.
//
// The cache's name carries the page's build (the build writes it in place of
// the mark below): a new page comes with a new worker, which fills its own
// cache and drops the old ones once it takes over. Until then the page is
// answered from the cache first, and fetched only when it is not there.
const CACHE = 'zx81tape-@PAGE_BUILD@';
const FILES = ['./', './index.html', './manifest.webmanifest', './icon-192.png', './icon-512.png'];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
    if (event.request.method !== 'GET')
        return;
    event.respondWith(caches.open(CACHE).then((cache) =>
        cache.match(event.request, { ignoreSearch: true }).then((kept) => kept ?? fetch(event.request))));
});
