// The page that hosts the one player of the program. The program drives it
// through zandrel.load() and zandrel.setVariable(); it reports back through
// console lines starting with "zandrel-event:".
"use strict";

(function () {
  // fetch() refuses custom schemes in this Chromium; the player fetches its
  // code and the movies with it, so same-scheme requests go through XHR.
  const scheme = location.protocol;
  const nativeFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    const raw = typeof input === "string" ? input : (input && input.url) || String(input);
    const url = new URL(raw, location.href);
    if (url.protocol !== scheme)
      return nativeFetch(input, init);
    const method = ((init && init.method) || (input && input.method) || "GET").toUpperCase();
    return new Promise((resolve, reject) => {
      if (method !== "GET") {
        reject(new TypeError("only GET is served: " + url.href));
        return;
      }
      const xhr = new XMLHttpRequest();
      xhr.open("GET", url.href);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => {
        const type = xhr.getResponseHeader("Content-Type") || "application/octet-stream";
        const response = new Response(xhr.response, {
          status: xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200,
          headers: { "Content-Type": type },
        });
        Object.defineProperty(response, "url", { value: url.href });
        resolve(response);
      };
      xhr.onerror = () => reject(new TypeError("Failed to fetch " + url.href));
      xhr.send();
    });
  };

  function emit(event, data) {
    console.log("zandrel-event:" + JSON.stringify(Object.assign({ event }, data || {})));
  }

  // Without a GPU, WebGL runs on a software rasteriser; the player's default
  // renderer then shows a hardware-acceleration notice on hover, and its
  // canvas renderer is the fastest anyway.
  function softwareOnly() {
    try {
      const gl = document.createElement("canvas").getContext("webgl");
      if (!gl)
        return true;
      const info = gl.getExtension("WEBGL_debug_renderer_info");
      const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
      return /swiftshader|llvmpipe|softpipe|software/i.test(String(name));
    } catch (e) {
      return true;
    }
  }
  const renderer = softwareOnly() ? "canvas" : null;

  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    publicPath: new URL("ruffle/", location.href).href,
    autoplay: "on",
    unmuteOverlay: "hidden",
    splashScreen: false,
    contextMenu: "off",
    scale: "showAll",
    letterbox: "off",
    openUrlMode: "deny",
    // The wrapper movie's callback needs script access; catalogue movies
    // had it with the original player too.
    allowScriptAccess: true,
    allowNetworking: "all",
    upgradeToHttps: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    allowFullscreen: false,
    preferredRenderer: renderer,
    logLevel: "warn",
  };

  let player = null;
  let generation = 0;
  let current = null; // { serial, request, vars, loading, reloadWanted }

  function query(vars) {
    return new URLSearchParams(vars).toString();
  }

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

  function afterFrames(count, fn) {
    if (count <= 0)
      fn();
    else
      requestAnimationFrame(() => afterFrames(count - 1, fn));
  }

  // Calls the wrapper's setVar until the hosted movie is in level 1.
  function whenArrived(gen, done) {
    const check = () => {
      if (gen !== generation)
        return;
      if (player.ruffle().readyState >= 2) // Loaded
        done();
      else
        requestAnimationFrame(check);
    };
    check();
  }

  // The value is read when the call goes through, so the latest one wins.
  function whenHosted(entry, name, done) {
    const attempt = () => {
      if (entry !== current || entry.gen !== generation)
        return;
      let answer = "pending";
      try {
        if (typeof player.setVar === "function")
          answer = String(player.setVar(name, name ? entry.vars[name] : ""));
      } catch (e) {
        answer = "pending";
      }
      if (answer === "ok")
        done();
      else
        setTimeout(attempt, 20);
    };
    attempt();
  }

  async function start(entry) {
    const gen = ++generation;
    entry.gen = gen;
    entry.loading = true;
    const r = entry.request;
    const options = {
      url: r.wrapperUrl || r.movieUrl,
      parameters: r.wrapperUrl ? { movie: r.movieUrl + "?" + query(entry.vars) } : entry.vars,
      fontSources: r.fontSources || [],
      defaultFonts: r.defaultFonts || {},
      swfFileName: r.name || "movie.swf",
    };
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
    player.ruffle().traceObserver = (message) => emit("trace", { serial: r.serial, message: String(message) });
    hideNotice(player);
    takeFocus(player);
    entry.loading = false;
    emit("loaded", { serial: r.serial, live: !!r.wrapperUrl, ms: performance.now() - started });
    const shown = () => afterFrames(2, () => {
      if (gen === generation)
        emit("shown", { serial: r.serial, ms: performance.now() - started });
    });
    // load() returns before the movie has arrived; its first frame is drawn
    // on the player's next tick after that (for a hosted movie, after it is
    // in level 1).
    const firstTick = () => setTimeout(shown, 1000 / (r.frameRate || 12));
    if (r.wrapperUrl)
      whenHosted(entry, "", firstTick);
    else
      whenArrived(gen, firstTick);
    if (entry.reloadWanted) {
      entry.reloadWanted = false;
      start(entry);
    }
  }

  window.zandrel = {
    load(request) {
      current = { request, vars: Object.assign({}, request.vars || {}), loading: false, reloadWanted: false };
      start(current);
    },
    setVariable(serial, name, value) {
      const entry = current;
      if (!entry || entry.request.serial !== serial)
        return;
      entry.vars[name] = value;
      if (entry.request.wrapperUrl) {
        whenHosted(entry, name, () => emit("variable", { serial, name, value: entry.vars[name], live: true }));
      } else if (entry.loading) {
        entry.reloadWanted = true;
      } else {
        emit("variable", { serial, name, value, live: false });
        start(entry);
      }
    },
  };

  window.addEventListener("load", async () => {
    const started = performance.now();
    player = window.RufflePlayer.newest().createPlayer();
    document.getElementById("stage").appendChild(player);
    // An empty movie makes the player fetch and compile its code now rather
    // than when the first real movie is chosen.
    try {
      await player.ruffle().load({ url: "blank.swf" });
      hideNotice(player);
      emit("ready", { ms: performance.now() - started, renderer: renderer || "default" });
    } catch (e) {
      emit("error", { serial: 0, message: String(e && e.message || e) });
    }
  });
})();
