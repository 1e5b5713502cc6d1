// The page's backend's JavaScript side: thin calls from host/web/web.cpp into the page's own
// script (Module.page, from host/web/page.js), with the data copied out of wasm memory.
mergeInto(LibraryManager.library, {
    web_put_frame: function(rgba) {
        Module.page.putFrame(new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 400 * 4));
    },
    web_frame_ready: function() {
        return Module.page.frameReady() ? 1 : 0;
    },
    web_beep: function(hz, toneMs, silenceMs) {
        Module.page.beep(hz, toneMs, silenceMs);
    },
    web_kana: function(on) {
        Module.page.kana(on !== 0);
    },
    web_fullscreen: function() {
        Module.page.fullscreen();
    },
    web_screenshot: function() {
        Module.page.screenshot();
    },
    web_waiting: function(shown) {
        Module.page.waiting(shown !== 0);
    },
    web_title: function(text) {
        Module.page.title(UTF8ToString(text));
    },
    web_help: function(text) {
        Module.page.help(UTF8ToString(text));
    },
    web_text: function(line, question) {
        Module.page.text(UTF8ToString(line), UTF8ToString(question));
    },
    // 0: the keys are the machine's; 1: one of the page's controls has the focus (Tab, Return,
    // Space and Escape work it); 2: a dialog of the page is open (no key is the machine's).
    web_focus: function() {
        return Module.page.focus();
    },
    web_recording: function(on) {
        Module.page.recording(on !== 0);
    },
    web_recorded: function(gif, size) {
        Module.page.recorded(HEAPU8.slice(gif, gif + size));
    },
    web_wake: function() {
        Module.page.wake();
    },
    // The next input the page queued: 0 none; 1 text, as UTF-8 in buf; 2 a button, its
    // letter in buf[0].
    web_take: function(buf, size) {
        var input = Module.page.take();
        if (input === null) {
            return 0;
        }
        if (input.text !== undefined) {
            stringToUTF8(input.text, buf, size);
            return 1;
        }
        HEAPU8[buf] = input.button.charCodeAt(0);
        return 2;
    },
    web_trace: function(text, n) {
        Module.page.trace(UTF8ToString(text, n));
    },
});
