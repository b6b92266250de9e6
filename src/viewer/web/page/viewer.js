// The page that hosts the one player of the program. The program drives it
// through zandrel.load() and zandrel.setVariable(); it reports back through
// console lines starting with "zandrel-event:".
//
// A first-generation script movie is started through a small host movie
// (request.host, its bytes in base64) that the movie then replaces in level
// 0. The host's callbacks are the page's only way into a running movie:
// setVar sets a variable on level 0, movieState answers level 0's URL and
// size. Other movies are loaded directly and reloaded when a variable
// changes.
"use strict";

(function () {
  function emit(event, data) {
    console.log("zandrel-event:" + JSON.stringify(Object.assign({ event }, data || {})));
  }

  let player = null;
  let generation = 0;
  let current = null; // { request, vars, sent, announce, gen, loading, reloadWanted, arrived }

  function hideNotice(el) {
    if (el.shadowRoot && !el.shadowRoot.getElementById("zandrel-style")) {
      const style = document.createElement("style");
      style.id = "zandrel-style";
      style.textContent = "#hardware-acceleration-modal{display:none!important}";
      el.shadowRoot.appendChild(style);
    }
  }

  // The player reads keys only while its own element has the page's focus.
  // Whenever the program gives the view the keyboard, the movie gets it; the
  // page never asks for the keyboard itself (that would take it from the
  // rest of the window).
  function takeFocus(el) {
    if (!el || !document.hasFocus())
      return;
    const container = el.shadowRoot && el.shadowRoot.getElementById("container");
    (container || el).focus({ preventScroll: true });
  }
  window.addEventListener("focus", () => takeFocus(player));

  // The program lets the page collect its garbage (see chromium_settings):
  // what the last load left behind, once the movie plays.
  function collectGarbage(delay) {
    if (typeof window.gc === "function")
      setTimeout(() => window.gc(), delay);
  }

  function afterFrames(count, fn) {
    if (count <= 0)
      fn();
    else
      requestAnimationFrame(() => afterFrames(count - 1, fn));
  }

  // A callback of the host, once the player has it for the current movie
  // (they are taken away before every load, so a leftover of the movie
  // before is never called).
  function hostCallback(name) {
    return typeof player[name] === "function" ? player[name] : null;
  }

  // Sends the variables changed since the movie was asked for; the host
  // sets them on level 0, whose variables pass to the movie when it arrives.
  function sendVariables(entry) {
    const setVar = hostCallback("setVar");
    if (!setVar)
      return false;
    for (const name of Object.keys(entry.vars)) {
      if (entry.sent[name] === entry.vars[name])
        continue;
      setVar(name, entry.vars[name]);
      entry.sent[name] = entry.vars[name];
      if (entry.announce[name]) {
        delete entry.announce[name];
        emit("variable", { serial: entry.request.serial, name, value: entry.vars[name], live: true });
      }
    }
    return true;
  }

  // Waits for the movie to replace its host in level 0.
  function whenArrived(entry, done) {
    const r = entry.request;
    const deadline = performance.now() + 20000;
    const check = () => {
      if (entry !== current || entry.gen !== generation)
        return;
      const movieState = hostCallback("movieState");
      if (movieState) {
        sendVariables(entry);
        // While the movie loads, level 0 has its URL but no bytes yet.
        const [url, bytes] = String(movieState()).split(" ");
        if (url === r.movieUrl && Number(bytes) > 0) {
          entry.arrived = true;
          done();
          return;
        }
      }
      if (performance.now() > deadline) {
        emit("error", { serial: r.serial, message: "the player could not read the movie" });
        return;
      }
      requestAnimationFrame(check);
    };
    check();
  }

  function whenLoaded(entry, done) {
    const check = () => {
      if (entry !== current || entry.gen !== generation)
        return;
      if (player.ruffle().readyState >= 2) // Loaded
        done();
      else
        requestAnimationFrame(check);
    };
    check();
  }

  async function start(entry) {
    const gen = ++generation;
    entry.gen = gen;
    entry.loading = true;
    entry.arrived = false;
    entry.sent = Object.assign({}, entry.vars);
    const r = entry.request;
    delete player.setVar;
    delete player.movieState;
    // What the player will ask for is on its way meanwhile.
    window.zandrelSetup.prefetch([r.movieUrl].concat(r.fontSources || []), r.files);
    const options = {
      parameters: Object.assign({}, entry.vars),
      swfFileName: r.name || "movie.swf",
    };
    if (r.host)
      options.data = window.zandrelSetup.fromBase64(r.host);
    else
      options.url = r.movieUrl;
    if (r.fontSources) {
      options.fontSources = r.fontSources;
      options.defaultFonts = r.defaultFonts;
    }
    const started = performance.now();
    try {
      await player.ruffle().load(options);
    } catch (e) {
      if (gen === generation)
        emit("error", { serial: r.serial, message: String(e && e.message || e) });
      return;
    }
    if (gen !== generation)
      return;
    player.ruffle().traceObserver = (message) =>
      emit("trace", { serial: r.serial, message: String(message), time: document.timeline.currentTime });
    hideNotice(player);
    takeFocus(player);
    entry.loading = false;
    emit("loaded", { serial: r.serial, live: !!r.host, ms: performance.now() - started });
    // The first frame is drawn on the player's next tick after the movie
    // is in place.
    const shown = () => setTimeout(() => afterFrames(2, () => {
      if (gen === generation)
        emit("shown", { serial: r.serial, ms: performance.now() - started });
      collectGarbage(1000);
    }), 1000 / (r.frameRate || 12));
    if (r.host) {
      whenArrived(entry, shown);
    } else {
      whenLoaded(entry, shown);
      if (entry.reloadWanted) {
        entry.reloadWanted = false;
        start(entry);
      }
    }
  }

  window.zandrel = {
    load(request) {
      current = { request, vars: Object.assign({}, request.vars || {}), sent: {}, announce: {},
                  loading: false, reloadWanted: false, arrived: false };
      start(current);
    },
    setVariable(serial, name, value) {
      const entry = current;
      if (!entry || entry.request.serial !== serial)
        return;
      entry.vars[name] = String(value);
      if (entry.request.host) {
        entry.announce[name] = true;
        sendVariables(entry); // otherwise when the host is running
      } else if (entry.loading) {
        entry.reloadWanted = true;
      } else {
        emit("variable", { serial, name, value: entry.vars[name], live: false });
        start(entry);
      }
    },
  };

  window.addEventListener("load", async () => {
    const started = performance.now();
    player = window.RufflePlayer.newest().createPlayer();
    document.getElementById("stage").appendChild(player);
    window.zandrelGuard.watch(player);
    // An empty movie makes the player fetch and compile its code now rather
    // than when the first real movie is chosen.
    try {
      await player.ruffle().load({ url: "blank.swf" });
      hideNotice(player);
      collectGarbage(0);
      emit("ready", { ms: performance.now() - started, renderer: window.zandrelSetup.renderer });
    } catch (e) {
      emit("error", { serial: 0, message: String(e && e.message || e) });
    }
  });
})();
