// sw.js -- keeps one build of the site whole in a cache named by its content hash, so the game starts offline.
//
// The build writes the line below: the build's hash and each file's SHA-256. A new build is a new sw.js, so the
// browser installs it beside the old one: every file is fetched and checked against its hash into a cache of
// its own, and a file of any other build fails the install (a site updated half-way is never kept). The new
// build is the whole of the next load of the page once it is installed; its worker then removes the old cache.
'use strict';

const Site = { build: '', files: {} }; // filled in by the build

const CacheName = 'ketralon-site-' + Site.build;
const Prefix = 'ketralon-site-';

function hex(buffer) {
    return Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, '0')).join('');
}

// The files the page asks for with its build's hash (the index's scripts and style, the game's wasm and data).
const AskedWithBuild = /\.(js|css|wasm|data)$/;

async function keepBuild() {
    const cache = await caches.open(CacheName);
    try {
        await Promise.all(Object.entries(Site.files).map(async ([name, hash]) => {
            // Revalidated, never taken from the HTTP cache unasked: the server's 304 or the file's bytes. Asked
            // for as the page asks, so that the page's own copies are what is revalidated.
            const asked = AskedWithBuild.test(name) ? `${name}?build=${Site.build}` : name;
            const response = await fetch(new Request(asked, { cache: 'no-cache' }));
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

// The caches of the builds before this one go; one made after it (a newer build installing meanwhile) stays.
// The keys come in the order the caches were made.
self.addEventListener('activate', event => event.waitUntil((async () => {
    const names = await caches.keys();
    for (const name of names.slice(0, Math.max(0, names.indexOf(CacheName))))
        if (name.startsWith(Prefix)) await caches.delete(name);
})()));

// Asked by the active worker, a waiting one names its cache and takes over.
self.addEventListener('message', event => {
    if (event.data !== 'take over' || !event.ports[0]) return;
    event.ports[0].postMessage(CacheName);
    self.skipWaiting();
});

// The file a GET names under the worker's folder ("" is the index), or null for any other request.
function siteFile(request) {
    if (request.method !== 'GET') return null;
    const url = new URL(request.url);
    const scope = new URL(self.registration.scope);
    if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
    return url.pathname.slice(scope.pathname.length) || 'index.html';
}

// A load of the page while a complete newer build waits (a worker waits only once its cache is whole) is
// answered from the new build's cache, and so is all that follows while this worker still answers: the
// waiting worker takes over as soon as this one has no request in hand, and then removes this build's
// cache. Not while another tab still shows this build.
let handedTo = null;

function cacheOf(worker) {
    return new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = event => resolve(event.data);
        setTimeout(() => resolve(null), 3000);
        worker.postMessage('take over', [channel.port2]);
    });
}

async function handOver() {
    const next = self.registration.waiting;
    if (!next || (await self.clients.matchAll({ type: 'window' })).length > 1) return;
    const name = await cacheOf(next);
    if (typeof name === 'string' && name.startsWith(Prefix) && (await caches.has(name))) handedTo = name;
}

async function answer(event, name) {
    if (event.request.mode === 'navigate' && !handedTo) await handOver();
    const cache = await caches.open(handedTo || CacheName);
    const kept = await cache.match(name);
    return kept || fetch(event.request);
}

// A file the index asked for with its build's hash (NAME?build=HASH) comes from that build's cache, where
// every file was checked against the build's own hash, or else from the server that gave that index: never
// from another build, whichever worker answers and however the index came (the browser may take a page
// from the network while a worker starts, and a restarted worker has forgotten any hand-over).
async function answerOfBuild(event, name, build) {
    const cacheName = Prefix + build;
    if (await caches.has(cacheName)) {
        const kept = await (await caches.open(cacheName)).match(name);
        if (kept) return kept;
    }
    return fetch(event.request);
}

// The build's own files from its cache (or the next build's, once handed over); anything else, such as a
// board's pages beside the site, from the network as if there were no worker.
self.addEventListener('fetch', event => {
    const name = siteFile(event.request);
    if (name === null) return;
    const build = new URL(event.request.url).searchParams.get('build');
    if (build !== null && /^[0-9a-f]{16}$/.test(build)) event.respondWith(answerOfBuild(event, name, build));
    else if (handedTo || Object.hasOwn(Site.files, name)) event.respondWith(answer(event, name));
});
