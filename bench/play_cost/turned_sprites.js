// 100 turned sprites (64 x 64, soft edges, scaled 0.3 to 1.1) drawn into a 798 x 551 canvas, the
// draws alone (the canvas read before and after, so that the engine has drawn them), best of
// six rounds: through the page's drawImage, and through the engine's own (a fresh frame's).
// For `bench/devtools.py PORT evaluate` in the player's page (docs/benchmarks.md).
(async () => {
    while (window.keloTurns?.loaded === false) {
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const frame = document.createElement("iframe");
    document.body.appendChild(frame);
    const enginesDraw = frame.contentWindow.CanvasRenderingContext2D.prototype.drawImage;

    const sprites = [];
    for (let kind = 0; kind < 8; ++kind) {
        const canvas = document.createElement("canvas");
        canvas.width = 64;
        canvas.height = 64;
        const context = canvas.getContext("2d");
        const picture = context.createImageData(64, 64);
        for (let y = 0; y < 64; ++y) {
            for (let x = 0; x < 64; ++x) {
                const d = Math.hypot(x - 32, y - 32);
                const i = (y * 64 + x) * 4;
                if (d < 31) {
                    picture.data.set([(x * 4 + kind * 40) & 255, (y * 4 + kind * 90) & 255,
                        ((x ^ y) * 8) & 255, 255 * Math.min(1, (31 - d) / 6)], i);
                }
            }
        }
        context.putImageData(picture, 0, 0);
        sprites.push(canvas);
    }

    const stage = document.createElement("canvas");
    stage.width = 798;
    stage.height = 551;
    const context = stage.getContext("2d");
    const bestOfSix = (draw) => {
        let best = Infinity;
        for (let round = 0; round < 6; ++round) {
            context.getImageData(0, 0, 1, 1);
            const start = performance.now();
            for (let i = 0; i < 100; ++i) {
                const t = (round * 7 + i * 13) * 0.03;
                const scale = 0.92 * (0.75 + 0.25 * Math.sin(t * 2) + 0.25 * Math.sin(t));
                const angle = ((round * 2 + i * 9) * Math.PI) / 180;
                const [cos, sin] = [Math.cos(angle) * scale, Math.sin(angle) * scale];
                context.setTransform(cos, sin, -sin, cos, 60 + ((i * 37) % 680),
                    60 + ((i * 53) % 430));
                draw.call(context, sprites[i % 8], -32, -32);
            }
            context.setTransform(1, 0, 0, 1, 0, 0);
            context.getImageData(0, 0, 1, 1);
            best = Math.min(best, performance.now() - start);
        }
        return `${best.toFixed(1)} ms`;
    };
    const before = window.keloTurns?.drawn ?? 0;
    const page = bestOfSix(context.drawImage);
    const engine = bestOfSix(enginesDraw);
    frame.remove();
    return { page, engine, sampledByThePage: (window.keloTurns?.drawn ?? 0) - before };
})();
