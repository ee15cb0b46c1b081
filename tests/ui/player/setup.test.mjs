// What the runtime meets in the page (ui/player/setup.js): its fetch, where a movie the network
// cannot give is answered with a blank one and everything else goes as the network answers; and
// the canvases it asks for.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import vm from "node:vm";

const { AbortController, Headers, Request, Response } = globalThis;

const setupScript = readFileSync(new URL("../../../ui/player/setup.js", import.meta.url), "utf8");

// The network as the engine's own fetch meets it, by host: gone (no such host, refused,
// offline), answering without letting the page read the answer (no CORS headers), answering
// 404, answering with the file, or silent until aborted.
function networkFetch(input, init) {
    const request = new Request(input, init);
    const { hostname } = new URL(request.url);
    const cannotRead = () => Promise.reject(new TypeError("Failed to fetch"));
    switch (hostname) {
        case "gone.example":
            return cannotRead();
        case "no-cors.example":
            return request.mode === "no-cors"
                ? Promise.resolve(new Response(null, { status: 200 }))
                : cannotRead();
        case "missing.example":
            return Promise.resolve(new Response("not here", { status: 404 }));
        case "there.example":
            return Promise.resolve(new Response("the sponsor's intro", { status: 200 }));
        default:
            return new Promise((resolve, reject) => {
                request.signal.addEventListener("abort", () =>
                    reject(new DOMException("The operation was aborted", "AbortError")));
            });
    }
}

// setup.js run in a page of its own, its game an ActionScript 3 one or not, drawn by a graphics
// card or not, with a clock the test moves, the reports the page makes to its host and the
// contexts asked of the engine's canvases.
class SetupPage {
    reports = [];
    timers = [];
    asked = [];
    contexts = [];

    constructor({ actionScript3 = false, softwareWebGl = false } = {}) {
        const contexts = this.contexts;
        class HTMLCanvasElement {
            getContext(type, settings) {
                contexts.push(settings === undefined ? [type] : [type, settings]);
                return {};
            }
        }
        const playerElement = {
            ruffle: () => ({ metadata: { isActionScript3: actionScript3 } }),
        };
        const window = {
            keloMoviesMayScript: true,
            keloSoftwareWebGl: softwareWebGl,
            HTMLCanvasElement,
            location: { protocol: "kelo:" },
            document: { getElementById: (id) => (id === "player" ? playerElement : null) },
            open: () => null,
            fetch: (input, init) => {
                this.asked.push(new Request(input, init).url);
                return networkFetch(input, init);
            },
            setTimeout: (callback) => this.timers.push(callback),
            clearTimeout: () => {},
            keloHost: { reportMovieStandIn: (url) => this.reports.push(url) },
            Navigator: class {},
            AbortController,
            DOMException,
            Headers,
            Request,
            Response,
            URL,
        };
        window.window = window;
        this.window = vm.createContext(window);
        vm.runInContext(setupScript, this.window, { filename: "setup.js" });
    }

    fetch(url, init) {
        return this.window.fetch(url, init);
    }

    // Every time limit the page set passes.
    elapse() {
        for (const callback of this.timers.splice(0)) {
            callback();
        }
    }
}

async function isBlankMovie(response, actionScript3) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    return (
        String.fromCharCode(...bytes.slice(0, 3)) === "FWS" &&
        bytes[4] === bytes.length &&
        // FileAttributes' flags: the ActionScript 3 one set for an ActionScript 3 game only.
        (bytes[18] & 0x08) === (actionScript3 ? 0x08 : 0)
    );
}

