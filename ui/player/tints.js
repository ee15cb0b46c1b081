"use strict";
// Bitmaps the runtime tints. Its canvas renderer draws a bitmap under a colour transform through
// an SVG colour-matrix filter (`filter = "url('#_cm')"`, the matrix written into the page's
// document before each draw), and this engine pays a few milliseconds for every draw through
// such a filter, whatever its size. Text in the system's fonts is drawn that way, a bitmap a
// letter, so a game with a line or two of text fell to a few frames a second. Here a draw of a
// bitmap of up to 512 x 512 through a filter that is one colour matrix draws a copy of it with
// the matrix applied in script instead, the filter off; the copy is kept for the next frames
// while neither the bitmap nor the matrix changes. Anything else goes through the filter as
// before.
//
// Runs before the runtime's script, so that every canvas it writes to is seen being written.
{
    const mostPixels = 512 * 512;
    // What the kept copies' pixels may take: 4 MiB. The oldest go first. Each copy costs the
    // engine a canvas besides, and more room mostly kept the copies of colours gone by: a screen
    // of text changing every frame kept 1,280 copies in 16 MiB and found 96.5 % of its draws'
    // copies kept; in 4 MiB, 340 copies and 95.9 %, and the engine held 50 MiB less.
    const mostKeptPixels = 1024 * 1024;

    const Context = window.CanvasRenderingContext2D;
    const Canvas = window.HTMLCanvasElement;
    const filterProperty = Context && Object.getOwnPropertyDescriptor(Context.prototype, "filter");

    // A canvas whose pixels change only through its 2D context's calls carries the count of
    // those calls, so that a copy made of it knows when it is out of date.
    const writes = Symbol("writes");
    const written = (canvas) => {
        if (canvas[writes] !== undefined) {
            canvas[writes] += 1;
        }
    };

    // The matrix of a colour-matrix filter as SVG writes it ("values", 20 numbers, the fifth of
    // each row an offset in units of the full channel); null for anything else.
    const matrices = new Map();
    function parseMatrix(values) {
        let matrix = matrices.get(values);
        if (matrix === undefined) {
            const numbers = values.trim().split(/[\s,]+/).map(Number);
            matrix = numbers.length === 20 && numbers.every(Number.isFinite) ? numbers : null;
            if (matrices.size >= 1000) {
                matrices.clear();
            }
            matrices.set(values, matrix);
        }
        return matrix;
    }

    const reference = /^url\(\s*(["']?)#([^"'()\s]+)\1\s*\)$/;
    const hasRegion = (element) =>
        ["x", "y", "width", "height"].some((name) => element.hasAttribute(name));

    // The colour matrix the canvas's filter `filter` is, with its "values" as written; null when
    // the filter is anything more (or less) than one matrix on the drawing's own colours.
    function colourMatrix(canvas, filter) {
        const id = reference.exec(filter)?.[2];
        const element = id && canvas.getRootNode?.().getElementById?.(id);
        if (element?.localName !== "filter" || element.childElementCount !== 1) {
            return null;
        }
        const primitive = element.firstElementChild;
        const interpolation =
            primitive.getAttribute("color-interpolation-filters") ??
            element.getAttribute("color-interpolation-filters");
        if (
            primitive.localName !== "feColorMatrix" ||
            (primitive.getAttribute("type") ?? "matrix") !== "matrix" ||
            !["SourceGraphic", null].includes(primitive.getAttribute("in")) ||
            interpolation !== "sRGB" ||
            hasRegion(element) ||
            hasRegion(primitive)
        ) {
            return null;
        }
        const values = primitive.getAttribute("values") ?? "";
        const matrix = parseMatrix(values);
        return matrix && { values, matrix };
    }

    // Applies the matrix to RGBA pixels that are not premultiplied, as the filter does in sRGB;
    // the array clamps and rounds.
    function applyMatrix(pixels, m) {
        const [r0, r1, r2, r3, r4, g0, g1, g2, g3, g4, b0, b1, b2, b3, b4, a0, a1, a2, a3, a4] = m;
        for (let i = 0; i < pixels.length; i += 4) {
            const r = pixels[i];
            const g = pixels[i + 1];
            const b = pixels[i + 2];
            const a = pixels[i + 3];
            pixels[i] = r0 * r + r1 * g + r2 * b + r3 * a + r4 * 255;
            pixels[i + 1] = g0 * r + g1 * g + g2 * b + g3 * a + g4 * 255;
            pixels[i + 2] = b0 * r + b1 * g + b2 * b + b3 * a + b4 * 255;
            pixels[i + 3] = a0 * r + a1 * g + a2 * b + a3 * a + a4 * 255;
        }
    }

    // drawImage's arguments after the source in their longest form: the part of the source
    // [sx, sy, sw, sh] and where it goes [dx, dy, dw, dh]; null for a call of no form.
    function drawnRectangles(source, args) {
        const { width, height } = source;
        if (args.length === 2) {
            return [0, 0, width, height, args[0], args[1], width, height];
        }
        if (args.length === 4) {
            return [0, 0, width, height, ...args];
        }
        return args.length === 8 ? args.map(Number) : null;
    }

    // The part of the source a draw takes and where it goes; null where the copy could not be
    // the same drawing (a part outside the source, or between its pixels), or the source is one
    // whose size is not its `width`.
    const copiedKinds = [window.HTMLCanvasElement, window.OffscreenCanvas, window.ImageBitmap]
        .filter(Boolean);
    function drawnPart(source, args) {
        if (!copiedKinds.some((type) => source instanceof type)) {
            return null;
        }
        const { width, height } = source;
        const part = drawnRectangles(source, args);
        if (!part) {
            return null;
        }
        const [x, y, w, h] = part;
        if (
            ![x, y, w, h].every(Number.isInteger) ||
            x < 0 ||
            y < 0 ||
            w <= 0 ||
            h <= 0 ||
            x + w > width ||
            y + h > height ||
            w * h > mostPixels
        ) {
            return null;
        }
        return part;
    }

    const drawImage = Context?.prototype.drawImage;
    const getImageData = Context?.prototype.getImageData;
    const putImageData = Context?.prototype.putImageData;
    const createImageData = Context?.prototype.createImageData;

    // The runtime keeps its letters in one large canvas that it fills whole with putImageData
    // whenever a letter is added, which would make every copy of its letters out of date. So a
    // canvas filled whole a second time keeps the pixels it was given (a few canvases at a time,
    // of at most 1024 x 1024): copies are made from them, and a copy made before the canvas was
    // filled again serves on where its part came out the same.
    const filled = Symbol("filled");
    const fills = Symbol("fills");
    const mostFilledPixels = 1024 * 1024;
    const mostFilledCanvases = 4;
    const withFill = new Set();

    function noteFill(canvas, image, args) {
        const whole =
            args.length === 2 &&
            args[0] === 0 &&
            args[1] === 0 &&
            image.width === canvas.width &&
            image.height === canvas.height;
        if (!whole) {
            canvas[filled] = undefined;
            return;
        }
        canvas[fills] = (canvas[fills] ?? 0) + 1;
        if (canvas[fills] < 2 || image.width * image.height > mostFilledPixels) {
            return;
        }
        withFill.delete(canvas);
        withFill.add(canvas);
        for (const oldest of withFill) {
            if (withFill.size <= mostFilledCanvases) {
                break;
            }
            oldest[filled] = undefined;
            withFill.delete(oldest);
        }
        // The last fill's array is filled again: the runtime fills its canvas every frame.
        const last = canvas[filled]?.pixels;
        const pixels =
            last?.length === image.data.length ? last : new Uint8ClampedArray(image.data.length);
        pixels.set(image.data);
        canvas[filled] = { pixels, version: canvas[writes] };
    }

    // The pixels the source was last filled with, while nothing else has been drawn on it.
    function currentFill(source) {
        const fill = source[filled];
        return fill !== undefined && fill.version === source[writes] ? fill.pixels : null;
    }

    // The part [x, y, w, h] of a fill of a canvas `width` pixels wide, row after row.
    function partOf(pixels, width, [x, y, w, h]) {
        const part = new Uint8ClampedArray(w * h * 4);
        for (let row = 0; row < h; ++row) {
            const from = ((y + row) * width + x) * 4;
            part.set(pixels.subarray(from, from + w * 4), row * w * 4);
        }
        return part;
    }

    function sameAsPart(pixels, width, [x, y, w, h], part) {
        for (let row = 0; row < h; ++row) {
            const from = ((y + row) * width + x) * 4;
            const at = row * w * 4;
            for (let i = 0; i < w * 4; ++i) {
                if (pixels[from + i] !== part[at + i]) {
                    return false;
                }
            }
        }
        return true;
    }

    // The tinted copy of the part [x, y, w, h] of the source, and the source's pixels it was
    // made from where they came from a fill (null where they were read back from the canvas).
    function tintedCopy(source, part, matrix) {
        const [x, y, w, h] = part;
        const copy = document.createElement("canvas");
        copy.width = w;
        copy.height = h;
        const context = copy.getContext("2d");
        const fill = currentFill(source);
        let from = null;
        let pixels;
        if (fill) {
            from = partOf(fill, source.width, part);
            pixels = createImageData.call(context, w, h);
            pixels.data.set(from);
        } else {
            drawImage.call(context, source, x, y, w, h, 0, 0, w, h);
            pixels = getImageData.call(context, 0, 0, w, h);
        }
        applyMatrix(pixels.data, matrix);
        putImageData.call(context, pixels, 0, 0);
        return { copy, from };
    }

    // Copies kept, the oldest first, by source, part and matrix; a source is known by a number.
    const kept = new Map();
    let keptPixels = 0;
    const sourceIds = new WeakMap();
    let lastSourceId = 0;

    // The version of the source's pixels that a copy of them is good for; undefined for a source
    // that may change unseen (a canvas drawn by WebGL, a video).
    function versionOf(source) {
        if (window.ImageBitmap && source instanceof window.ImageBitmap) {
            return 0;
        }
        return source[writes];
    }

    // Whether the copy `old`, made of an earlier version of the source, is still its part's.
    function stillTheSame(source, old, part) {
        const fill = old.from && currentFill(source);
        return Boolean(fill) && sameAsPart(fill, source.width, part, old.from);
    }

    function copyFor(source, part, { values, matrix }) {
        const version = versionOf(source);
        if (version === undefined) {
            return tintedCopy(source, part, matrix).copy;
        }
        let id = sourceIds.get(source);
        if (id === undefined) {
            id = ++lastSourceId;
            sourceIds.set(source, id);
        }
        const key = `${id} ${part.slice(0, 4).join(" ")} ${values}`;
        const old = kept.get(key);
        if (old !== undefined && (old.version === version || stillTheSame(source, old, part))) {
            old.version = version;
            return old.copy;
        }
        if (old !== undefined) {
            kept.delete(key);
            keptPixels -= old.pixels;
        }
        const { copy, from } = tintedCopy(source, part, matrix);
        const pixels = part[2] * part[3];
        kept.set(key, { copy, from, version, pixels });
        keptPixels += pixels;
        for (const [oldest, entry] of kept) {
            if (keptPixels <= mostKeptPixels) {
                break;
            }
            kept.delete(oldest);
            keptPixels -= entry.pixels;
        }
        return copy;
    }

    // The filter the runtime sets reaches the engine only when a draw needs it. The runtime sets
    // one before each letter of text and takes it off after, and the letter's tinted copy is
    // drawn with none: each setting costs the engine some microseconds, several a letter, for
    // a filter no draw used. A context carries the filter the runtime asked for (`asked`,
    // undefined when the engine's own is the one) and the one the engine has (`applied`), and
    // the pairs its save()s kept, as the engine keeps its filter with the rest of the state.
    // Only "none" and references to a filter in the page wait; any other text goes to the
    // engine at once, which may refuse it.
    const asked = Symbol("asked");
    const applied = Symbol("applied");
    const savedFilters = Symbol("savedFilters");
    const contextOf = Symbol("contextOf");
    const waits = (filter) => filter === "none" || reference.test(filter);

    function applyFilter(context, filter) {
        context[applied] ??= filterProperty.get.call(context);
        if (context[applied] !== filter) {
            filterProperty.set.call(context, filter);
            context[applied] = filter;
        }
    }

    // Before a draw that the filter asked for applies to.
    function applyAsked(context) {
        if (context[asked] !== undefined) {
            applyFilter(context, context[asked]);
        }
    }

    // What a fresh context state has: setting a canvas's size, or reset(), clears it.
    function forgetFilters(context) {
        context[asked] = undefined;
        context[applied] = "none";
        context[savedFilters] = [];
    }

    // Draws the source's tinted copy in place of the draw through the filter; whether it did.
    function drawTinted(context, filter, source, args) {
        const colour = colourMatrix(context.canvas, filter);
        const part = colour && drawnPart(source, args);
        if (!part) {
            return false;
        }
        const copy = copyFor(source, part, colour);
        applyFilter(context, "none");
        drawImage.call(context, copy, 0, 0, part[2], part[3], ...part.slice(4));
        return true;
    }

    if (Context && Canvas && filterProperty?.get && filterProperty.set) {
        const getContext = Canvas.prototype.getContext;
        Canvas.prototype.getContext = function (type, ...options) {
            const context = getContext.call(this, type, ...options);
            if (context instanceof Context && this[writes] === undefined) {
                this[writes] = 0;
                this[contextOf] = context;
                forgetFilters(context);
            }
            return context;
        };
        // Setting a canvas's size clears it.
        for (const size of ["width", "height"]) {
            const property = Object.getOwnPropertyDescriptor(Canvas.prototype, size);
            if (property?.set) {
                Object.defineProperty(Canvas.prototype, size, {
                    ...property,
                    set(value) {
                        property.set.call(this, value);
                        written(this);
                        if (this[contextOf]) {
                            forgetFilters(this[contextOf]);
                        }
                    },
                });
            }
        }
        Object.defineProperty(Context.prototype, "filter", {
            ...filterProperty,
            get() {
                return this[asked] ?? filterProperty.get.call(this);
            },
            set(value) {
                const filter = String(value);
                if (waits(filter)) {
                    this[asked] = filter;
                    return;
                }
                // Refused, the text leaves the filter asked for before it.
                applyAsked(this);
                this[asked] = undefined;
                this[applied] = undefined;
                filterProperty.set.call(this, value);
            },
        });
        const drawing = [
            "clearRect", "fillRect", "strokeRect", "fill", "stroke", "fillText", "strokeText",
            "drawFocusIfNeeded",
        ];
        for (const name of drawing) {
            const original = Context.prototype[name];
            if (typeof original === "function") {
                Context.prototype[name] = function (...args) {
                    written(this.canvas);
                    applyAsked(this);
                    return original.apply(this, args);
                };
            }
        }
        const { reset, save, restore } = Context.prototype;
        if (typeof reset === "function") {
            Context.prototype.reset = function (...args) {
                written(this.canvas);
                forgetFilters(this);
                return reset.apply(this, args);
            };
        }
        if (typeof save === "function" && typeof restore === "function") {
            Context.prototype.save = function (...args) {
                (this[savedFilters] ??= []).push([this[asked], this[applied]]);
                return save.apply(this, args);
            };
            Context.prototype.restore = function (...args) {
                const state = this[savedFilters]?.pop();
                if (state) {
                    [this[asked], this[applied]] = state;
                }
                return restore.apply(this, args);
            };
        }
        Context.prototype.putImageData = function (image, ...args) {
            const canvas = this.canvas;
            written(canvas);
            if (canvas[writes] !== undefined) {
                noteFill(canvas, image, args);
            }
            return putImageData.call(this, image, ...args);
        };
        Context.prototype.drawImage = function (source, ...args) {
            written(this.canvas);
            const filter = this[asked] ?? filterProperty.get.call(this);
            if (filter !== "none" && drawTinted(this, filter, source, args)) {
                return undefined;
            }
            applyAsked(this);
            return drawImage.call(this, source, ...args);
        };
        window.keloCanvases = { versionOf, drawnRectangles };
    }
}
