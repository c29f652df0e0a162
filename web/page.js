// The page around the program: the terminal widget shows the text screen and takes the keys,
// the canvas shows the graph, and each run of the program is a fresh instance of the module, so
// a new run starts from the module's initial memory as a new process would.
const TerminalWidget = globalThis.Terminal ?? (await import("./xterm.mjs")).Terminal;

// Filled in by the build from the program's sources: the 16 colours, the ANSI colour the text
// renderer sends for each, and the characters a key can type (the code page's printable ones).
const built = /*BUILT*/null;

const vga = built.palette.map((rgb) => `#${rgb.toString(16).padStart(6, "0")}`);
const ansiNames = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white",
                   "brightBlack", "brightRed", "brightGreen", "brightYellow", "brightBlue",
                   "brightMagenta", "brightCyan", "brightWhite"];
const theme = { background: vga[0], foreground: vga[7], cursor: vga[7], cursorAccent: vga[0] };
built.ansi.forEach((ansi, color) => { theme[ansiNames[ansi]] = vga[color]; });

// Named keys as the widget sends them; the key bar and shared links use these names.
const namedKeys = {
  Enter: "\r", Esc: "\x1b", Tab: "\t", BS: "\x7f", Up: "\x1b[A", Down: "\x1b[B",
  Right: "\x1b[C", Left: "\x1b[D", Home: "\x1b[H", End: "\x1b[F", Ins: "\x1b[2~",
  Del: "\x1b[3~", PgUp: "\x1b[5~", PgDn: "\x1b[6~",
};
const nameOfKey = new Map(Object.entries(namedKeys).map(([name, bytes]) => [bytes, name]));
const keyChars = new Set(built.keyChars);
const kMaxLinkKeys = 400;
const kMaxLinkLength = 4000;

const pageElement = document.getElementById("page");
const screenElement = document.getElementById("screen");
const side = document.getElementById("side");
const keybar = document.getElementById("keybar");
const canvas = document.getElementById("graph");
const graphScreen = document.getElementById("graph-screen");
const graphTools = graphScreen.querySelector(".picture-tools");
const status = document.getElementById("status");
const statusText = document.getElementById("status-text");
const statusTools = status.querySelector(".picture-tools");
const again = document.getElementById("again");
const notice = document.getElementById("notice");
const announce = document.getElementById("announce");

const touch = matchMedia("(any-pointer: coarse)").matches || navigator.maxTouchPoints > 0;
keybar.hidden = !touch;
pageElement.classList.toggle("touch", touch);

// The widget measures its cells once, so the page's font must be there first.
await document.fonts.load('16px "Fuggveny Mono"').catch(() => {});

// The 80 x 25 text at the largest font size whose cells fit beside the keys and status line.
// The widget rounds a cell to device pixels (width down, height up); a probe of the font gives
// the size before the widget is made, so it draws once, and the widget's own grid confirms it.
const fontFamily = '"Fuggveny Mono", "DejaVu Sans Mono", Consolas, "Courier New", monospace';
const probe = document.createElement("span");
probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;line-height:normal";
probe.style.fontFamily = fontFamily;
probe.textContent = "W".repeat(32);
document.body.append(probe);

function Room() {
  const beside = getComputedStyle(pageElement).flexDirection === "row";
  return [window.innerWidth - (beside ? side.offsetWidth + 16 : 0),
          window.innerHeight - (beside ? 8 : side.offsetHeight + 16)];
}

function FittingFontSize() {
  const [width, height] = Room();
  const ratio = window.devicePixelRatio || 1;
  for (let size = 32; size > 6; size--) {
    probe.style.fontSize = `${size}px`;
    const box = probe.getBoundingClientRect();
    const cellWidth = Math.floor((box.width / 32) * ratio) / ratio;
    const cellHeight = Math.ceil(box.height * ratio) / ratio;
    if (80 * cellWidth <= width && 25 * cellHeight <= height) return size;
  }
  return 6;
}

