// Starts Corvelin in the page, lets the reader pause it, play it and show it
// full screen, tells the reader when it ended or failed, and starts it again
// on request. Served next to corvelin.js and corvelin.wasm; from a file://
// address, where a page cannot read the .wasm file, the same bytes come from
// corvelin.wasm.js.
(function () {
  'use strict';
  var canvas = document.getElementById('scene');
  var stage = document.getElementById('stage');
  var controls = document.getElementById('controls');
  var pause = document.getElementById('pause');
  var fullscreen = document.getElementById('fullscreen');
  var hint = document.getElementById('hint');
  var status = document.getElementById('status');
  var error = document.getElementById('error');
  var restart = document.getElementById('restart');
  var trace = document.getElementById('trace');
  var wantTrace = /(^\?|&)trace(=|&|$)/.test(location.search);
  var fromFile = location.protocol === 'file:';
  // Moving content that starts by itself must be possible to pause; a reader
  // who asked the system for less motion gets the scene paused on its first
  // frame.
  var lessMotion = !!(window.matchMedia &&
                      window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  var paused = lessMotion;
  var page = null;  // the running program's page object

  function showError(message) {
    error.textContent = message;
    error.hidden = false;
  }

  function showPaused() {
    pause.textContent = paused ? 'Play' : 'Pause';
    if (!page || !page.running) return;
    if (!paused) status.textContent = 'Corvelin is running.';
    else if (lessMotion) status.textContent = 'Corvelin is paused, as your system asks for ' +
                                              'reduced motion. Press Play to start the scene.';
    else status.textContent = 'Corvelin is paused. Press Play to go on.';
  }

  function finished(text) {
    if (page) page.running = false;
    canvas.hidden = true;
    controls.hidden = true;
    hint.hidden = true;
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen();
    status.textContent = text;
    restart.hidden = false;
    restart.focus();
  }

  function traceLine(line) {
    trace.appendChild(document.createTextNode(line + '\n'));
    console.log(line);
  }

  function loadScript(src, done) {
    var script = document.createElement('script');
    script.src = src;
    script.onload = function () { done(true); };
    script.onerror = function () { done(false); };
    document.body.appendChild(script);
  }

  function decodeBase64(text) {
    var chars = atob(text);
    var bytes = new Uint8Array(chars.length);
    for (var i = 0; i < chars.length; ++i) bytes[i] = chars.charCodeAt(i);
    return bytes;
  }

  function start() {
    error.hidden = true;
    restart.hidden = true;
    trace.textContent = '';
    trace.hidden = !wantTrace;
    status.textContent = 'Corvelin is starting.';
    var ended = false;
    page = {
      canvas: canvas,
      trace: wantTrace,
      paused: paused,
      running: false,
      fatal: function (message) {
        ended = true;
        showError(message);
        finished('Corvelin has ended because of an error.');
      },
      ended: function (code) {
        ended = true;
        finished(code === 0 ? 'Corvelin has ended.' : 'Corvelin has ended with code ' + code + '.');
      }
    };
    var running = page;
    var options = {
      page: page,
      print: wantTrace ? traceLine : function (line) { console.log(line); },
      printErr: function (line) { console.error(line); },
      onRuntimeInitialized: function () {
        if (ended) return;
        running.running = true;
        controls.hidden = false;
        hint.hidden = false;
        fullscreen.hidden = !(stage.requestFullscreen && document.fullscreenEnabled);
        showPaused();
      }
    };
    if (fromFile) options.wasmBinary = decodeBase64(window.corvelinWasm);
    window.createCorvelin(options).catch(function (e) {
      if (ended) return;  // the error that ended it is on the page already
      showError('Corvelin could not start: ' + (e && e.message ? e.message : e));
      finished('Corvelin is not running.');
    });
  }

  restart.addEventListener('click', start);
  // A button: the mouse, a touch, and Space or Enter once it has the focus.
  pause.addEventListener('click', function () {
    paused = !paused;
    if (page && page.setPaused) page.setPaused(paused);
    else if (page) page.paused = paused;  // the program reads it when it starts
    showPaused();
  });
  fullscreen.addEventListener('click', function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(function () {});
  });
  document.addEventListener('fullscreenchange', function () {
    fullscreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showError('This browser cannot run WebAssembly, which Corvelin needs. ' +
              'Any current version of Chrome, Edge, Firefox or Safari can.');
    status.textContent = 'Corvelin is not running.';
    return;
  }

  function loaded(ok) {
    if (!ok || typeof window.createCorvelin !== 'function' || (fromFile && !window.corvelinWasm)) {
      showError('Corvelin could not be loaded: corvelin.js or corvelin.wasm is missing next to ' +
                'this page.');
      status.textContent = 'Corvelin is not running.';
      return;
    }
    start();
  }
  loadScript('corvelin.js', function (ok) {
    if (ok && fromFile) loadScript('corvelin.wasm.js', loaded);
    else loaded(ok);
  });
})();
