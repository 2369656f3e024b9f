// A headless browser driven through its DevTools protocol over a pipe: the
// Debian chromium the tests run against, with nothing fetched from outside.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(dir || '.', name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch (e) { /* not here */ }
    }
  }
  return null;
}

export class Browser {
  static async launch() {
    const binary = findChromium();
    if (!binary) throw new Error('no chromium on PATH');
    const profile = mkdtempSync(join(tmpdir(), 'tankduels-chromium-'));
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-extensions', '--mute-audio',
      '--autoplay-policy=no-user-gesture-required', '--remote-debugging-pipe',
      `--user-data-dir=${profile}`, 'about:blank'];
    // Chromium's sandbox refuses to start as root; only then is it turned off.
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    // A process group of its own, so that its helpers go with it.
    const child = spawn(binary, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    child.stderr.on('data', () => {});
    // Should this program be killed outright, the browser and its profile go too.
    spawn('sh', ['-c', 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; kill -9 -"$2" 2>/dev/null; sleep 1; rm -rf "$3"',
      'watchdog', String(process.pid), String(child.pid), profile], { stdio: 'ignore', detached: true }).unref();
    const browser = new Browser(child, profile);
    await browser.send('Target.setDiscoverTargets', { discover: true });
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.exited = new Promise((resolve) => child.on('exit', resolve));
    child.stdio[4].on('data', (chunk) => this.receive(chunk));
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (let end; (end = this.buffer.indexOf(0)) >= 0;) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id && this.waiting.has(message.id)) {
        const { resolve, reject } = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch (e) { /* gone */ }
    try { process.kill(-this.child.pid, 'SIGKILL'); } catch (e) { /* gone already */ }
    await this.exited;
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }
}

export class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled')
        this.console.push(message.params.args.map((a) => a.value).join(' '));
      if (message.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + JSON.stringify(message.params.exceptionDetails));
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async goto(url) {
    await this.send('Page.navigate', { url });
    await this.waitFor('document.readyState === "complete"', 20000);
  }

  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) throw new Error('in the page: ' + JSON.stringify(result.exceptionDetails));
    return result.result.value;
  }

  // Waits until `expression` is true in the page, at most `timeout_ms`.
  async waitFor(expression, timeout_ms, what = expression) {
    const until = Date.now() + timeout_ms;
    for (;;) {
      let value = false;
      try { value = await this.evaluate(expression); } catch (e) { /* the page is loading */ }
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}\n${this.console.slice(-20).join('\n')}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // One key press as a player makes it: `code` names the physical key
  // ("KeyQ", "Digit8", "Enter"), modifiers as the protocol counts them
  // (1 Alt, 2 Ctrl, 8 Shift).
  async press(code, key, modifiers = 0) {
    const base = { code, key, modifiers, windowsVirtualKeyCode: virtualKey(code) };
    await this.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...base });
    if (key.length === 1 && !(modifiers & 3)) await this.send('Input.dispatchKeyEvent', { type: 'char', text: key, ...base });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
  }

  // Types text of letters, digits, blanks and Enter ("\r").
  async type(text) {
    for (const c of text) {
      if (c === '\r') await this.press('Enter', 'Enter');
      else if (c === ' ') await this.press('Space', ' ');
      else if (/[0-9]/.test(c)) await this.press('Digit' + c, c);
      else if (/[a-z]/.test(c)) await this.press('Key' + c.toUpperCase(), c);
      else if (/[A-Z]/.test(c)) await this.press('Key' + c, c, 8);
      else if (c === '/') await this.press('Slash', '/');
      else throw new Error('cannot type ' + c);
    }
  }

  async close() {
    await this.browser.send('Target.closeTarget', { targetId: this.targetId });
  }
}

function virtualKey(code) {
  if (/^Key[A-Z]$/.test(code)) return code.charCodeAt(3);
  if (/^Digit[0-9]$/.test(code)) return code.charCodeAt(5);
  if (/^Numpad[0-9]$/.test(code)) return 96 + Number(code[6]);
  return { Enter: 13, Space: 32, Slash: 191, Escape: 27, Backspace: 8, Tab: 9 }[code] || 0;
}
