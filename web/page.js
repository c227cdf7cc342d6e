// The page around the module: the files given, the options, the run, the
// screen on the canvas, the keys and buttons, the console transcript and the
// ending.
"use strict";

(() => {
  const kWidth = 640;
  const kHeight = 400;
  const kScreenBytes = kWidth * kHeight * 4;
  // On a narrow window a whole-number scale is kept only while it fills at
  // least this share of the width; else the screen fills the width.
  const kLeastWholeShare = 0.9;
  // The page holds every file it is given in memory; larger ones are refused.
  const kMaxFileBytes = 32 * 1024 * 1024;
  const kMaxTotalBytes = 64 * 1024 * 1024;
  const kDirectory = "/dos";  // the emulated DOS directory of the run

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  // The screen as the module last drew it, a pixel a 32-bit word in the
  // canvas's byte order, and the canvas's own pixels, one a display pixel.
  const frame = new Uint32Array(kWidth * kHeight);
  let screenImage = context.createImageData(kWidth, kHeight);
  let sourceColumns = null;  // the frame column shown in each canvas column
  let sourceRows = null;
  const transcript = $("transcript");
  const messages = $("messages");
  const pictureSelect = $("picture");
  const paletteSelect = $("palette");
  const positionSelect = $("position");
  const twoPage = $("two-page");
  const runButton = $("run");
  const screenshotButton = $("screenshot");
  const status = $("status");
  const fileMessage = $("file-message");
  const keyButtons = [];

  const files = new Map();  // name -> Uint8Array, in the order given
  let pavo = null;          // the module, once ready
  let run = null;           // the promise of the run going on
  let wake = null;          // ends the program's wait for a key
  let decoder = null;       // the transcript's UTF-8, across pieces
  let drawPending = false;
  let cursorShown = false;
  let waits = 0;

  function setState(state) {
    document.body.dataset.state = state;
  }

  // ---- Files -----------------------------------------------------------------

  function megabytes(bytes) {
    return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  }

  // Why a name cannot be a file's in the program's directory, or null.
  function nameProblem(name) {
    if (name === "") return "a file without a name was not added";
    const refused = `"${name}" cannot be a file's name`;
    if (name === "." || name === "..") return `${refused}; it was not added`;
    if (name.includes("/")) return `${refused} (it holds "/"); it was not added`;
    if (name.includes("\0")) return `${refused} (it holds NUL); it was not added`;
    return null;
  }

  async function addFiles(list) {
    const problems = [];
    const added = [];
    for (const file of list) {
      const refused = nameProblem(file.name);
      if (refused !== null) {
        problems.push(`${refused[0].toUpperCase()}${refused.slice(1)}.`);
        continue;
      }
      let total = file.size;
      for (const [name, bytes] of files) if (name !== file.name) total += bytes.length;
      if (file.size > kMaxFileBytes) {
        problems.push(`${file.name} is too large for this page (${megabytes(file.size)}; ` +
                      `a file may have at most ${megabytes(kMaxFileBytes)}). It was not added.`);
        continue;
      }
      if (total > kMaxTotalBytes) {
        problems.push(`${file.name} was not added: the files together would take ` +
                      `${megabytes(total)}, more than this page holds ` +
                      `(${megabytes(kMaxTotalBytes)}).`);
        continue;
      }
      try {
        files.delete(file.name);
        files.set(file.name, new Uint8Array(await file.arrayBuffer()));
        added.push(file.name);
      } catch (error) {
        problems.push(`${file.name} could not be read (${error.message}). It was not added.`);
      }
    }
    fileMessage.textContent = problems.join(" ");
    showFiles(added.find(isCelName));
  }

  const isCelName = (name) => /\.cel$/i.test(name);

  // newPicture: a CEL file just chosen or dropped, which becomes the
  // picture to run.
  function showFiles(newPicture) {
    const list = $("file-list");
    list.replaceChildren();
    for (const [name, bytes] of files) {
      const item = document.createElement("li");
      item.textContent = `${name} (${bytes.length.toLocaleString("en")} bytes)`;
      list.append(item);
    }
    const picture = pictureSelect.value;
    const palette = paletteSelect.value;
    pictureSelect.replaceChildren(new Option("none (the help screen)", ""));
    paletteSelect.replaceChildren(...[...paletteSelect.options].slice(0, 2));
    for (const name of files.keys()) {
      pictureSelect.append(new Option(name, name));
      paletteSelect.append(new Option(name, name));
    }
    const firstCel = [...files.keys()].find(isCelName);
    pictureSelect.value = newPicture ?? (files.has(picture) ? picture : (firstCel ?? ""));
    paletteSelect.value = palette === "" || palette === "mono" || files.has(palette) ? palette : "";
    showCommandLine();
  }

  function writeDirectory() {
    const fs = pavo.FS;
    for (const name of fs.readdir(kDirectory)) {
      if (name !== "." && name !== "..") fs.unlink(`${kDirectory}/${name}`);
    }
    for (const [name, bytes] of files) fs.writeFile(`${kDirectory}/${name}`, bytes);
    fs.chdir(kDirectory);
  }

  // ---- The command line ------------------------------------------------------

  // The palette menu's default: the picture's own palette, else the
  // viewer's search, as pavo --own-palette takes it.
  const ownPalette = () => pictureSelect.value !== "" && paletteSelect.value === "";

  function commandLine() {
    const words = [];
    if (ownPalette()) words.push("--own-palette");
    if (positionSelect.value !== "") words.push(positionSelect.value);
    if (twoPage.checked) words.push("-P");
    if (pictureSelect.value !== "") words.push(pictureSelect.value);
    if (paletteSelect.value !== "") words.push(paletteSelect.value);
    return words;
  }

  function showCommandLine() {
    // Quoted as a shell would need it: a word with spaces or quotes in it.
    const plain = /^[^\s"'`$\\]+$/;
    const quoted = commandLine().map((word) => (plain.test(word) ? word : `"${word}"`));
    $("command-line").textContent = ["pavo", ...quoted].join(" ");
  }

  // ---- The screen ------------------------------------------------------------

  function draw(withCursor) {
    drawPending = false;
    const now = performance.now();
    const at = pavo._PavoRenderScreen(now, withCursor ? 1 : 0);
    new Uint8Array(frame.buffer).set(pavo.HEAPU8.subarray(at, at + kScreenBytes));
    paint();
    cursorShown = withCursor && pavo._PavoCursorShown(now) === 1;
  }

  // The frame onto the canvas, nearest neighbour: canvas pixel (x, y) shows
  // frame pixel (x * 640 / width, y * 400 / height), rounded down; so at a
  // whole-number scale every screen pixel is a square of display pixels.
  function paint() {
    const width = canvas.width;
    const out = new Uint32Array(screenImage.data.buffer);
    for (let y = 0; y < canvas.height; ++y) {
      const row = sourceRows[y];
      if (y > 0 && sourceRows[y - 1] === row) {
        out.copyWithin(y * width, (y - 1) * width, y * width);
        continue;
      }
      const from = row * kWidth;
      for (let x = 0; x < width; ++x) out[y * width + x] = frame[from + sourceColumns[x]];
    }
    context.putImageData(screenImage, 0, 0);
  }

  // The program changed the screen: drawn once it hands control back, before
  // the next animation frame.
  function screenChanged() {
    if (drawPending) return;
    drawPending = true;
    queueMicrotask(() => draw(run !== null));
  }

  // The cursor blinks while the program waits.
  function animate() {
    if (run !== null && !drawPending &&
        (pavo._PavoCursorShown(performance.now()) === 1) !== cursorShown) {
      draw(true);
    }
    requestAnimationFrame(animate);
  }

  const narrowLayout = window.matchMedia("(max-width: 899px)");

  // The screen's size in display pixels: the largest whole-number scale of
  // 640 x 400 that fits the width of its area and the window's height; on a
  // narrow window, where that leaves much of the width unused, the largest
  // 16:10 size that fits instead. The canvas's CSS size is that over the
  // device pixel ratio; its own pixels are set from the size the browser
  // gives its box in display pixels (onCanvasBox), so that each is one.
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    const area = $("screen-area");
    const style = getComputedStyle(area);
    const roomWidth = area.clientWidth - parseFloat(style.paddingLeft) -
                      parseFloat(style.paddingRight);
    const across = Math.floor(roomWidth * ratio);
    const down = Math.floor(window.innerHeight * ratio);
    const whole = Math.floor(Math.min(across / kWidth, down / kHeight));
    const fill = Math.max(1, Math.min(across, Math.floor((down * kWidth) / kHeight)));
    let width;
    let height;
    if (whole >= 1 && (!narrowLayout.matches || kWidth * whole >= kLeastWholeShare * fill)) {
      width = kWidth * whole;
      height = kHeight * whole;
    } else if (!narrowLayout.matches) {
      width = kWidth;
      height = kHeight;
    } else {
      width = fill;
      height = Math.round((fill * kHeight) / kWidth);
    }
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    // Centred, its top left corner on a display pixel's.
    const box = area.getBoundingClientRect();
    const left = box.left + area.clientLeft + parseFloat(style.paddingLeft);
    const top = box.top + area.clientTop + parseFloat(style.paddingTop);
    const snap = (at) => Math.round(at * ratio) / ratio;
    const marginLeft = snap(left + Math.max(0, roomWidth - width / ratio) / 2) - left;
    const marginTop = Math.ceil(top * ratio - 0.001) / ratio - top;
    canvas.style.margin = `${marginTop.toFixed(4)}px 0 0 ${marginLeft.toFixed(4)}px`;
    canvas.dataset.scale = whole >= 1 && width === kWidth * whole ? String(whole) : "fill";
    watchRatio(ratio);
  }

  // The canvas's pixels: as many as the display pixels of its box.
  function setCanvasPixels(width, height) {
    if (width < 1 || height < 1) return;
    if (width === canvas.width && height === canvas.height && sourceColumns !== null) return;
    canvas.width = width;
    canvas.height = height;
    screenImage = context.createImageData(width, height);
    sourceColumns = Int32Array.from({ length: width }, (_, x) => Math.floor((x * kWidth) / width));
    sourceRows = Int32Array.from({ length: height }, (_, y) => Math.floor((y * kHeight) / height));
    paint();
  }

  // The display pixels of the canvas's box, as the browser reports them where
  // it does (they are what it snapped the box to), else its CSS size times
  // the device pixel ratio. A report that disagrees with the ratio (as under
  // an emulated ratio) is not taken.
  function onCanvasBox(entries) {
    const entry = entries[entries.length - 1];
    const ratio = window.devicePixelRatio || 1;
    let width = Math.round(entry.contentRect.width * ratio);
    let height = Math.round(entry.contentRect.height * ratio);
    const box = entry.devicePixelContentBoxSize?.[0];
    if (box !== undefined && Math.abs(box.inlineSize - width) <= 1 &&
        Math.abs(box.blockSize - height) <= 1) {
      width = box.inlineSize;
      height = box.blockSize;
    }
    setCanvasPixels(width, height);
  }

  // A change of the page's zoom or of the display changes the ratio.
  let ratioQuery = null;
  function watchRatio(ratio) {
    if (ratioQuery?.ratio === ratio) return;
    ratioQuery?.list.removeEventListener("change", fitScreen);
    ratioQuery = { ratio, list: window.matchMedia(`(resolution: ${ratio}dppx)`) };
    ratioQuery.list.addEventListener("change", fitScreen);
  }

  // The screen without the cursor, as --screenshot writes it: the program's
  // own PNG writer, 4-bit indexed colour where the screen shows at most 16.
  function saveScreenshot() {
    const size = pavo._PavoWriteScreenshot();
    if (size < 0) {
      showStatus("The screenshot could not be written (the browser's console says why)");
      return;
    }
    const at = pavo._PavoScreenshotBytes();
    const blob = new Blob([pavo.HEAPU8.slice(at, at + size)], { type: "image/png" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = screenshotName(new Date());
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // pavo-YYYYMMDD-HHMMSS.png, as the window names its screenshots.
  function screenshotName(date) {
    const two = (n) => String(n).padStart(2, "0");
    return `pavo-${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-` +
           `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}.png`;
  }

  // ---- Keys ------------------------------------------------------------------

  function type(bytes) {
    if (run === null) return;
    if (bytes === PavoKeys.kStop) {
      pavo._PavoPressStop();
    } else {
      for (const byte of bytes) pavo._PavoTypeKey(byte);
    }
    if (wake !== null) {
      const resume = wake;
      wake = null;
      setState("running");
      resume();
    }
  }

  // The program waits for a key: control comes back here until one is typed.
  function nextInput() {
    waits += 1;
    document.body.dataset.waits = String(waits);
    setState("waiting");
    return new Promise((resolve) => { wake = resolve; });
  }

  function keyTarget(element) {
    return element === canvas || element === document.body || element === null;
  }

  // Ctrl+Enter, which types nothing on the PC-9801's keyboard here, takes the
  // focus out of the screen during a run (where Tab types TAB): to the first
  // of the on-screen keys, from where Tab goes on through the page.
  function leavesScreen(event) {
    return event.key === "Enter" && event.ctrlKey && !event.altKey && !event.metaKey;
  }

  document.addEventListener("keydown", (event) => {
    if (run === null || !keyTarget(event.target)) return;
    if (leavesScreen(event)) {
      event.preventDefault();
      (keyButtons.find((button) => !button.disabled) ?? runButton).focus();
      return;
    }
    const bytes = PavoKeys.fromKeyboardEvent(event);
    if (bytes === null) return;
    event.preventDefault();
    type(bytes);
  });

  // A click on the button leaves the focus where it is (on the canvas), so
  // that typing goes on there.
  function keepFocus(button) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
  }

  function makeKeyButtons() {
    const blocks = {};
    for (const [block, label] of [["top", "STOP and the editing keys"],
                                  ["main", "ESC, the digits, BS, TAB, RETURN and SPACE"],
                                  ["cursor", "The cursor keys"]]) {
      blocks[block] = document.createElement("div");
      blocks[block].className = `keys-${block}`;
      blocks[block].setAttribute("role", "group");
      blocks[block].setAttribute("aria-label", label);
      $("keys").append(blocks[block]);
    }
    for (const key of PavoKeys.buttons) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = key.name;
      button.dataset.key = key.id ?? key.name;
      if (key.spoken !== undefined) button.setAttribute("aria-label", key.spoken);
      button.title = `${key.title} (PC key: ${key.pc})`;
      button.disabled = true;
      keepFocus(button);
      button.addEventListener("click", () => type(key.bytes));
      blocks[key.block].append(button);
      keyButtons.push(button);
    }
  }

  // The keys type only while a run goes on.
  function enableKeys(enabled) {
    for (const button of keyButtons) button.disabled = !enabled;
  }

  // ---- The run ---------------------------------------------------------------

  function appendTranscript(text) {
    if (text === "") return;
    transcript.append(text);
    transcript.scrollTop = transcript.scrollHeight;
  }

  function lastLine() {
    const lines = transcript.textContent.split("\n").map((line) => line.trim());
    return lines.filter((line) => line !== "").pop() ?? "";
  }

  // A sentence ends with one stop, whether its last words bring their own
  // (the program's Japanese ones among them) or not.
  function sentence(text) {
    return /[.!?。．！？…]$/.test(text) ? text : `${text}.`;
  }

  // The status line: what happened, and under a message of the program's its
  // words exactly as it wrote them (in Japanese) and what they say in English.
  function showStatus(text, message = null) {
    status.replaceChildren(sentence(text));
    if (message === null) return;
    const words = document.createElement("span");
    words.className = "message";
    words.lang = "ja";
    words.textContent = message;
    status.append(words);
    const gloss = pavo.ccall("PavoGloss", "string", ["string"], [message]);
    if (gloss !== "") {
      const english = document.createElement("span");
      english.className = "gloss";
      english.textContent = `In English: ${gloss}`;
      status.append(english);
    }
  }

  function showEnding(code, hadPicture) {
    const endings = {
      1: "BS: the picture cleared, graphics mode left",
      2: "ESC: the picture left at 50% brightness",
      3: "TAB: the picture left at 100% brightness",
    };
    const ended = `Ended with exit code ${code}: `;
    switch (code) {
      case 0: return showStatus(ended + (endings[pavo._PavoEnding()] ?? "ended"));
      case 1:
        if (!hadPicture) return showStatus(`${ended}the help screen`);
        return showStatus(`${ended}the program's message`, lastLine());
      case 255: return showStatus(`${ended}STOP`);
      case 203:
        return showStatus(`${ended}out of memory (the heap could not supply the scroll's buffers)`);
      case 70:
        return showStatus(`${ended}the run failed inside the page (the browser's console says why)`);
      default: return showStatus(`${ended}ended`);
    }
  }

  // A JavaScript error while a run goes on ends the run, as STOP does, and
  // the status line says why.
  let pageError = null;
  function endRunForError(error) {
    if (run === null) return;
    pageError ??= error instanceof Error ? error.message : String(error);
    type(PavoKeys.kStop);
  }

  async function runProgram() {
    if (run !== null) {
      type(PavoKeys.kStop);  // the run going on ends first, as STOP ends it
      await run.catch(() => {});
    }
    try {
      writeDirectory();
    } catch (error) {
      showStatus(`The files could not be given to the program (${error.message ?? error}); ` +
                 "nothing was run");
      return;
    }
    const words = commandLine();
    const hadPicture = pictureSelect.value !== "";
    pavo._PavoClearArguments();
    for (const word of words) {
      if (word !== "--own-palette") pavo.ccall("PavoAddArgument", null, ["string"], [word]);
    }
    // What pavo says on standard error about the palette it takes.
    messages.textContent =
        pavo.ccall("PavoPlanPalette", "string", ["number"], [ownPalette() ? 1 : 0]);
    transcript.replaceChildren();
    decoder = new TextDecoder("utf-8");
    delete document.body.dataset.exitCode;
    pageError = null;
    showStatus(`Running: ${$("command-line").textContent}`);
    screenshotButton.disabled = false;
    setState("running");
    enableKeys(true);
    canvas.focus();
    const started = pavo.ccall("PavoRun", "number", [], [], { async: true });
    run = started;
    let code;
    try {
      code = await started;
    } catch (error) {
      run = null;
      enableKeys(false);
      setState("failed");
      showStatus(`The program failed (${error}); reload the page to go on`);
      runButton.disabled = true;
      return;
    }
    if (run !== started) return;
    run = null;
    wake = null;
    enableKeys(false);
    appendTranscript(decoder.decode());
    try {
      draw(false);
    } catch (error) {
      pageError ??= error.message ?? String(error);
    }
    document.body.dataset.exitCode = String(code);
    if (pageError !== null) {
      showStatus(`The run was ended by an error in the page (${pageError}), exit code ${code}`);
      setState("ended");
      return;
    }
    showEnding(code, hadPicture);
    setState("ended");
  }

  // ---- Start ---------------------------------------------------------------

  makeKeyButtons();
  setCanvasPixels(kWidth, kHeight);
  fitScreen();
  const layout = new ResizeObserver(fitScreen);
  layout.observe($("screen-area"));
  // What stands above the screen moves it when its height changes.
  for (const above of [document.body, document.querySelector("header"), $("setup")]) {
    layout.observe(above);
  }
  window.addEventListener("resize", fitScreen);
  const canvasBox = new ResizeObserver(onCanvasBox);
  try {
    canvasBox.observe(canvas, { box: "device-pixel-content-box" });
  } catch {
    canvasBox.observe(canvas);  // a browser without display-pixel boxes
  }
  window.addEventListener("error", (event) => endRunForError(event.error ?? event.message));
  window.addEventListener("unhandledrejection", (event) => endRunForError(event.reason));

  $("file-input").addEventListener("change", async (event) => {
    await addFiles([...event.target.files]);
    event.target.value = "";
  });
  $("clear-files").addEventListener("click", () => {
    files.clear();
    fileMessage.textContent = "";
    showFiles();
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dragging");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    addFiles([...event.dataTransfer.files]);
  });
  for (const control of [pictureSelect, paletteSelect, positionSelect, twoPage]) {
    control.addEventListener("change", showCommandLine);
  }
  runButton.addEventListener("click", runProgram);
  screenshotButton.addEventListener("click", saveScreenshot);
  keepFocus(screenshotButton);
  showFiles();

  setState("loading");
  createPavo({
    pavoTranscript: (bytes) => appendTranscript(decoder.decode(bytes, { stream: true })),
    pavoScreenChanged: screenChanged,
    pavoNextInput: nextInput,
  }).then((module) => {
    pavo = module;
    pavo.FS.mkdir(kDirectory);
    runButton.disabled = false;
    showStatus("Ready: choose or drop files, then Run");
    document.body.dataset.readyMs = performance.now().toFixed(1);
    setState("ready");
    requestAnimationFrame(animate);
  }, (error) => {
    showStatus(`The program could not be loaded: ${error}`);
    setState("failed");
  });
})();
