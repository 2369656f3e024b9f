// The page of the game in a browser: the canvas shows the game's picture, the
// page's keys go to the game, the game's notes sound as square waves, and its
// line is a WebSocket to the game that served the page. The game itself runs in
// a worker (tankduels.js); the calls below are the two sides' meeting point
// (src/host/web/page_bridge.cpp).
'use strict';

const hostName = location.host;
const lineUrl = (location.protocol === 'https:' ? 'wss://' : 'ws://') + hostName + '/line';
const canvas = document.getElementById('screen');
const statusLine = document.getElementById('status');
document.getElementById('host').textContent = hostName;

function say(text) {
  statusLine.textContent = text;
}

// What the page has seen, for whoever watches it (a test): the game's reports,
// the line's states and when the first picture was shown.
const page = { trace: [], screen: '', line: 'closed', firstPicture_ms: null, ended: null };
let traceText = '';
window.tankDuels = page;

// The speaker: one square wave at a time, each note replacing the last.
let audio = null;
let sounding = null;
function tone(frequency_hz, seconds) {
  if (!audio) return;
  if (sounding) {
    try { sounding.stop(); } catch (e) { /* already stopped */ }
    sounding = null;
  }
  if (frequency_hz <= 0 || frequency_hz > 20000) return;
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = frequency_hz;
  gain.gain.value = 0.08;
  oscillator.connect(gain).connect(audio.destination);
  oscillator.start();
  oscillator.stop(audio.currentTime + seconds);
  sounding = oscillator;
}

// The line: bytes as binary messages, the called modem's news as text lines.
let socket = null;
let wasAnswered = false;
const news = { 'TANKDUELS-MODEM RINGING': 0, 'TANKDUELS-MODEM CONNECT': 1, 'TANKDUELS-MODEM BUSY': 2,
               'TANKDUELS-MODEM NO ANSWER': 3 };
function lineNews(kind, detail) {
  Module.ccall('tdPageLineNews', null, ['number', 'string'], [kind, detail || '']);
}
function lineOpen() {
  if (socket) return;
  wasAnswered = false;
  say('Calling ' + hostName + '...');
  page.line = 'calling';
  socket = new WebSocket(lineUrl);
  socket.binaryType = 'arraybuffer';
  const mine = socket;
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') {
      const words = event.data.trim();
      const kind = news[words];
      if (kind === undefined) return;
      if (kind === 0) { page.line = 'ringing'; say('Ringing at ' + hostName + ': waiting for its player to answer.'); }
      if (kind === 1) { page.line = 'connected'; wasAnswered = true; say('Connected to ' + hostName + '. ALT+Q starts the match.'); }
      if (kind === 2) { page.line = 'busy'; say('The game at ' + hostName + ' is busy with another call. Reload the page to call again later.'); }
      if (kind === 3) { page.line = 'no answer'; say('The game at ' + hostName + ' did not answer. Reload the page to call again.'); }
      lineNews(kind, hostName);
      return;
    }
    const bytes = new Uint8Array(event.data);
    const copy = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, copy);
    Module._tdPageLineData(copy, bytes.length);
    Module._free(copy);
  };
  socket.onclose = () => {
    if (socket !== mine) return;
    socket = null;
    if (page.line !== 'busy' && page.line !== 'no answer') {
      say((wasAnswered ? 'The line to ' + hostName + ' is gone: the other side hung up.'
                       : 'Cannot reach the game at ' + hostName + ': it is gone or takes no calls.') +
          ' Reload the page to call again.');
      page.line = 'gone';
    }
    lineNews(4, 'the other side hung up');
  };
}
function lineSend(pointer, length) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(Module.HEAPU8.slice(pointer, pointer + length));
  Module._free(pointer);
}
function lineClose() {
  if (!socket) return;
  const s = socket;
  socket = null;
  page.line = 'closed';
  s.close();
}

