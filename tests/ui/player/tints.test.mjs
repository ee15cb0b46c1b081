// The runtime's tinted bitmaps (ui/player/tints.js): a draw of a small bitmap through a filter
// that is one colour matrix draws a copy with the matrix applied, the filter off, and keeps the
// copy while neither the bitmap nor the matrix changes; anything else goes through the filter.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import vm from "node:vm";

import { canvasClass, Picture } from "./fake_canvas.mjs";

const script = readFileSync(new URL("../../../ui/player/tints.js", import.meta.url), "utf8");

// An SVG element as far as the script reads one.
class FakeSvgElement {
    constructor(localName, attributes = {}, children = []) {
        this.localName = localName;
        this.attributes = new Map(Object.entries(attributes));
        this.children = children;
    }

    get childElementCount() {
        return this.children.length;
    }

    get firstElementChild() {
        return this.children[0] ?? null;
    }

    getAttribute(name) {
        return this.attributes.get(name) ?? null;
    }

    hasAttribute(name) {
        return this.attributes.has(name);
    }

    setAttribute(name, value) {
        this.attributes.set(name, value);
    }
}

// The filter the runtime puts beside its canvas, with the matrix `values`.
function runtimeFilter(values, { interpolation = "sRGB", more = [], filterAttributes = {} } = {}) {
    const matrix = new FakeSvgElement("feColorMatrix", { type: "matrix", values });
    const attributes = { id: "_cm", ...filterAttributes };
    if (interpolation !== null) {
        attributes["color-interpolation-filters"] = interpolation;
    }
    return new FakeSvgElement("filter", attributes, [matrix, ...more]);
}

