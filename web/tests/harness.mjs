// What the page's tests share: the system's browsers, headless, with the page
// build-web/pavo.html, from disk or from a server on 127.0.0.1; the native
// program's runs of the same cases; the steps of a user on the page.
//
// Every page test runs in each engine: Debian's Chromium (through the
// DevTools protocol) and Firefox ESR (through WebDriver BiDi); an engine whose
// browser is missing is skipped with the reason.
//
// Environment: PAVO_PAGE (the page), PAVO_BINARY (the native pavo),
// PAVO_CHROMIUM and PAVO_FIREFOX (the browsers; else chromium and firefox-esr
// on the PATH).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

import { fixtureFiles } from "./fixtures.mjs";
import { decodePng, rgbaToRgb } from "./png.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
export const pagePath = path.resolve(process.env.PAVO_PAGE ?? path.join(root, "build-web/pavo.html"));
export const pavoBinary = path.resolve(process.env.PAVO_BINARY ?? path.join(root, "build-test/pavo"));
export const kWidth = 640;
export const kHeight = 400;

function onPath(names) {
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// The engines the tests run in, each with its browser's path or, when it is
// missing, null and the reason it is skipped.
export const engines = [
  { name: "Chromium", browser: "chrome", variable: "PAVO_CHROMIUM",
    names: ["chromium", "chromium-browser"] },
  { name: "Firefox", browser: "firefox", variable: "PAVO_FIREFOX",
    names: ["firefox-esr", "firefox"] },
].map((engine) => {
  const executable = process.env[engine.variable] || onPath(engine.names);
  const skip = executable === null
    ? `no ${engine.names.join(" or ")} on the PATH (set ${engine.variable})` : false;
  return { ...engine, executable, skip };
});

export function findChromium() {
  const chromium = engines[0];
  if (chromium.skip) throw new Error(chromium.skip);
  return chromium.executable;
}

// ---- The runs ----------------------------------------------------------------

// Each case: the files given, the options chosen, the keys typed in turn (key
// script tokens; KP5 is the keypad's 5 and CTRL+C is Ctrl+C, which the native
// script types as 5 and STOP), and whether the page gets them from the
// keyboard or from its buttons (the other way on the second origin).
export const kPicture = ["PIC.CEL", "PAL.KCF"];
export const cases = [
  { name: "palette groups from the digit keys and the keypad", files: kPicture,
    keys: ["3", "KP7", "0", "9", "TAB"], via: "keyboard" },
  { name: "INS halves and restores the brightness", files: kPicture,
    keys: ["5", "INS", "INS", "INS", "ESC"], via: "buttons" },
  { name: "RETURN moves the picture round the corners", files: kPicture,
    keys: ["RET", "RET", "RET", "RET", "RET", "TAB"], via: "keyboard" },
  { name: "DEL places the picture anew with the arrows", files: kPicture,
    keys: ["DEL", "RIGHT", "RIGHT", "DOWN", "DOWN", "LEFT", "UP", "SPACE", "7", "TAB"],
    via: "buttons" },
  { name: "-5 picks the place at the start; ESC takes the bottom left", files: kPicture,
    position: "-5", keys: ["RIGHT", "DOWN", "ESC", "DEL", "LEFT", "SPACE", "TAB"],
    via: "keyboard" },
  { name: "-P scrolls the two pages with UP and DOWN", files: ["TALL.CEL", "PAL.KCF"],
    position: "-1", twoPage: true, keys: ["UP", "UP", "DOWN", "UP", "2", "TAB"],
    via: "buttons" },
  { name: "HELP shows the help screen; STOP ends it", files: kPicture,
    keys: ["HELP", "STOP"], via: "keyboard" },
  { name: "a key takes the help screen away; Ctrl+C is STOP", files: kPicture,
    keys: ["HELP", "1", "4", "CTRL+C"], via: "keyboard" },
  { name: "BS clears the picture and leaves graphics mode", files: kPicture,
    keys: ["2", "BS"], via: "buttons" },
  { name: "ROLL DOWN hides the function-key line at the end, ROLL UP shows it", files: kPicture,
    keys: ["ROLLDOWN", "ESC"], via: "keyboard" },
  { name: "ROLL UP after ROLL DOWN", files: kPicture,
    keys: ["ROLLDOWN", "ROLLUP", "F3", "HOME", "TAB"], via: "buttons" },
  { name: "mono: the grey ramp", files: kPicture, palette: "mono", keys: ["8", "TAB"],
    via: "keyboard" },
  { name: "a CCB file found beside the picture", files: ["PIC.CEL", "OTHER.CCB"],
    keys: ["4", "TAB"], via: "buttons" },
  { name: "the palette chosen among several", files: ["OTHER.CCB", "PIC.CEL", "PAL.KCF"],
    palette: "PAL.KCF", keys: ["6", "TAB"], via: "keyboard" },
  { name: "no palette: the notice and the grey ramp", files: ["PIC.CEL"], keys: ["ESC"],
    via: "keyboard" },
  { name: "a picture named in Japanese, its path on the help screen",
    files: ["絵の具.CEL", "PAL.KCF"], keys: ["RET", "HELP", "ESC", "ESC"], via: "keyboard" },
  { name: "a picture wider than the screen", files: ["WIDE.CEL", "PAL.KCF"], keys: [] },
  { name: "a file that is not named as a CEL file", files: ["PIC.BMP"], picture: "PIC.BMP",
    keys: [] },
  { name: "a CEL file that ends inside its header", files: ["SHORT.CEL"], keys: [] },
  { name: "no picture: the help screen", files: [], keys: [] },
];

function commandWords(run) {
  const words = [];
  const picture = run.picture ?? run.files.find((name) => /\.cel$/i.test(name));
  // The palette menu's default: the picture's own palette, else the search.
  if (picture && !run.palette) words.push("--own-palette");
  if (run.position) words.push(run.position);
  if (run.twoPage) words.push("-P");
  if (picture) words.push(picture);
  if (run.palette) words.push(run.palette);
  return words;
}

const nativeToken = (token) => ({ KP7: "7", "CTRL+C": "STOP" })[token] ?? token;

export let scratch;

// The native program in a directory holding the case's files alone.
function runNative(run) {
  const dir = fs.mkdtempSync(path.join(scratch, "native-"));
  for (const name of run.files) fs.writeFileSync(path.join(dir, name), fixtureFiles[name]);
  const shot = path.join(scratch, `${path.basename(dir)}.png`);
  const result = spawnSync(pavoBinary, [
    "--display=headless", `--keys=${run.keys.map(nativeToken).join(" ")}`,
    `--screenshot=${shot}`, ...commandWords(run)], { cwd: dir, encoding: "buffer" });
  assert.equal(result.error, undefined, `${pavoBinary} did not run`);
  const file = fs.readFileSync(shot);
  return { code: result.status, transcript: result.stdout.toString("utf8"),
           messages: result.stderr.toString("utf8"), png: file, rgb: decodePng(file).rgb };
}

const nativeRuns = new Map();
export function native(run) {
  if (!nativeRuns.has(run)) nativeRuns.set(run, runNative(run));
  return nativeRuns.get(run);
}

// ---- The page ----------------------------------------------------------------

const keyboardKeys = {
  INS: "Insert", DEL: "Delete", RET: "Enter", ESC: "Escape", TAB: "Tab", BS: "Backspace",
  SPACE: " ", UP: "ArrowUp", DOWN: "ArrowDown", LEFT: "ArrowLeft", RIGHT: "ArrowRight",
  HELP: "End", HOME: "Home", ROLLUP: "PageDown", ROLLDOWN: "PageUp", STOP: "Pause",
  KP7: "Numpad7",
};

export async function pressKey(page, token, via) {
  if (via === "buttons" && !/^(F\d+|HOME)$/.test(token)) {
    await page.click(`#keys button[data-key="${nativeToken(token)}"]`);
  } else if (token === "CTRL+C") {
    await page.keyboard.down("Control");
    await page.keyboard.press("KeyC");
    await page.keyboard.up("Control");
  } else {
    await page.keyboard.press(keyboardKeys[token] ?? token);
  }
}

export const state = (page) => page.evaluate(() => document.body.dataset.state);

export async function giveFiles(page, names, by) {
  await page.click("#clear-files");
  if (names.length === 0) return;
  if (by === "chooser") {
    const input = await page.$("#file-input");
    await input.uploadFile(...names.map((name) => path.join(scratch, "given", name)));
  } else {
    // Dropped on the page, as files dragged from a file manager arrive.
    const given = names.map((name) => [name, Buffer.from(fixtureFiles[name]).toString("base64")]);
    await page.evaluate((list) => {
      const transfer = new DataTransfer();
      for (const [name, base64] of list) {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], name));
      }
      document.getElementById("screen").dispatchEvent(
          new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, given);
  }
  await page.waitForFunction((count) => document.querySelectorAll("#file-list li").length === count,
                             {}, names.length);
}

