"use strict";
// Text in a movie's device fonts. The runtime draws such text with the web engine's canvas,
// naming to it the font the movie asks for: a Windows font ("宋体", "Arial", "微软雅黑") that a
// Linux system does not have under that name, so the engine would draw every Chinese font
// in its one default font and every Latin one in its default serif. Here the family the runtime
// names is made a list of the installed fonts of the same kind: a Song (serif) Chinese font for
// "宋体", a Hei (sans) one for "黑体", a metric-compatible sans for "Arial", and so on. The
// engine takes the first of the list that is installed, so nothing needs to know which are; the
// name the movie gave stays first, for a system that does have it.
//
// Runs before the runtime's script, which sets the canvases' fonts.
{
    const kinds = {
        song: [
            "Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN", "AR PL UMing TW",
            "AR PL SungtiL GB", "serif",
        ],
        hei: [
            "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei",
            "Droid Sans Fallback", "sans-serif",
        ],
        kai: [
            "AR PL UKai CN", "AR PL UKai TW", "AR PL KaitiM GB", "Noto Serif CJK SC",
            "Source Han Serif SC", "AR PL UMing CN", "serif",
        ],
        sans: ["Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans", "sans-serif"],
        serif: ["Liberation Serif", "Tinos", "Nimbus Roman", "DejaVu Serif", "serif"],
        mono: [
            "Liberation Mono", "Cousine", "Nimbus Mono PS", "DejaVu Sans Mono", "monospace",
        ],
    };

    // The names movies give, written as a key: without spaces, in lower case.
    const kindOfName = new Map();
    const names = {
        song: [
            "宋体", "SimSun", "新宋体", "NSimSun", "宋体-方正超大字符集", "SimSun-ExtB",
            "华文宋体", "STSong", "华文中宋", "STZhongsong", "仿宋", "FangSong", "仿宋_GB2312",
            "FangSong_GB2312", "华文仿宋", "STFangsong", "新細明體", "PMingLiU", "細明體",
            "MingLiU", "明朝", "MS Mincho",
        ],
        hei: [
            "黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "微軟正黑體", "Microsoft JhengHei",
            "华文黑体", "STHeiti", "华文细黑", "STXihei", "幼圆", "YouYuan", "等线", "DengXian",
            "_等线", "ゴシック", "_ゴシック", "MS Gothic",
        ],
        kai: [
            "楷体", "KaiTi", "楷体_GB2312", "KaiTi_GB2312", "华文楷体", "STKaiti", "標楷體",
            "DFKai-SB",
        ],
        sans: [
            "Arial", "Helvetica", "Tahoma", "Verdana", "Trebuchet MS", "Segoe UI", "Calibri",
            "Lucida Sans Unicode", "MS Sans Serif", "Microsoft Sans Serif", "Arial Black",
            // The runtime's name for "_sans", the font it carries itself.
            "_sans", "Noto Sans",
        ],
        serif: ["Times New Roman", "Times", "Georgia", "MS Serif", "Cambria", "_serif"],
        mono: ["Courier New", "Courier", "Lucida Console", "Consolas", "_typewriter"],
    };
    const keyOf = (name) => name.replace(/\s+/g, "").toLowerCase();
    for (const [kind, kindNames] of Object.entries(names)) {
        for (const name of kindNames) {
            kindOfName.set(keyOf(name), kind);
        }
    }

    const quoted = (family) =>
        /^(serif|sans-serif|monospace)$/.test(family) ? family : JSON.stringify(family);

    // The families, as CSS writes them, that stand for the font a movie names `name`; null for
    // a name of no known kind.
    function familiesFor(name) {
        const trimmed = name.trim();
        const kind = kindOfName.get(keyOf(trimmed));
        if (kind === undefined) {
            return null;
        }
        const own = trimmed.startsWith("_") ? [] : [trimmed];
        return [...own, ...kinds[kind].filter((family) => family !== trimmed)]
            .map(quoted)
            .join(", ");
    }

    // Splits a CSS font list at its commas, outside quotes.
    function splitFamilies(list) {
        return list.match(/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^,]+/g) ?? [];
    }

    const unquote = (family) => {
        const trimmed = family.trim();
        if (/^(["']).*\1$/s.test(trimmed)) {
            return trimmed.slice(1, -1).replace(/\\(.)/g, "$1");
        }
        return trimmed;
    };

    // A CSS font shorthand ("bold 32px 宋体") with every known family made its list; anything
    // it does not understand is left as it is.
    const sizeThenFamilies = /^(.*?[\d.]+(?:px|pt|em|rem|%)(?:\s*\/\s*\S+)?\s+)(\S.*)$/s;
    function rewriteFont(font) {
        const parts = sizeThenFamilies.exec(font);
        if (!parts) {
            return font;
        }
        let changed = false;
        const families = splitFamilies(parts[2]).map((family) => {
            const list = familiesFor(unquote(family));
            if (list === null) {
                return family.trim();
            }
            changed = true;
            return list;
        });
        return changed ? parts[1] + families.join(", ") : font;
    }

    // The runtime sets the same few fonts again and again, once for every piece of text.
    const rewritten = new Map();
    function cachedRewrite(font) {
        let result = rewritten.get(font);
        if (result === undefined) {
            result = rewriteFont(String(font));
            if (rewritten.size < 1000) {
                rewritten.set(font, result);
            }
        }
        return result;
    }

    const contexts = [window.CanvasRenderingContext2D, window.OffscreenCanvasRenderingContext2D];
    for (const context of contexts) {
        const descriptor = context && Object.getOwnPropertyDescriptor(context.prototype, "font");
        if (descriptor?.set) {
            Object.defineProperty(context.prototype, "font", {
                ...descriptor,
                set(font) {
                    descriptor.set.call(this, cachedRewrite(font));
                },
            });
        }
    }

    window.keloFonts = { familiesFor, rewriteFont };
}