// A page with tints.js run in it: canvases of RGBA pixels (not premultiplied), whose 2D contexts
// copy pixels one to one and log every drawImage made on them.
function page() {
    const log = { copiesRead: 0 };
    const filters = new Map();
    const root = { getElementById: (id) => filters.get(id) ?? null };

    const Canvas = canvasClass((canvas) => new Context(canvas), root);

    class Context {
        #filter = "none";
        #saved = [];

        constructor(canvas) {
            this.canvas = canvas;
            this.draws = [];
            this.fills = [];
            this.filterSets = 0;
        }

        get filter() {
            return this.#filter;
        }

        set filter(value) {
            this.filterSets += 1;
            this.#filter = value;
        }

        save() {
            this.#saved.push(this.#filter);
        }

        restore() {
            this.#filter = this.#saved.pop() ?? this.#filter;
        }

        fill() {
            this.fills.push(this.#filter);
        }

        drawImage(source, ...args) {
            this.draws.push({ source, args, filter: this.#filter });
            const [sx, sy, w, h, dx, dy] = args;
            const fits = dx + w <= this.canvas.width && dy + h <= this.canvas.height;
            if (args.length === 8 && source.pixels && fits) {
                for (let y = 0; y < h; ++y) {
                    for (let x = 0; x < w; ++x) {
                        const from = ((sy + y) * source.width + sx + x) * 4;
                        const to = ((dy + y) * this.canvas.width + dx + x) * 4;
                        this.canvas.pixels.set(source.pixels.subarray(from, from + 4), to);
                    }
                }
            }
        }

        getImageData(x, y, w, h) {
            log.copiesRead += 1;
            assert.deepEqual([x, y, w, h], [0, 0, this.canvas.width, this.canvas.height]);
            return { data: new Uint8ClampedArray(this.canvas.pixels) };
        }

        createImageData(width, height) {
            return { width, height, data: new Uint8ClampedArray(width * height * 4) };
        }

        putImageData(image, x, y) {
            assert.deepEqual([x, y], [0, 0]);
            this.canvas.pixels.set(image.data);
        }

        fillRect() {
            this.canvas.fill([1, 2, 3, 4]);
        }
    }

    const window = {
        CanvasRenderingContext2D: Context,
        HTMLCanvasElement: Canvas,
        document: { createElement: (tag) => (assert.equal(tag, "canvas"), new Canvas()) },
    };
    window.window = window;
    vm.runInNewContext(script, window);

    // A canvas of the runtime's, 2D, and the one it draws on through the filter `values`.
    const bitmap = (width, height, rgba) => {
        const canvas = new Canvas(width, height);
        canvas.getContext("2d");
        canvas.fill(rgba);
        return canvas;
    };
    const stage = new Canvas(640, 480);
    const context = stage.getContext("2d");
    const useFilter = (filter) => filters.set("_cm", filter);
    useFilter(runtimeFilter("1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0"));
    context.filter = "url('#_cm')";
    return { log, bitmap, stage, context, useFilter, Canvas, Picture };
}

// Ruffle writes a colour transform as a matrix of multipliers and offsets.
const transform = ([rm, gm, bm, am], [ra, ga, ba, aa] = [0, 0, 0, 0]) =>
    `${rm} 0 0 0 ${ra} 0 ${gm} 0 0 ${ga} 0 0 ${bm} 0 ${ba} 0 0 0 ${am} ${aa}`;

describe("a bitmap drawn through one colour matrix", () => {
    // The bitmap's colour, the matrix, the copy's colour.
    const cases = [
        ["identity", [255, 255, 255, 128], transform([1, 1, 1, 1]), [255, 255, 255, 128]],
        ["white text made black", [255, 255, 255, 200], transform([0, 0, 0, 1]), [0, 0, 0, 200]],
        [
            "white text made yellow",
            [255, 255, 255, 255],
            transform([1, 1, 0.3984375, 1]),
            [255, 255, 102, 255],
        ],
        [
            "offsets, clamped",
            [200, 10, 100, 255],
            transform([1, 1, 1, 1], [0.5, -0.5, 0.2, 0]),
            [255, 0, 151, 255],
        ],
        ["half transparent", [10, 20, 30, 200], transform([1, 1, 1, 0.5]), [10, 20, 30, 100]],
        [
            "a full matrix, rows mixing channels",
            [100, 50, 0, 255],
            "0 1 0 0 0  1 0 0 0 0  0.5 0.5 0 0 0  0 0 0 1 0",
            [50, 100, 75, 255],
        ],
    ];
    for (const [name, colour, values, expected] of cases) {
        it(`is drawn as its copy with the matrix applied: ${name}`, () => {
            const { bitmap, context, useFilter } = page();
            useFilter(runtimeFilter(values));
            const source = bitmap(8, 8, colour);
            context.drawImage(source, 2, 3, 4, 5, 10, 20, 8, 10);
            assert.equal(context.draws.length, 1);
            const [{ source: drawn, args, filter }] = context.draws;
            assert.notEqual(drawn, source);
            assert.deepEqual([drawn.width, drawn.height], [4, 5]);
            assert.deepEqual([...drawn.pixels.subarray(0, 4)], expected);
            assert.deepEqual([...drawn.pixels.subarray(-4)], expected);
            assert.deepEqual(args, [0, 0, 4, 5, 10, 20, 8, 10]);
            assert.equal(filter, "none");
            assert.equal(context.filter, "url('#_cm')");
            assert.deepEqual([...source.pixels.subarray(0, 4)], colour, "the bitmap is unchanged");
        });
    }

    it("goes where drawImage's shorter forms put it, whole", () => {
        const { bitmap, context } = page();
        const source = bitmap(6, 7, [255, 255, 255, 255]);
        context.drawImage(source, 5, 6);
        context.drawImage(source, 5, 6, 12, 14);
        assert.deepEqual(
            context.draws.map(({ args }) => args),
            [
                [0, 0, 6, 7, 5, 6, 6, 7],
                [0, 0, 6, 7, 5, 6, 12, 14],
            ],
        );
        assert.ok(context.draws.every(({ source: drawn }) => drawn.width === 6));
    });
});

describe("the copies kept", () => {
    it("serve every later draw until the bitmap or the matrix changes", () => {
        const { log, bitmap, context, useFilter } = page();
        const source = bitmap(8, 8, [255, 255, 255, 255]);
        const drawn = () => context.draws.at(-1).source;
        const draw = () => context.drawImage(source, 0, 0, 4, 4, 0, 0, 4, 4);

        draw();
        const black = drawn();
        draw();
        assert.equal(drawn(), black, "the same bitmap, part and matrix: the copy kept");
        assert.equal(log.copiesRead, 1);

        context.drawImage(source, 4, 4, 4, 4, 0, 0, 4, 4);
        assert.notEqual(drawn(), black, "another part of the bitmap: a copy of its own");

        useFilter(runtimeFilter(transform([0, 0, 0, 1])));
        draw();
        const other = drawn();
        assert.notEqual(other, black);
        assert.deepEqual([...other.pixels.subarray(0, 4)], [0, 0, 0, 255]);
        useFilter(runtimeFilter(transform([1, 1, 1, 1])));
        draw();
        assert.equal(drawn(), black, "back to the first matrix: its copy is still kept");

        source.getContext("2d").fillRect(0, 0, 8, 8);
        draw();
        assert.notEqual(drawn(), black, "the bitmap drawn on: a new copy");
        assert.deepEqual([...drawn().pixels.subarray(0, 4)], [1, 2, 3, 4]);
        const refilled = drawn();
        source.width = 8;
        draw();
        assert.notEqual(drawn(), refilled, "the bitmap's size set, which clears it: a new copy");
        assert.deepEqual([...drawn().pixels.subarray(0, 4)], [0, 0, 0, 0]);
    });

    it("of a canvas filled whole again and again serve on where their part stays the same", () => {
        const { log, bitmap, context } = page();
        const letters = bitmap(8, 8, [0, 0, 0, 0]);
        const white = [255, 255, 255, 255];
        const red = [255, 0, 0, 255];
        // Fills the canvas whole as the runtime does, the first `whiteRows` rows white.
        const fill = (whiteRows) => {
            const data = new Uint8ClampedArray(8 * 8 * 4);
            for (let pixel = 0; pixel < 64; ++pixel) {
                data.set(pixel < whiteRows * 8 ? white : red, pixel * 4);
            }
            letters.getContext("2d").putImageData({ width: 8, height: 8, data }, 0, 0);
        };
        const drawn = () => context.draws.at(-1).source;
        const colourOf = (copy) => [...copy.pixels.subarray(0, 4)];
        const draw = (y) => context.drawImage(letters, 0, y, 4, 4, 0, 0, 4, 4);

        fill(8);
        fill(8);
        draw(0);
        const top = drawn();
        assert.deepEqual(colourOf(top), white);
        fill(4);
        draw(0);
        assert.equal(drawn(), top, "its part the same after the canvas was filled again");
        draw(4);
        assert.deepEqual(colourOf(drawn()), red);
        fill(0);
        draw(0);
        assert.notEqual(drawn(), top, "its part filled with other pixels: a new copy");
        assert.deepEqual(colourOf(drawn()), red);
        assert.equal(log.copiesRead, 0, "made from the fills, not read back from the canvas");

        letters.getContext("2d").fillRect(0, 0, 8, 8);
        draw(4);
        assert.deepEqual(colourOf(drawn()), [1, 2, 3, 4]);
        assert.equal(log.copiesRead, 1, "drawn on since its fill: read back");
    });

    it("are made anew each draw from a canvas that changes out of sight", () => {
        const { log, context, Canvas } = page();
        const drawnByWebGl = new Canvas(4, 4);
        drawnByWebGl.getContext("webgl");
        drawnByWebGl.fill([255, 0, 0, 255]);
        context.drawImage(drawnByWebGl, 0, 0);
        drawnByWebGl.fill([0, 255, 0, 255]);
        context.drawImage(drawnByWebGl, 0, 0);
        assert.equal(log.copiesRead, 2);
        assert.deepEqual([...context.draws[1].source.pixels.subarray(0, 4)], [0, 255, 0, 255]);
    });

    it("take at most 4 MiB, the oldest going first", () => {
        const { log, bitmap, context } = page();
        const source = bitmap(512, 512, [255, 255, 255, 255]);
        const draw = (x) => context.drawImage(source, x, 0, 256, 256, 0, 0, 256, 256);
        // 17 copies of a quarter MiB of pixels: the first no longer fits.
        for (let x = 0; x <= 16; ++x) {
            draw(x);
        }
        assert.equal(log.copiesRead, 17);
        draw(16);
        assert.equal(log.copiesRead, 17, "the newest is kept");
        draw(1);
        assert.equal(log.copiesRead, 17, "the second oldest is kept");
        draw(0);
        assert.equal(log.copiesRead, 18, "the oldest is gone");
    });
});

describe("the filter the runtime sets", () => {
    it("reaches the engine only for a draw that it applies to", () => {
        const { bitmap, context } = page();
        const letters = bitmap(16, 16, [255, 255, 255, 255]);
        for (let letter = 0; letter < 10; ++letter) {
            context.filter = "url('#_cm')";
            context.drawImage(letters, letter, 0, 4, 4, 10 * letter, 0, 4, 4);
            context.filter = "none";
        }
        assert.equal(context.filterSets, 0, "the letters' copies are drawn with none");
        assert.ok(context.draws.every(({ filter }) => filter === "none"));
        context.filter = "url('#_cm')";
        assert.equal(context.filter, "url('#_cm')");
        context.fill();
        context.fill();
        assert.deepEqual(context.fills, ["url('#_cm')", "url('#_cm')"]);
        assert.equal(context.filterSets, 1);
    });

    it("is the engine's at every draw through save and restore", () => {
        const { bitmap, context, Picture } = page();
        context.save();
        context.filter = "none";
        context.fill();
        context.drawImage(bitmap(4, 4, [255, 255, 255, 255]), 0, 0);
        context.restore();
        assert.equal(context.filter, "url('#_cm')");
        context.fill();
        const picture = new Picture();
        context.drawImage(picture, 0, 0);
        assert.deepEqual(context.fills, ["none", "url('#_cm')"]);
        assert.equal(context.draws.at(-1).filter, "url('#_cm')");
        context.save();
        context.filter = "none";
        context.restore();
        context.restore(); // one too many, which the engine ignores
        context.fill();
        assert.equal(context.fills.at(-1), "url('#_cm')");
    });

    it("of any other kind goes to the engine at once, after the one asked for before", () => {
        const { context } = page();
        context.filter = "blur(2px)";
        assert.equal(context.filterSets, 2);
        assert.equal(context.filter, "blur(2px)");
        context.fill();
        assert.deepEqual(context.fills, ["blur(2px)"]);
    });
});

describe("a draw the copy could not stand for", () => {
    const fits = { source: [16, 16], args: [0, 0, 4, 4, 0, 0, 4, 4] };
    // What is drawn, through which filter; the draw is the runtime's own, through the filter.
    const cases = [
        ["a bitmap larger than 512 x 512", { source: [1024, 513], args: [0, 0] }],
        [
            "a part of it larger than that",
            { source: [1024, 1024], args: [0, 0, 600, 500, 0, 0, 600, 500] },
        ],
        ["a part between pixels", { ...fits, args: [0.5, 0, 4, 4, 0, 0, 4, 4] }],
        ["a part outside the bitmap", { ...fits, args: [14, 0, 4, 4, 0, 0, 4, 4] }],
        ["an empty part", { ...fits, args: [0, 0, 0, 4, 0, 0, 4, 4] }],
        ["a picture, not a canvas", { ...fits, picture: true }],
        ["a filter of CSS functions", { ...fits, filter: "blur(2px)" }],
        ["a filter that is not in the page", { ...fits, filter: "url('#gone')" }],
        ["a matrix and a blur", { ...fits, svg: { more: [new FakeSvgElement("feOffset")] } }],
        ["a matrix in linear RGB", { ...fits, svg: { interpolation: null } }],
        ["a filter of a region of its own", { ...fits, svg: { filterAttributes: { x: "0" } } }],
        ["a matrix of too few values", { ...fits, values: "1 0 0 0 0 0 1 0 0 0 0 0 1" }],
    ];
    for (const [name, { source: size, args, picture, filter, svg, values }] of cases) {
        it(`goes through the filter: ${name}`, () => {
            const { log, bitmap, context, useFilter, Picture } = page();
            const source = picture ? new Picture() : bitmap(...size, [255, 255, 255, 255]);
            if (svg || values) {
                useFilter(runtimeFilter(values ?? transform([0, 0, 0, 1]), svg));
            }
            context.filter = filter ?? "url('#_cm')";
            context.drawImage(source, ...args);
            assert.deepEqual(context.draws, [{ source, args, filter: context.filter }]);
            assert.equal(log.copiesRead, 0);
        });
    }
});
