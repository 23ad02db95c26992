// The voting page in a real browser: Debian's chromium, headless, driven
// by playwright-core. A whole ballot is cast with the keyboard, editing
// keys included, and checked byte for byte in the spool with its receipt; the
// opening page and a form are compared with ansilove's rendering of the
// same pages. Screenshots and the comparison are left in ARTEFACTS.
//
//   node browser_test.mjs SERVE PREVIEW NODE_MODULES ARTEFACTS
import { spawn, execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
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

function startServe(ballots) {
  const child = spawn(serveExe, ['--listen', '127.0.0.1:0', '--ballots', ballots], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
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
const serve = startServe(ballots);
const dumps = pageDumps();

try {
  const port = await serve.port;
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  page.on('request', (r) => {
    if (!r.url().startsWith(`http://127.0.0.1:${port}/`) && !r.url().startsWith(`ws://127.0.0.1:${port}/`))
      errors.push(`outside request: ${r.url()}`);
  });
  const began = Date.now();
  await page.goto(`http://127.0.0.1:${port}/`);
  assert.equal(await page.title(), 'SUNBURN ballot');
  assert.ok(await page.evaluate(() => !!document.querySelector('.xterm-screen canvas')), 'the WebGL renderer draws');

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
  const waitPage = (name) => waitFor(name, (s) => showsPage(s.rows, readDump(dumps, name)));
  const waitCursor = (what, row, col) => waitFor(what, (s) => s.cursor[0] === row && s.cursor[1] === col);
  const key = (k) => page.keyboard.press(k);
  const type = (t) => page.keyboard.type(t);
  // Keys by name, and text as "t:" and the text.
  const keys = async (list) => {
    for (const k of list) await (k.startsWith('t:') ? type(k.slice(2)) : key(k));
  };

  // The renderer's canvas alone: 80 x 25 cells, nothing around them.
  const canvasBox = () =>
    page.evaluate(() => {
      const r = document.querySelector('.xterm-screen canvas').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });

  // Each screenshot against ansilove's PNG of the same page.
  const comparison = {};
  const compare = async (name) => {
    await sleep(300);  // the renderer's frame after the last byte
    const shot = await page.screenshot({ clip: await canvasBox() });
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

  await waitPage('OPEN');
  await compare('OPEN');
  await key('x');
  await waitPage('INTRO');
  await key('Space');

  // The handle, edited: "oey", Backspace, Home, Ins, "Z", End, Enter.
  await waitCursor('the handle field', 12, 34);
  await keys(['t:oey', 'Backspace', 'Home', 'Insert', 't:Z']);
  await waitFor('the handle Zoe', (s) => s.rows[12].includes('[Zoe......]'));
  await keys(['End', 'Enter']);

  // The category pages, turned back and forth, then the warning.
  const pages = [['TOPICS1', 'ArrowDown'], ['TOPICS2', 'PageUp'], ['TOPICS1', 'Enter'], ['TOPICS2', 'Enter'], ['DISCLAIMER', 'Space']];
  for (const [name, k] of pages) {
    await waitPage(name);
    await key(k);
  }

  // Each answer: how it is typed, what the field keeps.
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
    return a;
  };
  const expected = [Buffer.from('MIRQ')];
  for (let s = 1; s <= 5; ++s) {
    await waitPage(`_${s}A`);
    await key('Space');
    await waitPage(`_${s}B`);
    await waitCursor(`the first field of form ${s}`, 6, 6);
    if (s === 1) await compare('_1B');
    const list = answers(s);
    for (let i = 0; i < list.length; ++i) {
      await keys(list[i].keys);
      if (i < 9) await waitCursor(`field ${i + 2} of form ${s}`, 6 + ((i + 1) % 5), i + 1 < 5 ? 6 : 46);
      const field = Buffer.alloc(81);
      list[i].kept.copy(field);
      expected.push(field);
    }
  }

  await waitFor('the save', (s) => s.rows.some((r) => r.includes('Press a key')));
  await key('Space');
  for (const name of ['MEMLIST', 'THANKS', 'CLOSE']) {
    await waitPage(name);
    await key('Space');
  }
  await waitFor('the ballot to end', (s) => s.rows.some((r) => r.includes('Zoe.DAT')));
  for (const end = Date.now() + WAIT_MS; !serve.log().includes('outcome=ballot ended, status 0'); await sleep(50))
    assert.ok(Date.now() < end, `no end in the log: ${serve.log()}`);
  assert.equal(await page.title(), 'SUNBURN ballot (ended)');

  // The spool holds the ballot under a name of its own, and its receipt.
  const files = fs.readdirSync(ballots).sort();
  assert.equal(files.length, 2, `a ballot and its receipt: ${files}`);
  const [dat, txt] = files;
  assert.match(dat, /^\d{8}T\d{6}Z\.[^.]+\.\d+\.Zoe\.DAT$/);
  assert.equal(txt, dat.replace(/\.DAT$/, '.txt'));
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
  // The closing notice gives the receipt code: the checksum's first eight.
  await page.screenshot({ path: path.join(artefacts, 'notice.browser.png'), clip: await canvasBox() });
  const last = await screen();
  assert.ok(last.rows.some((r) => r.includes(`receipt code ${sha.slice(0, 8)}`)), last.rows.join('\n'));
  assert.deepEqual(errors, []);
  console.log(`ballot ${dat}: 4054 bytes as typed, receipt ${sha.slice(0, 8)}`);
} finally {
  await browser.close();
  serve.child.kill('SIGTERM');
  if (!process.env.KEEP) fs.rmSync(tmp, { recursive: true, force: true });
  else console.log(tmp);
}
