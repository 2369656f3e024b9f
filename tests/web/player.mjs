// A player at a browser: loads the page the called game serves, in the Debian
// chromium, and plays it as the headless program is played, so that the tests
// drive both alike:
//   node player.mjs --trace FILE --screenshot-dir DIR --url URL [--page-trace off]
// Standard input carries keys as the headless program reads them (an extended
// key is 0 and its scan code), each pressed on the page as a player would; the
// page's trace is written to FILE line by line. SIGUSR1 writes the canvas as a
// PNG into DIR (a "png" event in the trace), SIGUSR2 closes the tab, SIGTERM
// closes the browser. The exit status is the game's, or 3 when the page
// failed.
import { appendFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Browser } from './browser.mjs';
import { encodePng } from './png.mjs';

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const traceFile = options.trace;
writeFileSync(traceFile, '');
const started = Date.now();
function note(event, body = '') {
  const t = ((Date.now() - started) / 1000).toFixed(6);
  appendFileSync(traceFile, `{"t":${t},"ev":"${event}"${body ? ',' + body : ''}}\n`);
}

// The PC scan codes of the letter keys, for ALT combinations.
const scanLetters = { 16: 'Q', 17: 'W', 18: 'E', 19: 'R', 20: 'T', 21: 'Y', 22: 'U', 23: 'I', 24: 'O', 25: 'P',
  30: 'A', 31: 'S', 32: 'D', 33: 'F', 34: 'G', 35: 'H', 36: 'J', 37: 'K', 38: 'L',
  44: 'Z', 45: 'X', 46: 'C', 47: 'V', 48: 'B', 49: 'N', 50: 'M' };
const shift = 8, alt = 1;
const named = { '\r': ['Enter', 'Enter'], '\b': ['Backspace', 'Backspace'], '\t': ['Tab', 'Tab'],
  '\x1b': ['Escape', 'Escape'], ' ': ['Space', ' '], '/': ['Slash', '/'], '-': ['Minus', '-'],
  '=': ['Equal', '='], '.': ['Period', '.'], ',': ['Comma', ','], ';': ['Semicolon', ';'] };
const shifted = { '+': ['Equal', '+'], ':': ['Semicolon', ':'], '?': ['Slash', '?'], '!': ['Digit1', '!'],
  '@': ['Digit2', '@'], '&': ['Digit7', '&'] };

let browser = null;
let page = null;
let ended = false;

async function pressByte(bytes, i) {
  if (bytes[i] === 0 && i + 1 < bytes.length) {
    const letter = scanLetters[bytes[i + 1]];
    if (letter) await page.press('Key' + letter, letter.toLowerCase(), alt);
    return 2;
  }
  const c = String.fromCharCode(bytes[i]);
  if (named[c]) await page.press(named[c][0], named[c][1]);
  else if (shifted[c]) await page.press(shifted[c][0], shifted[c][1], shift);
  else if (/[0-9]/.test(c)) await page.press('Digit' + c, c);
  else if (/[a-zA-Z]/.test(c)) {
    // With Caps Lock on, a capital is the key alone and a small letter needs Shift.
    const caps = (await page.evaluate('Module._tdPageLocks()')) & 1;
    const upper = c === c.toUpperCase();
    await page.press('Key' + c.toUpperCase(), c, upper !== Boolean(caps) ? shift : 0);
  }
  return 1;
}

// Keys are pressed one after the other, in the order they came.
let keys = Promise.resolve();
process.stdin.on('data', (chunk) => {
  keys = keys.then(async () => {
    for (let i = 0; i < chunk.length && page && !ended;) i += await pressByte(chunk, i);
  }).catch((e) => note('failure', `"text":${JSON.stringify('key: ' + e.message)}`));
});

async function picture() {
  // The canvas once it shows the newest picture the game has shown.
  const rgba = await page.evaluate(`(async () => {
    const refresh = () => new Promise((r) => requestAnimationFrame(r));
    for (let i = 0; i < 100 && Module._tdPageBehind(); i++) await refresh();
    await refresh();
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));
    return btoa(s);
  })()`);
  const file = join(options['screenshot-dir'], `page-${Date.now()}.png`);
  writeFileSync(file, encodePng(640, 350, Buffer.from(rgba, 'base64')));
  note('png', `"file":${JSON.stringify(file)}`);
}

async function finish(code) {
  ended = true;
  if (browser) await browser.close();
  process.exit(code);
}

process.on('SIGTERM', () => finish(143));
process.on('SIGUSR1', () => { picture().catch((e) => note('failure', `"text":${JSON.stringify(e.message)}`)); });
process.on('SIGUSR2', () => {
  const closing = page;
  page = null;
  if (closing) closing.close().then(() => note('closed')).catch(() => {});
});

try {
  browser = await Browser.launch();
  page = await browser.newPage();
  const asked = Date.now();
  // The page's trace unless asked not to (--page-trace off): a player's page
  // writes none.
  const url = new URL(options.url);
  const traced = options['page-trace'] !== 'off';
  if (traced) url.searchParams.set('trace', '');
  await page.goto(url.href);
  // What the page says before the game starts, and later what it says of the line.
  note('intro', `"text":${JSON.stringify(await page.evaluate('document.getElementById("intro").textContent'))}`);
  await page.evaluate('document.getElementById("play").click()');
  await page.waitFor('window.tankDuels.firstPicture_ms !== null', 60000, 'the first picture');
  note('page', `"firstPicture_ms":${Date.now() - asked}`);
  // The page's trace, as it comes, and what its status line says.
  let said = null;
  for (;;) {
    if (!page) {
      await new Promise((r) => setTimeout(r, 100));
      continue;
    }
    const batch = await page.evaluate(`JSON.stringify({lines: tankDuels.trace.splice(0), ended: tankDuels.ended,
      status: document.getElementById('status').textContent})`);
    const { lines, ended: end, status } = JSON.parse(batch);
    if (lines.length) appendFileSync(traceFile, lines.join('\n') + '\n');
    if (status !== said) {
      said = status;
      note('status', `"text":${JSON.stringify(status)}`);
    }
    if (end) {
      await keys;
      await finish(end.code);
    }
    // A traced page is read as it goes; an untraced one only for its end.
    await new Promise((r) => setTimeout(r, traced ? 20 : 250));
  }
} catch (e) {
  if (!ended) {
    note('failure', `"text":${JSON.stringify('page: ' + e.message)}`);
    await finish(3);
  }
}
