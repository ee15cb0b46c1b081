// The runtime's turned bitmaps (ui/player/turns.js): a draw of a bitmap under a transform that
// turns it is sampled by the page into a picture of the draw's box, which the engine draws
// untransformed; every other draw goes to the engine as it was.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import process from "node:process";
import { describe, it } from "node:test";
import vm from "node:vm";

import { canvasClass, Picture } from "./fake_canvas.mjs";

const scripts = ["tints.js", "turns.js"].map((name) =>
    readFileSync(new URL(`../../../ui/player/${name}`, import.meta.url), "utf8"),
);

// The sampling, compiled as the build makes it (scripts/test.sh says where).
const builtModule = new URL("../../../build/ui/turns.wasm", import.meta.url);
const modulePath = process.env.KELO_TURNS_WASM ?? builtModule;
if (!existsSync(modulePath)) {
    throw new Error(`${modulePath} is missing: build first (scripts/build.sh)`);
}
const compiledModule = readFileSync(modulePath);

// A page with tints.js and turns.js run in it, as the page has them, once it has loaded the
// compiled sampling (unless `compiled` is null: then it cannot fetch it): canvases of RGBA pixels
// (not premultiplied) whose 2D contexts keep the state turns.js reads and log the draws that
// reach them, drawing untransformed copies of other canvases for real.
async function page(compiled = compiledModule) {
    const log = { reads: 0 };

    const Canvas = canvasClass((canvas) => new Context(canvas), {
        getElementById: () => null,
    });

    class Context {
        #filter = "none";
        #transform = { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0, is2D: true };
        globalCompositeOperation = "source-over";
        shadowColor = "rgba(0, 0, 0, 0)";
        shadowBlur = 0;
        shadowOffsetX = 0;
        shadowOffsetY = 0;
        imageSmoothingEnabled = true;
        imageSmoothingQuality = "low";
        globalAlpha = 1;

        constructor(canvas) {
            this.canvas = canvas;
            this.draws = [];
        }

        get filter() {
            return this.#filter;
        }

        set filter(value) {
            this.#filter = value;
        }

        getTransform() {
            return { ...this.#transform };
        }

        setTransform(a, b, c, d, e, f) {
            this.#transform =
                typeof a === "object" ? { ...a } : { a, b, c, d, e, f, is2D: true };
        }

        drawImage(source, ...args) {
            const smoothing = this.imageSmoothingEnabled;
            this.draws.push({ source, args, transform: this.getTransform(), smoothing });
            // Copies whole pixels of a part drawn at its size, untransformed, onto the canvas.
            const [sx, sy, w, h, dx, dy, dw, dh] = args;
            const { a, b, c, d, e, f } = this.#transform;
            if (args.length === 8 && w === dw && h === dh && a === 1 && b === 0 && c === 0) {
                assert.deepEqual([d, e, f], [1, 0, 0]);
                for (let y = 0; y < h; ++y) {
                    for (let x = 0; x < w; ++x) {
                        const from = ((sy + y) * source.width + sx + x) * 4;
                        const to = ((dy + y) * this.canvas.width + dx + x) * 4;
                        this.canvas.pixels.set(source.pixels.subarray(from, from + 4), to);
                    }
                }
            }
        }

        fillRect() {
            this.canvas.pixels.fill(255);
        }

        getImageData(x, y, w, h) {
            log.reads += 1;
            assert.deepEqual([x, y, w, h], [0, 0, this.canvas.width, this.canvas.height]);
            return { data: new Uint8ClampedArray(this.canvas.pixels) };
        }

        putImageData(image, x, y) {
            assert.deepEqual([x, y], [0, 0]);
            for (let row = 0; row < image.height; ++row) {
                const from = row * image.width * 4;
                this.canvas.pixels.set(
                    image.data.subarray(from, from + image.width * 4),
                    row * this.canvas.width * 4,
                );
            }
        }
    }

    class ImageData {
        constructor(...args) {
            const [data, width, height] =
                args.length === 2 ? [new Uint8ClampedArray(args[0] * args[1] * 4), ...args] : args;
            assert.equal(data.length, width * height * 4);
            Object.assign(this, { data, width, height });
        }
    }

    const window = {
        CanvasRenderingContext2D: Context,
        HTMLCanvasElement: Canvas,
        ImageData,
        document: { createElement: (tag) => (assert.equal(tag, "canvas"), new Canvas()) },
        WebAssembly,
    };
    window.fetch = async (name) => {
        assert.equal(name, "turns.wasm");
        return compiled ? { ok: true, arrayBuffer: async () => compiled } : { ok: false };
    };
    window.window = window;
    const context = vm.createContext(window);
    for (const script of scripts) {
        vm.runInContext(script, context);
    }

    // A canvas of the runtime's, 2D, its pixels `rgba(x, y)`.
    const bitmap = (width, height, rgba) => {
        const canvas = new Canvas(width, height);
        canvas.getContext("2d");
        for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
                canvas.pixels.set(rgba(x, y), (y * width + x) * 4);
            }
        }
        return canvas;
    };
    const stage = new Canvas(64, 48);
    await window.keloTurns.loading;
    return { log, bitmap, stage, context: stage.getContext("2d"), window, Canvas, Picture };
}

