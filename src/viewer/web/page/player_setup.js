// What every page with the player needs before ruffle.js loads: fetch() for
// the private scheme, and the player's settings. The viewer page and the
// comparison pages of the tests and benchmarks share this file, so they run
// the player alike.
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
  window.zandrelSetup = { renderer: renderer || "default" };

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
    // Script access lets the page call into a movie: the viewer's host
    // movie registers its setVar callback through it. Catalogue movies had
    // it with the original player too.
    allowScriptAccess: true,
    allowNetworking: "all",
    upgradeToHttps: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    allowFullscreen: false,
    preferredRenderer: renderer,
    logLevel: "warn",
  };
})();
