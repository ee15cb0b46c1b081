// A canvas as far as the page's drawing scripts use one: RGBA pixels (not premultiplied), which
// setting its size clears, and the one context of the kind first asked for; a 2D one is made by
// `makeContext(canvas)`. `root` is what its getRootNode() gives.

export function canvasClass(makeContext, root) {
    return class Canvas {
        #width;
        #height;

        constructor(width = 0, height = 0) {
            this.#width = width;
            this.#height = height;
            this.pixels = new Uint8ClampedArray(width * height * 4);
        }

        get width() {
            return this.#width;
        }

        set width(value) {
            this.#width = value;
            this.pixels = new Uint8ClampedArray(this.#width * this.#height * 4);
        }

        get height() {
            return this.#height;
        }

        set height(value) {
            this.#height = value;
            this.pixels = new Uint8ClampedArray(this.#width * this.#height * 4);
        }

        getContext(type) {
            this.context ??= type === "2d" ? makeContext(this) : { kind: type };
            return this.context;
        }

        getRootNode() {
            return root;
        }

        // The pixel at (x, y), [r, g, b, a].
        pixel(x, y) {
            const at = (y * this.width + x) * 4;
            return [...this.pixels.subarray(at, at + 4)];
        }

        fill(rgba) {
            for (let i = 0; i < this.pixels.length; i += 4) {
                this.pixels.set(rgba, i);
            }
        }
    };
}

// A picture element, 4 x 4, as a source for drawImage that is no canvas.
export class Picture {
    width = 4;
    height = 4;
}
