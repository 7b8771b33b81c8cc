// The page around the game: sizes the canvas to the viewport at the device pixel ratio (capped)
// times a render scale, shows the loading, tap-to-play and "turn your phone" screens, reads
// options from the address, and registers the service worker that makes the game play offline.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  // A phone's 3x screen drawn at 2x looks the same at arm's length and costs half the pixels.
  const dprCap = Number(params.get("dprCap") || 2);
  const renderScale = Number(params.get("renderScale") || 1);
  const canvas = document.getElementById("canvas");

  function fitCanvas() {
    const ratio = Math.min(window.devicePixelRatio || 1, dprCap) * renderScale;
    const w = Math.max(1, Math.round(window.innerWidth * ratio));
    const h = Math.max(1, Math.round(window.innerHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }
  fitCanvas();
  window.addEventListener("resize", fitCanvas);
  window.addEventListener("orientationchange", fitCanvas);

  const show = (id, on) => document.getElementById(id).classList.toggle("hidden", !on);

  // Options for the module, from the address: seed, autoplay, frameTime, frames (then stop),
  // replay (a recording's address), highscore (the service's base address; this page's origin
  // by default).
  const options = {
    highscoreUrl: params.get("highscore") || location.origin,
    privacyUrl: params.get("privacy") || "",
  };
  for (const name of ["seed", "autoplay", "frameTime", "frames"]) {
    if (params.has(name)) options[name] = params.get(name);
  }
  const skipTap = params.get("tap") === "0";

  window.Module = {
    canvas: canvas,
    velmoraOptions: options,
    // The built page names its big files after their contents (see scripts/web/finish_page.py).
    locateFile: (name) => (window.velmoraFiles && window.velmoraFiles[name]) || name,
    preRun: [],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: (text) => {
      const m = /\((\d+)\/(\d+)\)/.exec(text || "");
      document.getElementById("progress").textContent =
        m ? "Loading… " + Math.round((100 * m[1]) / m[2]) + "%" : "Loading…";
    },
    onVelmoraStarted: (error) => {
      show("loading", false);
      if (error) {
        document.getElementById("reason").textContent = error;
        show("failed", true);
        return;
      }
      window.velmoraFirstFrameMs = performance.now();
      if (!skipTap) show("tap", true);
    },
  };

  // A recording to replay is fetched and handed to the module as a file before it starts.
  const replay = params.get("replay");
  if (replay) {
    Module.preRun.push(() => {
      Module.addRunDependency("replay");
      fetch(replay).then((r) => r.text()).then((text) => {
        FS.writeFile("/replay.jsonl", text);
        options.replayFile = "/replay.jsonl";
        Module.removeRunDependency("replay");
      });
    });
  }

  // Tap to play: the gesture the browser needs to let the game make sound, and the moment to
  // ask for the whole screen (refused by some browsers; the game plays either way).
  document.getElementById("play").addEventListener("click", () => {
    show("tap", false);
    if (Module.velmoraUnlockAudio) Module.velmoraUnlockAudio();
    const root = document.documentElement;
    if (root.requestFullscreen) root.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
    if (screen.orientation && screen.orientation.lock) screen.orientation.lock("landscape").catch(() => {});
    canvas.focus();
  });

  // Typing on a phone: the game draws its own text fields, which no on-screen keyboard knows of,
  // so while one of them wants text the page's text input holds the focus and the game takes
  // what is typed there each frame (the edits in order, "\b" for a character erased). The input
  // always keeps one space before the caret, so a backspace has something to erase and is seen.
  const typing = document.getElementById("typing");
  const kept = " ";
  let wanted = false;
  let edits = "";
  let composing = false;
  const keepOne = () => {
    typing.value = kept;
    typing.setSelectionRange(kept.length, kept.length);
  };
  const takeInput = () => {
    const value = typing.value;
    if (value.startsWith(kept)) edits += value.slice(kept.length);
    else if (value.length < kept.length) edits += "\b";
    else edits += value;  // the kept space was typed over
    keepOne();
  };
  typing.addEventListener("input", (e) => {
    // A keyboard composing a word shows it in the input until it is done.
    if (composing || e.isComposing) return;
    takeInput();
  });
  typing.addEventListener("compositionstart", () => { composing = true; });
  typing.addEventListener("compositionend", () => { composing = false; takeInput(); });
  const focusTyping = () => {
    keepOne();
    typing.focus({ preventScroll: true });
  };
  window.velmoraTyping = {
    want(on) {
      wanted = on;
      if (on) {
        focusTyping();
      } else {
        edits = "";
        typing.blur();
        canvas.focus({ preventScroll: true });
      }
    },
    wanted: () => wanted,
    focused: () => document.activeElement === typing,
    take() {
      const out = edits;
      edits = "";
      return out;
    },
  };
  // Browsers bring up the keyboard for a focus given inside a touch, so a touch while the game
  // wants text gives the focus again (the first one may have come too late after the tap).
  canvas.addEventListener("touchend", () => {
    if (wanted && document.activeElement !== typing) focusTyping();
  });

  if ("serviceWorker" in navigator && params.get("sw") !== "0") {
    window.addEventListener("load", () => {
      navigator.serviceWorker.register("sw.js").catch((e) => console.warn("service worker: " + e));
    });
  }
})();
