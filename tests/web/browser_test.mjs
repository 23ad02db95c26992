// The voting page in a real browser: Debian's chromium, headless, driven
// by playwright-core. A whole ballot is cast with the keyboard at a
// desktop's 1280 x 800, editing keys and a 20,000-character paste included,
// and checked byte for byte in the spool with its receipt; the opening page
// and a form are compared with ansilove's rendering of the same pages. On a
// phone's 390 x 844, turned and back, the whole form shows and the page's
// own key row types. Every other ending is read from the page, and a
// reload mid-ballot asks first. Screenshots and the comparison are left in
// ARTEFACTS.
//
//   node browser_test.mjs SERVE PREVIEW NODE_MODULES ARTEFACTS
import { spawn, execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [serveExe, previewExe, modulesDir, artefacts] = process.argv.slice(2);
const { chromium } = await import(path.join(modulesDir, 'playwright-core', 'index.mjs'));
const WAIT_MS = 15000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A cell of the page differs from ansilove's when its two colours differ
// (or it has a glyph in one and none in the other). Fonts differ (ansilove draws the VGA's 8 x 16 bitmap font, the
// browser an outline font in a 9 x 19 cell, smoothed), so the glyphs'
// shapes are not compared, only their colours; a glyph counts when one
// pixel stands out from the background by INK_DISTANCE (the sum over red,
// green and blue). Thin marks (a dot, a comma) may stay under that when
// an outline font smooths them, and the cursor shows in one cell: that is
// the tolerance, 1 per cent of the cells. A wrong colour, a lost glyph
// or a shifted row shows in tens of cells and more.
const INK_DISTANCE = 160;
const MAX_DIFFERING_CELLS = 0.01;

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {}
  }
  throw new Error(`${name} is not on PATH (tools/install-deps.sh test installs it)`);
}

function startServe(ballots, settings = '') {
  const args = ['--listen', '127.0.0.1:0', '--ballots', ballots];
  if (settings) {
    const file = path.join(path.dirname(ballots), `web-${crypto.randomUUID()}.conf`);
    fs.writeFileSync(file, settings);
    args.push('--settings', file);
  }
  const child = spawn(serveExe, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const port = new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      log += d;
      const m = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`serve ended, status ${code}: ${log}`)));
  });
  return { child, port, log: () => log };
}

// The pages as the program paints them, as cell dumps, and ansilove's PNGs.
function pageDumps() {
  const dir = path.join(artefacts, 'pages');
  fs.mkdirSync(dir, { recursive: true });
  execFileSync(previewExe, ['--shown', dir]);
  return dir;
}

function readDump(dir, name) {
  return fs.readFileSync(path.join(dir, `${name}.bin`));
}

// Whether the screen's rows hold the page's letters and digits where the
// page has them (the rest is art, checked by the screenshots).
function showsPage(rows, dump) {
  let seen = 0;
  for (let y = 0; y < 25; ++y)
    for (let x = 0; x < 80; ++x) {
      const ch = String.fromCharCode(dump[2 * (y * 80 + x)]);
      if (!/[A-Za-z0-9]/.test(ch)) continue;
      if ((rows[y] || '')[x] !== ch) return false;
      ++seen;
    }
  return seen > 0;
}

