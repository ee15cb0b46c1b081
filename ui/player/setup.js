"use strict";
// Runs before the runtime's script (ruffle.js, which player.js loads), which reads the things
// set up here when it loads.

// Unless the host lets movies script this page (its tests' movies report that way), the page
// takes a content policy before any other script runs: scripts only from the player's own files,
// WebAssembly for the runtime, and no string turned into script. A movie reaches the page's
// script only through the runtime's ExternalInterface (a string made into a function) and
// javascript: addresses, and the policy refuses both.
if (!window.keloMoviesMayScript) {
    const policy = document.createElement("meta");
    policy.httpEquiv = "Content-Security-Policy";
    policy.content = "script-src 'self' 'wasm-unsafe-eval'; worker-src blob:; object-src 'none'";
    document.head.appendChild(policy);
}

// A movie's window.open goes to the host, which hands web addresses to the user's browser; an
// address of any other scheme is not even asked for.
{
    const nativeOpen = window.open.bind(window);
    window.open = (url, ...rest) => {
        let scheme = "";
        try {
            scheme = new URL(url, document.baseURI).protocol;
        } catch (error) {
            return null;
        }
        return ["http:", "https:", "mailto:"].includes(scheme) ? nativeOpen(url, ...rest) : null;
    };
}

// The page and everything it reads come from the host's own URL scheme. This web engine refuses
// fetch() on such a scheme but serves XMLHttpRequest, and the runtime fetches its WebAssembly
// and the movies; so fetches of the scheme go through XMLHttpRequest, all others go to the
// engine's own fetch (a movie from the network with a blank one to stand in for it, below).
(() => {
    const nativeFetch = window.fetch.bind(window);
    const hostScheme = location.protocol;

    function headersOf(request) {
        const headers = new Headers();
        for (const line of request.getAllResponseHeaders().trim().split(/[\r\n]+/)) {
            const colon = line.indexOf(":");
            if (colon > 0) {
                headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
            }
        }
        return headers;
    }

    function fetchThroughXhr(request) {
        return new Promise((resolve, reject) => {
            const xhr = new XMLHttpRequest();
            xhr.open(request.method, request.url);
            xhr.responseType = "arraybuffer";
            xhr.onload = () => {
                const response = new Response(xhr.response, {
                    status: xhr.status || 200,
                    statusText: xhr.statusText,
                    headers: headersOf(xhr),
                });
                // The runtime resolves a movie's relative addresses against the response's.
                Object.defineProperty(response, "url", { value: xhr.responseURL || request.url });
                resolve(response);
            };
            xhr.onerror = () => reject(new TypeError(`Cannot load ${request.url}`));
            xhr.onabort = () => reject(new DOMException("The request was aborted", "AbortError"));
            if (request.signal) {
                request.signal.addEventListener("abort", () => xhr.abort());
            }
            xhr.send();
        });
    }

    // A game that waits for its sponsor's intro (or an advert) to play to its end waits for ever
    // when the sponsor's host is gone: the load fails and the intro never ends. So a movie asked
    // for on the network that cannot be had (no such host, refused, offline, or no answer within
    // kAnswerWaitMs) is answered with a blank movie already at its last frame, and the host is
    // told. Any answer the host gives, an HTTP error included, goes to the game as it is, and so
    // does every load that is not a movie: games expect those to fail and go on.
    const kAnswerWaitMs = 10000;

    // The runtime's loaders all fetch alike; only the address tells a movie from the rest.
    function isNetworkMovie(url) {
        return (
            (url.protocol === "http:" || url.protocol === "https:") &&
            url.pathname.toLowerCase().endsWith(".swf")
        );
    }

    // The blank movies: one 1 x 1 pixel stage, nothing drawn. An ActionScript 3 game looks at the
    // movie it loaded as a MovieClip, which a movie of the older kind is not (it arrives as an
    // AVM1Movie), so it gets one of its own kind: one frame, so always at its last, with no
    // script. A game of the older kind gets two frames, the last of which stops, as an intro
    // ends: its clip's _currentframe reaches _totalframes and stays there.
    const blankMovieAs3 = new Uint8Array([
        0x46, 0x57, 0x53, 0x0a, 0x1a, 0x00, 0x00, 0x00,  // "FWS", version 10, 26 bytes
        0x30, 0x14, 0x01, 0x40,                          // stage 1 x 1 pixel
        0x00, 0x1e, 0x01, 0x00,                          // 30 frames a second, 1 frame
        0x44, 0x11, 0x08, 0x00, 0x00, 0x00,              // FileAttributes: ActionScript 3
        0x40, 0x00,                                      // ShowFrame
        0x00, 0x00,                                      // End
    ]);
    const blankMovieAvm1 = new Uint8Array([
        0x46, 0x57, 0x53, 0x0a, 0x20, 0x00, 0x00, 0x00,  // "FWS", version 10, 32 bytes
        0x30, 0x14, 0x01, 0x40,                          // stage 1 x 1 pixel
        0x00, 0x1e, 0x02, 0x00,                          // 30 frames a second, 2 frames
        0x44, 0x11, 0x00, 0x00, 0x00, 0x00,              // FileAttributes: no flags
        0x40, 0x00,                                      // ShowFrame
        0x02, 0x03, 0x07, 0x00,                          // DoAction: Stop, End
        0x40, 0x00,                                      // ShowFrame
        0x00, 0x00,                                      // End
    ]);

    // Whether the game playing is an ActionScript 3 one; player.js names its player "player".
    function gameIsActionScript3() {
        try {
            return Boolean(document.getElementById("player")?.ruffle().metadata?.isActionScript3);
        } catch (error) {
            return false;
        }
    }

    function blankMovieFor(url) {
        window.keloHost?.reportMovieStandIn(url);
        const response = new Response(gameIsActionScript3() ? blankMovieAs3 : blankMovieAvm1, {
            status: 200,
            headers: { "Content-Type": "application/x-shockwave-flash" },
        });
        Object.defineProperty(response, "url", { value: url });
        return response;
    }

    function fetchMovieFromNetwork(request) {
        const bound = new window.AbortController();
        let timedOut = false;
        const timer = window.setTimeout(() => {
            timedOut = true;
            bound.abort();
        }, kAnswerWaitMs);
        // The runtime's own abort stays an abort, also while the body still arrives.
        request.signal?.addEventListener("abort", () => bound.abort(), { once: true });
        const runtimeAborted = () => Boolean(request.signal?.aborted) && !timedOut;
        return nativeFetch(new Request(request, { signal: bound.signal }))
            .catch((error) => {
                if (timedOut) {
                    return blankMovieFor(request.url);
                }
                if (runtimeAborted() || error?.name !== "TypeError") {
                    throw error;
                }
                // A host that answers without letting this page read the answer (no CORS
                // headers) fails the same way as one that is gone; asked again for an answer
                // the page may not read, it answers, and the load fails as it always did.
                return nativeFetch(request.url, {
                    mode: "no-cors",
                    credentials: "omit",
                    signal: bound.signal,
                }).then(
                    () => {
                        throw error;
                    },
                    (again) => {
                        if (runtimeAborted()) {
                            throw again;
                        }
                        return blankMovieFor(request.url);
                    },
                );
            })
            .finally(() => window.clearTimeout(timer));
    }

    window.fetch = (input, init) => {
        const request = new Request(input, init);
        const url = new URL(request.url);
        if (url.protocol === hostScheme) {
            return fetchThroughXhr(request);
        }
        if (isNetworkMovie(url)) {
            return fetchMovieFromNetwork(request);
        }
        return nativeFetch(input, init);
    };
})();

