// What every page with the player needs before ruffle.js loads: fetch() for
// the private scheme, and the player's settings. The viewer page and the
// comparison pages of the tests and benchmarks share this file, so they run
// the player alike.
"use strict";

(function () {
  // fetch() refuses custom schemes in this Chromium; the player fetches its
  // code and the movies with it, so same-scheme requests go through XHR.
  // A page may ask for a file early (prefetch) so that it is on its way or
  // here when the player asks for it.
  const scheme = location.protocol;
  const nativeFetch = window.fetch.bind(window);
  const prefetched = new Map(); // URL -> promise of the XHR

  function get(href) {
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open("GET", href);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => resolve(xhr);
      xhr.onerror = () => reject(new TypeError("Failed to fetch " + href));
      xhr.send();
    });
  }

  window.fetch = function (input, init) {
    const raw = typeof input === "string" ? input : (input && input.url) || String(input);
    const url = new URL(raw, location.href);
    if (url.protocol !== scheme)
      return nativeFetch(input, init);
    const method = ((init && init.method) || (input && input.method) || "GET").toUpperCase();
    if (method !== "GET")
      return Promise.reject(new TypeError("only GET is served: " + url.href));
    const request = prefetched.get(url.href) || get(url.href);
    prefetched.delete(url.href);
    return request.then((xhr) => {
      const type = xhr.getResponseHeader("Content-Type") || "application/octet-stream";
      const bytes = xhr.response;
      const response = new Response(bytes, {
        status: xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200,
        headers: { "Content-Type": type },
      });
      Object.defineProperty(response, "url", { value: url.href });
      // Chromium compiles the player's code from the response itself.
      if (type === "application/wasm")
        return response;
      // Chromium hands a made-up response's body over a task or two later
      // (tens of milliseconds while the page is busy); the bytes are here
      // already, so they are handed over at once, and only once.
      let held = bytes;
      let stream = null;
      const take = () => {
        const taken = held;
        held = null;
        return taken;
      };
      Object.defineProperties(response, {
        arrayBuffer: { value: () => Promise.resolve(take()) },
        body: {
          get() {
            if (!stream) {
              const taken = take();
              stream = new ReadableStream({
                start(controller) {
                  if (taken)
                    controller.enqueue(new Uint8Array(taken));
                  controller.close();
                },
              });
            }
            return stream;
          },
        },
      });
      return response;
    });
  };

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i)
      bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  }

  // Files the player will ask for: fetched now, or given (base64) with
  // their type. Forgets what an earlier page load asked for.
  function prefetch(urls, given) {
    prefetched.clear();
    for (const raw of urls) {
      const href = new URL(raw, location.href).href;
      const file = given && given[raw];
      if (!file) {
        prefetched.set(href, get(href));
        continue;
      }
      prefetched.set(href, Promise.resolve({
        status: 200,
        response: fromBase64(file.base64),
        getResponseHeader: () => file.type,
      }));
    }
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
  window.zandrelSetup = { renderer: renderer || "default", prefetch, fromBase64 };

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