// Distinct colours, opaque, and one half transparent that reads back as it was written (a
// channel of a half transparent pixel is kept premultiplied, so not every value can be).
const opaque = (x, y) => [x * 40 + 10, y * 50 + 20, 200 - x * 30, 255];
const halfClear = [199, 100, 50, 128];

// The one draw the engine was asked for, and the picture the page drew in it.
function theDraw(context) {
    assert.equal(context.draws.length, 1);
    const [draw] = context.draws;
    return { ...draw, picture: draw.source };
}

describe("a bitmap drawn a quarter turned", () => {
    for (const smooth of [true, false]) {
        const name = `is its pixels turned, drawn untransformed in its box (smoothing ${smooth})`;
        it(name, async () => {
            const { bitmap, context, stage } = await page();
            const source = bitmap(4, 3, (x, y) => (x === 3 && y === 2 ? halfClear : opaque(x, y)));
            context.imageSmoothingEnabled = smooth;
            // A quarter turn clockwise about (10, 20): the bitmap's (u, v) goes to
            // (10 - v, 20 + u).
            context.setTransform(0, 1, -1, 0, 10, 20);
            context.drawImage(source, 0, 0);

            const { args, transform } = theDraw(context);
            assert.deepEqual(args, [0, 0, 3, 4, 7, 20, 3, 4]);
            assert.deepEqual([transform.a, transform.b, transform.c, transform.d], [1, 0, 0, 1]);
            for (let y = 20; y < 24; ++y) {
                for (let x = 7; x < 10; ++x) {
                    const [u, v] = [y - 20, 9 - x];
                    const expected = u === 3 && v === 2 ? halfClear : opaque(u, v);
                    assert.deepEqual(stage.pixel(x, y), expected, `at ${x}, ${y}`);
                }
            }
            assert.deepEqual(stage.pixel(6, 20), [0, 0, 0, 0], "outside the box, nothing");
            assert.deepEqual(
                context.getTransform(),
                { a: 0, b: 1, c: -1, d: 0, e: 10, f: 20, is2D: true },
                "the context's transform is its own again",
            );
        });
    }
});

describe("the sampled picture", () => {
    // Each: the context's smoothing and alpha, and whether the picture goes to the engine
    // smoothed. Drawn at its size to whole pixels, smoothing changes none of its pixels unless it
    // is faded, and only costs the engine.
    const cases = [
        ["smoothed", true, 1, false],
        ["smoothed, faded", true, 0.5, true],
        ["not smoothed", false, 1, false],
        ["not smoothed, faded", false, 0.5, false],
    ];
    for (const [name, smooth, alpha, drawnSmoothed] of cases) {
        const drawn = drawnSmoothed ? "smoothed" : "unsmoothed";
        it(`is drawn ${drawn} where the bitmap is ${name}`, async () => {
            const { bitmap, context } = await page();
            context.imageSmoothingEnabled = smooth;
            context.globalAlpha = alpha;
            context.setTransform(0.8, 0.6, -0.6, 0.8, 10, 10);
            context.drawImage(bitmap(4, 4, opaque), 0, 0);

            assert.equal(theDraw(context).smoothing, drawnSmoothed);
            assert.equal(context.imageSmoothingEnabled, smooth, "the context's own smoothing");
        });
    }
});