function FitText() {
  const [width, height] = Room();
  const grid = () => screenElement.querySelector(".xterm-screen").getBoundingClientRect();
  let size = FittingFontSize();
  for (;;) {
    if (term.options.fontSize !== size) term.options.fontSize = size;
    const box = grid();
    if ((box.width <= width && box.height <= height) || size <= 6) break;
    size -= 1;
  }
}

TerminalWidget.strings.promptLabel = "A program billentyűzete";
TerminalWidget.strings.tooMuchOutput = "Sok új szöveg: a sorokat egyenként olvasd el";
const term = new TerminalWidget({
  cols: 80,
  rows: 25,
  scrollback: 0,
  theme,
  fontFamily,
  fontSize: FittingFontSize(),
  cursorStyle: "underline",
  cursorBlink: true,
  screenReaderMode: true,
});
term.open(screenElement);
// The page reads each new screen itself (below), whole and in order; the widget's own region
// would read the characters in the order they were redrawn.
screenElement.querySelector(".live-region")?.setAttribute("aria-live", "off");
term.focus();

// The graph whole in the window: at the largest whole scale that fits, square pixels; where
// even 640 x 480 does not fit, scaled down smoothly. Its size and place in whole CSS pixels,
// whole device pixels on any whole-numbered density: an edge that fell between two device
// pixels would lose its outer row of the picture on a dense screen.
function PlaceCanvas() {
  const beside = getComputedStyle(graphScreen).flexDirection === "row";
  const width = window.innerWidth - (beside ? graphTools.offsetWidth + 8 : 0);
  const height = window.innerHeight - (beside ? 0 : graphTools.offsetHeight + 8);
  const fit = Math.min(width / canvas.width, height / canvas.height);
  const scale = fit >= 1 ? Math.floor(fit) : fit;
  canvas.style.width = `${Math.floor(canvas.width * scale)}px`;
  canvas.style.height = `${Math.floor(canvas.height * scale)}px`;
  canvas.style.translate = "";
  const box = canvas.getBoundingClientRect();
  canvas.style.translate = `${Math.round(box.left) - box.left}px ${Math.round(box.top) - box.top}px`;
  canvas.classList.toggle("smooth", scale < 1);
  canvas.dataset.scale = String(scale);
}

FitText();
window.addEventListener("resize", () => {
  FitText();
  PlaceCanvas();
});
// Keys always go to the program: a click anywhere gives the focus back to the widget, and a
// tap on a key of the bar leaves it (and the phone's keyboard) where it is.
document.addEventListener("mousedown", (event) => {
  if (!event.target.closest("button, a")) {
    event.preventDefault();
    term.focus();
  }
});
// The key goes at the touch (a prevented pointerdown brings no click); a click with no pointer
// is the button pressed from the keyboard or by a screen reader.
function KeyOfBar(event) {
  const key = event.target.closest("button")?.dataset.key;
  if (key) Input(namedKeys[key] ?? key);
}
keybar.addEventListener("pointerdown", (event) => {
  event.preventDefault();
  KeyOfBar(event);
});
keybar.addEventListener("click", (event) => {
  if (event.detail === 0) KeyOfBar(event);
});
// A tap on the graph closes it as a key does.
graphScreen.addEventListener("pointerdown", (event) => {
  if (event.target.closest(".picture-tools")) return;
  event.preventDefault();
  Input("\r");
});
window.addEventListener("focus", () => term.focus());

