// The page around the module: the files given, the options, the run, the
// screen on the canvas, the keys and buttons, the console transcript and the
// ending.
"use strict";

(() => {
  const kWidth = 640;
  const kHeight = 400;
  const kScreenBytes = kWidth * kHeight * 4;
  // The page holds every file it is given in memory; larger ones are refused.
  const kMaxFileBytes = 32 * 1024 * 1024;
  const kMaxTotalBytes = 64 * 1024 * 1024;
  const kDirectory = "/dos";  // the emulated DOS directory of the run

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  const screenImage = context.createImageData(kWidth, kHeight);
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

  async function addFiles(list) {
    const problems = [];
    const added = [];
    for (const file of list) {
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
    screenImage.data.set(pavo.HEAPU8.subarray(at, at + kScreenBytes));
    context.putImageData(screenImage, 0, 0);
    cursorShown = withCursor && pavo._PavoCursorShown(now) === 1;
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

  // The largest whole scale at which 640 x 400 fits the screen area, in the
  // display's own pixels, centred on a whole pixel of the display, so that
  // every screen pixel stays a crisp square.
  function fitScreen() {
    const area = $("screen-area");
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(area.clientWidth * ratio / kWidth,
                                                  area.clientHeight * ratio / kHeight)));
    const width = kWidth * scale / ratio;
    const height = kHeight * scale / ratio;
    const box = area.getBoundingClientRect();
    const centred = (start, room) =>
      Math.round((start + Math.max(0, room) / 2) * ratio) / ratio - start;
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    canvas.style.left = `${centred(box.left + area.clientLeft, area.clientWidth - width)}px`;
    canvas.style.top = `${centred(box.top + area.clientTop, area.clientHeight - height)}px`;
    canvas.dataset.scale = String(scale);
  }

  function saveScreenshot() {
    const at = pavo._PavoRenderScreen(performance.now(), 0);
    const shot = document.createElement("canvas");
    shot.width = kWidth;
    shot.height = kHeight;
    const pixels = new ImageData(new Uint8ClampedArray(pavo.HEAPU8.slice(at, at + kScreenBytes)),
                                 kWidth, kHeight);
    shot.getContext("2d").putImageData(pixels, 0, 0);
    shot.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = screenshotName(new Date());
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, "image/png");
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

  document.addEventListener("keydown", (event) => {
    if (run === null || !keyTarget(event.target)) return;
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
    const keys = $("keys");
    for (const key of PavoKeys.buttons) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = key.name;
      button.dataset.key = key.id ?? key.name;
      button.title = `${key.title} (PC key: ${key.pc})`;
      keepFocus(button);
      button.addEventListener("click", () => type(key.bytes));
      keys.append(button);
    }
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

  function describeEnding(code, hadPicture) {
    const endings = {
      1: "BS: the picture cleared, graphics mode left",
      2: "ESC: the picture left at 50% brightness",
      3: "TAB: the picture left at 100% brightness",
    };
    switch (code) {
      case 0: return endings[pavo._PavoEnding()] ?? "ended";
      case 1: return hadPicture ? `the program's message: ${lastLine()}` : "the help screen";
      case 255: return "STOP";
      case 203: return "out of memory (the heap could not supply the scroll's buffers)";
      case 70: return "the run failed inside the page (the browser's console says why)";
      default: return "ended";
    }
  }

  async function runProgram() {
    if (run !== null) {
      type(PavoKeys.kStop);  // the run going on ends first, as STOP ends it
      await run.catch(() => {});
    }
    writeDirectory();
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
    status.textContent = `Running: ${$("command-line").textContent}`;
    screenshotButton.disabled = false;
    setState("running");
    canvas.focus();
    const started = pavo.ccall("PavoRun", "number", [], [], { async: true });
    run = started;
    let code;
    try {
      code = await started;
    } catch (error) {
      run = null;
      setState("failed");
      status.textContent = `The program failed (${error}); reload the page to go on.`;
      runButton.disabled = true;
      return;
    }
    if (run !== started) return;
    run = null;
    wake = null;
    appendTranscript(decoder.decode());
    draw(false);
    document.body.dataset.exitCode = String(code);
    status.textContent = `Ended with exit code ${code}: ${describeEnding(code, hadPicture)}.`;
    setState("ended");
  }

  // ---- Start ---------------------------------------------------------------

  makeKeyButtons();
  fitScreen();
  new ResizeObserver(fitScreen).observe($("screen-area"));
  window.addEventListener("resize", fitScreen);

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
    status.textContent = "Ready: choose or drop files, then Run.";
    document.body.dataset.readyMs = performance.now().toFixed(1);
    setState("ready");
    requestAnimationFrame(animate);
  }, (error) => {
    status.textContent = `The program could not be loaded: ${error}`;
    setState("failed");
  });
})();
