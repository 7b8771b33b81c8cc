#include "engine/web/browser/stored_files.hpp"

#include <emscripten.h>

namespace velmora::engine {

namespace {

// Commits that arrive while a write is running are taken by one more write after it; the time
// from the first waiting commit to the end of the write that took it is the commit's delay.
EM_JS(void, velmora_persist, (), {
  const st = window.velmoraStore;
  if (!st || !st.mounted) return;
  if (!st.pendingSince) st.pendingSince = performance.now();
  st.commits++;
  if (st.busy) { st.again = true; return; }
  const run = () => {
    st.busy = true;
    const since = st.pendingSince;
    st.pendingSince = 0;
    FS.syncfs(false, (err) => {
      st.busy = false;
      st.writes++;
      if (err) {
        st.errors++;
        console.error("velmora: stored data not written to IndexedDB: " + err);
      } else {
        const delay = performance.now() - since;
        st.lastDelayMs = delay;
        st.maxDelayMs = Math.max(st.maxDelayMs, delay);
        st.delays.push(delay);
        if (st.delays.length > 256) st.delays.shift();
      }
      if (st.again) { st.again = false; run(); }
    });
  };
  run();
});

EM_JS(void, velmora_mount, (const char* folder, const char* ready), {
  const path = UTF8ToString(folder);
  const start = Module["_" + UTF8ToString(ready)];
  const st = window.velmoraStore = {
    mounted: false, busy: false, again: false, pendingSince: 0, commits: 0, writes: 0,
    errors: 0, lastDelayMs: 0, maxDelayMs: 0, delays: [], loadMs: 0,
    get durable() { return this.mounted && !this.busy && !this.pendingSince; }
  };
  const started = performance.now();
  try { FS.mkdir(path); } catch (e) {}
  FS.mount(IDBFS, {}, path);
  FS.syncfs(true, (err) => {
    st.loadMs = performance.now() - started;
    if (err) console.error("velmora: stored data not read from IndexedDB: " + err);
    st.mounted = true;
    // Whatever is still waiting goes to IndexedDB before the page is left or frozen.
    window.addEventListener("pagehide", () => _velmora_persist_now());
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") _velmora_persist_now();
    });
    start();
  });
});

}  // namespace

void loadStoredFiles(const std::string& folder, const std::string& ready) {
  velmora_mount(folder.c_str(), ready.c_str());
}

void persistStoredFiles() { velmora_persist(); }

}  // namespace velmora::engine

extern "C" EMSCRIPTEN_KEEPALIVE void velmora_persist_now() { velmora::engine::persistStoredFiles(); }
