// A hidden page's canvases (ui/player/unseen.js): while the page is hidden, drawings on the
// canvases in the page are dropped and those on canvases off the page are made; once it is shown,
// every drawing reaches the engine again, through the methods the page had before.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import vm from "node:vm";

import { hideableDocument } from "./fake_document.mjs";

const script = readFileSync(new URL("../../../ui/player/unseen.js", import.meta.url), "utf8");

// A page whose 2D contexts log what reaches the engine, with another script's wrapper already on
// drawImage (as tints.js and turns.js put theirs), loaded hidden or shown.
function page({ hidden = false } = {}) {
    const engine = [];
    class Context {
        constructor(canvas) {
            this.canvas = canvas;
        }

        setTransform(...args) {
            engine.push(["setTransform", this.canvas.name, ...args]);
        }
    }
    for (const name of ["clearRect", "drawImage", "fill", "fillRect", "fillText", "putImageData",
        "stroke", "strokeRect", "strokeText"]) {
        Context.prototype[name] = function (...args) {
            engine.push([name, this.canvas.name, ...args]);
        };
    }
    const engineDrawImage = Context.prototype.drawImage;
    const wrapper = function (...args) {
        engine.push(["wrapped"]);
        return engineDrawImage.apply(this, args);
    };
    Context.prototype.drawImage = wrapper;

    const { document, turn } = hideableDocument(hidden);
    const context = vm.createContext({ window: { CanvasRenderingContext2D: Context }, document });
    vm.runInContext(script, context);

    const canvas = (name, isConnected) => new Context({ name, isConnected });
    return {
        engine,
        wrapper,
        Context,
        stage: canvas("stage", true),
        bitmap: canvas("bitmap", false),
        turn,
    };
}

// Every kind of drawing once, then a change of state, on `context`.
function drawAll(context) {
    context.clearRect(0, 0, 10, 10);
    context.fillRect(0, 0, 10, 10);
    context.fill("path", "evenodd");
    context.stroke("path");
    context.strokeRect(1, 1, 2, 2);
    context.drawImage("picture", 0, 0);
    context.putImageData("pixels", 0, 0);
    context.fillText("A", 1, 2);
    context.strokeText("B", 1, 2);
    context.setTransform(1, 0, 0, 1, 5, 5);
}

const allDrawn = (name) => [
    ["clearRect", name, 0, 0, 10, 10],
    ["fillRect", name, 0, 0, 10, 10],
    ["fill", name, "path", "evenodd"],
    ["stroke", name, "path"],
    ["strokeRect", name, 1, 1, 2, 2],
    ["wrapped"],
    ["drawImage", name, "picture", 0, 0],
    ["putImageData", name, "pixels", 0, 0],
    ["fillText", name, "A", 1, 2],
    ["strokeText", name, "B", 1, 2],
    ["setTransform", name, 1, 0, 0, 1, 5, 5],
];

describe("a hidden page's canvases", () => {
    it("draw everything while the page is shown", () => {
        const p = page();
        drawAll(p.stage);
        drawAll(p.bitmap);
        assert.deepEqual(p.engine, [...allDrawn("stage"), ...allDrawn("bitmap")]);
        assert.equal(p.Context.prototype.drawImage, p.wrapper);
    });

    for (const loadedHidden of [false, true]) {
        const loaded = loadedHidden ? "hidden" : "shown";
        it(`drop only the page's drawings while hidden (loaded ${loaded})`, () => {
            const p = page({ hidden: loadedHidden });
            if (!loadedHidden) {
                p.turn(true);
            }
            drawAll(p.stage);
            drawAll(p.bitmap);
            assert.deepEqual(p.engine, [
                ["setTransform", "stage", 1, 0, 0, 1, 5, 5],
                ...allDrawn("bitmap"),
            ]);

            p.engine.length = 0;
            p.turn(false);
            drawAll(p.stage);
            assert.deepEqual(p.engine, allDrawn("stage"));
        });
    }

    it("leave the page's methods as they were however often it is hidden and shown", () => {
        const p = page();
        const before = Object.getOwnPropertyNames(p.Context.prototype).map(
            (name) => p.Context.prototype[name]);
        for (const hidden of [true, true, false, true, false, false, true, false]) {
            p.turn(hidden);
        }
        const after = Object.getOwnPropertyNames(p.Context.prototype).map(
            (name) => p.Context.prototype[name]);
        assert.deepEqual(after, before);
        drawAll(p.stage);
        assert.deepEqual(p.engine, allDrawn("stage"));
    });
});
