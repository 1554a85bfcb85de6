// The page around the program: it puts the picture and the tune into the
// program's file system, owns the canvas, the browser's timers and the error
// dialog, and queues what happens for the program, which takes one event at
// a time (toolkit/web/WebBackend.cpp). It also plays the tune with
// js-synthesizer, loaded only once the program opens one.
'use strict';

var whiteoutPage = (function () {
    // Event kinds, as the program reads them.
    const TimerDue = 1, ButtonDown = 2, ButtonUp = 3, Exposure = 4, CloseRequest = 5, BoxDismissed = 6;
    // The files the program reads, fetched from the page's own folder.
    const Files = ['[]/sketch5421365.jpg', '[]/;;;;;.mid'];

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
        const id = ++lastWindow;
        const mouse = kind => event => {
            // Every click is a gesture that may let the page's audio start.
            audio.resume();
            post([kind, id, event.button, Math.floor(event.offsetX), Math.floor(event.offsetY)]);
        };
        // Mouse events come for every button, also one pressed while another
        // is held; the captured pointer brings the release here wherever it
        // happens.
        const listeners = {
            pointerdown: event => canvas.setPointerCapture(event.pointerId),
            mousedown: mouse(ButtonDown),
            mouseup: mouse(ButtonUp),
            contextmenu: event => event.preventDefault(),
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
        heading.textContent = caption;
        const text = document.createElement('p');
        text.textContent = message;
        const ok = document.createElement('button');
        ok.textContent = 'OK';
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

    const audio = (function () {
        let context = null;
        let synth = null;
        let ready = null;
        let loaded = 0; // The tune the synthesizer's player holds.
        let lastTune = 0;
        const tunes = new Map();

        function loadScript(source) {
            return new Promise((resolve, reject) => {
                const script = document.createElement('script');
                script.src = source;
                script.onload = resolve;
                script.onerror = reject;
                document.head.appendChild(script);
            });
        }

        // The synthesizer with its SoundFont, made once, in the background.
        function start() {
            if (!ready) {
                ready = (async () => {
                    const font = fetch('TimGM6mb.sf2').then(response => {
                        if (!response.ok)
                            throw new Error('no SoundFont');
                        return response.arrayBuffer();
                    });
                    await loadScript('libfluidsynth-2.4.6.js');
                    await loadScript('js-synthesizer.min.js');
                    await JSSynth.waitForReady();
                    JSSynth.disableLogging();
                    context = new AudioContext();
                    synth = new JSSynth.Synthesizer();
                    synth.init(context.sampleRate);
                    synth.createAudioNode(context, 4096).connect(context.destination);
                    await synth.loadSFont(await font);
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
            await synth.resetPlayer();
            loaded = id;
            await synth.addSMFDataToPlayer(tunes.get(id).bytes);
        }

        // Opening loads the tune without playing it; commands that follow
        // wait their turn.
        function open(bytes) {
            const id = ++lastTune;
            const tune = { bytes: bytes.buffer, work: start().then(() => load(id)) };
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

        function play(id) {
            return after(id, async () => {
                if (!tunes.has(id))
                    return;
                await load(id);
                resume();
                await synth.playPlayer();
            });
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
                    await synth.resetPlayer();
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
    // place; a file that cannot be fetched is simply not there.
    function start(createProgram) {
        const files = Files.map(path => fetch(encodeURI(path))
            .then(response => response.ok ? response.arrayBuffer() : null)
            .catch(() => null)
            .then(data => ({ path, data })));
        createProgram({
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
        });
    }

    // Leaving the page closes its windows, as far as there is time to.
    window.addEventListener('pagehide', () => {
        audio.end();
        for (const id of windows.keys())
            post([CloseRequest, id, 0, 0, 0]);
    });

    return {
        start, nextEvent, createWindow, destroyWindow, showWindow, present, setTitle, armTimer, disarmTimer,
        showErrorBox, closeErrorBox,
        openTune: audio.open, playTune: audio.play, stopTune: audio.stop, closeTune: audio.close,
    };
})();