describe("a bitmap's clear pixels drawn a quarter turned", () => {
    it("come back in colours rounded from the exact quotient, for every alpha", async () => {
        const { bitmap, context, stage } = await page();
        // 16 x 16 pixels: alpha 1 to 255, then one opaque again; channels that land on halves.
        const colour = (u, v) => {
            const n = v * 16 + u;
            return [(n * 7) % 256, (n * 13 + 5) % 256, 255, Math.min(255, n + 1)];
        };
        context.setTransform(0, 1, -1, 0, 30, 10);
        context.drawImage(bitmap(16, 16, colour), 0, 0);

        let halves = 0;
        for (let v = 0; v < 16; ++v) {
            for (let u = 0; u < 16; ++u) {
                const [r, g, b, alpha] = colour(u, v);
                // As the page keeps it, premultiplied, then back to the nearest whole value.
                const back = (channel) => {
                    const kept = Math.round(channel * (alpha / 255));
                    halves += (2 * kept * 255) % (2 * alpha) === alpha ? 1 : 0;
                    return Math.floor((2 * kept * 255 + alpha) / (2 * alpha));
                };
                const expected = [back(r), back(g), back(b), alpha];
                assert.deepEqual(stage.pixel(29 - v, 10 + u), expected, `alpha ${alpha}`);
            }
        }
        assert.ok(halves > 0, "some channels fall exactly halfway and round up");
    });
});

// What the engine would draw for a pixel: the bitmap's premultiplied colour at the pixel's
// centre (bilinear, clamped to the bitmap), times the part of the pixel the turned bitmap
// covers (counted on a grid of 32 x 32 points), premultiplied.
function reference(source, [a, b, c, d, e, f], x, y) {
    const det = a * d - b * c;
    const toBitmap = (px, py) => [
        (d * (px - e) - c * (py - f)) / det,
        (a * (py - f) - b * (px - e)) / det,
    ];
    let inside = 0;
    for (let i = 0; i < 32; ++i) {
        for (let j = 0; j < 32; ++j) {
            const [u, v] = toBitmap(x + (i + 0.5) / 32, y + (j + 0.5) / 32);
            inside += u >= 0 && v >= 0 && u < source.width && v < source.height ? 1 : 0;
        }
    }
    const cover = inside / 1024;
    const [u, v] = toBitmap(x + 0.5, y + 0.5);
    const texel = (i, j) => {
        const p = source.pixel(
            Math.min(source.width - 1, Math.max(0, i)),
            Math.min(source.height - 1, Math.max(0, j)),
        );
        return [p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255, p[3]];
    };
    const i = Math.floor(u - 0.5);
    const j = Math.floor(v - 0.5);
    const [wx, wy] = [u - 0.5 - i, v - 0.5 - j];
    return [0, 1, 2, 3].map(
        (k) =>
            (texel(i, j)[k] * (1 - wx) * (1 - wy) +
                texel(i + 1, j)[k] * wx * (1 - wy) +
                texel(i, j + 1)[k] * (1 - wx) * wy +
                texel(i + 1, j + 1)[k] * wx * wy) *
            cover,
    );
}