const browser = await chromium.launch({
  executablePath: findOnPath('chromium'),
  // WebGL without a GPU, for the renderer that draws block and box glyphs.
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ballot-browser-'));
const ballots = path.join(tmp, 'ballots');
fs.mkdirSync(ballots);
fs.mkdirSync(artefacts, { recursive: true });
const serves = [];
const serveFor = (settings = '', dir = ballots) => {
  const s = startServe(dir, settings);
  serves.push(s);
  return s;
};
const dumps = pageDumps();

// The renderer's canvas alone: 80 x 25 cells, nothing around them.
const canvasBox = (page) =>
  page.evaluate(() => {
    const r = document.querySelector('.xterm-screen canvas').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });

// A page with the ballot in it, and the voter's ways with it.
async function open(port, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  page.on('request', (r) => {
    if (!r.url().startsWith(`http://127.0.0.1:${port}/`) && !r.url().startsWith(`ws://127.0.0.1:${port}/`))
      errors.push(`outside request: ${r.url()}`);
  });
  await page.goto(`http://127.0.0.1:${port}/`);
  const screen = () =>
    page.evaluate(() => {
      const b = window.ballotTerminal.buffer.active;
      const rows = [];
      for (let y = 0; y < 25; ++y) rows.push(b.getLine(y).translateToString(true));
      return { rows, cursor: [b.cursorY, b.cursorX] };
    });
  const waitFor = async (what, holds) => {
    const end = Date.now() + WAIT_MS;
    for (;;) {
      const s = await screen();
      if (holds(s)) return s;
      if (Date.now() > end) throw new Error(`waiting for ${what}; the screen:\n${s.rows.join('\n')}`);
      await sleep(30);
    }
  };
  const key = (k) => page.keyboard.press(k);
  const type = (t) => page.keyboard.type(t);
  const v = {
    page, context, errors, screen, waitFor, key, type,
    waitPage: (name) => waitFor(name, (s) => showsPage(s.rows, readDump(dumps, name))),
    waitCursor: (what, row, col) => waitFor(what, (s) => s.cursor[0] === row && s.cursor[1] === col),
    // Keys by name, and text as "t:" and the text.
    keys: async (list) => {
      for (const k of list) await (k.startsWith('t:') ? type(k.slice(2)) : key(k));
    },
    // What the page says over the screen when the ballot ends.
    ending: async () => {
      const end = Date.now() + WAIT_MS;
      for (;;) {
        const text = await page.evaluate(() => {
          const e = document.getElementById('ending');
          return e.hidden ? null : document.getElementById('ending-text').textContent;
        });
        if (text !== null) return text;
        if (Date.now() > end) throw new Error(`no ending shown; the screen:\n${(await screen()).rows.join('\n')}`);
        await sleep(50);
      }
    },
    // The whole screen inside the window, every column on it.
    // The page fits a frame at a time (cells are whole device pixels, so a
    // first size may be a pixel too large): given a second to settle.
    fitsWindow: async (what) => {
      const view = page.viewportSize();
      const inside = (b) => b.x >= 0 && b.y >= 0 && b.x + b.width <= view.width + 0.5 && b.y + b.height <= view.height + 0.5;
      let box = await canvasBox(page);
      for (const end = Date.now() + 1000; !inside(box) && Date.now() < end; box = await canvasBox(page)) await sleep(50);
      assert.ok(inside(box), `${what}: the screen ${JSON.stringify(box)} is not inside the ${view.width} x ${view.height} window`);
      return box;
    },
    // From the title page to the first field of form 1, Zoe's handle typed.
    toFirstForm: async (pageKey = (k) => key(k)) => {
      await v.waitPage('OPEN');
      await key('x');
      await v.waitPage('INTRO');
      await key('Space');
      await v.waitCursor('the handle field', 12, 34);
      await type('Zoe');
      await key('Enter');
      await v.waitPage('TOPICS1');
      await pageKey('ArrowDown');
      await v.waitPage('TOPICS2');
      await key('Enter');
      await v.waitPage('DISCLAIMER');
      await key('Space');
      await v.waitPage('_1A');
      await key('Space');
      await v.waitPage('_1B');
      await v.waitCursor('the first field of form 1', 6, 6);
    },
  };
  return v;
}

// A paste as the browser delivers one: a paste event on the terminal's input.
const paste = (page, text) =>
  page.evaluate((t) => {
    const dt = new DataTransfer();
    dt.setData('text/plain', t);
    document.querySelector('.xterm-helper-textarea').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, text);

// The bridge behind a TCP relay of the test's own, which can cut every
// connection without a word, as a dropped line does.
async function relayed(dir) {
  const sockets = [];
  let target = 0;
  const relay = net.createServer((c) => {
    const u = net.connect(target, '127.0.0.1');
    for (const x of [c, u]) {
      x.on('error', () => {});
      sockets.push(x);
    }
    c.pipe(u);
    u.pipe(c);
  });
  await new Promise((r) => relay.listen(0, '127.0.0.1', r));
  relay.unref();
  const port = relay.address().port;
  const s = serveFor(`origins = http://127.0.0.1:${port}\n`, dir);
  target = await s.port;
  return { port: Promise.resolve(port), child: s.child, cut: () => sockets.forEach((x) => x.destroy()) };
}

const wsOpen = (page) => page.evaluate(() => !document.title.includes('ended'));

// Each screenshot against ansilove's PNG of the same page.
const comparison = {};
const compare = async (page, name) => {
  // The renderer draws on its next frame after the last byte, later on a
  // busy machine: the same picture twice in a row is the page drawn.
  let shot = null;
  for (let tries = 0; tries < 20; ++tries) {
    await sleep(150);
    const next = await page.screenshot({ clip: await canvasBox(page) });
    if (shot !== null && next.equals(shot)) break;
    shot = next;
  }
  fs.writeFileSync(path.join(artefacts, `${name}.browser.png`), shot);
  const ref = path.join(artefacts, `${name}.ansilove.png`);
  execFileSync('ansilove', ['-q', '-c', '80', '-o', ref, path.join(dumps, `${name}.bin`)]);
  const result = await page.evaluate(
    async ({ a, b, share }) => {
      const load = async (b64) => {
        const img = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'image/png' }));
        const c = new OffscreenCanvas(img.width, img.height);
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, img.width, img.height);
      };
      const pal = Object.values(CGA_THEME).slice(0, 16).map((h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)));
      // Each cell as its background (the palette colour most of it shows)
      // and its foreground (the palette colour nearest to the pixel that
      // stands out most from the background: a glyph's solid core, which
      // every font has; smoothed edges are never the farthest).
      const dist = (p, d, o) => Math.abs(p[0] - d[o]) + Math.abs(p[1] - d[o + 1]) + Math.abs(p[2] - d[o + 2]);
      const cells = (im) => {
        const out = [];
        const cw = im.width / 80, ch = im.height / 25;
        for (let y = 0; y < 25; ++y)
          for (let x = 0; x < 80; ++x) {
            const count = new Array(16).fill(0);
            const px = [];
            for (let py = Math.floor(y * ch); py < Math.floor((y + 1) * ch); ++py)
              for (let qx = Math.floor(x * cw); qx < Math.floor((x + 1) * cw); ++qx) {
                const o = 4 * (py * im.width + qx);
                px.push(o);
                const k = pal.findIndex((p) => dist(p, im.data, o) < 24);
                if (k >= 0) ++count[k];
              }
            const bg = count.indexOf(Math.max(...count));
            let far = -1, farthest = 0;
            for (const o of px) {
              const d = dist(pal[bg], im.data, o);
              if (d > farthest) [far, farthest] = [o, d];
            }
            let fg = '-';
            if (farthest >= share) {
              const ds = pal.map((p) => dist(p, im.data, far));
              fg = ds.indexOf(Math.min(...ds));
            }
            // As a pair without order: a half block is half of each.
            out.push(fg === '-' || fg === bg ? `${bg}` : [bg, fg].sort((m, n) => m - n).join('+'));
          }
        return out;
      };
      const ca = cells(await load(a)), cb = cells(await load(b));
      const differing = [];
      for (let i = 0; i < ca.length; ++i) if (ca[i] !== cb[i]) differing.push(`${Math.floor(i / 80)},${i % 80}: ${ca[i]} / ${cb[i]}`);
      return { differing };
    },
    { a: shot.toString('base64'), b: fs.readFileSync(ref).toString('base64'), share: INK_DISTANCE },
  );
  comparison[name] = { differing_cells: result.differing.length, of: 2000, cells: result.differing };
  fs.writeFileSync(path.join(artefacts, 'comparison.json'), JSON.stringify(comparison, null, 1));
  console.log(`${name}: ${result.differing.length} of 2000 cells differ from ansilove's rendering`);
  assert.ok(result.differing.length <= MAX_DIFFERING_CELLS * 2000, `${name} differs: ${result.differing.slice(0, 20).join('; ')}`);
};


