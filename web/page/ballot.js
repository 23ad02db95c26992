// One terminal of the PC's 80 x 25, connected to one ballot on the server.
// Bytes pass both ways unchanged: the ballot draws, the keyboard answers.
// The screen is sized to the window; the end of the ballot is told on the
// page, whatever ended it.
(function () {
  'use strict';
  const COLS = 80, ROWS = 25;
  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    scrollback: 0,
    // Block and box glyphs drawn by the emulator, so the art joins up
    // whatever font is installed.
    customGlyphs: true,
    fontFamily: '"Px437 IBM VGA 8x16", "Perfect DOS VGA 437", "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 8,  // fitted to the window at once
    lineHeight: 1,
    letterSpacing: 0,
    theme: CGA_THEME,
    drawBoldTextInBrightColors: true,
    minimumContrastRatio: 1,
  });
  const box = document.getElementById('terminal');
  term.open(box);
  // customGlyphs needs a canvas renderer; without WebGL the font draws them.
  try {
    const webgl = new WebglAddon.WebglAddon();
    // A lost GPU context falls back to the font rather than a blank screen.
    webgl.onContextLoss(() => webgl.dispose());
    term.loadAddon(webgl);
  } catch (e) {
    console.warn('WebGL renderer unavailable:', e);
  }
  // The page's own browser test reads the screen through this.
  window.ballotTerminal = term;

  // The largest font whose 80 x 25 cells fit the room left below the page's
  // lines: the width binds on a phone, the height on a wide window. The
  // cells keep the font's own shape; only their size changes.
  const MARGIN = 8;
  const screenSize = () => {
    const r = box.querySelector('.xterm-screen').getBoundingClientRect();
    return [r.width, r.height];
  };
  // The WebGL renderer takes a new font size in at the screen's device
  // pixels only on a resize (on a screen of more than one pixel to the CSS
  // pixel it draws too large until then): a row more and back again, which
  // moves nothing, as the added row is blank and below the cursor.
  const redraw = () => {
    term.resize(COLS, ROWS + 1);
    term.resize(COLS, ROWS);
  };
  // One change of size a frame: the renderer takes it in on its next one.
  // Cells are whole device pixels, so a size may come out a little large:
  // the next frame steps it down until the screen fits.
  let fitting = 0, checks = 0, tooBig = Infinity;
  const fit = () => {
    fitting = 0;
    const room = window.visualViewport || { width: window.innerWidth, height: window.innerHeight };
    const width = Math.min(room.width, document.documentElement.clientWidth) - 2 * MARGIN;
    const height = room.height - box.getBoundingClientRect().top - MARGIN;
    const [w, h] = screenSize();
    if (!(w > 0 && h > 0)) return;
    const size = term.options.fontSize;
    const fits = w <= width && h <= height;
    if (!fits) tooBig = Math.min(tooBig, size);
    let next = Math.max(4, Math.floor(size * Math.min(width / w, height / h) * 4) / 4);
    if (!fits && next >= size) next = size - 0.25;
    // Never back up to a size already seen too large.
    if (fits && next >= tooBig) next = size;
    if (next === size || checks > 20) {
      redraw();
      return;
    }
    ++checks;
    term.options.fontSize = next;
    fitting = requestAnimationFrame(fit);
  };
  const refit = () => {
    checks = 0;
    tooBig = Infinity;
    cancelAnimationFrame(fitting);
    fitting = requestAnimationFrame(fit);
  };
  refit();
  // Once the renderer has drawn its first frame, and on each resize.
  setTimeout(refit, 250);
  window.addEventListener('resize', refit);
  window.addEventListener('orientationchange', refit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', refit);

  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const ws = new WebSocket(scheme + location.host + '/ballot', 'ballot');
  ws.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();
  let opened = false, ended = false;
  ws.onopen = () => { opened = true; };
  ws.onmessage = (e) => term.write(new Uint8Array(e.data));

  // The bridge says how the ballot ended in its close frame: 4000, a ballot
  // received (its notice stays in view), anything else over the screen.
  const RECEIVED = 4000;
  const LOST = 'The connection to the ballot box was lost before your ballot was received; nothing was kept. Reload the page to start again.';
  const UNREACHED = 'The ballot box could not be reached; nothing was kept. Reload the page to try again.';
  ws.onclose = (e) => {
    ended = true;
    term.options.disableStdin = true;
    term.options.cursorBlink = false;
    document.title = 'SUNBURN ballot (ended)';
    const said = e.reason || (opened ? LOST : UNREACHED);
    if (e.code === RECEIVED) {
      const status = document.getElementById('status');
      status.textContent = said;
      status.className = 'kept';
      return;
    }
    document.getElementById('ending-text').textContent = said;
    document.getElementById('ending').hidden = false;
  };
  document.getElementById('again').addEventListener('click', () => location.reload());

  // Until the ballot ends, leaving the page asks first.
  window.addEventListener('beforeunload', (e) => {
    if (ended) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // Whatever is typed or pasted goes in messages the bridge always takes,
  // cut between characters.
  const sendBytes = (bytes) => {
    for (let at = 0; at < bytes.length && ws.readyState === WebSocket.OPEN; at += MESSAGE_MAX)
      ws.send(bytes.subarray(at, at + MESSAGE_MAX));
  };
  const sendText = (text) => {
    let piece = '', length = 0;
    for (const ch of text) {
      const n = encoder.encode(ch).length;
      if (length + n > MESSAGE_MAX) {
        sendBytes(encoder.encode(piece));
        piece = '';
        length = 0;
      }
      piece += ch;
      length += n;
    }
    if (piece) sendBytes(encoder.encode(piece));
  };
  term.onData(sendText);
  term.onBinary((text) => sendBytes(Uint8Array.from(text, (c) => c.charCodeAt(0))));

  // A tap on the screen brings up the soft keyboard.
  box.addEventListener('click', () => term.focus());
  term.focus();

  // The keys a soft keyboard lacks, sent as the terminal sends them.
  const KEY_ROW = [
    ['Esc', '\x1b'], ['Tab', '\t'], ['\u2190', 'D'], ['\u2191', 'A'], ['\u2193', 'B'], ['\u2192', 'C'],
    ['Home', 'H'], ['End', 'F'], ['Ins', '\x1b[2~'], ['Del', '\x1b[3~'],
  ];
  const keys = document.getElementById('keys');
  for (const [label, seq] of KEY_ROW) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    // Kept from taking the focus, so the soft keyboard stays up.
    b.addEventListener('pointerdown', (e) => e.preventDefault());
    b.addEventListener('click', () => {
      if (ended) return;
      const cursor = seq.length === 1 && seq >= 'A';
      sendText(cursor ? (term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + seq : seq);
      term.focus();
    });
    keys.appendChild(b);
  }
  refit();
})();
