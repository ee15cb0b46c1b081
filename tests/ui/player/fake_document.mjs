// A page's document as far as its being hidden goes: `turn(hidden)` hides or shows it and tells
// the listeners of its "visibilitychange".

import assert from "node:assert/strict";

export function hideableDocument(hidden = false) {
    const listeners = [];
    const document = {
        hidden,
        addEventListener(type, listener) {
            assert.equal(type, "visibilitychange");
            listeners.push(listener);
        },
    };
    const turn = (toHidden) => {
        document.hidden = toHidden;
        for (const listener of listeners) {
            listener();
        }
    };
    return { document, turn };
}
