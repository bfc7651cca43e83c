// Starts Corvelin in the page, tells the reader when it ended or failed, and
// starts it again on request. Served next to corvelin.js and corvelin.wasm;
// from a file:// address, where a page cannot read the .wasm file, the same
// bytes come from corvelin.wasm.js.
(function () {
  'use strict';
  var canvas = document.getElementById('scene');
  var status = document.getElementById('status');
  var error = document.getElementById('error');
  var restart = document.getElementById('restart');
  var trace = document.getElementById('trace');
  var wantTrace = /(^\?|&)trace(=|&|$)/.test(location.search);
  var fromFile = location.protocol === 'file:';

  function showError(message) {
    error.textContent = message;
    error.hidden = false;
  }

  function finished(text) {
    canvas.hidden = true;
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
    var options = {
      page: {
        canvas: canvas,
        trace: wantTrace,
        fatal: function (message) {
          ended = true;
          showError(message);
          finished('Corvelin has ended because of an error.');
        },
        ended: function (code) {
          ended = true;
          finished(code === 0 ? 'Corvelin has ended.' : 'Corvelin has ended with code ' + code + '.');
        }
      },
      print: wantTrace ? traceLine : function (line) { console.log(line); },
      printErr: function (line) { console.error(line); },
      onRuntimeInitialized: function () { status.textContent = 'Corvelin is running.'; }
    };
    if (fromFile) options.wasmBinary = decodeBase64(window.corvelinWasm);
    window.createCorvelin(options).catch(function (e) {
      if (ended) return;  // the error that ended it is on the page already
      showError('Corvelin could not start: ' + (e && e.message ? e.message : e));
      finished('Corvelin is not running.');
    });
  }

  restart.addEventListener('click', start);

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
