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
// and the movies; so fetches of the scheme go through XMLHttpRequest, all others stay as they
// are.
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

    window.fetch = (input, init) => {
        const request = new Request(input, init);
        if (new URL(request.url).protocol !== hostScheme) {
            return nativeFetch(input, init);
        }
        return fetchThroughXhr(request);
    };
})();

// The runtime must not look for <object> and <embed> elements to replace: the page has none,
// and the one player is made by player.js.
window.RufflePlayer = { config: { polyfills: false } };

// The runtime asks for the gamepads on every frame, for games that map gamepad buttons to keys;
// the player maps none. The first such question starts the web engine's gamepad polling, which
// then goes on for as long as the player lives, game or no game: the page knows no gamepads.
Object.defineProperty(Navigator.prototype, "getGamepads", { value: () => [] });
