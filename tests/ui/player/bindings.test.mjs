// The runtime's calls the page answers more cheaply (ui/player/bindings.js): strings decoded from
// its memory, paths added under a transform and matrices made from its numbers come out as the
// engine's own would.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import vm from "node:vm";

const script = readFileSync(new URL("../../../ui/player/bindings.js", import.meta.url), "utf8");

// A page with bindings.js run in it. Its engine decodes with Node's TextDecoder, counting the
// calls that reach it, its Path2D logs what addPath is given, and its DOMMatrix logs how each is
// made.
function page() {
    const engine = { decodes: 0, added: [], made: [] };
    class TextDecoder extends globalThis.TextDecoder {}
    TextDecoder.prototype.decode = function (...args) {
        engine.decodes += 1;
        return globalThis.TextDecoder.prototype.decode.apply(this, args);
    };
    // Six numbers make a 2D matrix, sixteen a 3D one.
    class DOMMatrixReadOnly {
        constructor(init = [1, 0, 0, 1, 0, 0]) {
            const numbers = [...init];
            if (numbers.length !== 6 && numbers.length !== 16) {
                throw new TypeError("a matrix is 6 or 16 numbers");
            }
            const is2D = numbers.length === 6;
            const [a, b, c, d, e, f] = is2D ? numbers : [0, 1, 4, 5, 12, 13].map((i) => numbers[i]);
            Object.assign(this, { a, b, c, d, e, f, m11: a, m12: b, m21: c, m22: d });
            Object.assign(this, { m41: e, m42: f, m33: is2D ? 1 : numbers[10], is2D });
        }
    }
    class DOMMatrix extends DOMMatrixReadOnly {
        constructor(...args) {
            engine.made.push("new");
            super(...args);
        }

        static fromFloat64Array(array) {
            engine.made.push("fromFloat64Array");
            return Reflect.construct(DOMMatrixReadOnly, [array], DOMMatrix);
        }
    }
    class Path2D {
        addPath(...args) {
            engine.added.push(args);
        }
    }
    const window = { TextDecoder, Uint8Array, Float64Array, Path2D, DOMMatrixReadOnly, DOMMatrix };
    vm.runInNewContext(script, { window }, { filename: "bindings.js" });
    return { window, engine, EngineMatrix: DOMMatrix };
}

const bytes = (...values) => new Uint8Array(values.flat());
const ascii = (text) => new Uint8Array([...text].map((letter) => letter.charCodeAt(0)));

describe("a string decoded from the runtime's memory", () => {
    // Each: the decoder's label and options, the calls made on it in turn (input, options), and
    // whether the last of them is answered without the engine (null: either way).
    const cases = [
        [
            "a colour",
            ["utf-8", { ignoreBOM: true, fatal: true }],
            [[ascii("rgba(47,87,148,1)")]],
            true,
        ],
        ["nothing", ["utf-8"], [[bytes()]], true],
        ["32 letters", ["utf-8"], [[ascii("x".repeat(32))]], true],
        ["a long string", ["utf-8"], [[ascii("M0 0Q3 5 7 2".repeat(20))]], null],
        ["letters beyond ASCII", ["utf-8", { fatal: true }], [[bytes(0x61, 0xc3, 0xa9)]], null],
        ["a byte-order mark first", ["utf-8"], [[bytes(0xef, 0xbb, 0xbf, 0x61)]], null],
        ["a byte no character starts", ["utf-8", { fatal: true }], [[bytes(0x61, 0xff)]], null],
        ["ASCII in UTF-16", ["utf-16le"], [[ascii("ab")]], null],
        ["a whole buffer", ["utf-8"], [[ascii("ab").buffer]], null],
        // The rest of a character given in a streamed call before.
        [
            "after a part of a character, streamed",
            ["utf-8"],
            [[bytes(0xe2, 0x82), { stream: true }], [ascii("ab")]],
            null,
        ],
        ["the decoder flushed", ["utf-8"], [[], [ascii("ab")]], true],
    ];
    for (const [name, decoderArguments, calls, answeredHere] of cases) {
        it(`is what the engine decodes: ${name}`, () => {
            const { window, engine } = page();
            const ours = new window.TextDecoder(...decoderArguments);
            const engines = new globalThis.TextDecoder(...decoderArguments);
            for (const [index, args] of calls.entries()) {
                const before = engine.decodes;
                const expected = (() => {
                    try {
                        return engines.decode(...args);
                    } catch (error) {
                        return error.constructor;
                    }
                })();
                const got = (() => {
                    try {
                        return ours.decode(...args);
                    } catch (error) {
                        return error.constructor;
                    }
                })();
                assert.equal(got, expected, `call ${index + 1}`);
                if (index === calls.length - 1 && answeredHere !== null) {
                    assert.equal(engine.decodes === before, answeredHere, "answered by the page");
                }
            }
        });
    }

    it("from an object that only looks like a decoder is refused, as the engine refuses it", () => {
        const { window } = page();
        const impostor = Object.create(window.TextDecoder.prototype);
        assert.throws(() => impostor.decode(ascii("ab")), TypeError);
    });
});