try {
  const serve = serveFor();
  const port = await serve.port;

  // The desktop: a whole ballot, the screen filling the window.
  const d = await open(port);
  const { page } = d;
  const began = Date.now();
  assert.equal(await page.title(), 'SUNBURN ballot');
  assert.ok(await page.evaluate(() => !!document.querySelector('.xterm-screen canvas')), 'the WebGL renderer draws');
  await d.waitPage('OPEN');
  const desk = await d.fitsWindow('the desktop');
  assert.ok(desk.width >= 0.9 * 1280 || desk.height >= 0.85 * 800, `the screen ${JSON.stringify(desk)} does not fill the window`);
  await compare(page, 'OPEN');
  await d.key('x');
  await d.waitPage('INTRO');
  await d.key('Space');

  // The handle, edited: "oey", Backspace, Home, Ins, "Z", End, Enter.
  await d.waitCursor('the handle field', 12, 34);
  await d.keys(['t:oey', 'Backspace', 'Home', 'Insert', 't:Z']);
  await d.waitFor('the handle Zoe', (s) => s.rows[12].includes('[Zoe......]'));
  await d.keys(['End', 'Enter']);

  // The category pages, turned back and forth, then the warning.
  const pages = [['TOPICS1', 'ArrowDown'], ['TOPICS2', 'PageUp'], ['TOPICS1', 'Enter'], ['TOPICS2', 'Enter'], ['DISCLAIMER', 'Space']];
  for (const [name, k] of pages) {
    await d.waitPage(name);
    await d.key(k);
  }

  // Each answer: how it is typed, what the field keeps.
  const PASTED = 20000;
  const answers = (s) => {
    const a = [];
    for (let i = 0; i < 10; ++i) a.push({ keys: [`t:s${s}n${i}`, 'Enter'], kept: Buffer.from(`s${s}n${i}`) });
    if (s === 1) {
      a[0] = { keys: ['t:Cobalt Jakc', 'Backspace', 'Backspace', 't:ck', 'Enter'], kept: Buffer.from('Cobalt Jack') };
      a[1] = { keys: ['t:junk', 'Control+x', 't:Real', 'Enter'], kept: Buffer.from('Real') };
      a[2] = { keys: ['t:Mothh', 'ArrowLeft', 'Delete', 'Enter'], kept: Buffer.from('Moth') };
      a[3] = { keys: ['Enter'], kept: Buffer.alloc(0) };
      a[4] = { keys: ['t:Lumen', 'Home', 'Enter'], kept: Buffer.from('Lumen') };
      a[5] = { keys: ['t:yx', 'Home', 'Insert', 't:Pyx', 'Insert', 'End', 't:is', 'Enter'], kept: Buffer.from('Pyxyxis') };
      a[6] = { keys: ['t:Café', 'Enter'], kept: Buffer.from([0x43, 0x61, 0x66, 0x82]) };  // stored in code page 437
      a[7] = { keys: ['t:' + 'w'.repeat(40), 'Enter'], kept: Buffer.from('w'.repeat(31)) };
    }
    // A paste far past the message limit: the field keeps its 31 and the
    // ballot goes on.
    if (s === 2) a[0] = { paste: 'p'.repeat(PASTED), keys: ['Enter'], kept: Buffer.from('p'.repeat(31)) };
    return a;
  };
  const expected = [Buffer.from('MIRQ')];
  for (let s = 1; s <= 5; ++s) {
    await d.waitPage(`_${s}A`);
    await d.key('Space');
    await d.waitPage(`_${s}B`);
    await d.waitCursor(`the first field of form ${s}`, 6, 6);
    if (s === 1) {
      await compare(page, '_1B');
      await page.screenshot({ path: path.join(artefacts, 'desktop-1280x800.png') });
    }
    const list = answers(s);
    for (let i = 0; i < list.length; ++i) {
      if (list[i].paste) {
        await paste(page, list[i].paste);
        await d.waitFor('the paste in the field', (sc) => sc.rows[6].includes('p'.repeat(31)));
        await sleep(300);
        assert.ok(await wsOpen(page), 'the paste ended the ballot');
      }
      await d.keys(list[i].keys);
      if (i < 9) await d.waitCursor(`field ${i + 2} of form ${s}`, 6 + ((i + 1) % 5), i + 1 < 5 ? 6 : 46);
      const field = Buffer.alloc(81);
      list[i].kept.copy(field);
      expected.push(field);
    }
  }

  await d.waitFor('the save', (s) => s.rows.some((r) => r.includes('Press a key')));
  await d.key('Space');
  for (const name of ['MEMLIST', 'THANKS', 'CLOSE']) {
    await d.waitPage(name);
    await d.key('Space');
  }
  await d.waitFor('the ballot to end', (s) => s.rows.some((r) => r.includes('Zoe.DAT')));
  for (const end = Date.now() + WAIT_MS; !serve.log().includes('outcome=ballot received '); await sleep(50))
    assert.ok(Date.now() < end, `no end in the log: ${serve.log()}`);
  for (const end = Date.now() + WAIT_MS; (await page.title()) !== 'SUNBURN ballot (ended)'; await sleep(50))
    assert.ok(Date.now() < end, 'the page never ended');

  // The spool holds the ballot under a name of its own, and its receipt.
  const files = fs.readdirSync(ballots).sort();
  assert.equal(files.length, 2, `a ballot and its receipt: ${files}`);
  const [dat, txt] = files;
  assert.match(dat, /^\d{8}T\d{6}Z\.[^.]+\.\d+\.Zoe\.DAT$/);
  assert.equal(txt, dat.replace(/\.DAT$/, '.txt'));
  assert.ok(serve.log().includes(`outcome=ballot received ${dat}\n`), serve.log());
  const ballot = fs.readFileSync(path.join(ballots, dat));
  assert.deepEqual(ballot, Buffer.concat(expected));
  const sha = crypto.createHash('sha256').update(ballot).digest('hex');
  const receipt = fs.readFileSync(path.join(ballots, txt), 'utf8');
  const iso = '(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)';
  const m = new RegExp(
    `^handle = Zoe\nfile_name = Zoe\\.DAT\nremote = 127\\.0\\.0\\.1\nstarted = ${iso}\nended = ${iso}\n` +
      `version = \\S+\nsha256 = ${sha}\n$`,
  ).exec(receipt);
  assert.ok(m, `the receipt:\n${receipt}`);
  assert.ok(m[1] <= m[2] && Date.parse(m[1]) >= began - 1000 && Date.parse(m[2]) <= Date.now(), receipt);
  // The closing notice gives the receipt code: the checksum's first eight;
  // it stays in view, and the page above it says the ballot is in.
  await page.screenshot({ path: path.join(artefacts, 'notice.browser.png'), clip: await canvasBox(page) });
  await page.screenshot({ path: path.join(artefacts, 'received-1280x800.png') });
  const last = await d.screen();
  assert.ok(last.rows.some((r) => r.includes(`receipt code ${sha.slice(0, 8)}`)), last.rows.join('\n'));
  assert.equal(await page.evaluate(() => document.getElementById('ending').hidden), true, 'the notice is covered');
  assert.equal(await page.textContent('#status'), `Your ballot was received, receipt code ${sha.slice(0, 8)}. You may close this page.`);
  assert.deepEqual(d.errors, []);
  console.log(`ballot ${dat}: 4054 bytes as typed, receipt ${sha.slice(0, 8)}`);
  await d.context.close();

  // A phone, upright: all 80 columns of a form on the screen, the page's
  // key row turning the category page; then on its side and back.
  const phone = await open(port, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const tapKey = (label) => phone.page.tap(`#keys button:text-is("${label}")`);
  assert.ok(await phone.page.isVisible('#turn'), 'no suggestion to turn the phone');
  assert.ok(await phone.page.isVisible('#keys'), 'no key row on a touch screen');
  await phone.toFirstForm((k) => tapKey({ ArrowDown: '\u2193' }[k]));
  await phone.fitsWindow('the phone upright');
  await phone.keys(['t:s1n0', 'Enter', 't:s1n1', 'Enter', 't:s1n2', 'Enter', 't:s1n3', 'Enter', 't:s1n4', 'Enter']);
  await phone.waitCursor('the right column', 6, 46);
  await phone.page.screenshot({ path: path.join(artefacts, 'phone-390x844.png') });
  await phone.page.setViewportSize({ width: 844, height: 390 });
  await sleep(500);
  assert.ok(!(await phone.page.isVisible('#turn')), 'still asked to turn the phone on its side');
  await phone.fitsWindow('the phone on its side');
  await phone.page.screenshot({ path: path.join(artefacts, 'phone-844x390.png') });
  await phone.page.setViewportSize({ width: 390, height: 844 });
  await sleep(500);
  await phone.fitsWindow('the phone upright again');
  // Esc from the key row: the ballot ends with nothing kept, and says so.
  await tapKey('Esc');
  assert.match(await phone.ending(), /^The ballot ended with Esc; nothing was kept\. Reload the page to start again\.$/);
  await phone.page.screenshot({ path: path.join(artefacts, 'ending-esc-390x844.png') });
  assert.deepEqual(phone.errors, []);
  await phone.context.close();

  // A reload mid-ballot asks first; dismissed, the ballot runs on.
  const r = await open(port);
  await r.waitPage('OPEN');
  await r.key('x');
  await r.waitPage('INTRO');
  let asked = null;
  r.page.once('dialog', (dialog) => {
    asked = dialog.type();
    dialog.dismiss();
  });
  await r.page.reload({ timeout: 3000 }).catch(() => {});
  assert.equal(asked, 'beforeunload', 'a reload mid-ballot did not ask');
  assert.ok(await wsOpen(r.page), 'the ballot ended though the reload was refused');
  await r.context.close();

  // Every other ending, read from the page.
  const started = async (port) => {
    const v = await open(port);
    await v.waitPage('OPEN');
    return v;
  };
  // A second visitor turned away while the first votes.
  const second = async (s) => {
    const first = await started(await s.port);
    const v = await open(await s.port);
    v.others = [first];
    return v;
  };
  const endings = [
    { what: 'idle', settings: 'idle_timeout = 2\n', run: async (s) => started(await s.port),
      says: 'Closed after too long without a key; nothing was kept. Reload the page to start again.' },
    { what: 'cap', settings: 'max_voters = 1\n', run: second,
      says: 'The ballot box is busy; nothing was kept. Try again in a minute.' },
    { what: 'refused', settings: 'max_per_address = 1\n', run: second,
      says: 'Too many ballots are open from your address; finish one first. Nothing was kept.' },
    { what: 'stopped', run: async (s) => {
        const v = await started(await s.port);
        s.child.kill('SIGTERM');
        return v;
      },
      says: 'The ballot box was shut down; nothing was kept. Reload the page later to start again.' },
    { what: 'dropped', relay: true, run: async (s) => {
        const v = await started(await s.port);
        s.cut();
        return v;
      },
      says: 'The connection to the ballot box was lost before your ballot was received; nothing was kept. Reload the page to start again.' },
  ];
  for (const e of endings) {
    const dir = fs.mkdtempSync(path.join(tmp, 'spool-'));
    const s = e.relay ? await relayed(dir) : serveFor(e.settings || '', dir);
    const v = await e.run(s);
    const said = await v.ending();
    await v.page.screenshot({ path: path.join(artefacts, `ending-${e.what}.png`) });
    assert.equal(said, e.says, e.what);
    console.log(`${e.what}: "${said}"`);
    for (const o of [v, ...(v.others || [])]) await o.context.close();
  }
} finally {
  await browser.close();
  for (const s of serves) s.child.kill('SIGTERM');
  if (!process.env.KEEP) fs.rmSync(tmp, { recursive: true, force: true });
  else console.log(tmp);
}
