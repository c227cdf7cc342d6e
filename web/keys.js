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

  // The on-screen keys: every key the viewer acts on. Each has the PC-9801's
  // name, the bytes it types and the PC key that types it too.
  const buttons = [
    ...Array.from({ length: 10 }, (_, i) => ({
      name: String(i), bytes: [0x30 + i], pc: String(i), title: `palette group ${i}`,
    })),
    { name: "INS", bytes: special(kIns), pc: "Insert", title: "100% / 50% brightness" },
    { name: "RET", bytes: [13], pc: "Enter", title: "the next corner" },
    { name: "DEL", bytes: special(kDel), pc: "Delete", title: "place anew with the cursor keys" },
    { name: "HELP", bytes: special(kHelp), pc: "End", title: "the help screen" },
    { name: "↑", id: "UP", bytes: special(kUp), pc: "Up", title: "UP" },
    { name: "←", id: "LEFT", bytes: special(kLeft), pc: "Left", title: "LEFT" },
    { name: "→", id: "RIGHT", bytes: special(kRight), pc: "Right", title: "RIGHT" },
    { name: "↓", id: "DOWN", bytes: special(kDown), pc: "Down", title: "DOWN" },
    { name: "SPACE", bytes: [32], pc: "Space", title: "accept the place" },
    { name: "ROLL UP", id: "ROLLUP", bytes: special(kRollUp), pc: "Page Down",
      title: "function-key line shown at the end" },
    { name: "ROLL DOWN", id: "ROLLDOWN", bytes: special(kRollDown), pc: "Page Up",
      title: "function-key line hidden at the end" },
    { name: "BS", bytes: [8], pc: "Backspace", title: "end, clearing the picture" },
    { name: "ESC", bytes: [27], pc: "Esc", title: "end, the picture at 50%" },
    { name: "TAB", bytes: [9], pc: "Tab", title: "end, the picture at 100%" },
    { name: "STOP", bytes: kStop, pc: "Pause, Ctrl+C", title: "end at once" },
  ];

  return { fromKeyboardEvent, buttons, kStop };
})();
