// The first script of the viewer page, before the player's code exists.
//
// A movie can ask the player to leave it: getURL("javascript:…") becomes
// window.open (with a target) or location.assign (without one),
// ExternalInterface.call(name, …) runs `name` as script through the
// Function constructor, and fscommand goes to the page's handlers. The page
// runs none of it: window.open, Function and eval refuse, fscommand finds a
// handler that only reports it, and location.assign, which no script can
// replace, meets the page's Content-Security-Policy (index.html), which
// refuses script from URLs and text whatever path it takes. Each refusal is
// one warning on the console. The page's own way into a movie (the host
// movie's callbacks, called by viewer.js) passes through none of these.
//
// Nor does the page connect anywhere: the policy and the program's request
// filter refuse every request outside the page's scheme, and peer
// connections and sockets are removed here, before any movie runs (see also
// chromium_settings.cpp).
"use strict";

(function () {
  function refused(what, detail) {
    console.warn("zandrel: refused a movie's " + what + (detail ? ": " + String(detail).slice(0, 200) : ""));
  }

  // getURL: the page opens no window and navigates nowhere.
  window.open = function (url) {
    refused("request to open a page", url);
    return null;
  };

  // ExternalInterface.call builds `return (<name>)(...arguments)` with the
  // Function constructor; nothing else in the page makes code from text.
  const RealFunction = Function;
  function NoFunction() {
    const args = Array.prototype.slice.call(arguments);
    const body = args.length ? String(args[args.length - 1]) : "";
    const call = /^return \(([\s\S]*)\)\(\.\.\.arguments\);$/.exec(body);
    refused(call ? "ExternalInterface.call" : "script", call ? call[1] : body);
    throw new EvalError("the page runs no script made from text");
  }
  NoFunction.prototype = RealFunction.prototype;
  Object.defineProperty(window, "Function", { value: NoFunction, writable: false, configurable: false });
  Object.defineProperty(window, "eval", {
    value: function (text) {
      refused("script", text);
      throw new EvalError("the page runs no script made from text");
    },
    writable: false,
    configurable: false,
  });

  // Connections the request filter cannot see.
  for (const name of ["RTCPeerConnection", "webkitRTCPeerConnection", "RTCDataChannel", "RTCIceCandidate",
                      "RTCSessionDescription", "RTCRtpSender", "RTCRtpReceiver", "RTCRtpTransceiver",
                      "RTCDtlsTransport", "RTCIceTransport", "RTCSctpTransport", "RTCCertificate",
                      "WebSocket", "WebTransport", "EventSource"]) {
    try {
      Object.defineProperty(window, name, { value: undefined, writable: false, configurable: false });
    } catch (e) {
      console.warn("zandrel: could not remove " + name + ": " + e);
    }
  }
  if (navigator.mediaDevices)
    Object.defineProperty(navigator, "mediaDevices", { value: undefined, configurable: false });

  // What the page's policy refused: getURL("javascript:…") with no target
  // goes to location.assign, which no script can replace.
  document.addEventListener("securitypolicyviolation", (e) => {
    if (e.effectiveDirective.startsWith("script-src"))
      refused("script", e.sample || e.blockedURI);
    else
      refused("request", e.blockedURI);
  });

  // fscommand: the player tells the page, which listens and does nothing.
  window.zandrelGuard = {
    watch(player) {
      player.ruffle().addFSCommandHandler((command, args) => refused("fscommand", command + " " + args));
    },
  };
})();
