// The page against the native program, opened from disk (files given through
// the file chooser) and from a server on 127.0.0.1 (files dropped on it): the
// same files, options and keys give the same screen, byte for byte, the same
// console transcript and the same exit code. Every case runs on each origin,
// once typed on the keyboard and once on the page's buttons, all in one page
// that runs again without a reload.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { assertSameScreen, canvasRgb, cases, native, openPage, runInPage, useBrowser }
  from "./harness.mjs";

useBrowser();

const endings = { BS: "BS:", ESC: "ESC:", TAB: "TAB:", STOP: "STOP", "CTRL+C": "STOP" };

for (const origin of ["file", "server"]) {
  describe(`the page opened from ${origin === "file" ? "disk" : "a server on 127.0.0.1"}`, () => {
    let page;
    before(async () => {
      page = await openPage(origin);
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
        assert.equal(shown.transcript, expected.transcript, "transcript");
        assertSameScreen(await canvasRgb(page), expected.rgb, "the canvas");
        assert.deepEqual(page.errors, []);
      });
    }
  });
}
