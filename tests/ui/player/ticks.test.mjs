// The page's animation frames (ui/player/ticks.js): they come from a timer of the page's own at
// 60 a second, and behave as the engine's do for the runtime that asks for them.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import vm from "node:vm";

import { hideableDocument } from "./fake_document.mjs";

const script = readFileSync(new URL("../../../ui/player/ticks.js", import.meta.url), "utf8");

// A page with its own clock: `pass(ms)` moves it on, running the timers that come due.
function page({ hidden = false } = {}) {
    let now = 1000;
    let timers = [];
    const reported = [];
    const { document, turn } = hideableDocument(hidden);
    const window = {
        performance: { now: () => now },
        setTimeout(task, delay) {
            assert.ok(delay >= 0, `a delay of ${delay}`);
            timers.push({ task, at: now + delay });
            return timers.length;
        },
        reportError: (error) => reported.push(error.message),
    };
    vm.runInContext(script, vm.createContext({ window, document }));

    function pass(ms) {
        const until = now + ms;
        for (;;) {
            const next = timers.reduce(
                (first, timer) => (first && first.at <= timer.at ? first : timer),
                null,
            );
            if (!next || next.at > until) {
                break;
            }
            timers = timers.filter((timer) => timer !== next);
            now = next.at;
            next.task();
        }
        now = until;
    }
    return {
        window,
        pass,
        now: () => now,
        reported,
        pending: () => timers.length,
        turn,
    };
}

describe("the page's animation frames", () => {
    it("run every callback asked for before a tick in that tick, with its time", () => {
        const { window, pass } = page();
        const ran = [];
        window.requestAnimationFrame((time) => ran.push(["first", time]));
        window.requestAnimationFrame((time) => ran.push(["second", time]));
        pass(0);
        assert.equal(ran.length, 2);
        assert.equal(ran[0][1], ran[1][1], "the same time");
        assert.deepEqual(ran.map(([name]) => name), ["first", "second"]);
    });

    it("come 60 a second to a runtime asking in each, the first after a pause at once", () => {
        const { window, pass, now } = page();
        let times = [];
        let asking = true;
        const frame = (time) => {
            times.push(time);
            if (asking) {
                window.requestAnimationFrame(frame);
            }
        };
        const gaps = () => times.slice(1).map((time, i) => time - times[i]);
        window.requestAnimationFrame(frame);
        pass(1000);
        assert.ok(times.length >= 60 && times.length <= 61, `${times.length} in a second`);
        assert.ok(gaps().every((gap) => Math.abs(gap - 1000 / 60) < 1e-6), `gaps ${gaps()}`);

        asking = false;
        pass(500);
        const asked = now();
        times = [];
        asking = true;
        window.requestAnimationFrame(frame);
        pass(100);
        assert.equal(times[0], asked, "at once");
        assert.ok(gaps().every((gap) => Math.abs(gap - 1000 / 60) < 1e-6), `gaps ${gaps()}`);
    });

    it("skip a callback cancelled before its tick, run one asked for in a tick in the next", () => {
        const { window, pass } = page();
        const ran = [];
        const id = window.requestAnimationFrame(() => ran.push("cancelled"));
        window.requestAnimationFrame(() => {
            ran.push("first");
            window.requestAnimationFrame(() => ran.push("next"));
        });
        window.cancelAnimationFrame(id);
        pass(0);
        assert.deepEqual(ran, ["first"]);
        pass(1000 / 60);
        assert.deepEqual(ran, ["first", "next"]);
    });

    it("run none while the page is hidden, and those waiting once it is shown", () => {
        const { window, pass, turn, pending } = page({ hidden: true });
        let ran = 0;
        window.requestAnimationFrame(() => (ran += 1));
        pass(1000);
        assert.equal(ran, 0);
        assert.equal(pending(), 0, "no timer while hidden");
        turn(false);
        pass(0);
        assert.equal(ran, 1);

        window.requestAnimationFrame(() => (ran += 1));
        turn(true);
        pass(1000);
        assert.equal(ran, 1, "hidden before its tick");
        turn(false);
        pass(0);
        assert.equal(ran, 2);
    });

    it("run the other callbacks of a tick where one throws, and report its error", () => {
        const { window, pass, reported } = page();
        let ran = false;
        window.requestAnimationFrame(() => {
            throw new Error("broken");
        });
        window.requestAnimationFrame(() => (ran = true));
        pass(0);
        assert.equal(ran, true);
        assert.deepEqual(reported, ["broken"]);
    });
});