// The screen on the canvas as 640 x 400 RGB: of the canvas's own pixels (one
// a display pixel), the first that shows each screen pixel.
export async function canvasRgb(page) {
  const { width, height, base64 } = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  assert.ok(width >= kWidth && height >= kHeight, `the canvas has ${width} x ${height} pixels`);
  const rgba = Buffer.from(base64, "base64");
  const rgb = Buffer.alloc(kWidth * kHeight * 3);
  for (let y = 0; y < kHeight; ++y) {
    const from = Math.ceil((y * height) / kHeight);
    for (let x = 0; x < kWidth; ++x) {
      const at = (from * width + Math.ceil((x * width) / kWidth)) * 4;
      rgba.copy(rgb, (y * kWidth + x) * 3, at, at + 3);
    }
  }
  return rgb;
}

export function assertSameScreen(actual, expected, what) {
  if (actual.equals(expected)) return;
  let differing = 0;
  let first = -1;
  for (let p = 0; p < kWidth * kHeight; ++p) {
    if (actual.compare(expected, p * 3, p * 3 + 3, p * 3, p * 3 + 3) !== 0) {
      differing += 1;
      if (first < 0) first = p;
    }
  }
  assert.fail(`${what}: ${differing} pixels differ from the native screenshot, the first at ` +
              `(${first % kWidth}, ${Math.floor(first / kWidth)})`);
}

