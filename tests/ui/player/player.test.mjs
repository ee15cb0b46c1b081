// Loading movies in the page (ui/player/player.js), against a stand-in runtime.

import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { FakePage } from "./fake_page.mjs";

const folder = "kelo://app/game/00112233445566778899aabbccddeeff/";

describe("loading movies", () => {
    it("warms the runtime with the empty movie, then lets its player go", async () => {
        const page = await FakePage.warm();
        assert.equal(page.players.length, 1);
        assert.equal(page.players[0].loaded[0].swfFileName, "empty.swf");
        assert.equal(page.player, null);
    });

    it("plays a movie put before the warm-up finished once it has", async () => {
        const page = new FakePage();
        page.attach();
        page.bridge.MoviePut.emit(`${folder}game.swf`, "play-1", {});
        await page.settle();
        assert.equal(page.players.length, 0);
        await page.runtimeArrives();
        await page.settle();
        assert.deepEqual(
            page.players.map((player) => player.loaded.map((load) => load.url ?? load.swfFileName)),
            [["empty.swf"], [`${folder}game.swf`]],
        );
        assert.equal(page.player, page.players[1]);
        assert.deepEqual(page.bridge.reportsOf("ReportWarm"), [[]]);
    });

    it("resolves a movie's addresses against its own folder, with the settings", async () => {
        const page = await FakePage.warm();
        page.bridge.MoviePut.emit(`${folder}game.swf`, "play-1", {});
        await page.settle();
        const [options] = page.player.loaded;
        assert.equal(options.base, folder);
        assert.equal(options.allowScriptAccess, true);
        assert.equal(options.scale, "showAll");
        assert.equal(options.splashScreen, false);
    });

    it("gives each movie a fresh player, in place of one that showed an error", async () => {
        const page = await FakePage.warm();
        page.bridge.MoviePut.emit(`${folder}broken.swf`, "play-1", {});
        await page.settle();
        const broken = page.player;
        broken.panicText = "This movie cannot be played";
        broken.focus();
        page.bridge.MoviePut.emit(`${folder}game.swf`, "play-2", {});
        await page.settle();
        assert.notEqual(page.player, broken);
        assert.equal(page.document.body.children.length, 1);
        assert.equal(page.document.activeElement, page.player);
        page.bridge.StatusAsked.emit(1);
        assert.deepEqual(page.bridge.reportsOf("ReportStatus"), [[1, ""]]);
    });

    it("reports a movie that fails to load, and goes on loading", async () => {
        const page = await FakePage.warm();
        page.bridge.MoviePut.emit(`${folder}broken.swf`, "play-1", {});
        page.bridge.MoviePut.emit(`${folder}game.swf`, "play-2", {});
        await page.settle();
        assert.deepEqual(page.bridge.reportsOf("ReportLoadFailed"), [
            ["Error: broken.swf could not be read"],
        ]);
        assert.equal(page.player.loaded[0].url, `${folder}game.swf`);
    });

    it("gives the keys to the movie when the page gets the focus", async () => {
        const page = await FakePage.warm();
        page.hasFocus = true;
        page.bridge.MoviePut.emit(`${folder}game.swf`, "play-1", {});
        await page.settle();
        assert.equal(page.document.activeElement, page.player);
        page.document.activeElement = page.document.body;
        for (const listener of page.focusListeners) {
            listener();
        }
        assert.equal(page.document.activeElement, page.player);
    });
});

describe("renderers", () => {
    const missing = "%cERROR%c core/src/avm2/globals/flash/display/bitmapdata.rs:1%c " +
        "Render backend does not support BitmapData.draw";

    // The page's WebGL: the renderer it asks the runtime for first, the one a movie that
    // reports a missing feature is started again with (none: it is not).
    const cases = [
        { name: "none", webGl2: false, softwareWebGl: false, first: "canvas", again: null },
        { name: "the processor's", webGl2: true, softwareWebGl: true, first: "canvas",
            again: "wgpu-webgl" },
        { name: "the graphics card's", webGl2: true, softwareWebGl: false, first: null,
            again: null },
    ];
    for (const { name, webGl2, softwareWebGl, first, again } of cases) {
        it(`with WebGL 2 ${name}, asks for ${first}, then ${again}`, async () => {
            const page = await FakePage.warm({ webGl2, softwareWebGl });
            page.bridge.MoviePut.emit(`${folder}game.swf`, "play-1", { level: "3" });
            await page.settle();
            const [played] = page.player.loaded;
            assert.equal(played.preferredRenderer, first);
            page.window.localStorage.setItem("level", "4");
            page.window.console.error(missing);
            page.window.console.warn(missing);
            await page.settle();
            assert.deepEqual(
                page.bridge.reportsOf("ReportMovieRestarted"),
                again === null ? [] : [[again]],
            );
            if (again === null) {
                assert.equal(page.players.length, 2);
                return;
            }
            // A fresh player, the same movie, the saves as the game left them; once only.
            assert.equal(page.players.length, 3);
            const [replayed] = page.player.loaded;
            assert.equal(
                JSON.stringify({ ...replayed, preferredRenderer: played.preferredRenderer }),
                JSON.stringify(played),
            );
            assert.equal(replayed.preferredRenderer, again);
            assert.equal(page.window.localStorage.getItem("level"), "4");
            assert.equal(page.document.body.children.length, 1);
        });
    }

    it("does not start a movie again once another was put", async () => {
        const page = await FakePage.warm({ webGl2: true, softwareWebGl: true });
        page.bridge.MoviePut.emit(`${folder}old.swf`, "play-1", {});
        await page.settle();
        page.bridge.MoviePut.emit(`${folder}new.swf`, "play-2", {});
        page.window.console.error(missing);
        await page.settle();
        assert.deepEqual(
            page.players.slice(1).map((player) => player.loaded.map((load) => load.url)),
            [[`${folder}old.swf`], [`${folder}new.swf`]],
        );
    });

    it("hides the runtime's box asking for hardware acceleration in every player", async () => {
        const page = await FakePage.warm({ webGl2: true, softwareWebGl: true });
        page.bridge.MoviePut.emit(`${folder}game.swf`, "play-1", {});
        await page.settle();
        for (const player of page.players) {
            const [style] = player.shadowRoot.children;
            assert.match(style.textContent, /#hardware-acceleration-modal \{ display: none/);
        }
    });
});
