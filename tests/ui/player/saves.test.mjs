// The page's stand-in for the runtime's storage (ui/player/saves.js): the saves of the game in
// play, its quota from the host, every change sent on to the host, those made together in one
// report.

import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { FakePage } from "./fake_page.mjs";

const movieUrl = "kelo://app/game/00112233445566778899aabbccddeeff/game.swf";

// A warm page playing a game under the play name "play-1" with `saves`.
async function playing({ savesQuotaBytes, saves = {} } = {}) {
    const page = await FakePage.warm({ savesQuotaBytes });
    page.bridge.MoviePut.emit(movieUrl, "play-1", saves);
    await page.settle();
    return page;
}

// Every change the page has sent, once its turn is over: [play, key, value, removed] each.
async function changesSent(page) {
    await page.settle();
    return page.bridge
        .reportsOf("ReportSaveChanges")
        .flatMap(([play, changes]) => changes.map((change) => [play, ...change]));
}

describe("the saves' quota", () => {
    // Keys and values count in bytes of UTF-8, the host's measure. Quota 10 bytes each time:
    // name, saves handed over with the movie, the save set, whether it fits.
    const cases = [
        ["a save that fills the quota exactly", {}, ["key", "1234567"], true],
        ["one byte past it", {}, ["key", "12345678"], false],
        ["characters count by their UTF-8 bytes", {}, ["key", "ééé"], true],
        ["one more such character", {}, ["key", "éééé"], false],
        ["the game's saves handed over count", { old: "12" }, ["k", "12345"], false],
        ["a replaced value counts no more", { key: "1234567" }, ["key", "7654321"], true],
    ];
    for (const [name, saves, set, fits] of cases) {
        it(name, async () => {
            const page = await playing({ savesQuotaBytes: 10, saves });
            const storage = page.window.localStorage;
            const before = storage.getItem(set[0]);
            const store = () => storage.setItem(...set);
            if (fits) {
                store();
                assert.equal(storage.getItem(set[0]), set[1]);
                assert.deepEqual(await changesSent(page), [["play-1", ...set, false]]);
            } else {
                assert.throws(store, { name: "QuotaExceededError" });
                assert.equal(storage.getItem(set[0]), before);
                assert.deepEqual(await changesSent(page), []);
            }
        });
    }

    it("a game refused once saves again after removing a save", async () => {
        const page = await playing({ savesQuotaBytes: 10, saves: { old: "1234567" } });
        const storage = page.window.localStorage;
        assert.throws(() => storage.setItem("new", "1"), { name: "QuotaExceededError" });
        storage.removeItem("old");
        storage.setItem("new", "1234567");
        assert.equal(storage.getItem("new"), "1234567");
    });
});

describe("changes reaching the host", () => {
    it("sends every set, removal and clear under the play's name", async () => {
        const page = await playing({ saves: { a: "1", b: "2" } });
        const storage = page.window.localStorage;
        storage.setItem("c", 3);
        storage.removeItem("a");
        storage.removeItem("missing");
        storage.clear();
        assert.deepEqual(await changesSent(page), [
            ["play-1", "c", "3", false],
            ["play-1", "a", "", true],
            ["play-1", "b", "", true],
            ["play-1", "c", "", true],
        ]);
        assert.equal(storage.length, 0);
    });

    it("holds only the game in play's saves, the next game's once it is put", async () => {
        const page = await playing({ saves: { score: "10" } });
        assert.equal(page.window.localStorage.getItem("score"), "10");
        const other = movieUrl.replace("game.swf", "other.swf");
        page.bridge.MoviePut.emit(other, "play-2", { level: "3" });
        await page.settle();
        const storage = page.window.localStorage;
        assert.equal(storage.getItem("score"), null);
        assert.equal(storage.getItem("level"), "3");
        storage.setItem("level", "4");
        assert.deepEqual(await changesSent(page), [["play-2", "level", "4", false]]);
    });
});

describe("changes travelling together", () => {
    it("sends the changes of one turn in one report, the next turn's in another", async () => {
        const page = await playing();
        const storage = page.window.localStorage;
        for (let i = 0; i < 50; ++i) {
            storage.setItem(`slot${i}`, i);
        }
        storage.removeItem("slot0");
        // Nothing before the turn ends.
        assert.deepEqual(page.bridge.reportsOf("ReportSaveChanges"), []);
        await page.settle();
        storage.setItem("next", "turn");
        await page.settle();
        const reports = page.bridge.reportsOf("ReportSaveChanges");
        assert.equal(reports.length, 2);
        assert.equal(reports[0][1].length, 51);
        assert.deepEqual([...reports[0][1][50]], ["slot0", "", true]);
        assert.deepEqual(
            [...reports[1][1]].map((change) => [...change]),
            [["next", "turn", false]],
        );
    });

    it("answers the host's flush after sending every change not yet sent", async () => {
        const page = await playing();
        const storage = page.window.localStorage;
        storage.setItem("a", "1");
        storage.setItem("b", "2");
        page.bridge.SavesFlushAsked.emit(7);
        page.bridge.SavesFlushAsked.emit(8);  // nothing left to send
        const order = page.bridge.reports
            .filter(([name]) => name.startsWith("ReportSave"))
            .map(([name, first]) => [name, first]);
        assert.deepEqual(order, [
            ["ReportSaveChanges", "play-1"],
            ["ReportSavesFlushed", 7],
            ["ReportSavesFlushed", 8],
        ]);
        assert.deepEqual(await changesSent(page), [
            ["play-1", "a", "1", false],
            ["play-1", "b", "2", false],
        ]);
    });

    it("sends what the game before saved under its play when the next is put", async () => {
        const page = await playing();
        page.window.localStorage.setItem("old", "1");
        page.window.keloSaves.begin("play-2", {});
        page.window.localStorage.setItem("new", "2");
        assert.deepEqual(await changesSent(page), [
            ["play-1", "old", "1", false],
            ["play-2", "new", "2", false],
        ]);
    });
});

describe("the storage as the runtime uses it", () => {
    it("reads, writes and deletes named properties as entries", async () => {
        const page = await playing({ saves: { first: "1" } });
        const storage = page.window.localStorage;
        storage.second = 2;
        assert.equal(storage.second, "2");
        assert.equal(storage.getItem("second"), "2");
        assert.ok("first" in storage);
        assert.ok(!("getItem" in storage));
        assert.deepEqual(Object.keys(storage), ["first", "second"]);
        assert.equal(storage.length, 2);
        assert.equal(storage.key(1), "second");
        assert.equal(storage.key(2), null);
        delete storage.first;
        assert.equal(storage.first, undefined);
        assert.deepEqual(await changesSent(page), [
            ["play-1", "second", "2", false],
            ["play-1", "first", "", true],
        ]);
    });

    it("an entry named as a method is a save, not the method", async () => {
        const page = await playing({ saves: { getItem: "kept" } });
        assert.equal(page.window.localStorage.getItem, "kept");
    });
});
