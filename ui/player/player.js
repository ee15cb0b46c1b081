"use strict";
// The player itself: one player filling the page, driven by what the host asks through host.js.
// A block, not a function, keeps its names off the page's global scope.
{
    // The player's stored settings in the runtime's terms. Play and loop are always on in the
    // runtime; device fonts off is its default (text draws with the movie's own fonts).
    const storedSettings = {
        wmode: "window",
        autoplay: "on",
        quality: "high",
        contextMenu: "on",
        scale: "showAll",
        // As Flash does in "ShowAll": the area beside the stage shows the movie, not bars.
        letterbox: "off",
        allowNetworking: "all",
        allowFullscreen: false,
        // Nothing may cover the game: no splash, no "click to unmute", no content warnings.
        splashScreen: false,
        unmuteOverlay: "hidden",
        warnOnUnsupportedContent: false,
        showSwfDownload: false,
        // Text in the system's fonts goes to the web engine's canvas, which draws it with the
        // fonts installed (fonts.js names them), Chinese included; the runtime's own font has
        // Latin letters only.
        deviceFontRenderer: "canvas",
    };

    // The smallest movie there is (one empty frame): loading it makes the runtime compile its
    // WebAssembly and build a player, so that the first game starts without that wait.
    const emptyMovie = new Uint8Array([
        0x46, 0x57, 0x53, 0x0a, 0x1a, 0x00, 0x00, 0x00,  // "FWS", version 10, 26 bytes
        0x30, 0x14, 0x01, 0x40,                          // stage 1 x 1 pixel
        0x00, 0x01, 0x01, 0x00,                          // 1 frame a second, 1 frame
        0x44, 0x11, 0x00, 0x00, 0x00, 0x00,              // FileAttributes: no flags
        0x40, 0x00,                                      // ShowFrame
        0x00, 0x00,                                      // End
    ]);

    // The runtime tries its WebGL renderers first and falls back to drawing on a canvas, and
    // it tries again with every movie. Where WebGL cannot be had (blocked drivers, a virtual
    // screen), ask for the renderer it would end up with, so no movie waits for the failures.
    // Where the host says the page's WebGL is drawn by the processor (no graphics card: the host
    // lets the engine offer it then), it costs a game more than the canvas does, so the canvas
    // comes first there too, and WebGL is for a movie the canvas cannot draw (restartWithWebGl).
    // No context is made to find that out: one on the processor holds its memory for good.
    const softwareWebGl = window.keloSoftwareWebGl === true;
    storedSettings.preferredRenderer = (() => {
        if (softwareWebGl) {
            return "canvas";
        }
        const canvas = document.createElement("canvas");
        if (canvas.getContext("webgl2")) {
            return null;
        }
        return document.createElement("canvas").getContext("webgl") ? "webgl" : "canvas";
    })();
    // The renderer for a movie the one above cannot draw; none where it is the best there is.
    const drawingRenderer = softwareWebGl ? "wgpu-webgl" : null;
    // What the runtime logs when the renderer lacks a feature the movie uses.
    const missingFeature = /Render backend does not support/;

    let player = null;
    let runtime = null;
    // The movie playing, as the page loaded it, and whether it was started again already.
    let playing = null;

    // The runtime's box that asks for hardware acceleration opens over the game as the pointer
    // first passes and takes the first click; nothing in it is for a player's user.
    function hideAccelerationBox(element) {
        const style = document.createElement("style");
        style.textContent = "#hardware-acceleration-modal { display: none !important; }";
        element.shadowRoot?.appendChild(style);
    }

    // A player that has shown an error keeps showing it over whatever it loads next, so the
    // next movie gets a fresh one. The runtime itself stays loaded: that costs nothing.
    function freshPlayer() {
        const old = player;
        player = window.RufflePlayer.newest().createPlayer();
        player.id = "player";
        hideAccelerationBox(player);
        if (old) {
            const hadFocus = document.activeElement === old;
            old.replaceWith(player);
            if (hadFocus) {
                player.focus({ preventScroll: true });
            }
        } else {
            document.body.appendChild(player);
        }
    }

    // The runtime's error screen, when it shows one; the only place that knows where it is.
    function panic() {
        return player?.shadowRoot?.querySelector("#panic") ?? null;
    }

    // Loads the runtime's script and makes the player; the runtime compiles its WebAssembly
    // with the first movie.
    function loadRuntime() {
        runtime ??= new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.src = "ruffle.js";
            script.onload = resolve;
            script.onerror = () => reject(new Error("the Flash runtime is missing"));
            document.head.appendChild(script);
        }).then(freshPlayer);
        return runtime;
    }

    // Keys reach the movie while the player element holds the page's focus, and a runtime
    // instance learns that it has the focus only from a focus event: an instance made after
    // the element got the focus would wait for a click. So the focus is taken away and given
    // back whenever it should be the movie's.
    function focusPlayer() {
        player?.blur();
        player?.focus({ preventScroll: true });
    }

    // The page has the focus exactly when the host's view has the window's: keys then go to
    // the movie at once, with no round trip through the host.
    window.addEventListener("focus", focusPlayer);

    // Loads run one after the other, so a movie put while the runtime still starts up replaces
    // the empty movie instead of racing it. `beginPlay` given, the movie is a game put by the
    // host; `again` given, it is that game's movie started again, unless another was put since.
    let loads = Promise.resolve();
    function load(options, { beginPlay = null, again = null } = {}) {
        loads = loads
            .then(loadRuntime)
            .then(() => {
                if (beginPlay) {
                    // The movie playing goes first, with whatever it saves as it goes: only then
                    // does the storage hold the next game's saves.
                    freshPlayer();
                    beginPlay();
                    playing = { options, restarted: false };
                } else if (again) {
                    if (again !== playing) {
                        return null;
                    }
                    // The saves it has made stay: the storage still holds this game's.
                    freshPlayer();
                } else if (panic()) {
                    freshPlayer();
                }
                return player.ruffle().load({ ...storedSettings, ...options });
            })
            .then(() => {
                if (document.hasFocus()) {
                    focusPlayer();
                }
            })
            .catch((error) => window.keloHost.reportLoadFailed(error));
        return loads;
    }

    // A movie that the canvas cannot draw plays on in it with pieces missing: it starts again,
    // at the same address and with its saves, with the renderer that draws it. Once a movie.
    function restartWithWebGl() {
        if (!playing || playing.restarted) {
            return;
        }
        playing.restarted = true;
        window.keloHost.reportMovieRestarted(drawingRenderer);
        load({ ...playing.options, preferredRenderer: drawingRenderer }, { again: playing });
    }

    // The runtime says what its renderer lacks only on the console, as it goes on playing. Where
    // no other renderer would draw more, its lines are left alone.
    if (drawingRenderer) {
        for (const level of ["error", "warn", "info", "log"]) {
            const write = console[level].bind(console);
            console[level] = (...args) => {
                write(...args);
                if (missingFeature.test(String(args[0]))) {
                    restartWithWebGl();
                }
            };
        }
    }

    let gamePut = false;
    window.keloHost.listen({
        // The movie's relative addresses ("level2.swf", "levels.xml") resolve against its own
        // folder, the game's address, not against this page.
        //
        // The runtime withholds links into the player's own window ("_self", "_top", ...) from a
        // movie without script access, so every movie gets it; where the host does not allow
        // movies this page's script, the page's content policy (setup.js) is what keeps them
        // out: no string becomes script, no javascript: address runs. The window's host hands
        // those links to the user's browser instead of following them.
        putMovie(url, play, saves) {
            gamePut = true;
            const base = new URL(".", url).href;
            load(
                { url, base, allowScriptAccess: true },
                { beginPlay: () => window.keloSaves.begin(play, saves) },
            );
        },

        // The view itself gets the window's focus from the host. No pointer press is faked:
        // the movie would take it for a click.
        takeFocus() {
            focusPlayer();
        },

        runtimeError() {
            return panic()?.innerText ?? "";
        },
    });

    // Once warm, the empty movie's player goes: left in place it would run its frame loop and
    // hold an audio stream open for as long as the list waits. The compiled runtime stays, so
    // the first game still starts without the wait; it gets a player of its own anyway.
    load({ data: emptyMovie, swfFileName: "empty.swf" }).then(() => {
        if (!gamePut) {
            player?.remove();
            player = null;
        }
        window.keloHost.reportWarm();
    });
}
