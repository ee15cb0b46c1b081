// ESLint over the player page's scripts (ui/player/*.js, classic scripts sharing the page's
// global scope) and their tests (tests/ui/player/*.mjs, run by Node's own test runner).
import js from "@eslint/js";

// What the page's scripts find in the web engine, and what Qt's web channel script (run before
// them) defines.
const pageGlobals = Object.fromEntries(
    [
        "window", "document", "location", "console", "Navigator", "URL", "Headers", "Request",
        "Response", "XMLHttpRequest", "DOMException", "TextEncoder", "QWebChannel", "qt",
    ].map((name) => [name, "readonly"]),
);

const nodeGlobals = Object.fromEntries(
    ["console", "setImmediate", "URL", "DOMException", "TextEncoder", "WebAssembly"].map((name) => [
        name,
        "readonly",
    ]),
);

export default [
    { ignores: ["build*/", "node_modules/"] },
    js.configs.recommended,
    {
        files: ["ui/player/*.js"],
        languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: pageGlobals },
        rules: { strict: ["error", "global"] },
    },
    {
        files: ["tests/ui/player/*.mjs", "eslint.config.mjs"],
        languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: nodeGlobals },
    },
    {
        rules: {
            eqeqeq: ["error", "always", { null: "ignore" }],
            "no-var": "error",
            "prefer-const": "error",
            "no-unused-vars": ["error", { caughtErrors: "none" }],
            "max-len": ["error", { code: 100 }],
        },
    },
];