// The runtime must not look for <object> and <embed> elements to replace: the page has none,
// and the one player is made by player.js.
window.RufflePlayer = { config: { polyfills: false } };

// The runtime asks for the gamepads on every frame, for games that map gamepad buttons to keys;
// the player maps none. The first such question starts the web engine's gamepad polling, which
// then goes on for as long as the player lives, game or no game: the page knows no gamepads.
Object.defineProperty(Navigator.prototype, "getGamepads", { value: () => [] });

// Where the host has the engine draw the page on the processor (no graphics card), this engine
// paints a 2D canvas into the page's own layer at every frame the runtime draws, and its
// compositor then rasters that layer again, tile by tile. A desynchronized canvas goes to the
// compositor as it is drawn, as every canvas does in newer engines: the runtime draws a whole
// frame in one go, so nothing half drawn shows. The runtime asks for its stage's 2D context
// with settings (whether it is transparent); its bitmaps' canvases, ours, and any canvas drawn
// by the graphics card are left as they are.
if (window.keloSoftwareWebGl === true && window.HTMLCanvasElement) {
    const getContext = window.HTMLCanvasElement.prototype.getContext;
    window.HTMLCanvasElement.prototype.getContext = function (type, settings, ...rest) {
        const stage = type === "2d" && typeof settings === "object" && settings !== null &&
            "alpha" in settings;
        return getContext.call(this, type, stage ? { ...settings, desynchronized: true } : settings,
            ...rest);
    };
}