describe("a bitmap turned and scaled any way", () => {
    // Each: the bitmap's size, and its transform's angle, scales and place.
    const cases = [
        ["a little turned", [8, 8], 0.1, [1, 1], [20.3, 10.7]],
        ["an eighth turned, grown", [6, 5], Math.PI / 4, [2.5, 2.5], [30, 5]],
        ["turned and shrunk", [16, 12], 2, [0.6, 0.6], [30.5, 25.25]],
        ["turned and stretched, mirrored", [7, 9], -0.7, [-1.5, 2], [40, 20]],
    ];
    for (const [name, [width, height], angle, [sx, sy], [x, y]] of cases) {
        it(`looks as the engine draws it, edges and all: ${name}`, async () => {
            const { bitmap, context, stage } = await page();
            const colour = (u, v) => [
                (u * 97) % 256,
                (v * 61) % 256,
                ((u + v) * 29) % 256,
                255 - ((u * v * 13) % 200),
            ];
            const source = bitmap(width, height, colour);
            const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
            const transform = [cos * sx, sin * sx, -sin * sy, cos * sy, x, y];
            context.setTransform(...transform);
            context.drawImage(source, 0, 0);

            const { args } = theDraw(context);
            const [, , w, h, left, top] = args;
            // Compared premultiplied, as the engine keeps pixels: the colour of a nearly clear
            // pixel has few bits.
            const premultiplied = ([r, g, b, a]) => [r * a / 255, g * a / 255, b * a / 255, a];
            let worst = 0;
            for (let py = top; py < top + h; ++py) {
                for (let px = left; px < left + w; ++px) {
                    const expected = reference(source, transform, px, py);
                    const drawn = premultiplied(stage.pixel(px, py));
                    for (let k = 0; k < 4; ++k) {
                        worst = Math.max(worst, Math.abs(expected[k] - drawn[k]));
                    }
                }
            }
            assert.ok(worst <= 6, `a channel ${worst} away from the engine's`);
        });
    }
});

describe("what the page keeps of a bitmap between draws", () => {
    const turned = (angle, [kx, ky], [x, y]) => {
        const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
        return [cos * kx, sin * kx, -sin * ky, cos * ky, x, y];
    };
    // Each: the bitmap, drawImage's arguments after it, smoothing, the transform. A sprite with
    // soft edges and a sheet of colours, parts of it, drawn one after the other.
    const draws = [
        ["a sprite a little turned", "sprite", [0, 0], true, turned(0.1, [1, 1], [60.3, 40.7])],
        ["grown, not smoothed", "sprite", [0, 0], false, turned(2.2, [1.7, 1.7], [100.5, 70.25])],
        ["skewed", "sprite", [0, 0], true, [1, 0, 0.6, 1, 30, 20]],
        ["over the canvas's edge", "sprite", [0, 0], true, turned(0.5, [2, 2], [180, 130])],
        ["a sheet's part, shrunk", "sheet", [5, 3, 20, 12, 0, 0, 20, 12], true,
            turned(-0.7, [0.6, 0.6], [40, 90])],
        ["a taller part, mirrored", "sheet", [5, 3, 20, 14, -3, 2, 30, 21], true,
            turned(1, [-1.3, 0.9], [120, 60])],
        ["the sheet written on, the part again", "sheet written", [5, 3, 20, 12, 0, 0, 20, 12],
            true, turned(-0.7, [0.6, 0.6], [40, 90])],
        ["the sprite again, not smoothed", "sprite", [0, 0], false,
            turned(4, [0.8, 1.2], [70, 80])],
    ];

    // Draws `steps` of the table in one page, each on a canvas of its own: their pictures.
    async function drawn(steps) {
        const { bitmap, Canvas } = await page();
        const sprite = bitmap(40, 40, (x, y) => {
            const d = Math.hypot(x - 19.5, y - 19.5);
            const alpha = Math.round(255 * Math.max(0, Math.min(1, (19 - d) / 5)));
            return [(x * 13) % 256, (y * 23) % 256, ((x ^ y) * 8) % 256, alpha];
        });
        const sheet = bitmap(50, 30, (x, y) => [(x * 97) % 256, (y * 61) % 256, 90, 255 - x]);
        return steps.map(([, name, args, smooth, transform]) => {
            if (name === "sheet written") {
                sheet.getContext("2d").fillRect(0, 0, 1, 1);
            }
            const canvas = new Canvas(200, 150);
            const context = canvas.getContext("2d");
            context.imageSmoothingEnabled = smooth;
            context.setTransform(...transform);
            context.drawImage(name === "sprite" ? sprite : sheet, ...args);
            return canvas.pixels;
        });
    }

    it("is never what a draw after it sees: each looks as in a page of its own", async () => {
        const together = await drawn(draws);
        for (const [i, draw] of draws.entries()) {
            const alone = (await drawn([draw]))[0];
            const [name] = draw;
            const differ = together[i].findIndex((value, k) => value !== alone[k]);
            assert.ok(differ < 0, `${name}: byte ${differ} differs from the draw's alone`);
            assert.ok(alone.some((value) => value !== 0), `${name}: something drawn`);
        }
    });
});

