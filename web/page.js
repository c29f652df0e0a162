// The page around the program: the terminal widget shows the text screen and takes the keys,
// the canvas shows the graph, and each run of the program is a fresh instance of the module, so
// a new run starts from the module's initial memory as a new process would.
const TerminalWidget = globalThis.Terminal ?? (await import("./xterm.mjs")).Terminal;

// The PC's 16 colours; the renderer sends them as the 16 ANSI colours.
const vga = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500",
             "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff",
             "#ffff55", "#ffffff"];
const theme = {
  background: vga[0], foreground: vga[7], cursor: vga[7], cursorAccent: vga[0],
  black: vga[0], red: vga[4], green: vga[2], yellow: vga[6], blue: vga[1], magenta: vga[5],
  cyan: vga[3], white: vga[7], brightBlack: vga[8], brightRed: vga[12], brightGreen: vga[10],
  brightYellow: vga[14], brightBlue: vga[9], brightMagenta: vga[13], brightCyan: vga[11],
  brightWhite: vga[15],
};

const screenElement = document.getElementById("screen");
const canvas = document.getElementById("graph");
const graphScreen = document.getElementById("graph-screen");
const status = document.getElementById("status");
const statusText = document.getElementById("status-text");
const again = document.getElementById("again");

// Text cells of a monospace font are about 0.6 of the font size wide and 1.2 high.
function FontSizeToFit() {
  const byWidth = window.innerWidth / (80 * 0.61);
  const byHeight = (window.innerHeight - 48) / (25 * 1.2);
  return Math.max(8, Math.min(32, Math.floor(Math.min(byWidth, byHeight))));
}

// The widget measures its cells once, so the page's font must be there first.
await document.fonts.load('16px "Fuggveny Mono"').catch(() => {});

const term = new TerminalWidget({
  cols: 80,
  rows: 25,
  scrollback: 0,
  theme,
  fontFamily: '"Fuggveny Mono", "DejaVu Sans Mono", Consolas, "Courier New", monospace',
  fontSize: FontSizeToFit(),
  cursorStyle: "underline",
  cursorBlink: true,
});
term.open(screenElement);
term.focus();

// The graph at the largest whole scale that fits the window, square pixels.
function PlaceCanvas() {
  const scale = Math.max(1, Math.floor(Math.min(window.innerWidth / canvas.width,
                                                window.innerHeight / canvas.height)));
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
  canvas.dataset.scale = String(scale);
}

window.addEventListener("resize", () => {
  term.options.fontSize = FontSizeToFit();
  PlaceCanvas();
});
// Keys always go to the program: a click anywhere gives the focus back to the widget.
document.addEventListener("mousedown", (event) => {
  if (event.target !== again) {
    event.preventDefault();
    term.focus();
  }
});
window.addEventListener("focus", () => term.focus());

const encoder = new TextEncoder();
let pending = [];  // key bytes the program has not taken yet, oldest first
let wake = null;   // resolves the program's wait for keys
let running = false;

// The module's calls into the page (platform/web/WebHost.cpp, CanvasDisplay.cpp).
const host = {
  write(bytes) {
    term.write(bytes);
    if (page.firstScreenMs === null) {
      // Parsed, then painted at the next frame: the moment the first screen can be seen.
      term.write("", () => requestAnimationFrame(() => { page.firstScreenMs ??= performance.now(); }));
    }
  },
  // The bytes of one input event at most (an escape sequence never spans two): twice their
  // count, plus 1 when they end the event.
  takeInput(into) {
    if (pending.length === 0) return 0;
    const event = pending[0];
    const take = Math.min(event.length, into.length);
    into.set(event.subarray(0, take));
    if (take === event.length) {
      pending.shift();
      return 2 * take + 1;
    }
    pending[0] = event.subarray(take);
    return 2 * take;
  },
  // No timer: the wait ends when a key comes, and costs nothing until then.
  waitInput() {
    page.waits += 1;
    if (pending.length > 0) return Promise.resolve();
    return new Promise((resolve) => {
      wake = () => {
        wake = null;
        resolve();
      };
    });
  },
  ended(code) {
    running = false;
    page.exitCode = code;
    document.body.dataset.exitCode = String(code);
    statusText.textContent = `A program véget ért, kilépési kód: ${code}. Enter: új futás.`;
    status.hidden = false;
  },
  failed() {
    running = false;
    statusText.textContent = "A program hibával leállt. Enter: új futás.";
    status.hidden = false;
  },
  canvasOpen(width, height) {
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").clearRect(0, 0, width, height);
    PlaceCanvas();
    graphScreen.hidden = false;
    // A blinking cursor under the graph would repaint the page twice a second for nothing.
    term.options.cursorBlink = false;
  },
  canvasPresent(rgba, width, height) {
    const image = new ImageData(new Uint8ClampedArray(rgba), width, height);
    canvas.getContext("2d").putImageData(image, 0, 0);
    page.presents += 1;
  },
  canvasClose() {
    graphScreen.hidden = true;
    term.options.cursorBlink = true;
  },
};

term.onData((data) => {
  if (!running) {
    if (data === "\r") StartRun();
    return;
  }
  if (data.length === 0) return;
  pending.push(encoder.encode(data));
  if (wake) wake();
});
again.addEventListener("click", () => {
  if (!running) StartRun();
  term.focus();
});

// What the tests read: the widget, the last exit code, how the first screen was timed.
const page = { term, canvas, exitCode: null, firstScreenMs: null, presents: 0, runs: 0, waits: 0 };
globalThis.fuggvenyPage = page;

function StartRun() {
  running = true;
  pending = [];
  wake = null;
  page.exitCode = null;
  page.presents = 0;
  page.runs += 1;
  delete document.body.dataset.exitCode;
  status.hidden = true;
  graphScreen.hidden = true;
  term.reset();
  term.focus();
  createFuggveny({
    fuggveny: host,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onAbort: () => host.failed(),
  });
}

StartRun();