// Gives the files and sets the options of the run.
export async function prepareRun(page, run, by) {
  await giveFiles(page, run.files, by);
  await page.select("#picture", run.picture ?? run.files.find((n) => /\.cel$/i.test(n)) ?? "");
  await page.select("#position", run.position ?? "");
  await page.select("#palette", run.palette ?? "");
  const twoPage = await page.$eval("#two-page", (box) => box.checked);
  if (twoPage !== Boolean(run.twoPage)) await page.click("#two-page");
  assert.equal(await page.$eval("#command-line", (c) => c.textContent),
               ["pavo", ...commandWords(run)].join(" "));
}

// Types a key and waits until the program waits for the next or has ended.
export async function typeKey(page, token, via) {
  assert.equal(await state(page), "waiting", `the program waits for ${token}`);
  const waits = await page.evaluate(() => Number(document.body.dataset.waits));
  await pressKey(page, token, via);
  await page.waitForFunction((before) => document.body.dataset.state === "ended" ||
      (document.body.dataset.state === "waiting" && Number(document.body.dataset.waits) > before),
                             {}, waits);
}

// Clicks Run and waits until the program waits for a key or has ended.
export async function clickRun(page) {
  await page.click("#run");
  await page.waitForFunction(() => ["waiting", "ended"].includes(document.body.dataset.state));
}

// Gives the files, sets the options, runs and types the keys, and returns
// what the page shows at the end.
export async function runInPage(page, run, by, via) {
  await prepareRun(page, run, by);
  await clickRun(page);
  for (const token of run.keys) await typeKey(page, token, via);
  assert.equal(await state(page), "ended", "the program has ended after the last key");
  return page.evaluate(() => ({
    code: Number(document.body.dataset.exitCode),
    status: document.getElementById("status").textContent,
    gloss: document.querySelector("#status .gloss")?.textContent ?? null,
    transcript: document.getElementById("transcript").textContent,
    messages: document.getElementById("messages").textContent,
  }));
}

