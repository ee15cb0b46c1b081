// The page's fonts for movies' device text (ui/player/fonts.js): the Windows font a movie names,
// as the runtime hands it to a canvas, becomes a list of installed fonts of the same kind.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import vm from "node:vm";

const script = readFileSync(new URL("../../../ui/player/fonts.js", import.meta.url), "utf8");

// A canvas context as the web engine has it, as far as fonts go: it keeps what it is given.
function contextClass() {
    return class {
        #font = "10px sans-serif";

        get font() {
            return this.#font;
        }

        set font(value) {
            this.#font = value;
        }
    };
}

// A page with fonts.js run in it; `withOffscreen` false for an engine without OffscreenCanvas.
function page({ withOffscreen = true } = {}) {
    const window = { CanvasRenderingContext2D: contextClass() };
    if (withOffscreen) {
        window.OffscreenCanvasRenderingContext2D = contextClass();
    }
    vm.runInNewContext(script, { window });
    return window;
}

const song =
    '"Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN", "AR PL UMing TW", ' +
    '"AR PL SungtiL GB", serif';
const hei =
    '"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei", ' +
    '"Droid Sans Fallback", sans-serif';
const sans = '"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans", sans-serif';
const serif = '"Liberation Serif", "Tinos", "Nimbus Roman", "DejaVu Serif", serif';
const mono = '"Liberation Mono", "Cousine", "Nimbus Mono PS", "DejaVu Sans Mono", monospace';

describe("the fonts a movie names", () => {
    const { familiesFor } = page().keloFonts;
    // The name as a game writes it, and the list that stands for it: the name itself first, for
    // a system that has it.
    const cases = [
        ["宋体", `"宋体", ${song}`],
        ["SimSun", `"SimSun", ${song}`],
        ["simsun", `"simsun", ${song}`],
        ["新宋体", `"新宋体", ${song}`],
        ["NSimSun", `"NSimSun", ${song}`],
        [" 宋体 ", `"宋体", ${song}`],
        ["黑体", `"黑体", ${hei}`],
        ["SimHei", `"SimHei", ${hei}`],
        ["微软雅黑", `"微软雅黑", ${hei}`],
        ["Microsoft YaHei", `"Microsoft YaHei", ${hei}`],
        ["MicrosoftYaHei", `"MicrosoftYaHei", ${hei}`],
        ["Arial", `"Arial", ${sans}`],
        ["ARIAL", `"ARIAL", ${sans}`],
        ["Helvetica", `"Helvetica", ${sans}`],
        ["Tahoma", `"Tahoma", ${sans}`],
        ["Verdana", `"Verdana", ${sans}`],
        ["Times New Roman", `"Times New Roman", ${serif}`],
        ["times  new roman", `"times  new roman", ${serif}`],
        ["TimesNewRoman", `"TimesNewRoman", ${serif}`],
        ["Courier New", `"Courier New", ${mono}`],
        // The runtime's own names for the player's fonts stand for no font of their own.
        ["_sans", sans],
        ["Noto Sans", `"Noto Sans", ${sans}`],
        ["_serif", serif],
        ["_typewriter", mono],
        // Names of no known kind are left to the engine.
        ["Comic Sans MS", null],
        ["宋", null],
        ["", null],
    ];
    for (const [name, families] of cases) {
        it(`${JSON.stringify(name)}`, () => assert.equal(familiesFor(name), families));
    }

    it("a Kai font first for 楷体, then a Song one", () => {
        const families = familiesFor("楷体");
        assert.match(families, /^"楷体", "AR PL UKai CN", .*"Noto Serif CJK SC".*, serif$/);
        assert.equal(familiesFor("KaiTi"), families.replace('"楷体"', '"KaiTi"'));
    });
});

describe("the fonts the runtime sets on a canvas", () => {
    // The font set, and the font the engine gets.
    const cases = [
        ["32px 宋体", `32px "宋体", ${song}`],
        ['32px "宋体"', `32px "宋体", ${song}`],
        ["bold italic 12.5px 'Times New Roman'", `bold italic 12.5px "Times New Roman", ${serif}`],
        ["20px/24px Arial, serif", `20px/24px "Arial", ${sans}, serif`],
        ['16px "Comic Sans MS", 黑体', `16px "Comic Sans MS", "黑体", ${hei}`],
        // Nothing known: as it was, to the character.
        ['16px "Comic Sans MS"', '16px "Comic Sans MS"'],
        ["16px  sans-serif", "16px  sans-serif"],
        ["a font the engine will not take", "a font the engine will not take"],
    ];
    for (const withOffscreen of [true, false]) {
        const window = page({ withOffscreen });
        const contexts = [new window.CanvasRenderingContext2D()];
        if (withOffscreen) {
            contexts.push(new window.OffscreenCanvasRenderingContext2D());
        }
        for (const [set, got] of cases) {
            it(`${set} (${withOffscreen ? "both canvases" : "no OffscreenCanvas"})`, () => {
                for (const context of contexts) {
                    context.font = set;
                    assert.equal(context.font, got);
                    // Again: from the page's memory of it, the same.
                    context.font = set;
                    assert.equal(context.font, got);
                }
            });
        }
    }
});
