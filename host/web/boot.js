// Runs first, in the page's head: fetches and compiles the program's module while the rest of
// the page loads, so that the program starts as soon as the page's script does (host/web/page.js
// instantiates this one compiled module for every run, "run again" included).
'use strict';

var edamaruCompiled = (function () {
    var response = fetch('edamaru.wasm', { credentials: 'same-origin' });
    if (typeof WebAssembly.compileStreaming === 'function') {
        // A server that does not send application/wasm refuses streaming: compiled from the
        // bytes instead.
        return WebAssembly.compileStreaming(response).catch(function () {
            return fetch('edamaru.wasm', { credentials: 'same-origin' }).then(function (r) {
                return r.arrayBuffer();
            }).then(function (bytes) {
                return WebAssembly.compile(bytes);
            });
        });
    }
    return response.then(function (r) {
        return r.arrayBuffer();
    }).then(function (bytes) {
        return WebAssembly.compile(bytes);
    });
})();
