// The page itself: one file that fetches nothing, the Screenshot button, the
// text cursor, files too large and names that cannot be files, a key's change
// by the next animation frame, Run while a run goes on, an error in the page,
// the status line's English, the focus and the keys, the layout from a phone
// to a desktop, and the screen's pixels at every zoom.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import {
  assertSameScreen, canvasRgb, cases, clickRun, eachEngine, giveFiles, kHeight, kWidth, launch,
  native, openPage, pagePath, pavoBinary, prepareRun, pressKey, runInPage, scratch, state, typeKey,
} from "./harness.mjs";
import { cel, kcf } from "./fixtures.mjs";
import { decodePng } from "./png.mjs";

const kMaxPageBytes = 2 * 1024 * 1024;

const byName = (name) => cases.find((run) => run.name === name);

async function startRun(page, run) {
  await prepareRun(page, run, "chooser");
  await clickRun(page);
}

const typeAndWait = (page, token) => typeKey(page, token, "keyboard");

// Clicks Screenshot and returns the PNG file the browser saved into the
// page's download directory.
async function screenshotDownload(page) {
  const directory = page.downloads;
  for (const name of fs.readdirSync(directory)) fs.rmSync(path.join(directory, name));
  await page.click("#screenshot");
  const deadline = Date.now() + 10000;
  for (;;) {
    const names = fs.readdirSync(directory).filter((name) => name.endsWith(".png"));
    if (names.length === 1) return path.join(directory, names[0]);
    assert.ok(Date.now() < deadline, "the screenshot was saved");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The canvas as the display shows it: its display pixels cut from a
// screenshot of the window, which holds them one for one.
async function shownCanvas(page) {
  const at = await page.$eval("#screen", (canvas) => {
    canvas.scrollIntoView({ block: "nearest" });
    const box = canvas.getBoundingClientRect();
    return { x: box.left * devicePixelRatio, y: box.top * devicePixelRatio,
             width: canvas.width, height: canvas.height };
  });
  const window = decodePng(Buffer.from(await page.screenshot({ type: "png",
                                                               captureBeyondViewport: false })));
  const x0 = Math.round(at.x);
  const y0 = Math.round(at.y);
  assert.ok(Math.abs(at.x - x0) < 0.02 && Math.abs(at.y - y0) < 0.02,
            `the canvas stands on a display pixel (${at.x}, ${at.y})`);
  const rgb = Buffer.alloc(at.width * at.height * 3);
  for (let y = 0; y < at.height; ++y) {
    const from = ((y0 + y) * window.width + x0) * 3;
    window.rgb.copy(rgb, y * at.width * 3, from, from + at.width * 3);
  }
  return { width: at.width, height: at.height, rgb };
}

// A folder as pavo-convert leaves it: A1.CEL and A1.KCF, b2.CEL and b2.KCF,
// each pair in colours of its own (made from images that pavo-convert made
// first), and NOOWN.CEL, b2's picture without a palette of its own.
function makePairs() {
  const convert = path.join(path.dirname(pavoBinary), "pavo-convert");
  const made = fs.mkdtempSync(path.join(scratch, "made-"));
  const pairs = fs.mkdtempSync(path.join(scratch, "pairs-"));
  const images = [["A1", (x, y) => (x + y) & 7, (g, k) => [k, (k * 5 + 3) & 15, 15 - k]],
                  ["b2", (x, y) => (x ^ y) & 7, (g, k) => [(k * 3 + 8) & 15, 15 - k, k]]];
  for (const [name, pixel, colour] of images) {
    fs.writeFileSync(path.join(made, `${name}.CEL`), cel(24, 16, pixel));
    fs.writeFileSync(path.join(made, `${name}.KCF`), kcf(colour));
    const image = spawnSync(convert, ["-q", "--kcf", `${name}.KCF`, `${name}.CEL`, "-o",
                                      path.join(pairs, `${name}.png`)], { cwd: made });
    assert.equal(image.status, 0, String(image.stderr));
  }
  const run = spawnSync(convert, ["-q", "A1.png", "b2.png"], { cwd: pairs });
  assert.equal(run.status, 0, String(run.stderr));
  for (const name of ["A1.png", "b2.png"]) fs.rmSync(path.join(pairs, name));
  fs.copyFileSync(path.join(pairs, "b2.CEL"), path.join(pairs, "NOOWN.CEL"));
  return pairs;
}

// The native program among the pairs: its screenshot, transcript and
// standard error.
function nativeAmong(dir, words) {
  const shot = path.join(dir, "native.png");
  const result = spawnSync(pavoBinary, ["--display=headless", "--keys=TAB",
    `--screenshot=${shot}`, ...words], { cwd: dir, encoding: "buffer" });
  assert.equal(result.error, undefined, `${pavoBinary} did not run`);
  return { rgb: decodePng(fs.readFileSync(shot)).rgb, transcript: result.stdout.toString("utf8"),
           messages: result.stderr.toString("utf8") };
}

// The native screenshot at width x height, nearest neighbour, as the page
// scales it: display pixel (x, y) shows screen pixel (x * 640 / width,
// y * 400 / height), rounded down.
function scaled(rgb, width, height) {
  const out = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const row = Math.floor((y * kHeight) / height);
    for (let x = 0; x < width; ++x) {
      const from = (row * kWidth + Math.floor((x * kWidth) / width)) * 3;
      rgb.copy(out, (y * width + x) * 3, from, from + 3);
    }
  }
  return out;
}

function firstDifference(actual, expected, width) {
  for (let p = 0; p < actual.length / 3; ++p) {
    if (actual.compare(expected, p * 3, p * 3 + 3, p * 3, p * 3 + 3) !== 0) {
      return `(${p % width}, ${Math.floor(p / width)}) is ${[...actual.subarray(p * 3, p * 3 + 3)]}` +
             `, not ${[...expected.subarray(p * 3, p * 3 + 3)]}`;
    }
  }
  return null;
}

// A drop of files whose names a file chooser never gives: made by script,
// with an object in place of the browser's DataTransfer.
async function dropNamed(page, names) {
  await page.evaluate((list) => {
    const files = list.map((name) => new File([new Uint8Array([1, 0, 1, 0, 0x10])], "x"))
        .map((file, i) => Object.defineProperty(file, "name", { value: list[i] }));
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(drop, "dataTransfer", { value: { files } });
    document.getElementById("screen").dispatchEvent(drop);
  }, names);
}

eachEngine((session) => describe("the page", () => {
  let page;
  before(async () => {
    const downloads = fs.mkdtempSync(path.join(scratch, "download-"));
    page = await openPage(session, "file", undefined, { downloadPath: downloads });
    page.downloads = downloads;
  });
  after(() => page?.close());

  test("is one file of at most 2 MB that fetches nothing else", async (t) => {
    const bytes = fs.statSync(pagePath).size;
    t.diagnostic(`pavo.html: ${bytes} bytes`);
    assert.ok(bytes <= kMaxPageBytes, `${bytes} bytes`);
    const fresh = await openPage(session, "server");
    const requests = [];
    fresh.on("request", (request) => requests.push(request.url()));
    await fresh.reload();
    await fresh.waitForFunction(() => document.body.dataset.state === "ready");
    await fresh.close();
    assert.deepEqual(requests.filter((url) => !url.startsWith("data:")).map((url) => new URL(url).pathname),
                     ["/pavo.html"]);
  });

  test("reports when it was ready for files after it opened from disk", async (t) => {
    const fresh = await openPage(session, "file");
    t.diagnostic(`ready ${await fresh.evaluate(() => document.body.dataset.readyMs)} ms ` +
                 "after the start of the navigation");
    await fresh.close();
  });

  test("Screenshot saves the screen without the cursor; the cursor shows on the canvas",
       async () => {
    const run = byName("DEL places the picture anew with the arrows");
    await startRun(page, run);
    await typeAndWait(page, "DEL");  // free placement: a steady block cursor
    const shot = decodePng(fs.readFileSync(await screenshotDownload(page)));
    assert.equal(shot.width, kWidth);
    const canvas = await canvasRgb(page);
    // The canvas differs from the screenshot in one cell of 8 x 16 pixels, in
    // reverse video: white where the screenshot is not the text's white.
    const differing = [];
    for (let p = 0; p < kWidth * kHeight; ++p) {
      if (canvas.compare(shot.rgb, p * 3, p * 3 + 3, p * 3, p * 3 + 3) !== 0) differing.push(p);
    }
    assert.ok(differing.length > 0, "the cursor is drawn");
    const xs = differing.map((p) => p % kWidth);
    const ys = differing.map((p) => Math.floor(p / kWidth));
    const left = Math.min(...xs);
    const top = Math.min(...ys);
    assert.equal(left % 8, 0);
    assert.equal(top % 16, 0);
    assert.ok(Math.max(...xs) < left + 8 && Math.max(...ys) < top + 16, "one cell");
    for (const token of run.keys.slice(1)) await typeAndWait(page, token);
    assert.equal(await state(page), "ended");
    const name = path.basename(await screenshotDownload(page));
    assert.match(name, /^pavo-\d{8}-\d{6}\.png$/);
  });

  test("Screenshot saves the very file --screenshot writes, 4-bit or 8-bit alike", async () => {
    for (const [name, depth] of [["ROLL DOWN hides the function-key line at the end, ROLL UP shows it", 4],
                                 ["HELP shows the help screen; STOP ends it", 8]]) {
      const run = byName(name);
      await runInPage(page, run, "chooser", "keyboard");
      const saved = fs.readFileSync(await screenshotDownload(page));
      assert.equal(saved[24], depth, `${name}: the bit depth`);
      assert.ok(saved.equals(native(run).png), `${name}: the same bytes as --screenshot`);
    }
  });

  test("refuses a file too large for the page and keeps the others", async () => {
    const large = path.join(scratch, "given", "HUGE.CEL");
    fs.writeFileSync(large, "");
    fs.truncateSync(large, 33 * 1024 * 1024);  // sparse: nothing written
    await page.click("#clear-files");
    const input = await page.$("#file-input");
    await input.uploadFile(large, path.join(scratch, "given", "PAL.KCF"));
    await page.waitForFunction(() => document.querySelectorAll("#file-list li").length === 1);
    const message = await page.$eval("#file-message", (element) => element.textContent);
    assert.match(message, /^HUGE\.CEL is too large for this page \(33\.0 MB; a file may have at most 32\.0 MB\)/);
    assert.match(await page.$eval("#file-list", (list) => list.textContent), /^PAL\.KCF/);
  });

  test("refuses names that cannot be files, with a message, and runs the rest", async () => {
    const refused = [
      ["sub/X.CEL", /"sub\/X\.CEL" cannot be a file's name \(it holds "\/"\)/],
      [".", /"\." cannot be a file's name/],
      ["..", /"\.\." cannot be a file's name/],
      ["", /A file without a name was not added/],
    ];
    const run = byName("mono: the grey ramp");
    await giveFiles(page, run.files, "drop");
    await dropNamed(page, refused.map(([name]) => name));
    await page.waitForFunction(() => document.getElementById("file-message").textContent !== "");
    const message = await page.$eval("#file-message", (element) => element.textContent);
    for (const [name, pattern] of refused) assert.match(message, pattern, `the name "${name}"`);
    assert.equal(await page.$$eval("#file-list li", (items) => items.length), run.files.length);
    await page.select("#palette", "mono");
    await clickRun(page);
    for (const token of run.keys) await typeAndWait(page, token);
    assert.equal(await state(page), "ended");
    assertSameScreen(await canvasRgb(page), native(run).rgb, "the canvas");
    assert.deepEqual(page.errors, []);
  });

  test("a key's change is on the canvas by the next animation frame", async () => {
    await startRun(page, byName("palette groups from the digit keys and the keypad"));
    await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      const sum = () => canvas.getContext("2d").getImageData(0, 0, 640, 400).data
          .reduce((total, value, i) => (total + value * (i % 7 + 1)) % 1000000007, 0);
      window.frameCheck = { before: sum(), atFrame: null };
      document.addEventListener("keydown", () => {
        requestAnimationFrame(() => { window.frameCheck.atFrame = sum(); });
      }, { capture: true, once: true });
    });
    await pressKey(page, "5", "keyboard");
    await page.waitForFunction(() => window.frameCheck.atFrame !== null);
    const check = await page.evaluate(() => window.frameCheck);
    assert.notEqual(check.atFrame, check.before);
    await typeAndWait(page, "TAB");
  });

  test("Run while a run goes on ends it with STOP and runs anew", async () => {
    const run = byName("palette groups from the digit keys and the keypad");
    await startRun(page, run);
    await typeAndWait(page, "3");
    await clickRun(page);
    for (const token of run.keys) await typeAndWait(page, token);
    const expected = native(run);
    assert.equal(await page.$eval("#transcript", (element) => element.textContent),
                 expected.transcript);
    assertSameScreen(await canvasRgb(page), expected.rgb, "the canvas");
  });

  test("each picture in its own palette; a new picture is the one to run", async () => {
    const dir = makePairs();
    // Files added in turn (without clearing) or the menus set; the command
    // line that the page shows; the native words that show the same screen.
    const steps = [
      { add: ["A1.CEL", "A1.KCF"], words: ["--own-palette", "A1.CEL"], same: ["A1.CEL", "A1.KCF"] },
      { add: ["b2.KCF", "b2.CEL"], words: ["--own-palette", "b2.CEL"], same: ["b2.CEL", "b2.KCF"] },
      // None of its own: the search's first *.KCF.
      { add: ["NOOWN.CEL"], words: ["--own-palette", "NOOWN.CEL"], same: ["NOOWN.CEL", "A1.KCF"] },
      // b2's files have not recoloured A1.
      { picture: "A1.CEL", words: ["--own-palette", "A1.CEL"], same: ["A1.CEL", "A1.KCF"] },
      // A CEL picture given as the palette: the warning, as on standard error.
      { picture: "A1.CEL", palette: "b2.CEL", words: ["A1.CEL", "b2.CEL"] },
    ];
    await page.click("#clear-files");
    let given = 0;
    for (const step of steps) {
      if (step.add) {
        const input = await page.$("#file-input");
        await input.uploadFile(...step.add.map((name) => path.join(dir, name)));
        given += step.add.length;
        await page.waitForFunction((count) =>
            document.querySelectorAll("#file-list li").length === count, {}, given);
      }
      if (step.picture) await page.select("#picture", step.picture);
      await page.select("#palette", step.palette ?? "");
      const what = step.words.join(" ");
      assert.equal(await page.$eval("#command-line", (c) => c.textContent), `pavo ${what}`);
      await clickRun(page);
      await typeAndWait(page, "TAB");
      const expected = nativeAmong(dir, step.words);
      assert.equal(await page.$eval("#messages", (m) => m.textContent), expected.messages, what);
      assert.equal(await page.$eval("#transcript", (t) => t.textContent), expected.transcript);
      assertSameScreen(await canvasRgb(page), expected.rgb, what);
      if (step.same) {
        assertSameScreen(await canvasRgb(page), nativeAmong(dir, step.same).rgb, what);
      }
    }
    assert.deepEqual(page.errors, []);
  });

  test("an error in the page during a run ends the run, and the status line says so",
       async () => {
    const run = byName("palette groups from the digit keys and the keypad");
    await startRun(page, run);
    // The page's drawing of the screen fails from the next key on.
    await page.evaluate(() => {
      window.putImageData = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = undefined;
    });
    await pressKey(page, "5", "keyboard");
    await page.waitForFunction(() => document.body.dataset.state === "ended");
    await page.evaluate(() => {
      CanvasRenderingContext2D.prototype.putImageData = window.putImageData;
    });
    assert.match(await page.$eval("#status", (element) => element.textContent),
                 /^The run was ended by an error in the page \(.*putImageData.*\), exit code 255\.$/);
    assert.ok(page.errors.length > 0, "the error reached the console");
    page.errors.length = 0;
    await runInPage(page, run, "chooser", "keyboard");  // the next run goes on as ever
    assertSameScreen(await canvasRgb(page), native(run).rgb, "the canvas of the next run");
  });

  test("the status line: the program's message as it wrote it, and in English", async () => {
    const shown = await runInPage(page, byName("a CEL file that ends inside its header"),
                                  "chooser", "keyboard");
    assert.equal(shown.status, "Ended with exit code 1: the program's message." +
                 "CEL fileが見つかりません。" +
                 "In English: The CEL file could not be read: it is missing, cannot be opened, " +
                 "or ends inside its header.");
    assert.equal(await page.$eval("#status .message", (element) => element.lang), "ja");
  });

  test("the focus: a ring on the screen, Ctrl+Enter out of it during a run, named keys",
       async () => {
    await page.bringToFront();  // the focus is the window's in front
    const keys = () => page.$$eval("#keys button", (buttons) => buttons.map((b) => b.disabled));
    assert.ok((await keys()).every((disabled) => disabled), "no key types before a run");
    const run = byName("INS halves and restores the brightness");
    await startRun(page, run);
    assert.ok((await keys()).every((disabled) => !disabled), "the keys type during the run");
    const focus = () => page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return { id: element.id, key: element.dataset.key, ring: style.outlineStyle,
               width: parseFloat(style.outlineWidth), focused: document.hasFocus() };
    });
    const onScreen = await focus();
    assert.equal(onScreen.id, "screen");
    assert.ok(onScreen.ring !== "none" && onScreen.width >= 2,
              `a focus ring on the screen: ${JSON.stringify(onScreen)}`);
    const waits = await page.evaluate(() => document.body.dataset.waits);
    await page.keyboard.down("Control");
    await page.keyboard.press("Enter");
    await page.keyboard.up("Control");
    const out = await focus();
    assert.equal(out.key, "STOP", "the focus on the first of the keys");
    assert.ok(out.ring !== "none" && out.width >= 2, "a focus ring on the key");
    await page.keyboard.press("Tab");
    assert.equal((await focus()).key, "ROLLUP", "Tab goes on through the page");
    assert.equal(await page.evaluate(() => document.body.dataset.waits), waits, "nothing typed");
    assert.equal(await state(page), "waiting");
    await page.focus("#screen");
    for (const token of run.keys) await typeAndWait(page, token);
    assert.ok((await keys()).every((disabled) => disabled), "no key types after the run");
    // Every button has a name a screen reader says; no live region holds the
    // transcript, so that a help screen is not read out whole.
    const unnamed = await page.$$eval("button", (buttons) => buttons
        .filter((b) => (b.getAttribute("aria-label") ?? b.textContent).trim() === "")
        .map((b) => b.outerHTML));
    assert.deepEqual(unnamed, []);
    assert.deepEqual(await page.$$eval("#keys button[aria-label]", (buttons) =>
        buttons.map((b) => `${b.textContent} ${b.getAttribute("aria-label")}`)),
                     ["↑ UP", "← LEFT", "→ RIGHT", "↓ DOWN"]);
    assert.equal(await page.$eval("#transcript", (element) =>
        element.closest("[aria-live], [role=log], [role=status], [role=alert]")), null);
    assert.equal(await page.$eval("#status", (element) => element.getAttribute("role")), "status");
  });

  // Phones to desktops: no sideways scroll, the screen across at least 90% of
  // a phone's width, the keys large enough to tap, the screen's pixels whole
  // display pixels.
  const widths = [
    { width: 320, height: 640, ratio: 2, phone: true },
    { width: 360, height: 740, ratio: 3, phone: true },
    { width: 390, height: 844, ratio: 3, phone: true },
    { width: 768, height: 1024, ratio: 2, phone: false },
    { width: 1366, height: 768, ratio: 1, phone: false },
  ];
  for (const { width, height, ratio, phone } of widths) {
    test(`lays itself out at ${width} x ${height} CSS pixels`, async () => {
      const fresh = await openPage(session, "file", { width, height, deviceScaleFactor: ratio });
      await runInPage(fresh, byName("INS halves and restores the brightness"), "chooser",
                      "keyboard");
      const shown = await fresh.evaluate(() => {
        const canvas = document.getElementById("screen");
        const box = canvas.getBoundingClientRect();
        const small = [...document.querySelectorAll("#keys button")].filter((button) => {
          const key = button.getBoundingClientRect();
          return key.width < 44 || key.height < 44;
        });
        return { scrollWidth: document.documentElement.scrollWidth, innerWidth,
                 clientWidth: document.documentElement.clientWidth, boxWidth: box.width,
                 boxHeight: box.height, right: box.right, pixels: [canvas.width, canvas.height],
                 ratio: devicePixelRatio, small: small.map((button) => button.dataset.key) };
      });
      assert.ok(shown.scrollWidth <= shown.innerWidth, `no sideways scroll: ${shown.scrollWidth}`);
      assert.ok(shown.right <= shown.clientWidth, "the screen within the width");
      if (phone) {
        assert.ok(shown.boxWidth >= 0.9 * shown.clientWidth,
                  `the screen ${shown.boxWidth} of ${shown.clientWidth} CSS pixels wide`);
      }
      assert.deepEqual(shown.small, [], "keys smaller than 44 x 44");
      assert.deepEqual(shown.pixels, [Math.round(shown.boxWidth * shown.ratio),
                                      Math.round(shown.boxHeight * shown.ratio)],
                       "a canvas pixel for each display pixel");
      await fresh.close();
    });
  }
}));