describe("a movie the network cannot give", () => {
    const cases = [
        { what: "no such host", url: "http://gone.example/games/stinger.swf" },
        { what: "secure", url: "https://gone.example/intro.swf" },
        { what: "with a query and a fragment", url: "http://gone.example/a/Intro.SWF?v=2#top" },
        { what: "for an ActionScript 3 game", url: "http://gone.example/x.swf", as3: true },
    ];
    for (const { what, url, as3 = false } of cases) {
        it(`is a blank movie at its last frame, reported: ${what}`, async () => {
            const page = new SetupPage({ actionScript3: as3 });
            const response = await page.fetch(url);
            assert.equal(response.status, 200);
            assert.equal(response.url, url);
            assert.equal(response.headers.get("Content-Type"), "application/x-shockwave-flash");
            assert.ok(await isBlankMovie(response, as3));
            assert.deepEqual(page.reports, [url]);
        });
    }

    it("is a blank movie when the host stays silent past the limit", async () => {
        const page = new SetupPage();
        const loading = page.fetch("http://silent.example/intro.swf");
        assert.equal(page.timers.length, 1);
        page.elapse();
        assert.ok(await isBlankMovie(await loading, false));
        assert.deepEqual(page.reports, ["http://silent.example/intro.swf"]);
    });
});

describe("every other load goes as the network answers", () => {
    const failing = [
        "http://gone.example/levels.xml",
        "http://gone.example/text.txt",
        "http://gone.example/logo.png",
        "http://gone.example/music.mp3",
        "http://gone.example/advert.php?file=intro.swf",
        // The host answered, without letting the page read it: asked as always, it fails.
        "http://no-cors.example/adviewas3.swf",
    ];
    for (const url of failing) {
        it(`fails as it did: ${url}`, async () => {
            const page = new SetupPage();
            await assert.rejects(page.fetch(url), { name: "TypeError" });
            assert.deepEqual(page.reports, []);
        });
    }

    it("gives the host's answer, an HTTP error too", async () => {
        const page = new SetupPage();
        const missing = await page.fetch("http://missing.example/intro.swf");
        assert.equal(missing.status, 404);
        assert.equal(await missing.text(), "not here");
        const there = await page.fetch("http://there.example/intro.swf");
        assert.equal(await there.text(), "the sponsor's intro");
        assert.deepEqual(page.reports, []);
    });

    it("stays aborted when the runtime aborts it", async () => {
        const page = new SetupPage();
        const abort = new AbortController();
        const loading = page.fetch("http://silent.example/intro.swf", { signal: abort.signal });
        abort.abort();
        await assert.rejects(loading, { name: "AbortError" });
        assert.deepEqual(page.reports, []);
    });

    it("waits as long as the engine does when it is no movie", async () => {
        const page = new SetupPage();
        let settled = false;
        page.fetch("http://silent.example/levels.xml").finally(() => (settled = true));
        assert.equal(page.timers.length, 0);
        await new Promise((resolve) => setImmediate(resolve));
        assert.equal(settled, false);
    });
});

describe("the canvases the runtime asks for", () => {
    const asked = [
        ["2d", { alpha: false }],
        ["2d", { alpha: true, willReadFrequently: false }],
        ["2d"],
        ["2d", { willReadFrequently: true }],
        ["webgl", { alpha: false }],
    ];
    const stage = (settings) => ({ ...settings, desynchronized: true });
    const cases = [
        {
            drawing: "on the processor",
            softwareWebGl: true,
            given: [stage(asked[0][1]), stage(asked[1][1]), undefined, asked[3][1], asked[4][1]],
        },
        { drawing: "by a graphics card", softwareWebGl: false, given: asked.map(([, s]) => s) },
    ];
    for (const { drawing, softwareWebGl, given } of cases) {
        it(`drawn ${drawing}: the stage's 2D context (asked with settings) alone is desynchronized`,
            () => {
                const page = new SetupPage({ softwareWebGl });
                for (const [type, settings] of asked) {
                    const canvas = new page.window.HTMLCanvasElement();
                    if (settings === undefined) {
                        canvas.getContext(type);
                    } else {
                        canvas.getContext(type, settings);
                    }
                }
                // Compared as JSON: the page's objects are of its own realm.
                assert.equal(
                    JSON.stringify(page.contexts.map(([, settings]) => settings)),
                    JSON.stringify(given),
                );
                assert.deepEqual(page.contexts.map(([type]) => type), asked.map(([type]) => type));
            });
    }
});