describe("draws the page leaves to the engine", () => {
    // Each: what is different, set on the context, and drawImage's arguments after the source.
    const cases = [
        ["not turned, only scaled", (c) => c.setTransform(2, 0, 0, 3, 5, 5), [0, 0]],
        ["through a filter", (c) => (c.filter = "url('#_cm')"), [0, 0]],
        ["with a shadow", (c) => ((c.shadowColor = "red"), (c.shadowBlur = 4)), [0, 0]],
        ["composited otherwise", (c) => (c.globalCompositeOperation = "multiply"), [0, 0]],
        ["smoothed with more care", (c) => (c.imageSmoothingQuality = "high"), [0, 0]],
        ["a part between pixels", () => {}, [0.5, 0, 2, 2, 0, 0, 4, 4]],
        ["a part beyond the bitmap", () => {}, [2, 2, 4, 4, 0, 0, 4, 4]],
        ["a rectangle turned inside out", () => {}, [0, 0, -4, 4]],
    ];
    for (const [name, set, args] of cases) {
        it(`as it was asked for: ${name}`, async () => {
            const { bitmap, context, log } = await page();
            const source = bitmap(4, 4, opaque);
            context.setTransform(0.8, 0.6, -0.6, 0.8, 10, 10);
            set(context);
            context.drawImage(source, ...args);
            assert.equal(context.draws.length, 1);
            assert.equal(context.draws[0].source, source);
            assert.equal(log.reads, 0);
        });
    }

    it("as it was asked for, where the page could not load its sampling", async () => {
        const { bitmap, context } = await page(null);
        const source = bitmap(4, 4, opaque);
        context.setTransform(0.8, 0.6, -0.6, 0.8, 10, 10);
        context.drawImage(source, 0, 0);
        assert.equal(context.draws.length, 1);
        assert.equal(context.draws[0].source, source);
    });

    // Each: the source, made in a page.
    const sources = [
        ["a picture, not a canvas", ({ Picture }) => new Picture()],
        ["a canvas another kind of context draws", ({ Canvas }) => {
            const canvas = new Canvas(4, 4);
            canvas.getContext("webgl");
            return canvas;
        }],
        ["a bitmap over 1024 x 1024", ({ bitmap }) => bitmap(2048, 1024, () => [1, 2, 3, 4])],
    ];
    for (const [name, make] of sources) {
        it(`as it was asked for: ${name}`, async () => {
            const made = await page();
            const source = make(made);
            made.context.setTransform(0.8, 0.6, -0.6, 0.8, 10, 10);
            made.context.drawImage(source, 0, 0);
            assert.equal(made.context.draws.length, 1);
            assert.equal(made.context.draws[0].source, source);
        });
    }
});

describe("a bitmap's pixels", () => {
    it("are read once while it is unchanged, and again once it is drawn on", async () => {
        const { bitmap, context, stage, log } = await page();
        const source = bitmap(4, 4, () => [10, 20, 30, 255]);
        context.setTransform(0, 1, -1, 0, 10, 10);
        context.drawImage(source, 0, 0);
        context.drawImage(source, 0, 0);
        assert.equal(log.reads, 1);
        assert.deepEqual(stage.pixel(8, 11), [10, 20, 30, 255]);

        source.getContext("2d").fillRect(0, 0, 4, 4);
        context.drawImage(source, 0, 0);
        assert.equal(log.reads, 2);
        assert.deepEqual(stage.pixel(8, 11), [255, 255, 255, 255]);
    });

    it("make nothing where the turned bitmap falls wholly off the canvas", async () => {
        const { bitmap, context } = await page();
        context.setTransform(0, 1, -1, 0, -100, 10);
        context.drawImage(bitmap(4, 4, opaque), 0, 0);
        assert.equal(context.draws.length, 0);
    });
});
