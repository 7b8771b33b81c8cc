// Joined to the end of velmora.js: the module's functions for the page and its tests.

/** The run report, as `velmora --report` writes it (null before the game runs). */
Module.velmoraReport = function () {
  return JSON.parse(UTF8ToString(Module._velmora_report()));
};
/** Whether the game is paused (the page is hidden or lost the focus). */
Module.velmoraPaused = function () {
  return Module._velmora_paused() !== 0;
};
/** Frames the game has run. */
Module.velmoraFrames = function () {
  return Module._velmora_frames();
};
/** Resumes the sound; call inside a user gesture. */
Module.velmoraUnlockAudio = function () {
  Module._velmora_unlock();
};
/** Milliseconds a frame of the game took on average since the last call (-1: none ran). */
Module.velmoraFrameMs = function () {
  return Module._velmora_frame_ms();
};
/** The text of the game's field that has the keyboard focus ("" when none has it). */
Module.velmoraFieldText = function () {
  return UTF8ToString(Module._velmora_field_text());
};