// A tap on a row of the menu picks it with the keys a keyboard would send: Up or Down to it,
// then Enter. Only a tap: a mouse click on the screen is how the focus comes back to it. And
// only on a screen that has been read as it stands, with no key still on its way, so the
// highlight the keys start from is the program's.
let writesInFlight = 0;
let touchDown = null;  // where the touch on the screen began; a tap ends near there
screenElement.addEventListener("pointerdown", (event) => {
  touchDown = event.isPrimary && event.pointerType !== "mouse" ? event : null;
});
screenElement.addEventListener("pointercancel", () => { touchDown = null; });
// The widget takes the touch, so no click follows it: the tap is the pointer's coming up.
screenElement.addEventListener("pointerup", (event) => {
  const down = touchDown;
  touchDown = null;
  if (!down || down.pointerId !== event.pointerId ||
      Math.hypot(event.clientX - down.clientX, event.clientY - down.clientY) > 10) return;
  if (!running || !graphScreen.hidden || pending.length > 0 || writesInFlight > 0) return;
  const grid = screenElement.querySelector(".xterm-screen").getBoundingClientRect();
  const x = Math.floor((event.clientX - grid.left) / (grid.width / term.cols));
  const y = Math.floor((event.clientY - grid.top) / (grid.height / term.rows));
  const menu = FramedMenu(ScreenRows());
  if (!menu || !menu.items.includes(y) || x <= menu.left || x >= menu.right) return;
  const moves = menu.items.indexOf(y) - menu.items.indexOf(menu.highlighted);
  for (let i = 0; i < Math.abs(moves); i++) Input(moves > 0 ? namedKeys.Down : namedKeys.Up);
  Input(namedKeys.Enter);
});

const encoder = new TextEncoder();
let pending = [];  // key events the program has not taken yet, oldest first: [text, bytes]
let taken = [];    // the texts of the key events the program took in this run
let graphKeys = null;  // the events taken before this run's graph opened
let wake = null;   // resolves the program's wait for keys
let running = false;

function Input(text) {
  if (!running) {
    if (text === "\r") StartRun();
    return;
  }
  if (text.length === 0) return;
  pending.push([text, encoder.encode(text)]);
  if (wake) wake();
}

// The module's calls into the page (the web host's WebHost.cpp, CanvasDisplay.cpp).
const host = {
  write(bytes) {
    writesInFlight += 1;
    term.write(bytes, () => {
      writesInFlight -= 1;
      ScreenWritten();
    });
    if (page.firstScreenMs === null) {
      // Parsed, then painted at the next frame: the moment the first screen can be seen.
      term.write("", () => requestAnimationFrame(() => {
        if (page.firstScreenMs !== null) return;
        page.firstScreenMs = performance.now();
        RegisterWorker();
      }));
    }
  },
  // The bytes of one input event at most (an escape sequence never spans two): twice their
  // count, plus 1 when they end the event.
  takeInput(into) {
    if (pending.length === 0) return 0;
    const [text, bytes] = pending[0];
    const take = Math.min(bytes.length, into.length);
    into.set(bytes.subarray(0, take));
    if (take === bytes.length) {
      pending.shift();
      taken.push(text);
      return 2 * take + 1;
    }
    pending[0] = [text, bytes.subarray(take)];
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
    statusTools.hidden = graphKeys === null;
    status.hidden = false;
    announce.textContent = statusText.textContent;
  },
  failed() {
    running = false;
    statusText.textContent = "A program hibával leállt. Enter: új futás.";
    status.hidden = false;
  },
  canvasOpen(width, height, label) {
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").clearRect(0, 0, width, height);
    canvas.setAttribute("aria-label", label);
    graphKeys = taken.slice();
    const link = ShareLink(graphKeys);
    for (const share of document.querySelectorAll(".share")) share.href = link;
    graphScreen.hidden = false;
    PlaceCanvas();
    announce.textContent = label;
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
    term.focus();
  },
};

term.onData(Input);
// In screen-reader mode the widget leaves text typed with no key it knows (a phone keyboard's
// key, code 229, or text with no key at all) to the textarea, where a screen reader reads it: it
// is the program's all the same, taken here from the input event. Text that came with a key
// the widget knows it has sent already.
let keyHeld = false;
term.attachCustomKeyEventHandler((event) => {
  if (event.type === "keydown") keyHeld = event.keyCode !== 229;
  else if (event.type === "keyup") keyHeld = false;
  return event.keyCode !== 229;
});
term.textarea.addEventListener("input", (event) => {
  if (event.inputType === "insertText" && event.data && !event.isComposing && !keyHeld) {
    Input(event.data);
  }
});
again.addEventListener("click", () => {
  if (!running) StartRun();
  term.focus();
});

