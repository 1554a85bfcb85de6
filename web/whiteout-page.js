// The page around the program: it puts the picture and the tune into the
// program's file system, owns the canvas, the browser's timers and the error
// dialog, and queues what happens for the program, which takes one event at
// a time (toolkit/web/WebBackend.cpp). It also plays the tune with
// js-synthesizer, loaded only once the program opens one.
//
// Every file comes from the page's own folder, or, in the single-file page
// (whiteout.html, made by web/single-file.py), from the page itself.
'use strict';

var whiteoutPage = (function () {
    // Event kinds, as the program reads them (toolkit/web/WebEvent.h).
    const TimerDue = 1, ButtonDown = 2, ButtonUp = 3, Exposure = 4, CloseRequest = 5, BoxDismissed = 6;
    // The files the program reads.
    const Files = ['[]/sketch5421365.jpg', '[]/;;;;;.mid'];
    // A request that brings nothing for this long is given up: a picture that
    // does not come is one that cannot be opened, a tune or a SoundFont that
    // does not come leaves the piece silent. A slow but steady request goes on.
    const StallMs = 5000;
    // The synthesizer gets this long for each step of its setting up.
    const SetUpMs = 15000;

    // The single-file page carries its files as base64 in script elements
    // of type application/octet-stream, named by data-file.
    function embeddedBase64(name) {
        for (const element of document.querySelectorAll('script[type="application/octet-stream"]')) {
            if (element.dataset.file === name)
                return element.textContent.trim();
        }
        return null;
    }

    function embedded(name) {
        const base64 = embeddedBase64(name);
        if (base64 === null)
            return null;
        const text = atob(base64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i)
            bytes[i] = text.charCodeAt(i);
        return bytes.buffer;
    }

    function bounded(promise, ms) {
        let timer;
        const late = new Promise((resolve, reject) => {
            timer = setTimeout(() => reject(new Error('took too long')), ms);
        });
        return Promise.race([promise, late]).finally(() => clearTimeout(timer));
    }

    // A file's bytes; rejects when it is missing or its request stalls.
    async function fileBytes(name) {
        const inside = embedded(name);
        if (inside)
            return inside;
        const abort = new AbortController();
        let timer;
        const watch = () => {
            clearTimeout(timer);
            timer = setTimeout(() => abort.abort(), StallMs);
        };
        watch();
        try {
            const response = await fetch(encodeURI(name), { signal: abort.signal });
            if (!response.ok)
                throw new Error(`${name}: ${response.status}`);
            const reader = response.body.getReader();
            const chunks = [];
            let length = 0;
            for (;;) {
                watch();
                const { done, value } = await reader.read();
                if (done)
                    break;
                chunks.push(value);
                length += value.length;
            }
            const bytes = new Uint8Array(length);
            let at = 0;
            for (const chunk of chunks) {
                bytes.set(chunk, at);
                at += chunk.length;
            }
            return bytes.buffer;
        } finally {
            clearTimeout(timer);
        }
    }

    // A script file as a URL the page or an audio worklet can load. A page
    // opened from disk has no origin, and its worklet takes no blob: URL.
    async function scriptUrl(name) {
        const base64 = location.protocol === 'file:' ? embeddedBase64(name) : null;
        if (base64 !== null)
            return `data:text/javascript;base64,${base64}`;
        return URL.createObjectURL(new Blob([await fileBytes(name)], { type: 'text/javascript' }));
    }

    const queue = [];
    let waiting = null;

    function post(event) {
        if (waiting) {
            const wake = waiting;
            waiting = null;
            wake(event);
        } else {
            queue.push(event);
        }
    }

    function nextEvent() {
        if (queue.length > 0)
            return Promise.resolve(queue.shift());
        return new Promise(resolve => { waiting = resolve; });
    }

    // Each canvas pixel is shown as k × k device pixels, k a whole number:
    // the one nearest the screen's pixel ratio, smaller where the canvas
    // would not fit the viewport. The CSS size is what gives exactly that
    // many device pixels; the canvas sits at the page's top-left, so its
    // edges fall on device pixels. Chromium keeps lengths in 1/64 CSS px:
    // rounded down, the length never reaches into one device pixel more.
    function fit(canvas) {
        const ratio = window.devicePixelRatio || 1;
        const room = document.documentElement;
        const k = Math.max(1, Math.min(Math.round(ratio),
            Math.floor(room.clientWidth * ratio / canvas.width), Math.floor(room.clientHeight * ratio / canvas.height)));
        const length = pixels => `${Math.floor(pixels * k / ratio * 64) / 64}px`;
        canvas.style.width = length(canvas.width);
        canvas.style.height = length(canvas.height);
    }

    window.addEventListener('resize', () => {
        for (const { canvas } of windows.values())
            fit(canvas);
    });

    // Windows: the page's own canvas for the first, a new one for any other.
    const windows = new Map();
    let lastWindow = 0;

    function createWindow(width, height) {
        let canvas = document.getElementById('whiteout');
        if (!canvas || canvas.dataset.taken) {
            canvas = document.createElement('canvas');
            document.body.appendChild(canvas);
        }
        canvas.dataset.taken = 'yes';
        canvas.width = width;
        canvas.height = height;
        canvas.hidden = true;
        fit(canvas);
        const id = ++lastWindow;
        // The canvas may be shown larger than it is: positions are the
        // canvas's own pixels.
        const mouse = kind => event => {
            // Every click is a gesture that may let the page's audio start.
            audio.resume();
            const box = canvas.getBoundingClientRect();
            const scale = box.width > 0 ? canvas.width / box.width : 1;
            const x = Math.floor((event.clientX - box.left) * scale);
            const y = Math.floor((event.clientY - box.top) * scale);
            post([kind, id, event.button, x, y]);
        };
        // Mouse events come for every button, also one pressed while another
        // is held; the captured pointer brings the release here wherever it
        // happens. A tap arrives as the same mouse events.
        const listeners = {
            pointerdown: event => canvas.setPointerCapture(event.pointerId),
            mousedown: mouse(ButtonDown),
            mouseup: mouse(ButtonUp),
            contextmenu: event => event.preventDefault(),
            // Enter or Space on the focused canvas is a click at its centre.
            keydown: event => {
                if (event.key !== 'Enter' && event.key !== ' ')
                    return;
                event.preventDefault();
                if (event.repeat)
                    return;
                audio.resume();
                const centre = [Math.floor(canvas.width / 2), Math.floor(canvas.height / 2)];
                post([ButtonDown, id, 0, ...centre]);
                post([ButtonUp, id, 0, ...centre]);
            },
        };
        for (const [type, listener] of Object.entries(listeners))
            canvas.addEventListener(type, listener);
        windows.set(id, { canvas, context: canvas.getContext('2d'), listeners });
        return id;
    }

    function destroyWindow(id) {
        const entry = windows.get(id);
        if (!entry)
            return;
        for (const [type, listener] of Object.entries(entry.listeners))
            entry.canvas.removeEventListener(type, listener);
        // The page's own canvas waits for the next window; others go.
        entry.canvas.hidden = true;
        if (entry.canvas.id === 'whiteout')
            delete entry.canvas.dataset.taken;
        else
            entry.canvas.remove();
        windows.delete(id);
    }

    function showWindow(id, visible) {
        const entry = windows.get(id);
        if (!entry)
            return;
        entry.canvas.hidden = !visible;
        // Shown for the first time or again: the program paints it whole.
        if (visible)
            post([Exposure, id, 0, 0, 0]);
    }

    // Pixels are 0xAARRGGBB words, stored little-endian as B, G, R, A.
    function present(id, pixels, stride, x, y, width, height) {
        const entry = windows.get(id);
        if (!entry)
            return;
        const image = entry.context.createImageData(width, height);
        const out = image.data;
        for (let row = 0; row < height; ++row) {
            let from = row * stride * 4;
            let to = row * width * 4;
            for (let column = 0; column < width; ++column, from += 4, to += 4) {
                out[to] = pixels[from + 2];
                out[to + 1] = pixels[from + 1];
                out[to + 2] = pixels[from];
                out[to + 3] = 255;
            }
        }
        entry.context.putImageData(image, x, y);
        if (!entry.canvas.hidden)
            shown();
    }

    // The title is 8-bit text: each byte becomes the character of that code.
    function setTitle(bytes) {
        let text = '';
        for (const byte of bytes)
            text += String.fromCharCode(byte);
        let title = document.querySelector('title');
        if (!title) {
            title = document.createElement('title');
            document.head.appendChild(title);
        }
        title.textContent = text;
    }

    // One-shot timers due at a time of performance.now(); a timeout that
    // comes back early is set again for the rest.
    const timers = new Map();

    function armTimer(id, generation, due) {
        disarmTimer(id);
        const check = () => {
            const rest = due - performance.now();
            if (rest > 0) {
                timers.set(id, setTimeout(check, Math.ceil(rest)));
            } else {
                timers.delete(id);
                post([TimerDue, id, generation, 0, 0]);
            }
        };
        timers.set(id, setTimeout(check, Math.max(0, Math.ceil(due - performance.now()))));
    }

    function disarmTimer(id) {
        clearTimeout(timers.get(id));
        timers.delete(id);
    }

    // The error box: a modal dialog with the application's title, the
    // message and OK.
    const boxes = new Map();

    function showErrorBox(id, caption, message) {
        const dialog = document.createElement('dialog');
        dialog.className = 'error-box';
        const heading = document.createElement('h1');
        heading.id = `error-box-${id}`;
        heading.textContent = caption;
        dialog.setAttribute('aria-labelledby', heading.id);
        const text = document.createElement('p');
        text.textContent = message;
        const ok = document.createElement('button');
        ok.textContent = 'OK';
        ok.autofocus = true;
        ok.addEventListener('click', () => dialog.close());
        dialog.append(heading, text, ok);
        // Escape closes it too, like OK.
        dialog.addEventListener('close', () => {
            dialog.remove();
            if (boxes.delete(id))
                post([BoxDismissed, id, 0, 0, 0]);
        });
        document.body.appendChild(dialog);
        boxes.set(id, dialog);
        dialog.showModal();
        ok.focus();
    }

    function closeErrorBox(id) {
        const dialog = boxes.get(id);
        boxes.delete(id);
        if (dialog)
            dialog.close();
    }

    // The tune's tempo map, to find the tick it has reached after so many
    // milliseconds, and its notes, to find those sounding at a tick. The
    // program has checked the file already.
    function tempoMap(buffer) {
        const data = new DataView(buffer);
        const division = data.getUint16(12);
        const tempos = [];
        // [tick, channel, key, velocity], velocity 0 for a release.
        const notes = [];
        let end = 0;
        let at = 8 + data.getUint32(4);
        const number = () => {
            let value = 0, byte;
            do {
                byte = data.getUint8(at++);
                value = value * 128 + (byte & 0x7f);
            } while (byte & 0x80);
            return value;
        };
        while (at + 8 <= data.byteLength) {
            const length = data.getUint32(at + 4);
            const isTrack = data.getUint32(at) === 0x4d54726b; // MTrk
            const next = at + 8 + length;
            at += 8;
            let tick = 0, status = 0;
            while (isTrack && at < next) {
                tick += number();
                let byte = data.getUint8(at);
                if (byte & 0x80) {
                    status = byte;
                    ++at;
                }
                if (status === 0xff) {
                    const type = data.getUint8(at++);
                    const size = number();
                    if (type === 0x51 && size === 3)
                        tempos.push([tick, data.getUint16(at) * 256 + data.getUint8(at + 2)]);
                    at += size;
                    status = 0;
                } else if (status === 0xf0 || status === 0xf7) {
                    at += number();
                    status = 0;
                } else {
                    const kind = status & 0xf0;
                    if (kind === 0x90 || kind === 0x80)
                        notes.push([tick, status & 0x0f, data.getUint8(at), kind === 0x90 ? data.getUint8(at + 1) : 0]);
                    at += (status & 0xe0) === 0xc0 ? 1 : 2;
                }
            }
            end = Math.max(end, tick);
            at = next;
        }
        tempos.sort((a, b) => a[0] - b[0]);
        return { division, tempos, notes, end };
    }

    // The notes pressed before `tick` and not yet released, as
    // [channel, key, velocity].
    function notesHeldAt(map, tick) {
        const held = new Map();
        for (const [at, channel, key, velocity] of map.notes) {
            if (at >= tick)
                continue;
            const which = channel * 128 + key;
            const last = held.get(which);
            // Tracks are read one after another: the latest event wins.
            if (!last || last[0] <= at)
                held.set(which, [at, channel, key, velocity]);
        }
        return [...held.values()].filter(note => note[3] > 0).map(note => note.slice(1));
    }

    // The tick a tune plays at `ms` after its start; null past its end.
    function tickAt(map, ms) {
        let tick;
        if (map.division & 0x8000) {
            const framesPerSecond = 256 - (map.division >> 8);
            tick = ms / 1000 * framesPerSecond * (map.division & 0xff);
        } else {
            let from = 0, spent = 0, usPerBeat = 500000;
            for (const [at, tempo] of map.tempos) {
                const span = (at - from) * usPerBeat / map.division / 1000;
                if (spent + span > ms)
                    break;
                spent += span;
                from = at;
                usPerBeat = tempo;
            }
            tick = from + (ms - spent) * 1000 * map.division / usPerBeat;
        }
        return tick < map.end ? Math.floor(tick) : null;
    }

    // The picture comes first: the synthesizer's files, far larger than the
    // program's, are fetched once it shows.
    let shown;
    const firstShown = new Promise(resolve => { shown = resolve; });

    const audio = (function () {
        let context = null;
        let synth = null;
        let ready = null;
        let loaded = 0; // The tune the synthesizer's player holds.
        let lastTune = 0;
        const tunes = new Map();

        function loadScript(name) {
            return scriptUrl(name).then(source => new Promise((resolve, reject) => {
                const script = document.createElement('script');
                script.src = source;
                script.onload = resolve;
                script.onerror = () => reject(new Error(`${name} did not load`));
                document.head.appendChild(script);
            }));
        }

        const WorkletQuiet = `{
            const jsSynth = AudioWorkletGlobalScope.JSSynth;
            const init = jsSynth.Synthesizer.prototype.init;
            jsSynth.Synthesizer.prototype.init = function (...args) {
                jsSynth.disableLogging();
                return init.apply(this, args);
            };
        }`;

        // FluidSynth in an audio worklet, off the page's thread.
        async function workletSynth() {
            const worklet = context.audioWorklet;
            await bounded(worklet.addModule(await scriptUrl('libfluidsynth-2.4.6.js')), SetUpMs);
            await bounded(worklet.addModule(await scriptUrl('js-synthesizer.worklet.min.js')), SetUpMs);
            // FluidSynth's log is silenced in the worklet, where its module
            // lives, as its synthesizer is made.
            await bounded(worklet.addModule(`data:text/javascript,${encodeURIComponent(WorkletQuiet)}`), SetUpMs);
            await loadScript('js-synthesizer.min.js');
            const made = new JSSynth.AudioWorkletNodeSynthesizer();
            made.init(context.sampleRate);
            made.createAudioNode(context).connect(context.destination);
            return made;
        }

        // Where there is no audio worklet: FluidSynth on the page's thread,
        // through a script processor node.
        async function pageSynth() {
            await loadScript('libfluidsynth-2.4.6.js');
            await loadScript('js-synthesizer.min.js');
            await bounded(JSSynth.waitForReady(), SetUpMs);
            JSSynth.disableLogging();
            const made = new JSSynth.Synthesizer();
            made.init(context.sampleRate);
            made.createAudioNode(context, 4096).connect(context.destination);
            return made;
        }

        // The synthesizer with its SoundFont, made once, in the background.
        function start() {
            if (!ready) {
                ready = (async () => {
                    await firstShown;
                    const font = fileBytes('TimGM6mb.sf2');
                    font.catch(() => {});
                    context = new AudioContext();
                    let made = null;
                    if (context.audioWorklet) {
                        try {
                            made = await workletSynth();
                        } catch {
                            made = null;
                        }
                    }
                    made ??= await pageSynth();
                    await bounded(made.loadSFont(await font), SetUpMs);
                    synth = made;
                })();
                // Without a synthesizer the tune stays silent, and nothing else changes.
                ready.catch(() => {});
            }
            return ready;
        }

        async function load(id) {
            if (loaded === id || !tunes.has(id))
                return;
            synth.stopPlayer();
            await bounded(synth.resetPlayer(), SetUpMs);
            loaded = id;
            await bounded(synth.addSMFDataToPlayer(tunes.get(id).bytes), SetUpMs);
        }

        // Opening loads the tune without playing it; commands that follow
        // wait their turn.
        function open(bytes) {
            const id = ++lastTune;
            let map = null;
            try {
                map = tempoMap(bytes.buffer);
            } catch {
                map = null;
            }
            const tune = { bytes: bytes.buffer, map, work: start().then(() => load(id)) };
            tune.work.catch(() => {});
            tunes.set(id, tune);
            return id;
        }

        function after(id, step) {
            const tune = tunes.get(id);
            if (!tune)
                return false;
            tune.work = tune.work.then(step);
            tune.work.catch(() => {});
            return true;
        }

        // The tune starts where it would be had it started now, however late
        // the synthesizer comes.
        function play(id) {
            const asked = performance.now();
            return after(id, async () => {
                const tune = tunes.get(id);
                if (!tune)
                    return;
                await load(id);
                resume();
                const late = performance.now() - asked;
                const tick = tune.map ? tickAt(tune.map, late) : 0;
                if (tick === null)
                    return;
                if (tick > 0)
                    synth.seekPlayer(tick);
                await synth.playPlayer();
                if (tick > 0)
                    await sound(tune.map, tick);
            });
        }

        // A seek skips the presses before it: once the player has made it,
        // the notes that would be sounding there are pressed again, and the
        // player releases them where the tune does.
        async function sound(map, tick) {
            for (let look = 0; look < 50; ++look) {
                if (await synth.retrievePlayerCurrentTick() >= tick) {
                    for (const [channel, key, velocity] of notesHeldAt(map, tick))
                        synth.midiNoteOn(channel, key, velocity);
                    return;
                }
                await new Promise(resolve => setTimeout(resolve, 10));
            }
        }

        function stop(id) {
            after(id, () => {
                if (loaded === id)
                    synth.stopPlayer();
            });
        }

        function close(id) {
            after(id, async () => {
                if (loaded === id) {
                    synth.stopPlayer();
                    await bounded(synth.resetPlayer(), SetUpMs);
                    loaded = 0;
                }
            });
            tunes.delete(id);
        }

        function resume() {
            if (context && context.state === 'suspended')
                context.resume().catch(() => {});
        }

        // Leaving the page ends the sound at once.
        function end() {
            if (synth)
                synth.stopPlayer();
            if (context)
                context.close().catch(() => {});
        }

        return { open, play, stop, close, resume, end };
    })();

    // Starts the program (made by createWhiteout) once its files are in
    // place; a file that cannot be fetched in time is simply not there.
    // Opened from disk, only the single-file page has its files.
    function start(createProgram) {
        // The single-file page's files follow the script that starts it.
        if (document.readyState === 'loading') {
            document.addEventListener('DOMContentLoaded', () => start(createProgram), { once: true });
            return;
        }
        const program = embedded('whiteout.wasm') ?? (location.protocol === 'file:' ? null : fileBytes('whiteout.wasm'));
        if (!program) {
            const note = document.createElement('p');
            note.className = 'note';
            note.textContent = 'このページはウェブサーバーから開いてください。ディスクから開くのは whiteout.html です。';
            document.body.appendChild(note);
            return;
        }
        const files = Files.map(path => fileBytes(path).catch(() => null).then(data => ({ path, data })));
        Promise.resolve(program).then(wasmBinary => createProgram({
            wasmBinary,
            preRun: [program => {
                program.addRunDependency('files');
                Promise.all(files).then(list => {
                    program.FS.mkdir('[]');
                    for (const { path, data } of list) {
                        if (data)
                            program.FS.writeFile(path, new Uint8Array(data));
                    }
                    program.removeRunDependency('files');
                });
            }],
        }), () => {
            const note = document.createElement('p');
            note.className = 'note';
            note.textContent = 'ページを読み込めませんでした。';
            document.body.appendChild(note);
        });
    }

    // Leaving the page closes its windows, as far as there is time to.
    window.addEventListener('pagehide', () => {
        audio.end();
        for (const id of windows.keys())
            post([CloseRequest, id, 0, 0, 0]);
    });

    // The program ended when the page was left; coming back to it from the
    // browser's back/forward cache starts the piece afresh.
    window.addEventListener('pageshow', event => {
        if (event.persisted)
            location.reload();
    });

    return {
        start, nextEvent, createWindow, destroyWindow, showWindow, present, setTitle, armTimer, disarmTimer,
        showErrorBox, closeErrorBox,
        openTune: audio.open, playTune: audio.play, stopTune: audio.stop, closeTune: audio.close,
    };
})();