// Headless, and nothing that reaches out of the machine. Chromium does not
// start as root without --no-sandbox, which turns its sandbox off.
export function browserArgs() {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

let server;
let serverUrl;

// Opens the page in the session's browser from disk ("file") or from the
// server ("server") in a new tab and waits until it is ready for files. The
// page's errors are kept in page.errors. A viewport of null leaves the
// window as it is. With downloadPath the tab is in a browser context of its
// own whose downloads are saved there.
export async function openPage(session, origin, viewport = { width: 1280, height: 860 },
                               { downloadPath } = {}) {
  const context = downloadPath === undefined ? session.browser.defaultBrowserContext()
    : await session.browser.createBrowserContext({
      downloadBehavior: { policy: "allow", downloadPath } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.errors = errors;
  if (viewport !== null) await page.setViewport(viewport);
  await page.goto(origin === "file" ? pathToFileURL(pagePath).href : serverUrl);
  await page.waitForFunction(() => document.body.dataset.state === "ready");
  return page;
}

// The engine's browser, headless, with a profile of its own; args are
// Chromium's further switches (a window without an emulated viewport then).
export async function launch(engine, profile, { args = [] } = {}) {
  if (engine.browser === "firefox") {
    // A download opens no panel, which would take the window's focus.
    return puppeteer.launch({ browser: "firefox", executablePath: engine.executable,
                              headless: true, userDataDir: profile,
                              extraPrefsFirefox: { "browser.download.alwaysOpenPanel": false } });
  }
  return puppeteer.launch({ executablePath: engine.executable, headless: false,
                            args: [...browserArgs(), ...args], userDataDir: profile,
                            ...(args.length > 0 ? { defaultViewport: null } : {}) });
}

// The scratch directory and the server for the tests of one file (made by
// its first call, ended after its last); then the body once for each engine,
// inside a suite named for it, with a session whose browser is running
// during the suite's tests.
let fixtureUsers = 0;  // the eachEngine calls of the test file that run

export function eachEngine(body) {
  before(async () => {
    if (fixtureUsers++ > 0) return;
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pavo-web-"));
    fs.mkdirSync(path.join(scratch, "given"));
    for (const [name, bytes] of Object.entries(fixtureFiles)) {
      fs.writeFileSync(path.join(scratch, "given", name), bytes);
    }
    const html = fs.readFileSync(pagePath);
    server = http.createServer((request, response) => {
      if (request.url === "/" || request.url === "/pavo.html") {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end(html);
      } else {
        response.writeHead(404).end();
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    serverUrl = `http://127.0.0.1:${server.address().port}/pavo.html`;
  });
  after(() => {
    if (--fixtureUsers > 0) return;
    server?.close();
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
  });

  for (const engine of engines) {
    describe(engine.name, { skip: engine.skip }, () => {
      const session = { engine, browser: null };
      before(async () => {
        session.browser = await launch(engine, fs.mkdtempSync(path.join(scratch, "profile-")));
      });
      after(() => session.browser?.close());
      body(session);
    });
  }
}

// The cases run against the native program in one page opened from the
// origin: from disk ("file", files given through the file chooser) or from
// the server ("server", files dropped on the page). The keys are typed as
// each case says on disk and the other way (keyboard or buttons) from the
// server. The page runs again for each case without a reload.
const endings = { BS: "BS:", ESC: "ESC:", TAB: "TAB:", STOP: "STOP", "CTRL+C": "STOP" };

export function describeRuns(origin) {
  const where = origin === "file" ? "disk" : "a server on 127.0.0.1";
  eachEngine((session) => describe(`the page opened from ${where}`, () => {
    let page;
    before(async () => {
      page = await openPage(session, origin);
      assert.equal(await page.$eval("#screen", (c) => c.dataset.scale), "1");
    });
    after(() => page?.close());

    for (const run of cases) {
      test(run.name, async () => {
        const by = origin === "file" ? "chooser" : "drop";
        const via = origin === "file" ? run.via : run.via === "keyboard" ? "buttons" : "keyboard";
        const expected = native(run);
        const shown = await runInPage(page, run, by, via);
        assert.equal(shown.code, expected.code, "exit code");
        assert.match(shown.status, new RegExp(`exit code ${expected.code}: `));
        const ending = endings[run.keys.at(-1)];
        if (ending) assert.ok(shown.status.includes(ending), shown.status);
        assert.doesNotMatch(shown.status, /[.。．]\./, "one stop at a sentence's end");
        const message = expected.code === 1 && commandWords(run).some((w) => !w.startsWith("-"));
        assert.equal(shown.gloss !== null, message, "an English gloss under the program's message");
        assert.equal(shown.transcript, expected.transcript, "transcript");
        assert.equal(shown.messages, expected.messages, "pavo's lines on standard error");
        assertSameScreen(await canvasRgb(page), expected.rgb, "the canvas");
        assert.deepEqual(page.errors, []);
      });
    }
  }));
}