// The picture: the newest one the game has shown, at every refresh, with the
// text cursor blinking as the old monitor's did.
const context = canvas.getContext('2d', { alpha: false });
const picture = context.createImageData(640, 350);
let info = 0;
let lastInfo = null;
let running = false;
function drawCursor(blinkOn) {
  if (!lastInfo || !lastInfo[0] || !lastInfo[1]) return;
  const [, , row, column, colour] = lastInfo;
  if (column > 80 || !blinkOn) return;
  const palette = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
  const rgb = palette[colour & 15];
  context.fillStyle = '#' + rgb.toString(16).padStart(6, '0');
  context.fillRect((column - 1) * 8, (row - 1) * 14 + 11, 8, 2);
}
let blinkShown = null;
function takePicture() {
  const pointer = Module._tdPageFrame(info);
  const blinkOn = Math.floor(performance.now() / 267) % 2 === 0;
  if (pointer) {
    picture.data.set(Module.HEAPU8.subarray(pointer, pointer + 640 * 350 * 4));
    lastInfo = Array.from(Module.HEAP32.subarray(info >> 2, (info >> 2) + 5));
    if (page.firstPicture_ms === null) {
      page.firstPicture_ms = performance.now();
      say('');
    }
  } else if (blinkOn === blinkShown || !lastInfo || !lastInfo[0] || !lastInfo[1]) {
    return;  // nothing new to show: the canvas keeps its picture
  }
  blinkShown = blinkOn;
  context.putImageData(picture, 0, 0);
  drawCursor(blinkOn);
}
// A picture is drawn at the next refresh after the game has shown one, and the
// cursor blinks on its own clock: an idle page does nothing else.
let drawPending = false;
function frameReady() {
  if (!running || drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    if (running) takePicture();
  });
}
setInterval(() => {
  if (running && lastInfo && lastInfo[0] && lastInfo[1]) frameReady();
}, 133);

// The lock states follow the computer's, as in the window: the first key seen
// brings on what is on there, and a change made while the page had no keys
// (in another window) is followed at the next key. The lock keys themselves
// toggle the game's state.
let hostLocks = null;
function pressLock(code) {
  Module.ccall('tdPageKey', 'number', ['string', 'number'], [code, 0]);
}
function followHostLocks(event) {
  if (typeof event.getModifierState !== 'function') return;
  const caps = event.getModifierState('CapsLock'), num = event.getModifierState('NumLock');
  if (event.code === 'CapsLock' || event.code === 'NumLock') {
    const which = event.code === 'CapsLock' ? 'caps' : 'num';
    if (hostLocks) hostLocks[which] = !hostLocks[which];
    return;
  }
  const game = Module._tdPageLocks();
  if (!hostLocks) {
    if (caps && !(game & 1)) pressLock('CapsLock');
    if (num && !(game & 2)) pressLock('NumLock');
  } else {
    if (caps !== hostLocks.caps) pressLock('CapsLock');
    if (num !== hostLocks.num) pressLock('NumLock');
  }
  hostLocks = { caps, num };
}

// Keys: each press by the key under the finger, with ALT, CTRL and Shift.
function keyDown(event) {
  if (!running) return;
  followHostLocks(event);
  const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
  if (Module.ccall('tdPageKey', 'number', ['string', 'number'], [event.code, modifiers])) event.preventDefault();
}

var Module = {
  // The game writes its trace for the page only when the address asks for it
  // ("?trace"), as a test does.
  tdTracing: new URLSearchParams(location.search).has('trace'),
  tdTone: tone,
  tdFrameReady: () => frameReady(),
  tdLineOpen: lineOpen,
  tdLineSend: lineSend,
  tdLineClose: lineClose,
  // The game's trace, a line per event; the text screen's latest is kept apart.
  tdTrace: (pointer, length) => {
    traceText += new TextDecoder().decode(Module.HEAPU8.slice(pointer, pointer + length));
    Module._free(pointer);
    for (let end; (end = traceText.indexOf('\n')) >= 0;) {
      const line = traceText.slice(0, end);
      traceText = traceText.slice(end + 1);
      page.trace.push(line);
      if (line.includes('"ev":"screen"')) page.screen = JSON.parse(line).text.join('\n');
    }
  },
  tdGameEnded: (code, failure) => {
    takePicture();
    running = false;
    page.ended = { code, failure };
    say(failure ? 'The game stopped: ' + failure : 'The game has ended. Reload the page to play again.');
  },
  onRuntimeInitialized: () => {
    info = Module._malloc(5 * 4);
    running = true;
    frameReady();
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

function start() {
  document.getElementById('intro').hidden = true;
  canvas.hidden = false;
  canvas.focus();
  try { audio = new AudioContext(); } catch (e) { audio = null; }
  if (typeof SharedArrayBuffer === 'undefined') {
    say('This browser cannot run the game here: it lacks shared memory for its worker.');
    return;
  }
  say('Loading the game...');
  const script = document.createElement('script');
  script.src = 'tankduels.js';
  document.body.appendChild(script);
}
document.getElementById('play').addEventListener('click', start);
canvas.addEventListener('keydown', keyDown);
window.addEventListener('keydown', (event) => { if (running && document.activeElement !== canvas) keyDown(event); });
