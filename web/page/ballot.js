// One terminal of the PC's 80 x 25, connected to one ballot on the server.
// Bytes pass both ways unchanged: the ballot draws, the keyboard answers.
(function () {
  'use strict';
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    // Block and box glyphs drawn by the emulator, so the art joins up
    // whatever font is installed.
    customGlyphs: true,
    fontFamily: '"Px437 IBM VGA 8x16", "Perfect DOS VGA 437", "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 16,
    lineHeight: 1,
    letterSpacing: 0,
    theme: CGA_THEME,
    drawBoldTextInBrightColors: true,
    minimumContrastRatio: 1,
  });
  term.open(document.getElementById('terminal'));
  // customGlyphs needs a canvas renderer; without WebGL the font draws them.
  try {
    const webgl = new WebglAddon.WebglAddon();
    // A lost GPU context falls back to the font rather than a blank screen.
    webgl.onContextLoss(() => webgl.dispose());
    term.loadAddon(webgl);
  } catch (e) {
    console.warn('WebGL renderer unavailable:', e);
  }
  term.focus();
  // The page's own browser test reads the screen through this.
  window.ballotTerminal = term;

  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const ws = new WebSocket(scheme + location.host + '/ballot', 'ballot');
  ws.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();
  ws.onmessage = (e) => term.write(new Uint8Array(e.data));
  ws.onclose = () => {
    term.options.disableStdin = true;
    term.options.cursorBlink = false;
    document.title = 'SUNBURN ballot (ended)';
  };
  const send = (bytes) => {
    if (ws.readyState === WebSocket.OPEN) ws.send(bytes);
  };
  term.onData((text) => send(encoder.encode(text)));
  term.onBinary((text) => send(Uint8Array.from(text, (c) => c.charCodeAt(0))));
})();