// The picture as it is in the framebuffer: the canvas holds exactly its palette colours.
function SavePicture() {
  canvas.toBlob((blob) => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = "fuggveny.png";
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }, "image/png");
}
for (const save of document.querySelectorAll(".save")) save.addEventListener("click", SavePicture);
for (const share of document.querySelectorAll(".share")) {
  share.addEventListener("click", async (event) => {
    event.preventDefault();
    try {
      await navigator.clipboard.writeText(share.href);
      Notice("A link a vágólapra került: aki megnyitja, ugyanezt a grafikont látja.");
    } catch {
      Notice(`A grafikon linkje: ${share.href}`);
    }
    term.focus();
  });
}

function Notice(text) {
  notice.textContent = text;
}

// A shared link holds the keys of a run up to its graph as names and characters, never as
// bytes: an event the program would not take as a key (a lone control character, a sequence no
// key sends) changes nothing before the graph and is left out.
function ShareLink(events) {
  const tokens = [];
  for (const text of events) {
    if (nameOfKey.has(text)) {
      tokens.push(nameOfKey.get(text));
      continue;
    }
    for (const char of text) {
      if (nameOfKey.has(char)) tokens.push(nameOfKey.get(char));
      else if (char === "\b") tokens.push("BS");
      // A character the code page lacks reaches the program as "?".
      else if (char >= " " && char !== "\x7f") tokens.push(encodeURIComponent(keyChars.has(char) ? char : "?"));
    }
  }
  const base = location.href.replace(/#.*$/, "");
  return `${base}#keys=${tokens.slice(0, kMaxLinkKeys).join(",")}`;
}

// The keys of a shared link, or why there are none. A fragment is data: only keys a keyboard
// sends are taken, a bounded number of them, and anything else refuses the whole link.
function LinkKeys(hash) {
  if (hash === "" || hash === "#") return { events: [] };
  if (hash.length > kMaxLinkLength) return { error: "túl hosszú" };
  const match = /^#keys=(.*)$/s.exec(hash);
  if (!match) return { error: "nem billentyűk listája" };
  const tokens = match[1] === "" ? [] : match[1].split(",");
  if (tokens.length > kMaxLinkKeys) return { error: "túl sok billentyű" };
  const events = [];
  for (const token of tokens) {
    let char = null;
    try {
      char = decodeURIComponent(token);
    } catch {
      // not percent-encoded text: no key
    }
    if (Object.hasOwn(namedKeys, token)) events.push(namedKeys[token]);
    else if (char !== null && [...char].length === 1 && keyChars.has(char)) events.push(char);
    else return { error: `ismeretlen billentyű: „${token.slice(0, 20)}”` };
  }
  return { events };
}

// The screen as a screen reader should hear it: frames left out, each row once, the menu's
// highlighted row named.
function ScreenRows() {
  const buffer = term.buffer.active;
  const rows = [];
  for (let y = 0; y < term.rows; y++) {
    const text = buffer.getLine(buffer.viewportY + y)?.translateToString(true) ?? "";
    rows.push(text.replace(/[\u2500-\u259f]/g, " ").replace(/\s+/g, " ").trim());
  }
  return rows;
}

// The framed menu, when the screen shows one: its rows are those inside a frame, without its
// top and bottom lines; the highlighted one is the one row whose colours none of the others have.
// Returns the screen rows of its items, the highlighted one's, and the frame's columns.
function FramedMenu(rows) {
  const buffer = term.buffer.active;
  const cell = buffer.getNullCell();
  const framed = rows.map((text, y) => y).filter((y) =>
      /^\s*[\u2500-\u259f]/.test(buffer.getLine(buffer.viewportY + y).translateToString(true)));
  const colours = new Map();
  const items = [];
  framed.slice(1, -1).forEach((y) => {
    if (rows[y] === "") return;
    const line = buffer.getLine(buffer.viewportY + y);
    const x = line.translateToString(false).search(/[^\s\u2500-\u259f]/);
    line.getCell(x, cell);
    const key = `${cell.getFgColor()}/${cell.getBgColor()}`;
    colours.set(key, [...(colours.get(key) ?? []), y]);
    items.push(y);
  });
  const groups = [...colours.values()];
  const lone = groups.filter((group) => group.length === 1);
  if (!(groups.length >= 2 && lone.length === 1 && groups.some((g) => g.length > 1))) return null;
  const edge = buffer.getLine(buffer.viewportY + framed[0]).translateToString(false);
  return { items, highlighted: lone[0][0], left: edge.search(/\S/), right: edge.trimEnd().length - 1 };
}

function HighlightedRow(rows) {
  const menu = FramedMenu(rows);
  return menu ? rows[menu.highlighted] : null;
}

let spokenRows = [];     // the screen as last read out
let writtenRows = [];    // the screen after the last write
let newScreen = false;   // a write since then redrew most of it
let spokenHighlight = null;
let announceTimer = null;
// Each write is looked at as it lands, so a screen that was redrawn is read out whole even when
// the next key came before the screen was read.
function ScreenWritten() {
  const rows = ScreenRows();
  if (rows.filter((text, y) => text !== writtenRows[y]).length >= 3) newScreen = true;
  writtenRows = rows;
  clearTimeout(announceTimer);
  announceTimer = setTimeout(AnnounceScreen, 100);
}

function AnnounceScreen() {
  const rows = writtenRows;
  const highlight = HighlightedRow(rows);
  const parts = [];
  if (newScreen) {
    parts.push(...rows.filter((text) => text !== ""));
    if (parts.length === 0) parts.push("A képernyő üres.");
  } else {
    // A line that only grew or shrank by what was typed: the screen reader echoes keys itself.
    rows.forEach((text, y) => {
      const before = spokenRows[y] ?? "";
      const typed = before !== "" && (text.startsWith(before) || before.startsWith(text));
      if (text !== before && text !== "" && !typed) parts.push(text);
    });
  }
  if (highlight && (highlight !== spokenHighlight || parts.length > 0)) {
    parts.push(`Kiválasztva: ${highlight}`);
  }
  spokenRows = rows;
  spokenHighlight = highlight;
  newScreen = false;
  if (parts.length > 0) announce.textContent = parts.join("\n");
}

// What the tests read: the widget, the last exit code, how the first screen was timed.
const page = { term, canvas, exitCode: null, firstScreenMs: null, presents: 0, runs: 0, waits: 0 };
globalThis.fuggvenyPage = page;

function StartRun(replay = []) {
  running = true;
  pending = replay.map((text) => [text, encoder.encode(text)]);
  taken = [];
  graphKeys = null;
  wake = null;
  page.exitCode = null;
  page.presents = 0;
  page.runs += 1;
  delete document.body.dataset.exitCode;
  status.hidden = true;
  graphScreen.hidden = true;
  spokenRows = [];
  writtenRows = [];
  term.reset();
  term.focus();
  createFuggveny({
    fuggveny: host,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onAbort: () => host.failed(),
  });
}

const link = LinkKeys(location.hash);
if (link.error) {
  Notice(`A link billentyűit nem játszom le (${link.error}); a program a szokásos módon indul.`);
}
// A link pasted over this page's own address changes only the fragment: run it afresh.
window.addEventListener("hashchange", () => location.reload());

// Offline after the first visit; a page opened from disk has no worker and needs none. Asked
// for once the first screen is up and the page idle, so that a first visit's filling of the
// cache, and each visit's check for a new worker, do not hold the first screen up.
function RegisterWorker() {
  if (!("serviceWorker" in navigator) || !location.protocol.startsWith("http")) return;
  const register = () => navigator.serviceWorker.register("sw.js").catch(() => {});
  if ("requestIdleCallback" in window) requestIdleCallback(register, { timeout: 2000 });
  else setTimeout(register, 0);
}

StartRun(link.events ?? []);
