// The page's service worker: keeps the whole site in a cache of its build's version, so that
// after one visit the page loads and runs without the network; a new build (another version,
// written in by scripts/web.sh) replaces that cache on the next visit. Every URL is relative
// to where the site lies, so that it works under any path.
'use strict';

var version = 'edamaru-@SITE_VERSION@';
var files = ['index.html', 'page.css', 'boot.js', 'page.js', 'edamaru.js', 'edamaru.wasm',
    'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', function (e) {
    e.waitUntil(caches.open(version).then(function (cache) {
        return cache.addAll(files.map(function (f) {
            return new Request(f, { cache: 'reload' });
        }));
    }).then(function () {
        return self.skipWaiting();
    }));
});

// The caches of other builds go once this one is in charge.
self.addEventListener('activate', function (e) {
    e.waitUntil(caches.keys().then(function (names) {
        return Promise.all(names.filter(function (n) {
            return n.indexOf('edamaru-') === 0 && n !== version;
        }).map(function (n) {
            return caches.delete(n);
        }));
    }).then(function () {
        return self.clients.claim();
    }));
});

// The site's files from the cache (the page's settings in its query change no file; the page
// itself, under whatever name the server gives it, is index.html), anything else from the
// network.
self.addEventListener('fetch', function (e) {
    var request = e.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    e.respondWith(caches.open(version).then(function (cache) {
        var key = request.mode === 'navigate' ? 'index.html' : request;
        return cache.match(key, { ignoreSearch: true }).then(function (hit) {
            return hit || fetch(request);
        });
    }));
});
