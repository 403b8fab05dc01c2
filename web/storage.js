// storage.js -- the game's saves in this browser's storage: read once before the game starts, and each file
// again under its lock across the site's tabs, as a system's folder shared by two copies of the game.
//
// Storage is IndexedDB "/save", store FILE_DATA, as Emscripten's IDBFS kept it (so saves of earlier visits
// are read): a file's entry under its path in the game's folder, "/save/highscor.dat",
// { timestamp: Date, mode: the file's mode, contents: its bytes }. The game's folder /save is in memory.
// When the game takes a file's lock (web_saves.cpp), the page takes the lock of the same name and mode across
// tabs (navigator.locks), reloads that file from storage into /save, and the game opens it; when the game
// lets go (for a save, after the rename), the file goes to storage, and only once storage has it is the
// lock let go. The game's own reread under its lock then places each result by the game's own rule.
'use strict';

const ketralonStorage = (() => {
    const DbName = '/save', DbVersion = 21, Store = 'FILE_DATA';
    const Folder = '/save';
    // The game's own files: the only entries put into its folder.
    const GameFiles = ['/save/highscor.dat', '/save/ketralon.dat'];
    // The most read from one entry into the folder. The game's table is at most 20 records of 256 bytes
    // (5 KB), its settings 2 bytes; a table with bytes after its records still reads as the game's, up to
    // 200 times the largest it writes. The page's memory is fixed (16 MB, the game's pictures in it), and a
    // file there is read whole: anything larger is refused, and the game's open of it fails.
    const MaxBytes = 1 << 20;
    const FileType = 0o100000, FolderType = 0o040000, TypeMask = 0o170000;
    // What lock() answers the machine (web_saves.cpp turns these into the system's error numbers).
    const Granted = 0, TimedOut = 1, TooLarge = 2, Unreadable = 3;

    let db = null;
    let off = false;
    let lastSession = null;    // the session storage kept when this tab started, to keep as the one before
    const problems = [];       // one line per entry skipped, and per failed write
    const held = new Map();    // path -> the function that lets go of its lock
    const known = new Map();   // path -> the bytes storage held when last read or written; null: refused
    const kept = new Map();    // files of this tab's stored beside the saves (the recordings): key to path

    function report(line) {
        problems.push(line);
        console.warn('ketralon: storage: ' + line);
    }

    function openDb() {
        if (db) return Promise.resolve(db);
        return new Promise((resolve, reject) => {
            const request = indexedDB.open(DbName, DbVersion);
            request.onupgradeneeded = () => {
                const store = request.result.objectStoreNames.contains(Store)
                    ? request.transaction.objectStore(Store) : request.result.createObjectStore(Store);
                if (!store.indexNames.contains('timestamp'))
                    store.createIndex('timestamp', 'timestamp', { unique: false });
            };
            request.onsuccess = () => { db = request.result; resolve(db); };
            request.onerror = () => reject(request.error);
        });
    }

    function done(tx) {
        return new Promise((resolve, reject) => {
            tx.oncomplete = () => resolve();
            tx.onerror = () => reject(tx.error);
            tx.onabort = () => reject(tx.error || new Error('aborted'));
        });
    }

    // An entry as the folder can take it: a file's bytes, a folder, or why not.
    function examine(entry) {
        if (!entry || typeof entry !== 'object' || typeof entry.mode !== 'number')
            return { bad: 'not an entry of a file' };
        const type = entry.mode & TypeMask;
        if (type === FolderType) return { folder: true };
        if (type !== FileType) return { bad: `an entry of another type (mode ${entry.mode.toString(8)})` };
        const c = entry.contents;
        const bytes = c instanceof Uint8Array ? c : c instanceof ArrayBuffer ? new Uint8Array(c)
                    : ArrayBuffer.isView(c) ? new Uint8Array(c.buffer, c.byteOffset, c.byteLength) : null;
        if (!bytes) return { bad: 'a file without bytes' };
        return { bytes };
    }

    function localNode(path) {
        try { return FS.lstat(path); } catch (e) { return null; }
    }

    function removeLocal(path) {
        const node = localNode(path);
        if (!node) return;
        if (FS.isDir(node.mode)) { try { FS.rmdir(path); } catch (e) { /* not empty: the game says so */ } }
        else FS.unlink(path);
    }

    function sameBytes(x, y) {
        if (!x || !y || x.length !== y.length) return false;
        for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
        return true;
    }

    // Puts storage's entry for `path` into the folder; the answer for the game's open.
    function place(path, entry) {
        const seen = entry === undefined ? { missing: true } : examine(entry);
        if (seen.bytes && seen.bytes.length > MaxBytes) {
            seen.large = seen.bytes.length;
            seen.bytes = null;
        }
        if (seen.bytes) {
            const node = localNode(path);
            if (!(node && FS.isFile(node.mode) && known.get(path) && sameBytes(FS.readFile(path), seen.bytes))) {
                removeLocal(path);
                FS.writeFile(path, seen.bytes);
            }
            known.set(path, seen.bytes);
            return Granted;
        }
        removeLocal(path);
        if (seen.missing) {
            known.delete(path);
            return Granted;
        }
        if (seen.folder) {
            FS.mkdir(path);
            known.delete(path);
            return Granted;
        }
        // Refused: a file is there, so the game neither takes it for missing nor writes over it, but it cannot
        // be opened (the lock's answer gives the reason).
        FS.writeFile(path, new Uint8Array(0));
        FS.chmod(path, 0);
        known.set(path, null);
        if (seen.large) report(`${path}: ${seen.large} bytes, more than ${MaxBytes}: refused`);
        else report(`${path}: ${seen.bad}: refused`);
        return seen.large ? TooLarge : Unreadable;
    }

    // Emscripten's FS.rename leaves the file it replaces in its table of names, where a later lookup of that
    // name (after an unlink) finds the replaced file again: a save then read back the old table.
    function mendRename() {
        const rename = FS.rename;
        FS.rename = (from, to) => {
            let replaced = null;
            try { replaced = FS.lookupPath(to).node; } catch (e) { /* nothing is replaced */ }
            const moved = FS.lookupPath(from).node;
            rename(from, to);
            if (replaced && replaced !== moved) FS.hashRemoveNode(replaced);
        };
    }

    // Every entry, before the game starts: the game's files into the folder, the bad ones skipped and
    // reported. With storage off the folder starts as the caller filled it.
    async function load() {
        mendRename();
        try { FS.mkdir(Folder); } catch (e) { /* filled by the caller */ }
        if (off) return;
        let entries;
        try {
            const database = await openDb();
            entries = await new Promise((resolve, reject) => {
                const found = [];
                const request = database.transaction([Store], 'readonly').objectStore(Store).openCursor();
                request.onsuccess = () => {
                    const cursor = request.result;
                    if (!cursor) return resolve(found);
                    found.push([String(cursor.key), cursor.value]);
                    cursor.continue();
                };
                request.onerror = () => reject(request.error);
            });
        } catch (error) {
            report(`cannot be read (${error && error.message}): the game starts on its defaults`);
            return;
        }
        for (const [key, value] of entries) {
            if (GameFiles.includes(key)) place(key, value);
            else if (key === Folder + '/last-session.replay' && examine(value).bytes) lastSession = examine(value).bytes;
            else if (examine(value).bad) report(`${key}: ${examine(value).bad}: skipped`);
        }
    }

    function get(path) {
        return openDb().then(database => new Promise((resolve, reject) => {
            const request = database.transaction([Store], 'readonly').objectStore(Store).get(path);
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
        }));
    }

    // The lock of `path` across the site's tabs, held until release(path); then the file reloaded. `waitMs`
    // 0: only when free.
    function lock(path, exclusive, waitMs) {
        if (off) return Promise.resolve(Granted);
        if (!navigator.locks) return reload(path);
        return new Promise(resolve => {
            const options = { mode: exclusive ? 'exclusive' : 'shared' };
            let timer = null;
            if (waitMs === 0) {
                options.ifAvailable = true;
            } else {
                const abort = new AbortController();
                options.signal = abort.signal;
                timer = setTimeout(() => abort.abort(), waitMs);
            }
            navigator.locks.request('ketralon ' + path, options, granted => {
                clearTimeout(timer);
                if (!granted) return resolve(TimedOut);
                return new Promise(letGo => {
                    reload(path).then(answer => {
                        if (answer === Granted) held.set(path, letGo);
                        else letGo();
                        resolve(answer);
                    });
                });
            }).catch(() => resolve(TimedOut));
        });
    }

    async function reload(path) {
        try {
            return place(path, await get(path));
        } catch (error) {
            report(`${path} cannot be read (${error && error.message})`);
            return Unreadable;
        }
    }

    // The file as the folder has it now into storage, when the game changed it (with the kept file beside).
    async function store(path) {
        const node = localNode(path);
        if (!node || !FS.isFile(node.mode) || known.get(path) === null) return;
        const bytes = FS.readFile(path);
        if (sameBytes(bytes, known.get(path))) return;
        try {
            const tx = (await openDb()).transaction([Store], 'readwrite');
            tx.objectStore(Store).put({ timestamp: new Date(), mode: node.mode, contents: bytes }, path);
            putKept(tx);
            await done(tx);
            known.set(path, bytes);
        } catch (error) {
            report(`${path} cannot be written (${error && error.message})`);
        }
    }

    function putKept(tx) {
        for (const [key, from] of kept) {
            let bytes;
            try { bytes = FS.readFile(from); } catch (e) { continue; }
            tx.objectStore(Store).put({ timestamp: new Date(), mode: FileType | 0o644, contents: bytes }, key);
        }
    }

    return {
        MaxBytes,
        problems: () => problems.slice(),
        // Storage off, before the game starts: the folder /save is this tab's own (fill it with FS.writeFile
        // first), nothing is read from or written to the browser's storage, and no lock is taken. For a
        // recording played in the page, which must never touch the player's files.
        turnOff() { off = true; },
        isOff: () => off,
        load,
        lock,
        // Lets go of the lock of `path`; a file saved under an exclusive one is stored first.
        async release(path, exclusive) {
            const letGo = held.get(path);
            held.delete(path);
            if (exclusive && !off) await store(path);
            if (letGo) letGo();
        },
        // A file of this tab's (a recording at `from`) stored under `name` beside the saves, now and with
        // every save.
        keep(from, name) { kept.set(Folder + '/' + name, from); },
        // The session storage held at the start written to `to`; whether there was one.
        copyLastSession(to) {
            if (!lastSession) return false;
            FS.writeFile(to, lastSession);
            return true;
        },
        async storeKept() {
            if (off || !kept.size) return;
            try {
                const tx = (await openDb()).transaction([Store], 'readwrite');
                putKept(tx);
                await done(tx);
            } catch (error) {
                report(`${[...kept.keys()].join(', ')} cannot be written (${error && error.message})`);
            }
        },
        // A file as storage holds it for this site, whatever its size: its bytes, or null when there is none
        // (or no bytes).
        async stored(name) {
            const seen = examine(await get(Folder + '/' + name));
            return seen.bytes || null;
        },
    };
})();
