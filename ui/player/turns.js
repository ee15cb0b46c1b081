"use strict";
// Bitmaps the runtime draws turned. This engine's canvas samples a bitmap under a transform that
// turns or skews it at some 60 ns a pixel, eight times what the same bitmap costs it scaled, so a
// sprite game spends most of its frame there. Here such a draw of a bitmap of up to 1024 x 1024
// is sampled by the page instead, as the engine would (bilinear where the context smooths, the
// nearest pixel where it does not; the bitmap's edges covering the pixels they cross in part),
// into a picture of the draw's box on the canvas, which the engine then draws untransformed,
// with the context's alpha and clip as they are. The sampling is turns.c, compiled to
// WebAssembly with its SIMD instructions, which the page loads as it starts; until it has, and
// where the engine cannot run it, turned bitmaps go to the engine. The bitmap's pixels are read
// once for each version of it. Draws through a filter, a shadow or another compositing
// operation, of a bitmap that may change unseen, or under a plain scale go to the engine as
// before.
//
// Runs after tints.js, whose record of canvas writes tells when a bitmap changed.
{
    const mostSourcePixels = 1024 * 1024;
    const mostBoxPixels = 1024 * 1024;
    // What the bitmaps' pixels kept here may take: 16 MiB. The oldest go first.
    const mostKeptPixels = 4 * 1024 * 1024;
    // How far a turned bitmap may be shrunk: the sampling steps through it in fixed point, 16
    // bits of fraction in a 32-bit integer.
    const mostShrinking = 256;

    const Context = window.CanvasRenderingContext2D;
    const { versionOf, drawnRectangles } = window.keloCanvases ?? {};

    // Premultiplied RGBA, a pixel an int (red in the low byte).
    function premultiplied(rgba) {
        const pixels = new Int32Array(rgba.length / 4);
        for (let i = 0, p = 0; p < pixels.length; i += 4, ++p) {
            const alpha = rgba[i + 3];
            const scale = alpha / 255;
            pixels[p] =
                Math.round(rgba[i] * scale) |
                (Math.round(rgba[i + 1] * scale) << 8) |
                (Math.round(rgba[i + 2] * scale) << 16) |
                (alpha << 24);
        }
        return pixels;
    }

    // The map from the canvas to the bitmap of the affine map [a, b, c, d, e, f] from the
    // bitmap's pixels to the canvas's: u = ua x + uc y + ue, v = vb x + vd y + vf.
    function inverseOf([a, b, c, d, e, f]) {
        const det = a * d - b * c;
        return {
            ua: d / det,
            vb: -b / det,
            uc: -c / det,
            vd: a / det,
            ue: (c * f - d * e) / det,
            vf: (b * e - a * f) / det,
        };
    }

    // How many draws the page sampled itself; whether it has tried to load the sampling yet, and
    // the loading; for a look through DevTools.
    const turns = { drawn: 0, loaded: false, loading: null };

    // The sampling (turns.c, compiled), once the page has it; until then, and where the engine
    // cannot run it, turned bitmaps go to the engine.
    let compiled = null;
    turns.loading = (async () => {
        try {
            const answer = await window.fetch("turns.wasm");
            if (!answer.ok) {
                throw new Error(`turns.wasm: ${answer.status}`);
            }
            const { instance } = await window.WebAssembly.instantiate(await answer.arrayBuffer());
            compiled = { ...instance.exports, pictures: new Map() };
        } catch {
            // the engine draws them
        } finally {
            turns.loaded = true;
        }
    })();

    // The parts of bitmaps copied into the module's memory, where each lies, by bitmap and part:
    // a sprite game's pictures, drawn in turns, are copied in once and not for every draw. They
    // take up to 4 MiB, the most a draw's part may take, and all are let go when the next part
    // does not fit.
    const mostResidentBytes = mostSourcePixels * 4;
    const resident = { parts: new WeakMap(), bytes: 0 };

    // Where the part [sx, sy, sw, sh] of `bitmap` (`stride` pixels a row) lies in the module's
    // memory, from `partsAt` on: copied in unless it is there already.
    function residentPart(memory, partsAt, bitmap, stride, [sx, sy, sw, sh]) {
        const key = `${sx} ${sy} ${sw} ${sh}`;
        let parts = resident.parts.get(bitmap);
        const there = parts?.get(key);
        if (there !== undefined) {
            return there;
        }
        const bytes = Math.ceil((sw * sh) / 4) * 16;
        if (resident.bytes + bytes > mostResidentBytes) {
            resident.parts = new WeakMap();
            resident.bytes = 0;
            parts = undefined;
        }
        const partAt = partsAt + resident.bytes;
        resident.bytes += bytes;
        const words = new Int32Array(memory.buffer, partAt, sw * sh);
        if (sw === stride) {
            words.set(bitmap.subarray(sy * stride, (sy + sh) * stride));
        } else {
            for (let row = 0; row < sh; ++row) {
                const from = (sy + row) * stride + sx;
                words.set(bitmap.subarray(from, from + sw), row * sw);
            }
        }
        if (parts === undefined) {
            parts = new Map();
            resident.parts.set(bitmap, parts);
        }
        parts.set(key, partAt);
        return partAt;
    }

    // Samples the part [sx, sy, sw, sh] of `bitmap` (premultiplied, `stride` pixels a row) where
    // the map from the canvas to the bitmap `inverse` puts it, into the box [x0, y0, bw, bh] of
    // the canvas: RGBA not premultiplied, zero where the bitmap is not, in a picture of
    // `outStride` x `outRows` pixels. In the module's memory: the parts of bitmaps first, the
    // picture after them. Gives the picture, over that memory, or null where the module failed.
    function sampleCompiled(bitmap, stride, part, inverse, smooth, box, outStride, outRows) {
        const { memory, sampleTurned: sample, __heap_base: heapBase } = compiled;
        const [sx, sy, sw, sh] = part;
        const [x0, y0, bw, bh] = box;
        const partsAt = Math.ceil(heapBase.value / 16) * 16;
        const pictureAt = partsAt + mostResidentBytes;
        const pictureBytes = outStride * outRows * 4;
        try {
            const more = pictureAt + pictureBytes - memory.buffer.byteLength;
            if (more > 0) {
                memory.grow(Math.ceil(more / 65536));
            }
            const partAt = residentPart(memory, partsAt, bitmap, stride, part);
            const { ua, uc, ue, vb, vd, vf } = inverse;
            sample(partAt, sx, sy, sw, sh, ua, uc, ue, vb, vd, vf, Math.sqrt(ua * ua + uc * uc),
                Math.sqrt(vb * vb + vd * vd), smooth ? 1 : 0, x0, y0, bw, bh, pictureAt,
                outStride);
            // One picture for each scratch canvas's size, made again where it no longer lies over
            // the memory as it is now (grown since).
            const key = `${outStride}x${outRows}`;
            let picture = compiled.pictures.get(key);
            if (picture?.data.buffer !== memory.buffer) {
                const data = new Uint8ClampedArray(memory.buffer, pictureAt, pictureBytes);
                picture = new window.ImageData(data, outStride, outRows);
                compiled.pictures.set(key, picture);
            }
            return picture;
        } catch {
            compiled = null;
            return null;
        }
    }

    const drawImage = Context?.prototype.drawImage;
    const getImageData = Context?.prototype.getImageData;
    const putImageData = Context?.prototype.putImageData;

    // Bitmaps' pixels read, premultiplied, the oldest first, with the version they were read at.
    const kept = new Map();
    let keptPixels = 0;

    function pixelsOf(source) {
        const version = versionOf(source);
        const old = kept.get(source);
        if (old !== undefined) {
            kept.delete(source);
            keptPixels -= old.pixels.length;
            if (old.version === version && old.width === source.width) {
                kept.set(source, old);
                keptPixels += old.pixels.length;
                return old.pixels;
            }
        }
        const { width, height } = source;
        let rgba;
        if (source instanceof window.HTMLCanvasElement) {
            rgba = getImageData.call(source.getContext("2d"), 0, 0, width, height).data;
        } else {
            const copy = document.createElement("canvas");
            copy.width = width;
            copy.height = height;
            const context = copy.getContext("2d");
            drawImage.call(context, source, 0, 0);
            rgba = getImageData.call(context, 0, 0, width, height).data;
        }
        const pixels = premultiplied(rgba);
        kept.set(source, { pixels, version, width });
        keptPixels += pixels.length;
        for (const [oldest, entry] of kept) {
            if (keptPixels <= mostKeptPixels) {
                break;
            }
            kept.delete(oldest);
            keptPixels -= entry.pixels.length;
        }
        return pixels;
    }

    // The part of the source a draw takes and the rectangle it goes to, from drawImage's
    // arguments after the source; null for a part that is not whole pixels of the source, or
    // a rectangle that is empty or turned inside out (which the engine draws otherwise).
    function drawnPart(source, args) {
        const { width, height } = source;
        const part = drawnRectangles(source, args);
        if (!part) {
            return null;
        }
        const [sx, sy, sw, sh, dx, dy, dw, dh] = part;
        const whole = [sx, sy, sw, sh].every(Number.isInteger);
        const finite = [dx, dy, dw, dh].every(Number.isFinite);
        const inside =
            sx >= 0 && sy >= 0 && sw > 0 && sh > 0 && sx + sw <= width && sy + sh <= height;
        return whole && finite && inside && dw > 0 && dh > 0 ? part : null;
    }

    const noShadow = "rgba(0, 0, 0, 0)";
    const isBitmap = (source) =>
        (source instanceof window.HTMLCanvasElement ||
            (window.ImageBitmap && source instanceof window.ImageBitmap)) &&
        source.width * source.height <= mostSourcePixels;

    // Scratch canvases the sampled pictures are put on, by size (powers of two): the engine keeps
    // a picture drawn from a canvas until the frame is drawn, and a canvas written after copies
    // itself whole first, so each is no larger than it must be.
    const scratches = new Map();
    function scratchFor(width, height) {
        const side = (n) => 2 ** Math.max(6, Math.ceil(Math.log2(n)));
        const key = `${side(width)}x${side(height)}`;
        let scratch = scratches.get(key);
        if (scratch === undefined) {
            const canvas = document.createElement("canvas");
            canvas.width = side(width);
            canvas.height = side(height);
            scratch = canvas.getContext("2d");
            scratches.set(key, scratch);
        }
        return scratch;
    }

    // Draws a turned bitmap by sampling it here; whether it did.
    function drawTurned(context, source, args) {
        if (
            !compiled ||
            !isBitmap(source) ||
            versionOf(source) === undefined ||
            context.globalCompositeOperation !== "source-over" ||
            context.filter !== "none" ||
            // A shadow is drawn only where it is offset or blurred, and its colour, the dearer
            // to read, is not clear.
            ((context.shadowBlur !== 0 ||
                context.shadowOffsetX !== 0 ||
                context.shadowOffsetY !== 0) &&
                context.shadowColor !== noShadow) ||
            (context.imageSmoothingEnabled && context.imageSmoothingQuality !== "low")
        ) {
            return false;
        }
        const m = context.getTransform();
        if ((m.b === 0 && m.c === 0) || !m.is2D) {
            return false;
        }
        const part = drawnPart(source, args);
        if (!part) {
            return false;
        }
        const [sx, sy, sw, sh, dx, dy, dw, dh] = part;
        // The bitmap's pixels to the canvas's: the part to its rectangle, then the transform.
        const kx = dw / sw;
        const ky = dh / sh;
        const ox = dx - sx * kx;
        const oy = dy - sy * ky;
        const map = [
            m.a * kx,
            m.b * kx,
            m.c * ky,
            m.d * ky,
            m.a * ox + m.c * oy + m.e,
            m.b * ox + m.d * oy + m.f,
        ];
        const [a, b, c, d, e, f] = map;
        if (!map.every(Number.isFinite) || Math.abs(a * d - b * c) < 1e-9) {
            return false;
        }
        // A bitmap shrunk to less than a pixel or so goes to the engine: it would overflow the
        // sampling's fixed point.
        const inverse = inverseOf(map);
        const { ua, uc, vb, vd } = inverse;
        if (![ua, uc, vb, vd].every((gradient) => Math.abs(gradient) <= mostShrinking)) {
            return false;
        }
        // The box of the canvas the part's four corners span.
        let left = Infinity;
        let top = Infinity;
        let right = -Infinity;
        let bottom = -Infinity;
        for (const u of [sx, sx + sw]) {
            for (const v of [sy, sy + sh]) {
                const x = a * u + c * v + e;
                const y = b * u + d * v + f;
                left = Math.min(left, x);
                right = Math.max(right, x);
                top = Math.min(top, y);
                bottom = Math.max(bottom, y);
            }
        }
        const { width, height } = context.canvas;
        const x0 = Math.max(0, Math.floor(left));
        const y0 = Math.max(0, Math.floor(top));
        const x1 = Math.min(width, Math.ceil(right));
        const y1 = Math.min(height, Math.ceil(bottom));
        if (x1 <= x0 || y1 <= y0) {
            return true; // wholly off the canvas: nothing to draw
        }
        const box = [x0, y0, x1 - x0, y1 - y0];
        if (box[2] * box[3] > mostBoxPixels) {
            return false;
        }
        const scratch = scratchFor(box[2], box[3]);
        const picture = sampleCompiled(
            pixelsOf(source),
            source.width,
            part,
            inverse,
            context.imageSmoothingEnabled,
            box,
            scratch.canvas.width,
            scratch.canvas.height,
        );
        if (!picture) {
            return false;
        }
        putImageData.call(scratch, picture, 0, 0, 0, 0, box[2], box[3]);
        // The picture goes to whole pixels at its size, where smoothing changes none of its
        // pixels unless it is drawn faded (the engine then rounds the blend otherwise), but costs
        // this engine nearly twice the draw without: some 1.8 µs more for a sprite's box.
        const unsmoothed = context.imageSmoothingEnabled && context.globalAlpha === 1;
        context.setTransform(1, 0, 0, 1, 0, 0);
        if (unsmoothed) {
            context.imageSmoothingEnabled = false;
        }
        try {
            drawImage.call(context, scratch.canvas, 0, 0, box[2], box[3], ...box);
        } finally {
            context.setTransform(m.a, m.b, m.c, m.d, m.e, m.f);
            if (unsmoothed) {
                context.imageSmoothingEnabled = true;
            }
        }
        return true;
    }

    if (Context && drawImage && versionOf && window.ImageData) {
        Context.prototype.drawImage = function (source, ...args) {
            if (drawTurned(this, source, args)) {
                turns.drawn += 1;
                return undefined;
            }
            return drawImage.call(this, source, ...args);
        };
        window.keloTurns = turns;
    }
}
