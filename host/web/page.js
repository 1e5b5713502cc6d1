// The page's own script: starts the program's module on the canvas and gives it the page's
// services (frames, waits, input, beeper, screenshot, fullscreen, title, help, the text
// mirror, trace, the program's end), lays the screen out, and keeps the site offline.
'use strict';

var edamaruPage = (function () {
    var W = 640;
    var H = 400;
    var canvas = document.getElementById('screen');
    var ctx = canvas.getContext('2d', { alpha: false });
    // On a small screen at a fractional factor: the picture at a whole factor above it, which
    // the browser scales down smoothly, so that pixels stay sharp (not blurred up from 1x).
    var sharp = document.getElementById('sharp');
    var sharpCtx = sharp.getContext('2d', { alpha: false });
    var sharpFactor = 0; // 0: the screen canvas is shown itself
    var input = document.getElementById('keys');
    var end = document.getElementById('end');
    var statusLine = document.getElementById('status');
    var helpDialog = document.getElementById('help');

    // The PC98_* settings from the query, as the native build takes them from its environment.
    var settings = {};
    new URLSearchParams(location.search).forEach(function (value, name) {
        if (/^PC98_[A-Z_]+$/.test(name)) {
            settings[name] = value;
        }
    });
    var fixedScale = /^[1-8]$/.test(settings.PC98_SCALE || '') ? Number(settings.PC98_SCALE) : 0;
    var muted = settings.PC98_MUTE === '1';

    // What tests and benchmarks read (set at every run): the trace (edamaruTrace), the waits and
    // when they came (edamaruWaits, edamaruWaitsBegun), the beeps asked for (edamaruBeeps) and
    // sounded (edamaruSounded), the exit status (edamaruStatus).
    var loadedAt = performance.now();
    var running = false;
    var shots = 0;

    // The program's `exit` ends the module by throwing emscripten's ExitStatus out of the
    // program's stack; that is its end (seen through onExit), not a fault of the page.
    function isExit(e) {
        return e !== null && typeof e === 'object' && e.name === 'ExitStatus';
    }
    window.addEventListener('error', function (e) {
        if (isExit(e.error)) {
            e.preventDefault();
        }
    });
    window.addEventListener('unhandledrejection', function (e) {
        if (isExit(e.reason)) {
            e.preventDefault();
        }
    });

    // --- Layout: the largest whole factor of device pixels that fits. On a small screen (less
    // room than 640 x 400 CSS pixels: a phone) where a whole factor would waste more than a
    // fifth of the room, the factor that fills it, drawn sharp. ---
    function fullscreenOn() {
        return document.fullscreenElement !== null && document.fullscreenElement !== undefined;
    }
    function sideLayout() {
        return window.matchMedia('(orientation: landscape) and (max-height: 540px)').matches;
    }
    function fit() {
        var dpr = window.devicePixelRatio || 1;
        var full = fullscreenOn();
        // The viewport's size at the page's own scale: on a phone the window's inner size grows
        // with whatever overflows it, and would feed back into the factor.
        var w = document.documentElement.clientWidth;
        var h = document.documentElement.clientHeight;
        if (!full) {
            var controls = document.getElementById('controls').getBoundingClientRect();
            if (sideLayout()) {
                w -= controls.width;
            } else {
                w = document.getElementById('frame').clientWidth;
                h -= document.getElementById('top').getBoundingClientRect().height +
                    controls.height;
            }
        }
        var f = fixedScale;
        var fits = Math.min(w * dpr / W, h * dpr / H);
        if (f === 0) {
            var whole = Math.floor(fits);
            var small = w < W || h < H;
            if (whole >= 1 && !(small && (fits - whole) / fits > 0.2)) {
                f = whole;
            } else {
                f = Math.max(fits, 0.1);
            }
        }
        canvas.style.width = (W * f / dpr) + 'px';
        canvas.style.height = (H * f / dpr) + 'px';
        sharp.style.width = canvas.style.width;
        sharp.style.height = canvas.style.height;
        var up = f === Math.floor(f) || f < 1 ? 0 : Math.ceil(f);
        if (up !== sharpFactor) {
            sharpFactor = up;
            if (up > 0) {
                sharp.width = W * up;
                sharp.height = H * up;
                sharpCtx.imageSmoothingEnabled = false;
                drawSharp();
            }
        }
        sharp.hidden = up === 0;
        canvas.classList.toggle('under', up !== 0);
    }
    function drawSharp() {
        if (sharpFactor > 0) {
            sharpCtx.drawImage(canvas, 0, 0, W * sharpFactor, H * sharpFactor);
        }
    }
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);

    // --- Audio: made on the first key or tap, as browsers require. ---
    var audio = null;
    var beepsEnd = 0;
    // Made just after the key or tap, not inside its handler: making an audio context can take
    // a tenth of a second, and the key is not kept waiting for it.
    var audioDue = false;
    function makeAudio() {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (audio === null && Context) {
            audio = new Context();
        }
    }
    function wakeAudio() {
        if (audio === null && !audioDue) {
            audioDue = true;
            setTimeout(makeAudio, 0);
        } else if (audio !== null && audio.state === 'suspended') {
            audio.resume();
        }
    }
    window.addEventListener('keydown', wakeAudio, true);
    // When the last key went down, on the clock of window.edamaruWaits (for the benchmark).
    window.addEventListener('keydown', function (e) {
        window.edamaruKeyAt = e.timeStamp;
    }, true);
    window.addEventListener('pointerdown', wakeAudio, true);

    function beep(hz, toneMs, silenceMs) {
        window.edamaruBeeps += 1;
        if (audioDue) {
            makeAudio(); // a beep right after the first key comes before the timer
        }
        if (muted || audio === null) {
            return;
        }
        var now = audio.currentTime;
        var start = Math.max(now, beepsEnd);
        if (start - now > 2) {
            return; // a flood of BELs is not queued for minutes
        }
        var osc = audio.createOscillator();
        var gain = audio.createGain();
        osc.type = 'square';
        osc.frequency.value = hz;
        gain.gain.value = 0.15;
        osc.connect(gain).connect(audio.destination);
        osc.start(start);
        osc.stop(start + toneMs / 1000);
        beepsEnd = start + (toneMs + silenceMs) / 1000;
        window.edamaruSounded += 1;
    }

    // --- Frames: at most one a frame of the browser's. ---
    var ready = true;
    var waiter = null;
    function putFrame(rgba) {
        ctx.putImageData(new ImageData(rgba, W, H), 0, 0);
        drawSharp();
        ready = false;
        requestAnimationFrame(function () {
            ready = true;
            if (waiter !== null && waiter.wantFrame) {
                settle();
            }
        });
    }

    // --- The waits: one at a time, settled by input, its timeout, or a frame it wants. ---
    var queue = [];
    function settle() {
        if (waiter !== null) {
            var w = waiter;
            waiter = null;
            clearTimeout(w.timer);
            w.resolve();
        }
    }
    function wait(timeoutMs, wantFrame) {
        return new Promise(function (resolve) {
            waiter = { resolve: resolve, wantFrame: wantFrame, timer: null };
            if (queue.length > 0 || (wantFrame && ready)) {
                settle();
                return;
            }
            if (timeoutMs >= 0) {
                waiter.timer = setTimeout(settle, timeoutMs);
            }
        });
    }
    var turns = new MessageChannel();
    var turnDone = [];
    turns.port1.onmessage = function () {
        turnDone.shift()();
    };
    function yieldTurn() {
        return new Promise(function (resolve) {
            turnDone.push(resolve);
            turns.port2.postMessage(0);
        });
    }
    function give(item) {
        if (running) {
            queue.push(item);
            settle();
        }
    }

    // --- Text from an input method or a soft keyboard, through the hidden input. ---
    input.addEventListener('beforeinput', function (e) {
        if (e.inputType === 'insertText' && !e.isComposing && e.data) {
            give({ text: e.data });
            e.preventDefault();
        } else if (e.inputType.indexOf('delete') === 0 && !e.isComposing) {
            give({ button: 'b' });
            e.preventDefault();
        }
    });
    // Whatever else lands in the field (a paste, a correction) is no key: it is kept empty.
    input.addEventListener('input', function (e) {
        if (!e.isComposing) {
            input.value = '';
        }
    });
    input.addEventListener('compositionend', function (e) {
        if (e.data) {
            give({ text: e.data });
        }
        setTimeout(function () { input.value = ''; }, 0);
    });
    function focusKeys() {
        input.focus({ preventScroll: true });
    }
    // A touch shows the touch keys; a tap or click on the screen (after the press's own change
    // of focus) focuses the hidden input, which brings up a soft keyboard.
    document.addEventListener('pointerdown', function (e) {
        if (e.pointerType === 'touch' && !document.body.classList.contains('touch')) {
            document.body.classList.add('touch');
            fit();
        }
    }, true);
    document.getElementById('frame').addEventListener('click', focusKeys);

    // Where the keys go (host/web/library.js, web_focus): the machine's, a control's, a dialog's.
    function focus() {
        if (helpDialog.open) {
            return 2;
        }
        var a = document.activeElement;
        return a !== null && a !== input && a !== document.body && a.tagName !== 'CANVAS' ? 1 : 0;
    }

    // --- Buttons: a click works them; one of the machine's keys gives the keys back to the
    // screen, a page's control keeps the focus where it is. ---
    function onClick(id, f, keysAfter) {
        document.getElementById(id).addEventListener('click', function (e) {
            f();
            // A tap or a mouse click gives the keys back to the screen; a button worked by the
            // keyboard (no pointer) keeps the focus.
            if (keysAfter && e.detail !== 0) {
                focusKeys();
            }
        });
    }
    onClick('stop', function () { give({ button: 's' }); }, true);
    onClick('kana', function () { give({ button: 'k' }); }, true);
    onClick('return', function () { give({ button: 'r' }); }, true);
    onClick('yes', function () { give({ button: 'y' }); }, true);
    onClick('no', function () { give({ button: 'n' }); }, true);
    document.querySelectorAll('#digits button').forEach(function (b) {
        b.addEventListener('click', function (e) {
            give({ button: b.textContent });
            if (e.detail !== 0) {
                focusKeys();
            }
        });
    });
    onClick('mute', function () {
        muted = !muted;
        document.getElementById('mute').setAttribute('aria-pressed', String(muted));
    }, true);
    onClick('shot', function () {
        if (running) {
            give({ button: 'p' });
        } else {
            screenshot();
        }
    }, true);
    onClick('full', fullscreen, true);
    onClick('record', function () { give({ button: 'g' }); }, true);
    onClick('helpbutton', function () { helpDialog.showModal(); }, false);
    onClick('closehelp', function () { helpDialog.close(); }, false);
    helpDialog.addEventListener('close', function () {
        document.getElementById('helpbutton').focus();
    });
    onClick('again', function () { run(); }, false);
    document.getElementById('mute').setAttribute('aria-pressed', String(muted));
    // F11 and F12 once the program has ended (while it runs, its own keys handle them).
    window.addEventListener('keydown', function (e) {
        if (running) {
            return;
        }
        if (e.code === 'F12') {
            screenshot();
            e.preventDefault();
        } else if (e.code === 'F11') {
            fullscreen();
            e.preventDefault();
        }
    });

    function kana(on) {
        document.getElementById('kana').setAttribute('aria-pressed', String(on));
    }

    function title(text) {
        document.title = text;
    }

    // The host's keys as the F1 overlay shows them: the help dialog's text.
    function help(text) {
        var lines = text.replace(/\n$/, '').split('\n');
        document.getElementById('helptitle').textContent = lines[0];
        document.getElementById('helptext').textContent = lines.slice(2).join('\n');
    }

    // The text mirror that screen readers read: the text screen's line and the question.
    function text(line, question) {
        document.getElementById('said-line').textContent = line;
        document.getElementById('said-question').textContent = question;
    }

    function fullscreen() {
        var room = document.getElementById('machine');
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(function () {});
        } else if (room.requestFullscreen) {
            room.requestFullscreen().catch(function () {});
        }
    }

    // A saved file: downloaded under its name, and a note over the picture that says so
    // (the page's own, never drawn into the machine's screen).
    var noteTimer = null;
    function save(blob, name) {
        var a = document.createElement('a');
        a.download = name;
        a.href = URL.createObjectURL(blob);
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
        var note = document.getElementById('note');
        note.textContent = 'Saved ' + name;
        note.hidden = false;
        clearTimeout(noteTimer);
        noteTimer = setTimeout(function () { note.hidden = true; }, 3000);
    }

    // The canvas as edamaru-NNNN.png, exactly 640 x 400.
    function screenshot() {
        shots += 1;
        var name = 'edamaru-' + String(shots).padStart(4, '0') + '.png';
        canvas.toBlob(function (blob) { save(blob, name); }, 'image/png');
    }

    // A recording started or stopped (Shift+F12, the record button); the GIF it made, saved as
    // edamaru-NNNN.gif (numbered from 0001 on each page load, as the screenshots).
    var recordings = 0;
    function recording(on) {
        document.getElementById('record').setAttribute('aria-pressed', String(on));
    }
    function recorded(gif) {
        recordings += 1;
        save(new Blob([gif], { type: 'image/gif' }),
            'edamaru-' + String(recordings).padStart(4, '0') + '.gif');
    }

    // The trace as the program writes it out (at every wait, and when its buffer is full):
    // one console message for the lines of each write, one line per call.
    function trace(text) {
        var lines = text.split('\n');
        lines.pop(); // the text ends with a line end
        for (var i = 0; i < lines.length; ++i) {
            window.edamaruTrace.push(lines[i]);
        }
        console.log(text.slice(0, -1));
    }

    // The program began to wait for a key (edamaruWaitsBegun), and the screen of that wait
    // is on the canvas (edamaruWaits).
    function waiting(shown) {
        (shown ? window.edamaruWaits : window.edamaruWaitsBegun).push(performance.now());
    }

    // --- The program's end, said in words. ---
    var messages = [];
    function ended(status) {
        running = false;
        queue = [];
        var bad = messages.filter(function (m) {
            return /^edamaru: PC98_\w+: bad value /.test(m);
        });
        if (status === 2 && bad.length > 0) {
            statusLine.textContent = bad[0]; // the program never started
        } else {
            var lines = messages.slice();
            if (status !== null) {
                lines.push('The program ended (status ' + status + ').');
            }
            statusLine.textContent = lines.join('\n');
        }
        window.edamaruStatus = status === null ? 'aborted' : status;
        end.hidden = false;
        document.body.classList.add('ended');
        fit();
        if (focus() === 0) {
            document.getElementById('again').focus({ preventScroll: true });
        }
    }

    function run() {
        window.edamaruTrace = [];
        window.edamaruWaits = [];
        window.edamaruWaitsBegun = [];
        window.edamaruBeeps = 0;
        window.edamaruSounded = 0;
        window.edamaruStatus = null;
        messages = [];
        queue = [];
        waiter = null;
        ready = true;
        end.hidden = true;
        document.body.classList.remove('ended');
        kana(false);
        recording(false);
        text('', '');
        running = true;
        fit();
        focusKeys();
        createEdamaru({
            page: {
                putFrame: putFrame,
                frameReady: function () { return ready; },
                wait: wait,
                yieldTurn: yieldTurn,
                wake: settle,
                take: function () { return queue.length > 0 ? queue.shift() : null; },
                beep: beep,
                kana: kana,
                title: title,
                help: help,
                text: text,
                focus: focus,
                fullscreen: fullscreen,
                screenshot: screenshot,
                recording: recording,
                recorded: recorded,
                waiting: waiting,
                trace: trace,
            },
            edamaruSettings: settings,
            // The module host/web/boot.js compiled, instantiated afresh for each run.
            instantiateWasm: function (imports, receive) {
                edamaruCompiled.then(function (module) {
                    return WebAssembly.instantiate(module, imports).then(function (instance) {
                        receive(instance, module);
                    });
                }).catch(function (e) {
                    messages.push('edamaru: the page could not start the program: ' + e);
                    ended(null);
                });
                return {};
            },
            print: function (text) { console.log(text); },
            printErr: function (text) {
                messages.push(text);
                console.error(text);
            },
            onExit: ended,
            onAbort: function (what) {
                messages.push('edamaru: the page stopped the program: ' + what);
                ended(null);
            },
        });
    }

    // --- Offline: the service worker keeps the site (host/web/sw.js). ---
    // Registered once the page has loaded and the browser is idle: its first visit fetches the
    // whole site again for the cache, which is not to contend with the first prompt or tree.
    function keepOffline() {
        navigator.serviceWorker.register('sw.js').catch(function (e) {
            console.warn('edamaru: no offline copy: ' + e);
        });
    }
    if ('serviceWorker' in navigator && window.isSecureContext) {
        window.addEventListener('load', function () {
            (window.requestIdleCallback || setTimeout)(keepOffline);
        });
    }

    window.edamaruLoadedAt = loadedAt;
    run();
    return { loadedAt: loadedAt };
})();
