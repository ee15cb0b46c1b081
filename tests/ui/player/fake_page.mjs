// The player page's scripts, run as the page runs them (classic scripts sharing one global
// scope) in a context of their own, with stand-ins for what they reach: the host's end of the web
// channel (the player bridge) and the Flash runtime. Only as much of a browser as the scripts use.

import { readFileSync } from "node:fs";
import vm from "node:vm";

const pageFolder = new URL("../../../ui/player/", import.meta.url);

// A Qt signal as qwebchannel.js shows it to a page.
class FakeSignal {
    #listeners = [];

    connect(listener) {
        this.#listeners.push(listener);
    }

    emit(...args) {
        for (const listener of this.#listeners) {
            listener(...args);
        }
    }
}

// The host's bridge object as the page sees it: its signals, and every report the page makes.
export class FakeBridge {
    MoviePut = new FakeSignal();
    FocusGiven = new FakeSignal();
    StatusAsked = new FakeSignal();
    SavesFlushAsked = new FakeSignal();
    reports = [];

    constructor(savesQuotaBytes) {
        this.savesQuotaBytes = savesQuotaBytes;
        for (const name of [
            "ReportAttached",
            "ReportWarm",
            "ReportLoadFailed",
            "ReportStatus",
            "ReportSaveChanges",
            "ReportSavesFlushed",
            "ReportMovieStandIn",
            "ReportMovieRestarted",
        ]) {
            this[name] = (...args) => this.reports.push([name, ...args]);
        }
    }

    // The reports named `name`, each its arguments.
    reportsOf(name) {
        return this.reports.filter((entry) => entry[0] === name).map((entry) => entry.slice(1));
    }
}

// An element, as far as the page uses one.
class FakeElement {
    parent = null;
    children = [];

    constructor(document, tag) {
        this.document = document;
        this.tagName = tag.toUpperCase();
    }

    appendChild(child) {
        child.parent = this;
        this.children.push(child);
        this.document.added(child);
        return child;
    }

    remove() {
        if (this.parent) {
            this.parent.children.splice(this.parent.children.indexOf(this), 1);
            this.parent = null;
        }
    }

    replaceWith(other) {
        const siblings = this.parent.children;
        siblings[siblings.indexOf(this)] = other;
        other.parent = this.parent;
        this.parent = null;
    }

    focus() {
        this.document.activeElement = this;
    }

    blur() {
        if (this.document.activeElement === this) {
            this.document.activeElement = this.document.body;
        }
    }

    // The WebGL the page was made with (FakePage's `webGl2`), none by default.
    getContext(kind) {
        return kind === "webgl2" ? this.document.webGl2 : null;
    }
}

// The runtime's player element: records what it was asked to load and what the page added to
// its shadow root; `panicText` set, it shows the runtime's error screen.
class FakePlayer extends FakeElement {
    loaded = [];
    panicText = null;

    constructor(document) {
        super(document, "ruffle-player");
        this.shadowRoot = {
            children: [],
            appendChild: (child) => this.shadowRoot.children.push(child),
            querySelector: (selector) =>
                selector === "#panic" && this.panicText !== null
                    ? { innerText: this.panicText }
                    : null,
        };
    }

    ruffle() {
        return {
            load: async (options) => {
                this.loaded.push(options);
                if (options.url?.endsWith("broken.swf")) {
                    throw new Error("broken.swf could not be read");
                }
            },
        };
    }
}

// A page with host.js, saves.js and player.js loaded, in that order as index.html has them.
// Its channel opens on attach(), its runtime's script arrives on runtimeArrives(): the tests
// choose what comes first.
export class FakePage {
    // Every player the runtime made, in order.
    players = [];

    // What the page wrote to its console, each [level, ...arguments].
    consoleLines = [];

    // `webGl2` true, the page can have WebGL 2; `softwareWebGl` true, the host says it is drawn by
    // the processor.
    constructor({ savesQuotaBytes = 1 << 20, webGl2 = false, softwareWebGl = false } = {}) {
        this.bridge = new FakeBridge(savesQuotaBytes);
        this.hasFocus = false;
        const document = {
            webGl2: webGl2 ? {} : null,
            activeElement: null,
            createElement: (tag) => new FakeElement(document, tag),
            hasFocus: () => this.hasFocus,
            added: (element) => this.#added(element),
        };
        document.head = new FakeElement(document, "head");
        document.body = new FakeElement(document, "body");
        document.activeElement = document.body;
        this.document = document;
        this.focusListeners = [];

        const window = {
            document,
            console: Object.fromEntries(
                ["error", "warn", "info", "log"].map((level) => [
                    level,
                    (...args) => this.consoleLines.push([level, ...args]),
                ]),
            ),
            DOMException,
            TextEncoder,
            URL,
            queueMicrotask: globalThis.queueMicrotask,
            qt: { webChannelTransport: {} },
            QWebChannel: function QWebChannel(transport, opened) {
                window.channelOpened = opened;
            },
            addEventListener: (type, listener) => {
                if (type === "focus") {
                    this.focusListeners.push(listener);
                }
            },
            keloSoftwareWebGl: softwareWebGl || undefined,
            // What setup.js leaves for the runtime's script.
            RufflePlayer: { config: { polyfills: false } },
        };
        window.window = window;
        this.window = vm.createContext(window);
        for (const name of ["host.js", "saves.js", "player.js"]) {
            vm.runInContext(readFileSync(new URL(name, pageFolder), "utf8"), this.window, {
                filename: name,
            });
        }
    }

    #added(element) {
        if (element.tagName === "SCRIPT" && element.src === "ruffle.js") {
            this.runtimeScript = element;
        }
    }

    // The host's channel opens.
    attach() {
        this.window.channelOpened({ objects: { player: this.bridge } });
    }

    // The runtime's script, which the page asks for as soon as its scripts have run, arrives.
    async runtimeArrives() {
        await this.settle();
        this.window.RufflePlayer.newest = () => ({
            createPlayer: () => {
                const player = new FakePlayer(this.document);
                this.players.push(player);
                return player;
            },
        });
        this.runtimeScript.onload();
    }

    // The player in the page, if any.
    get player() {
        return this.document.body.children.find((child) => child instanceof FakePlayer) ?? null;
    }

    // Waits until every step the page has started is done.
    settle() {
        return new Promise((resolve) => setImmediate(resolve));
    }

    // A page attached and warm, its warm-up player gone.
    static async warm(options) {
        const page = new FakePage(options);
        page.attach();
        await page.runtimeArrives();
        await page.settle();
        return page;
    }
}
