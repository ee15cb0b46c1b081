"use strict";
// The runtime asks for an animation frame at every frame of the display, 60 a second, and runs the
// movie's frames by its own clock within them: a movie of 24 frames a second draws in two of every
// five. Each animation frame costs this engine a round of messages between the page, its compositor
// and the display's (the display's call to begin a frame, the page's frame begun and its answer),
// which it pays whether or not the movie draws: nearly a tenth of what the bitmap movie costs in
// all. So the page's animation frames come from a timer of its own, at the same 60 a second, and
// the engine begins a frame only where the movie drew one. What is drawn reaches the screen at the
// display's next frame, as before: the runtime's stage where the engine draws on the processor has
// a layer of its own, which the display draws at its own frames; elsewhere the stage's changes ask
// the engine for a frame.
//
// As the engine's own: the callbacks asked for before a tick all run in it, with its time; none
// runs while the page is hidden (the runtime then ticks from a worker of its own), and those
// waiting run once it is shown again. After a pause the first tick comes at once.
{
    const period = 1000 / 60;
    const waiting = new Map();
    let lastId = 0;
    let due = 0;
    let timer = null;

    function tick() {
        timer = null;
        if (document.hidden) {
            return;
        }
        const callbacks = [...waiting.values()];
        waiting.clear();
        const now = window.performance.now();
        for (const callback of callbacks) {
            try {
                callback(now);
            } catch (error) {
                window.reportError(error);
            }
        }
    }

    function schedule() {
        if (timer !== null || waiting.size === 0 || document.hidden) {
            return;
        }
        const now = window.performance.now();
        due = Math.max(due + period, now);
        timer = window.setTimeout(tick, due - now);
    }

    window.requestAnimationFrame = (callback) => {
        lastId += 1;
        waiting.set(lastId, callback);
        schedule();
        return lastId;
    };
    window.cancelAnimationFrame = (id) => {
        waiting.delete(id);
    };
    document.addEventListener("visibilitychange", schedule);
}
