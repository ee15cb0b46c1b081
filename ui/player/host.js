"use strict";
// The page's end of its one door to the host: the player bridge the host publishes on the web
// channel as "player". What the host asks arrives as the bridge's signals and goes to the
// handlers the page's other scripts give to keloHost.listen; what the page has to tell goes
// through keloHost's report functions. A block, not a function, keeps its names off the page's
// global scope.
{
    let bridge = null;
    // Reports made before the channel is open; it opens once, right after the page loads.
    const waiting = [];
    const handlers = {
        putMovie() {},
        takeFocus() {},
        runtimeError: () => "",
        flushSaves() {},
    };

    function report(name, ...args) {
        if (bridge) {
            bridge[name](...args);
        } else {
            waiting.push([name, args]);
        }
    }

    // Whatever the host asked before the page was listening is lost on the way; the host keeps
    // it (the latest movie put, the keys) and asks again once the page says it is attached.
    new QWebChannel(qt.webChannelTransport, (channel) => {
        const player = channel.objects.player;
        player.MoviePut.connect((url, play, saves) => handlers.putMovie(url, play, saves));
        player.FocusGiven.connect(() => handlers.takeFocus());
        // A page too busy to answer is one that hangs: the host's own time limit tells.
        player.StatusAsked.connect((request) =>
            player.ReportStatus(request, handlers.runtimeError()));
        // The channel keeps the order: once the host has the answer, it has every change.
        player.SavesFlushAsked.connect((request) => {
            handlers.flushSaves();
            player.ReportSavesFlushed(request);
        });
        bridge = player;
        bridge.ReportAttached();
        for (const [name, args] of waiting.splice(0)) {
            bridge[name](...args);
        }
    });

    window.keloHost = {
        // `given` holds any of putMovie(url, play, saves), takeFocus(), runtimeError(), the
        // text of the error the runtime shows ("" for none), and flushSaves(), which reports
        // every change of saves not reported yet.
        listen(given) {
            Object.assign(handlers, given);
        },

        // The most one game may save, in bytes of UTF-8 keys and values. Known from the moment
        // the page is attached, which is before any game is put; 0 until then.
        get savesQuotaBytes() {
            return bridge?.savesQuotaBytes ?? 0;
        },

        // The runtime is warm: the next movie plays without its start-up wait.
        reportWarm() {
            report("ReportWarm");
        },

        reportLoadFailed(text) {
            report("ReportLoadFailed", String(text));
        },

        // The movie the game asked for at `url` could not be had from the network; a blank
        // one took its place.
        reportMovieStandIn(url) {
            report("ReportMovieStandIn", String(url));
        },

        // The movie playing starts again with the runtime's `renderer`: the first lacked what
        // it draws with.
        reportMovieRestarted(renderer) {
            report("ReportMovieRestarted", String(renderer));
        },

        // The game of `play` changed its saves: `changes` in order, each [key, value, removed].
        reportSaveChanges(play, changes) {
            report("ReportSaveChanges", play, changes);
        },
    };
}
