// Three calls the runtime makes thousands of times a second while it draws shapes, each as the
// runtime makes it, through the page's own answer (bindings.js) and through the engine's (a fresh
// frame's): a colour of 19 letters decoded from its memory, a shape added to a new path under a
// matrix, a matrix made from six numbers in its memory. Nanoseconds a call, best of five rounds.
// For `bench/devtools.py PORT evaluate` in the player's page (docs/benchmarks.md).
(async () => {
    const frame = document.createElement("iframe");
    document.body.appendChild(frame);
    const engine = frame.contentWindow;

    // The runtime's memory, with a colour and a matrix in it, as the runtime hands them over.
    const memory = new ArrayBuffer(65536);
    const bytes = new Uint8Array(memory);
    const colour = "rgba(215,195,2,0.6)";
    for (let i = 0; i < colour.length; ++i) {
        bytes[1000 + i] = colour.charCodeAt(i);
    }
    const numbers = new Float64Array(memory);
    numbers.set([1.1, 0.2, -0.2, 1.1, 30, 40], 200);

    const decoder = new TextDecoder("utf-8", { ignoreBOM: true, fatal: true });
    const star = new Path2D();
    star.moveTo(0, 0);
    for (let i = 0; i < 5; ++i) {
        star.quadraticCurveTo(i * 3, i * 5, i * 7, i * 2);
    }
    const matrix = new DOMMatrix([1.1, 0.2, -0.2, 1.1, 30, 40]);

    const calls = {
        decode: [
            () => decoder.decode(bytes.subarray(1000, 1000 + colour.length)),
            () => engine.TextDecoder.prototype.decode.call(
                decoder, bytes.subarray(1000, 1000 + colour.length)),
        ],
        addPath: [
            () => new Path2D().addPath(star, matrix),
            () => engine.Path2D.prototype.addPath.call(new Path2D(), star, matrix),
        ],
        "new DOMMatrix": [
            () => new DOMMatrix(numbers.subarray(200, 206)),
            () => new engine.DOMMatrix(numbers.subarray(200, 206)),
        ],
    };
    const times = 20000;
    const result = {};
    for (const [name, [page, engines]] of Object.entries(calls)) {
        const best = [Infinity, Infinity];
        for (let round = 0; round < 5; ++round) {
            for (const [side, call] of [page, engines].entries()) {
                const start = performance.now();
                for (let i = 0; i < times; ++i) {
                    call();
                }
                best[side] = Math.min(best[side], ((performance.now() - start) * 1e6) / times);
            }
        }
        result[name] = { page: Math.round(best[0]), engine: Math.round(best[1]) };
    }
    frame.remove();
    return result;
})()
