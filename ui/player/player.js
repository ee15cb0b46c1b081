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
        // Text in the system's fonts could go to the web engine's canvas ("canvas"), which draws
        // it with the fonts installed (fonts.js names them), Chinese included; the runtime's own
        // font has Latin letters only. Not yet: with the canvas, a game's first frame sometimes
        // came only after more than 3 s on a loaded machine.
        deviceFontRenderer: "embedded",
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
    storedSettings.preferredRenderer = (() => {
        const canvas = document.createElement("canvas");
        if (canvas.getContext("webgl2")) {
            return null;
        }
        return document.createElement("canvas").getContext("webgl") ? "webgl" : "canvas";
    })();

    let player = null;
    let runtime = null;

    // A player that has shown an error keeps showing it over whatever it loads next, so the
    // next movie gets a fresh one. The runtime itself stays loaded: that costs nothing.
    function freshPlayer() {
        const old = player;
        player = window.RufflePlayer.newest().createPlayer();
        player.id = "player";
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
    // the empty movie instead of racing it.
    let loads = Promise.resolve();
    function load(options, beginPlay) {
        loads = loads
            .then(loadRuntime)
            .then(() => {
                if (beginPlay) {
                    // The movie playing goes first, with whatever it saves as it goes: only then
                    // does the storage hold the next game's saves.
                    freshPlayer();
                    beginPlay();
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
            load({ url, base, allowScriptAccess: true }, () => window.keloSaves.begin(play, saves));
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
