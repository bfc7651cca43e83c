// The page side of the browser backend (web_backend.cpp, web_text.cpp).
//
// The page hands the module an object `Module.page` with `canvas` (the
// window's client area), `fatal(message)`, `ended(code)`, `trace` (whether
// the address asked for the trace) and `paused` (whether the program starts
// paused); the program gives it `setPaused(paused)`. Written for the
// compiler's JavaScript optimiser: no syntax newer than the optimiser reads.
mergeInto(LibraryManager.library, {
  $CorvelinWeb: {
    keys: [],
    waker: null,
    timer: 0,
    frame: 0,
    context: null,
    listener: null,
    // The program's clock is the page's without the time spent paused: its
    // timers stand still meanwhile and go on where they were.
    paused: false,
    pausedAt: 0,
    pausedFor: 0,
    now: function() {
      return (CorvelinWeb.paused ? CorvelinWeb.pausedAt : performance.now()) -
             CorvelinWeb.pausedFor;
    },
    setPaused: function(paused) {
      paused = !!paused;
      if (paused === CorvelinWeb.paused) return;
      if (paused) {
        CorvelinWeb.pausedAt = performance.now();
        CorvelinWeb.stopWaiting();  // the wait now lasts until play or a key
      } else {
        CorvelinWeb.pausedFor += performance.now() - CorvelinWeb.pausedAt;
      }
      CorvelinWeb.paused = paused;
      if (!paused) CorvelinWeb.wake();  // to wait again, on the clock that goes on
    },
    // Fonts that draw Chinese, most likely first, then the generic family.
    families: '"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", ' +
              '"Microsoft YaHei", "PingFang SC", "Hiragino Sans GB", sans-serif',
    ctx: function() {
      if (!CorvelinWeb.context) {
        CorvelinWeb.context = Module.page.canvas.getContext('2d', {alpha: false});
      }
      return CorvelinWeb.context;
    },
    wake: function() {
      if (CorvelinWeb.waker) CorvelinWeb.waker();
    },
    stopWaiting: function() {
      clearTimeout(CorvelinWeb.timer);
      cancelAnimationFrame(CorvelinWeb.frame);
    },
    stopListening: function() {
      if (CorvelinWeb.listener) window.removeEventListener('keydown', CorvelinWeb.listener, true);
      CorvelinWeb.listener = null;
    },
    colour: function(argb) {
      return 'rgb(' + ((argb >>> 16) & 255) + ',' + ((argb >>> 8) & 255) + ',' + (argb & 255) + ')';
    }
  },

  // Esc reaches the program from anywhere in the page, as it reaches a
  // focused window.
  corvelin_web_start__deps: ['$CorvelinWeb'],
  corvelin_web_start: function() {
    Module.page.setPaused = CorvelinWeb.setPaused;
    CorvelinWeb.setPaused(Module.page.paused);
    if (CorvelinWeb.listener) return;
    CorvelinWeb.listener = function(e) {
      if (e.key !== 'Escape' && e.key !== 'Esc') return;
      e.preventDefault();
      CorvelinWeb.keys.push(1);
      CorvelinWeb.wake();
    };
    window.addEventListener('keydown', CorvelinWeb.listener, true);
  },

  corvelin_web_now__deps: ['$CorvelinWeb'],
  corvelin_web_now: function() {
    return CorvelinWeb.now();
  },

  // The viewport without scroll bars.
  corvelin_web_viewport_width: function() {
    return document.documentElement.clientWidth || window.innerWidth || 0;
  },

  corvelin_web_viewport_height: function() {
    return document.documentElement.clientHeight || window.innerHeight || 0;
  },

  corvelin_web_window: function(width, height, shown) {
    var canvas = Module.page.canvas;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.hidden = !shown;
  },

  corvelin_web_window_gone__deps: ['$CorvelinWeb'],
  corvelin_web_window_gone: function() {
    CorvelinWeb.stopListening();
    Module.page.canvas.hidden = true;
  },

  corvelin_web_fill__deps: ['$CorvelinWeb'],
  corvelin_web_fill: function(x, y, width, height, argb) {
    var ctx = CorvelinWeb.ctx();
    ctx.fillStyle = CorvelinWeb.colour(argb);
    ctx.fillRect(x, y, width, height);
  },

  corvelin_web_put__deps: ['$CorvelinWeb'],
  corvelin_web_put: function(rgba, x, y, width, height) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    CorvelinWeb.ctx().putImageData(new ImageData(pixels, width, height), x, y);
  },

  corvelin_web_wait__deps: ['$CorvelinWeb', '$Asyncify'],
  corvelin_web_wait: function(timeout) {
    return Asyncify.handleSleep(function(wakeUp) {
      var wake = function() {
        if (CorvelinWeb.waker !== wake) return;
        CorvelinWeb.waker = null;
        CorvelinWeb.stopWaiting();
        wakeUp();
      };
      CorvelinWeb.waker = wake;
      if (CorvelinWeb.keys.length) {
        CorvelinWeb.timer = setTimeout(wake, 0);
      } else if (timeout >= 0 && !CorvelinWeb.paused) {
        // Then the display's next frame; a page that shows no frames (a
        // hidden tab) goes on a little later all the same.
        var frame = function() {
          CorvelinWeb.frame = requestAnimationFrame(wake);
          CorvelinWeb.timer = setTimeout(wake, 50);
        };
        if (timeout <= 16) frame();
        else CorvelinWeb.timer = setTimeout(frame, timeout - 16);
      }
    });
  },

  corvelin_web_take_key__deps: ['$CorvelinWeb'],
  corvelin_web_take_key: function() {
    return CorvelinWeb.keys.length ? CorvelinWeb.keys.shift() : 0;
  },

  corvelin_web_fatal__deps: ['$CorvelinWeb'],
  corvelin_web_fatal: function(utf8, size) {
    CorvelinWeb.stopListening();
    Module.page.fatal(UTF8ToString(utf8, size));
  },

  corvelin_web_ended__deps: ['$CorvelinWeb'],
  corvelin_web_ended: function(code) {
    CorvelinWeb.stopListening();
    Module.page.ended(code);
  },

  // Whole lines of the trace, to the page's `print` (the trace element and
  // the console).
  corvelin_web_trace_lines: function(utf8, size) {
    var lines = UTF8ToString(utf8, size).split('\n');
    if (lines.length && lines[lines.length - 1] === '') lines.pop();
    for (var i = 0; i < lines.length; ++i) out(lines[i]);
  },

  corvelin_web_trace_requested: function() {
    return Module.page.trace ? 1 : 0;
  },

  corvelin_web_gbk_to_utf8__deps: ['malloc'],
  corvelin_web_gbk_to_utf8: function(gbk, size) {
    var text;
    try {
      text = new TextDecoder('gbk').decode(HEAPU8.subarray(gbk, gbk + size));
    } catch (e) {
      return 0;
    }
    var bytes = lengthBytesUTF8(text) + 1;
    var out = _malloc(bytes);
    if (out) stringToUTF8(text, out, bytes);
    return out;
  },

  corvelin_web_rasterise__deps: ['$CorvelinWeb', 'malloc'],
  corvelin_web_rasterise: function(utf8, pixels, weight, italic, faceUtf8) {
    var text = UTF8ToString(utf8);
    var face = UTF8ToString(faceUtf8).replace(/["\\]/g, '');
    var font = (italic ? 'italic ' : '') + weight + ' ' + pixels + 'px ' +
               (face ? '"' + face + '", ' : '') + CorvelinWeb.families;
    var canvas = document.createElement('canvas');
    var ctx = canvas.getContext('2d', {willReadFrequently: true});
    if (!ctx) return 0;
    ctx.font = font;
    var m = ctx.measureText(text);
    var ascent = Math.ceil(m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent
                                                                 : pixels * 0.88);
    var descent = Math.ceil(m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent
                                                                   : pixels * 0.12);
    var width = Math.max(0, Math.ceil(m.width));
    var height = Math.max(1, ascent + descent);
    var coverage = null;
    if (width > 0) {
      canvas.width = width;
      canvas.height = height;
      ctx.font = font;  // sizing the canvas resets its state
      ctx.fillStyle = '#000';
      ctx.textBaseline = 'alphabetic';
      ctx.fillText(text, 0, ascent);
      coverage = ctx.getImageData(0, 0, width, height).data;
    }
    var block = _malloc(8 + width * height);
    if (!block) return 0;
    HEAP32[block >> 2] = width;
    HEAP32[(block >> 2) + 1] = height;
    for (var i = 0; i < width * height; ++i) HEAPU8[block + 8 + i] = coverage[4 * i + 3];
    return block;
  }
});
