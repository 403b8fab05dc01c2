// sw.js -- keeps one build of the site whole in a cache named by its content hash, so the game starts offline.
//
// The build writes the line below: the build's hash and each file's SHA-256. A new build is a new sw.js, so the
// browser installs it beside the old one: every file is fetched and checked against its hash into a cache of
// its own, and a file of any other build fails the install (a site updated half-way is never kept). The new
// worker takes over at the next load of the page once it is installed, and then removes the old cache.
'use strict';

const Site = { build: '', files: {} }; // filled in by the build

const CacheName = 'ketralon-site-' + Site.build;
const Prefix = 'ketralon-site-';

function hex(buffer) {
    return Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, '0')).join('');
}

async function keepBuild() {
    const cache = await caches.open(CacheName);
    try {
        await Promise.all(Object.entries(Site.files).map(async ([name, hash]) => {
            // Revalidated, never taken from the HTTP cache unasked: the server's 304 or the file's bytes.
            const response = await fetch(new Request(name, { cache: 'no-cache' }));
            if (!response.ok) throw new Error(`${name}: ${response.status}`);
            const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
            if (digest !== hash) throw new Error(`${name} is not of build ${Site.build}`);
            await cache.put(name, response);
        }));
    } catch (error) {
        await caches.delete(CacheName);
        throw error;
    }
}

self.addEventListener('install', event => event.waitUntil(keepBuild()));

self.addEventListener('activate', event => event.waitUntil((async () => {
    for (const name of await caches.keys())
        if (name.startsWith(Prefix) && name !== CacheName) await caches.delete(name);
})()));

// The worker that is active asks a waiting one to take over when the one page of the site is loaded again.
self.addEventListener('message', event => {
    if (event.data === 'take over') self.skipWaiting();
});

// The site's file a request names (relative to the worker's folder, "" the index), or null for any other.
function siteFile(request) {
    if (request.method !== 'GET') return null;
    const url = new URL(request.url);
    const scope = new URL(self.registration.scope);
    if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
    const name = url.pathname.slice(scope.pathname.length) || 'index.html';
    return Object.hasOwn(Site.files, name) ? name : null;
}

// A load of the page while a complete newer build waits: it becomes the active one and the load starts over
// under it, so the whole page comes from one build. Not while another tab still shows this build.
async function handedOver() {
    const next = self.registration.waiting;
    if (!next || (await self.clients.matchAll({ type: 'window' })).length > 1) return false;
    const active = new Promise(resolve => {
        next.addEventListener('statechange', () => { if (next.state === 'activated') resolve(true); });
        setTimeout(() => resolve(false), 5000);
    });
    next.postMessage('take over');
    return active;
}

async function answer(event, name) {
    if (event.request.mode === 'navigate' && await handedOver()) return Response.redirect(event.request.url, 303);
    const cache = await caches.open(CacheName);
    const kept = await cache.match(name);
    return kept || fetch(event.request);
}

self.addEventListener('fetch', event => {
    const name = siteFile(event.request);
    if (name !== null) event.respondWith(answer(event, name));
});
