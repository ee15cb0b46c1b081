"use strict";
// While the page is hidden (its view is not shown: the window shows another sheet), the runtime
// goes on running the movie — its clock, its scripts, its sound — and goes on drawing every frame
// on its stage for nobody. Its drawings on the page's own canvases are dropped then: the runtime
// draws the whole stage anew at every frame, so its first frame once the page is shown again
// shows it all. Canvases off the page (a movie's bitmaps, the page's own scratch ones) keep every
// drawing: what is drawn on them lasts.
//
// The drawing methods are swapped on the context's prototype only while the page is hidden, so a
// game on the screen pays nothing for this. The page's other scripts wrap those methods as they
// load; this one comes after them, so that it wraps their wrappers and puts them back as they were.
{
    const Context = window.CanvasRenderingContext2D;
    const drawings = [
        "clearRect",
        "drawImage",
        "fill",
        "fillRect",
        "fillText",
        "putImageData",
        "stroke",
        "strokeRect",
        "strokeText",
    ].filter((name) => typeof Context?.prototype[name] === "function");

    // The methods as they were before the page was hidden; null while it is shown.
    let shown = null;

    function hide() {
        if (shown) {
            return;
        }
        shown = new Map();
        for (const name of drawings) {
            const draw = Context.prototype[name];
            shown.set(name, draw);
            Context.prototype[name] = function (...args) {
                if (this.canvas?.isConnected) {
                    return undefined;
                }
                return draw.apply(this, args);
            };
        }
    }

    function show() {
        if (!shown) {
            return;
        }
        for (const [name, draw] of shown) {
            Context.prototype[name] = draw;
        }
        shown = null;
    }

    if (drawings.length > 0) {
        document.addEventListener("visibilitychange", () => (document.hidden ? hide() : show()));
        if (document.hidden) {
            hide();
        }
    }
}