describe("a path added to another", () => {
    it("under a matrix is given its six numbers, and nothing of its 3D members", () => {
        const { window, engine } = page();
        const shape = new window.Path2D();
        const matrix = new window.DOMMatrixReadOnly([1.5, -0.25, 0.25, 1.5, 30, -0]);
        new window.Path2D().addPath(shape, matrix);
        assert.equal(engine.added.length, 1);
        const [[path, transform]] = engine.added;
        assert.equal(path, shape);
        // Made in the page: compared as plain numbers.
        assert.deepEqual({ ...transform }, { a: 1.5, b: -0.25, c: 0.25, d: 1.5, e: 30, f: -0 });
    });

    // Each: what addPath is given after the path.
    const asGiven = [
        ["no transform", []],
        ["an undefined one", [undefined]],
        ["a plain transform", [{ m11: 2, m22: 3, m41: 4 }]],
        ["a matrix that is not one", [{ a: 2, is2D: true }]],
    ];
    for (const [name, rest] of asGiven) {
        it(`with ${name} is given to the engine as it is`, () => {
            const { window, engine } = page();
            const shape = new window.Path2D();
            new window.Path2D().addPath(shape, ...rest);
            assert.deepEqual(engine.added, [[shape, ...rest]]);
        });
    }
});

describe("a matrix made with new DOMMatrix", () => {
    const numbers = (count) => Float64Array.from({ length: count }, (_, i) => i * 1.5 - 4);

    for (const count of [6, 16]) {
        it(`from ${count} numbers in a Float64Array is the engine's, made from the array`, () => {
            const { window, engine, EngineMatrix } = page();
            // A view into the runtime's memory, as the runtime hands them.
            const memory = new Float64Array(64);
            memory.set(numbers(count), 8);
            const made = new window.DOMMatrix(memory.subarray(8, 8 + count));
            assert.deepEqual(engine.made, ["fromFloat64Array"]);
            assert.ok(made instanceof window.DOMMatrix && made instanceof window.DOMMatrixReadOnly);
            assert.deepEqual(made, new EngineMatrix(numbers(count)));
        });
    }

    // Each: what the constructor is given.
    const otherwise = [
        ["nothing", []],
        ["numbers in an array", [[1, 0, 0, 1, 5, 6]]],
        ["five numbers in a Float64Array", [numbers(5)]],
        ["six numbers in a Float32Array", [Float32Array.from(numbers(6))]],
    ];
    for (const [name, args] of otherwise) {
        it(`from ${name} is made by the engine's constructor, or refused as it refuses`, () => {
            const { window, engine, EngineMatrix } = page();
            const make = (Matrix) => {
                try {
                    return new Matrix(...args);
                } catch (error) {
                    return error.constructor;
                }
            };
            const expected = make(EngineMatrix);
            engine.made = [];
            assert.deepEqual(make(window.DOMMatrix), expected);
            assert.deepEqual(engine.made, ["new"]);
        });
    }

    it("of a class of the page's own is made by the engine's constructor, as that class", () => {
        const { window, engine } = page();
        class Turn extends window.DOMMatrix {}
        const made = new Turn(numbers(6));
        assert.ok(made instanceof Turn);
        assert.deepEqual(engine.made, ["new"]);
    });
});
