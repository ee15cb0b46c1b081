// The page's end of the door to the host (ui/player/host.js): attaching, reporting, answering.

import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { FakePage } from "./fake_page.mjs";

describe("the page and its host", () => {
    it("says it is attached first, then what it had to tell before, in order", async () => {
        const page = new FakePage();
        await page.runtimeArrives();
        await page.settle();
        assert.deepEqual(page.bridge.reports, []);
        page.attach();
        assert.deepEqual(page.bridge.reports, [["ReportAttached"], ["ReportWarm"]]);
    });

    it("reports the runtime warm once, when it is", async () => {
        const page = new FakePage();
        page.attach();
        await page.settle();
        assert.deepEqual(page.bridge.reportsOf("ReportWarm"), []);
        await page.runtimeArrives();
        await page.settle();
        page.bridge.MoviePut.emit("kelo://app/game/0a/game.swf", "play-1", {});
        await page.settle();
        assert.deepEqual(page.bridge.reportsOf("ReportWarm"), [[]]);
    });

    it("answers a status question with the error the runtime shows", async () => {
        const page = await FakePage.warm();
        page.bridge.StatusAsked.emit(1);  // no player at all
        page.bridge.MoviePut.emit("kelo://app/game/0a/game.swf", "play-1", {});
        await page.settle();
        page.bridge.StatusAsked.emit(2);
        page.player.panicText = "Something went wrong";
        page.bridge.StatusAsked.emit(3);
        assert.deepEqual(page.bridge.reportsOf("ReportStatus"), [
            [1, ""],
            [2, ""],
            [3, "Something went wrong"],
        ]);
    });

    it("gives the player the keys when the host asks", async () => {
        const page = await FakePage.warm();
        page.bridge.MoviePut.emit("kelo://app/game/0a/game.swf", "play-1", {});
        await page.settle();
        assert.notEqual(page.document.activeElement, page.player);
        page.bridge.FocusGiven.emit();
        assert.equal(page.document.activeElement, page.player);
    });

    it("takes the saves' quota from the host", async () => {
        const page = new FakePage({ savesQuotaBytes: 1234 });
        assert.equal(page.window.keloHost.savesQuotaBytes, 0);
        page.attach();
        assert.equal(page.window.keloHost.savesQuotaBytes, 1234);
    });
});
