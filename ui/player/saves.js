"use strict";
// Games' saves. The runtime keeps a movie's shared objects in window.localStorage; here that
// storage is a stand-in holding the saves of the game in play only, which the host hands over
// with the movie (keloSaves.begin). Every change is made here at once, so the runtime reads back
// what it wrote, and sent on to the host (host.js), which writes it to the game's own folder on
// disk. The changes a movie makes in one go (a frame saving fifty objects) travel together, once
// the runtime's turn is over: one message instead of fifty. When the host asks (before the
// window closes), what is still here goes at once, then the page answers. The web engine's own
// storage is never used: a game cannot see another game's saves, and what is on disk is the
// host's files, not a database that one full disk can tear.
//
// Runs before the runtime's script: the runtime looks up window.localStorage when it makes a
// player.
{
    const encoder = new TextEncoder();
    const bytesOf = (text) => encoder.encode(text).length;

    let entries = new Map();
    let entryBytes = 0;
    let play = "";
    // Changes made and not yet sent, each [key, value, removed], in order.
    let unsent = [];

    function send() {
        if (unsent.length > 0) {
            window.keloHost.reportSaveChanges(play, unsent);
            unsent = [];
        }
    }

    function queue(key, value, removed) {
        if (unsent.length === 0) {
            window.queueMicrotask(send);
        }
        unsent.push([key, value, removed]);
    }

    function setItem(key, value) {
        key = String(key);
        value = String(value);
        const old = entries.get(key);
        const bytes = entryBytes - (old === undefined ? 0 : bytesOf(key) + bytesOf(old)) +
            bytesOf(key) + bytesOf(value);
        // The host's limit for one game: a game past it hears so at once, as it would from a
        // browser's storage, instead of losing the save on the way.
        if (bytes > window.keloHost.savesQuotaBytes) {
            throw new DOMException("The game's saves are full", "QuotaExceededError");
        }
        entries.set(key, value);
        entryBytes = bytes;
        queue(key, value, false);
    }

    function removeItem(key) {
        key = String(key);
        const old = entries.get(key);
        if (old !== undefined) {
            entries.delete(key);
            entryBytes -= bytesOf(key) + bytesOf(old);
            queue(key, "", true);
        }
    }

    const methods = {
        getItem: (key) => entries.get(String(key)) ?? null,
        setItem,
        removeItem,
        clear() {
            for (const key of [...entries.keys()]) {
                removeItem(key);
            }
        },
        key: (index) => [...entries.keys()][index] ?? null,
    };

    // Storage is read and written as named properties too (storage[key], delete storage[key]),
    // which is how the runtime does it.
    const storage = new Proxy(Object.create(null), {
        get(_, name) {
            if (typeof name !== "string") {
                return undefined;
            }
            if (entries.has(name)) {
                return entries.get(name);
            }
            if (name === "length") {
                return entries.size;
            }
            return Object.hasOwn(methods, name) ? methods[name] : undefined;
        },
        set(_, name, value) {
            setItem(name, value);
            return true;
        },
        deleteProperty(_, name) {
            removeItem(name);
            return true;
        },
        has: (_, name) => entries.has(name),
        ownKeys: () => [...entries.keys()],
        getOwnPropertyDescriptor(_, name) {
            return entries.has(name)
                ? { value: entries.get(name), writable: true, enumerable: true, configurable: true }
                : undefined;
        },
    });
    Object.defineProperty(window, "localStorage", { get: () => storage });

    window.keloSaves = {
        // The saves of the game about to play, under the host's name for this play.
        begin(playName, saves) {
            // What the game before saved goes under its own play.
            send();
            play = playName;
            entries = new Map(Object.entries(saves));
            entryBytes = 0;
            for (const [key, value] of entries) {
                entryBytes += bytesOf(key) + bytesOf(value);
            }
        },
    };

    window.keloHost.listen({ flushSaves: send });
}
