// The page itself: one file that fetches nothing, the Screenshot button, the
// text cursor, files too large, the screen's scale, a key's change by the next
// animation frame, and Run while a run goes on.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import {
  assertSameScreen, canvasRgb, cases, clickRun, kHeight, kWidth, native, openPage, pagePath,
  pavoBinary, prepareRun, pressKey, runInPage, scratch, state, typeKey, useBrowser,
} from "./harness.mjs";
import { cel, kcf } from "./fixtures.mjs";
import { decodePng } from "./png.mjs";

useBrowser();

const kMaxPageBytes = 2 * 1024 * 1024;

const byName = (name) => cases.find((run) => run.name === name);

async function startRun(page, run) {
  await prepareRun(page, run, "chooser");
  await clickRun(page);
}

const typeAndWait = (page, token) => typeKey(page, token, "keyboard");

// Clicks Screenshot and returns the PNG file the browser saved.
async function screenshotDownload(page) {
  const directory = fs.mkdtempSync(path.join(scratch, "download-"));
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: directory });
  await page.click("#screenshot");
  const deadline = Date.now() + 10000;
  for (;;) {
    const names = fs.readdirSync(directory).filter((name) => name.endsWith(".png"));
    if (names.length === 1) return path.join(directory, names[0]);
    assert.ok(Date.now() < deadline, "the screenshot was saved");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The element's pixels as the page shows them on the screen.
async function shownRgb(page, selector) {
  const element = await page.$(selector);
  return decodePng(Buffer.from(await element.screenshot({ type: "png" })));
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

function scaled(rgb, scale) {
  const out = Buffer.alloc(rgb.length * scale * scale);
  for (let y = 0; y < kHeight * scale; ++y) {
    for (let x = 0; x < kWidth * scale; ++x) {
      const from = (Math.floor(y / scale) * kWidth + Math.floor(x / scale)) * 3;
      rgb.copy(out, (y * kWidth * scale + x) * 3, from, from + 3);
    }
  }
  return out;
}

describe("the page", () => {
  let page;
  before(async () => { page = await openPage("file"); });
  after(() => page?.close());

  test("is one file of at most 2 MB that fetches nothing else", async (t) => {
    const bytes = fs.statSync(pagePath).size;
    t.diagnostic(`pavo.html: ${bytes} bytes`);
    assert.ok(bytes <= kMaxPageBytes, `${bytes} bytes`);
    const fresh = await openPage("server");
    const requests = [];
    fresh.on("request", (request) => requests.push(request.url()));
    await fresh.reload();
    await fresh.waitForFunction(() => document.body.dataset.state === "ready");
    await fresh.close();
    assert.deepEqual(requests.filter((url) => !url.startsWith("data:")).map((url) => new URL(url).pathname),
                     ["/pavo.html"]);
  });

  test("reports when it was ready for files after it opened from disk", async (t) => {
    const fresh = await openPage("file");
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

  test("Screenshot after the end saves the final screen, as the native screenshot", async () => {
    const run = byName("RETURN moves the picture round the corners");
    await runInPage(page, run, "chooser", "keyboard");
    const shot = decodePng(fs.readFileSync(await screenshotDownload(page)));
    assertSameScreen(shot.rgb, native(run).rgb, "the saved screenshot");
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

  test("shows the screen at the largest whole scale that fits, in crisp pixels", async () => {
    const picture = byName("INS halves and restores the brightness");
    for (const [viewport, scale] of [[{ width: 1280, height: 860 }, 1],
                                     [{ width: 1900, height: 1300 }, 2]]) {
      const fresh = await openPage("file", viewport);
      await runInPage(fresh, picture, "chooser", "keyboard");
      const area = await fresh.$eval("#screen-area", (element) =>
          [element.clientWidth, element.clientHeight]);
      assert.equal(Math.max(1, Math.floor(Math.min(area[0] / 640, area[1] / 400))), scale);
      assert.equal(await fresh.$eval("#screen", (c) => c.dataset.scale), String(scale));
      assert.equal(await fresh.$eval("#screen", (c) => getComputedStyle(c).imageRendering),
                   "pixelated");
      const shown = await shownRgb(fresh, "#screen");
      assert.deepEqual([shown.width, shown.height], [kWidth * scale, kHeight * scale]);
      assert.ok(shown.rgb.equals(scaled(native(picture).rgb, scale)),
                `the screen as shown at scale ${scale} is the native screenshot, scaled`);
      await fresh.close();
    }
  });
});
