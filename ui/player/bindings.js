"use strict";
// Three calls the runtime makes thousands of times a second, which this engine's bindings make
// dear, are given the same answer more cheaply here:
// - Every string the runtime hands the page (a colour it fills with, "round" for a line's ends) is
//   decoded from its memory with a TextDecoder: some 400 ns a call in this engine, even for a
//   colour of 20 letters. Short ones of plain ASCII are made here in half that.
// - A shape is added to the path the runtime draws with Path2D's addPath and a DOMMatrix: the
//   engine reads all twelve of the matrix's members through their getters to make its transform.
//   Handed the six numbers that make a 2D transform, as a plain object, it takes a quarter less
//   time.
// - Each of those matrices is made with `new DOMMatrix` from six numbers in the runtime's memory,
//   a Float64Array, which the engine's constructor reads one by one as a sequence: 2.4 µs.
//   DOMMatrix.fromFloat64Array makes the same matrix from the same array in 0.4 µs.
{
    const Decoder = window.TextDecoder;
    const decode = Decoder?.prototype.decode;
    const Bytes = window.Uint8Array;
    const fromCharCode = String.fromCharCode;
    // Above this the engine's own decoding is as quick.
    const mostShortBytes = 32;

    // Whether a decoder's strings can be made here: it decodes UTF-8, and has never been given
    // options. Only a call with options can leave part of a character waiting for the next one.
    const plainUtf8 = new WeakMap();

    if (decode && Bytes) {
        Decoder.prototype.decode = function (input, options) {
            if (options !== undefined) {
                if (this instanceof Decoder) {
                    plainUtf8.set(this, false);
                }
            } else if (input instanceof Bytes && input.length <= mostShortBytes) {
                let plain = plainUtf8.get(this);
                if (plain === undefined) {
                    plain = this instanceof Decoder && this.encoding === "utf-8";
                    plainUtf8.set(this, plain);
                }
                if (plain) {
                    // Bytes below 128 are their own characters in UTF-8, with no byte-order mark
                    // among them and nothing a fatal decoder would refuse.
                    let ascii = 0;
                    while (ascii < input.length && input[ascii] < 128) {
                        ++ascii;
                    }
                    if (ascii === input.length) {
                        return fromCharCode.apply(null, input);
                    }
                }
            }
            return decode.call(this, input, options);
        };
    }

    const Path = window.Path2D;
    const addPath = Path?.prototype.addPath;
    const Matrix = window.DOMMatrixReadOnly;
    if (addPath && Matrix) {
        Path.prototype.addPath = function (path, transform) {
            if (transform instanceof Matrix) {
                // A matrix's 3D members play no part in a path's transform, and its 2D members
                // agree with a to f.
                const { a, b, c, d, e, f } = transform;
                return addPath.call(this, path, { a, b, c, d, e, f });
            }
            // As many arguments as were given.
            return addPath.apply(this, arguments);
        };
    }

    // The constructor, behind a proxy that is the constructor in all else: its prototype, its own
    // functions, what instanceof says.
    const Float64s = window.Float64Array;
    const MutableMatrix = window.DOMMatrix;
    if (Float64s && typeof MutableMatrix?.fromFloat64Array === "function") {
        const matrix = new Proxy(MutableMatrix, {
            construct(target, args, newTarget) {
                const [init] = args;
                if (
                    newTarget === matrix &&
                    args.length === 1 &&
                    init instanceof Float64s &&
                    (init.length === 6 || init.length === 16)
                ) {
                    return target.fromFloat64Array(init);
                }
                return Reflect.construct(target, args, newTarget === matrix ? target : newTarget);
            },
        });
        window.DOMMatrix = matrix;
    }
}