// The page zoomed: the canvas as shown, each display pixel, equals the native
// screenshot scaled as the page scales it, a whole-number scale where one
// fits. Chromium is started with each display scale (as a zoom or a display
// of that many pixels to the CSS pixel makes it); Firefox's window takes the
// device pixel ratio.
const zooms = [
  { ratio: 1, viewport: { width: 1280, height: 860 }, scale: 1 },
  { ratio: 1, viewport: { width: 1900, height: 1300 }, scale: 2 },
  { ratio: 1.25, viewport: { width: 1280, height: 860 }, scale: 1 },
  { ratio: 1.5, viewport: { width: 1280, height: 860 }, scale: 1 },
  { ratio: 2, viewport: { width: 1280, height: 860 }, scale: 2 },
  { ratio: 3, viewport: { width: 1280, height: 860 }, scale: 3 },
  // A phone's narrow layout (Chromium's window is at least 500 pixels wide).
  { ratio: 3, viewport: { width: 560, height: 844 }, scale: "fill" },
];

eachEngine((session) => describe("the page zoomed", () => {
  const run = byName("INS halves and restores the brightness");
  for (const { ratio, viewport, scale } of zooms) {
    test(`at ${ratio * 100}% in ${viewport.width} x ${viewport.height}`, async () => {
      let browser = null;
      let page;
      if (session.engine.browser === "chrome") {
        browser = await launch(session.engine, fs.mkdtempSync(path.join(scratch, "profile-")), {
          args: [`--force-device-scale-factor=${ratio}`,
                 `--window-size=${viewport.width},${viewport.height}`] });
        page = await openPage({ browser }, "file", null);
      } else {
        page = await openPage(session, "file", { ...viewport, deviceScaleFactor: ratio });
      }
      try {
        await runInPage(page, run, "chooser", "keyboard");
        assert.equal(await page.evaluate(() => devicePixelRatio), ratio);
        assert.equal(await page.$eval("#screen", (canvas) => canvas.dataset.scale), String(scale));
        const shown = await shownCanvas(page);
        if (scale !== "fill") {
          assert.deepEqual([shown.width, shown.height], [kWidth * scale, kHeight * scale]);
        }
        const expected = scaled(native(run).rgb, shown.width, shown.height);
        const difference = firstDifference(shown.rgb, expected, shown.width);
        assert.equal(difference, null, `the screen as shown: ${difference}`);
      } finally {
        await page.close();
        await browser?.close();
      }
    });
  }
}));
