// The PC-9801's keyboard on a PC keyboard and on the page's buttons: what a
// key types into the console's key queue (a special key is 0 and its code),
// mapped as in pavo's window.
"use strict";

const PavoKeys = (() => {
  const special = (code) => [0, code];
  const kRollUp = 0x36, kRollDown = 0x37, kIns = 0x38, kDel = 0x39;
  const kUp = 0x3a, kLeft = 0x3b, kRight = 0x3c, kDown = 0x3d;
  const kHomeClr = 0x3e, kHelp = 0x3f, kF1 = 0x62;
  const kStop = "stop";

  // KeyboardEvent.key of the keys that are not characters.
  const named = new Map([
    ["Backspace", [8]],
    ["Tab", [9]],
    ["Enter", [13]],
    ["Escape", [27]],
    ["PageDown", special(kRollUp)],
    ["PageUp", special(kRollDown)],
    ["Insert", special(kIns)],
    ["Delete", special(kDel)],
    ["ArrowUp", special(kUp)],
    ["ArrowLeft", special(kLeft)],
    ["ArrowRight", special(kRight)],
    ["ArrowDown", special(kDown)],
    ["Home", special(kHomeClr)],
    ["End", special(kHelp)],
    ["Pause", kStop],
  ]);
  for (let i = 0; i < 10; ++i) named.set(`F${i + 1}`, special(kF1 + i));

  // What a key pressed types: an array of bytes, kStop, or null for a key
  // that is the browser's (a shortcut with Ctrl, Alt or Meta, F11, F12, ...).
  function fromKeyboardEvent(event) {
    if (event.isComposing) return null;
    // The keypad's digits type their digit whatever Num Lock says.
    const pad = /^Numpad([0-9])$/.exec(event.code);
    if (pad !== null && !event.ctrlKey && !event.altKey && !event.metaKey) {
      return [0x30 + Number(pad[1])];
    }
    if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === "c") {
      return kStop;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    if (named.has(event.key)) return named.get(event.key);
    return fromText(event.key);
  }

  // A character typed: printable ASCII types itself and half-width katakana
  // its one-byte code (A1h to DFh), as in kana mode; others type nothing.
  function fromText(text) {
    if (text.length !== 1) return null;
    const code = text.charCodeAt(0);
    if (code >= 0x20 && code < 0x7f) return [code];
    if (code >= 0xff61 && code <= 0xff9f) return [code - 0xff61 + 0xa1];
    return null;
  }

  // The on-screen keys: every key the viewer acts on, in three blocks laid
  // out as on the PC-9801 (see page.css): the top row (STOP, then ROLL UP,
  // ROLL DOWN, INS, DEL and HELP over the cursor keys), the main block (ESC,
  // the digits and BS, then TAB, RETURN and SPACE) and the cursor keys. Each
  // has the PC-9801's name (the arrows spoken by theirs), the bytes it types
  // and the PC key that types it too.
  const buttons = [
    { name: "STOP", block: "top", bytes: kStop, pc: "Pause, Ctrl+C", title: "end at once" },
    { name: "ROLL UP", id: "ROLLUP", block: "top", bytes: special(kRollUp), pc: "Page Down",
      title: "function-key line shown at the end" },
    { name: "ROLL DOWN", id: "ROLLDOWN", block: "top", bytes: special(kRollDown), pc: "Page Up",
      title: "function-key line hidden at the end" },
    { name: "INS", block: "top", bytes: special(kIns), pc: "Insert", title: "100% / 50% brightness" },
    { name: "DEL", block: "top", bytes: special(kDel), pc: "Delete",
      title: "place anew with the cursor keys" },
    { name: "HELP", block: "top", bytes: special(kHelp), pc: "End", title: "the help screen" },
    { name: "ESC", block: "main", bytes: [27], pc: "Esc", title: "end, the picture at 50%" },
    ...Array.from({ length: 10 }, (_, i) => ({
      name: String((i + 1) % 10), block: "main", bytes: [0x30 + (i + 1) % 10],
      pc: String((i + 1) % 10), title: `palette group ${(i + 1) % 10}`,
    })),
    { name: "BS", block: "main", bytes: [8], pc: "Backspace", title: "end, clearing the picture" },
    { name: "TAB", block: "main", bytes: [9], pc: "Tab", title: "end, the picture at 100%" },
    { name: "RET", block: "main", bytes: [13], pc: "Enter", title: "the next corner" },
    { name: "SPACE", block: "main", bytes: [32], pc: "Space", title: "accept the place" },
    { name: "↑", id: "UP", spoken: "UP", block: "cursor", bytes: special(kUp), pc: "Up",
      title: "move up, scroll" },
    { name: "←", id: "LEFT", spoken: "LEFT", block: "cursor", bytes: special(kLeft), pc: "Left",
      title: "move left" },
    { name: "→", id: "RIGHT", spoken: "RIGHT", block: "cursor", bytes: special(kRight),
      pc: "Right", title: "move right" },
    { name: "↓", id: "DOWN", spoken: "DOWN", block: "cursor", bytes: special(kDown), pc: "Down",
      title: "move down, scroll" },
  ];

  return { fromKeyboardEvent, buttons, kStop };
})();
