// How large the page is and how soon it is ready for files after it opens
// from disk in headless Chromium: the time from the start of the navigation
// to the moment the module is running and Run can be pressed, over RUNS
// loads (20 by default), each in a fresh tab.
//
//   node web/tests/measure_page.mjs build-web/pavo.html
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

import { browserArgs, findChromium } from "./harness.mjs";

const page = path.resolve(process.argv[2] ?? "build-web/pavo.html");
const runs = Number(process.env.RUNS ?? 20);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "pavo-measure-"));
const browser = await puppeteer.launch({
  executablePath: findChromium(), headless: false, args: browserArgs(), userDataDir: profile,
});
const times = [];
try {
  for (let i = 0; i < runs; ++i) {
    const tab = await browser.newPage();
    await tab.goto(pathToFileURL(page).href);
    await tab.waitForFunction(() => document.body.dataset.state === "ready");
    times.push(Number(await tab.evaluate(() => document.body.dataset.readyMs)));
    await tab.close();
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`pavo.html: ${fs.statSync(page).size} bytes`);
console.log(`ready for files after ${median.toFixed(0)} ms (median of ${runs} loads from disk; ` +
            `${times[0].toFixed(0)} to ${times.at(-1).toFixed(0)} ms)`);
