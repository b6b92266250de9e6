// The published catalogue: the class tree and the search beside the player.
// Everything comes from this site: catalogue.json (written by
// `zandrel-cli site`), the movies under movies/ and the player under ruffle/.
// The entry shown is in the address (#refno=N), so the browser's Back and
// Forward walk what was shown and a link opens an entry.
"use strict";

(function () {
  const NARRATION_KEY = "zandrel.narration"; // "0" female, "1" male, "-1" none
  const FUZZY_KEY = "zandrel.fuzzy";

  // Without a GPU, WebGL runs on a software rasteriser; the player's default
  // renderer then offers hardware acceleration on hover, and its canvas
  // renderer is the fastest anyway.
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

  // Read by ruffle.js, which loads after this file. Movies may neither call
  // into the page (script access off) nor open or navigate to any address.
  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    publicPath: new URL("ruffle/", document.baseURI).href,
    polyfills: false,
    autoplay: "on",
    unmuteOverlay: "hidden",
    splashScreen: false,
    contextMenu: "off",
    scale: "showAll",
    letterbox: "off",
    allowScriptAccess: false,
    allowNetworking: "internal",
    openUrlMode: "deny",
    upgradeToHttps: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    allowFullscreen: false,
    preferredRenderer: softwareOnly() ? "canvas" : null,
    logLevel: "warn",
  };

  // What the page is doing, for anyone who looks (and the tests).
  const state = { refNo: null, traces: [], loads: 0, shown: null };
  window.zandrelSite = state;

  let catalogue = null;
  let player = null;
  let loadSerial = 0;

  const $ = (id) => document.getElementById(id);

  function storedNarration() {
    let value = null;
    try {
      value = localStorage.getItem(NARRATION_KEY);
    } catch (e) {
      // Storage may be off; the choice then lasts as long as the page.
    }
    return value === "0" || value === "1" || value === "-1" ? value : "0";
  }

  function store(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (e) {
      // as above
    }
  }

  function narration() {
    const checked = document.querySelector('input[name="narration"]:checked');
    return checked ? checked.value : "0";
  }

  // ---- search: as the viewer searches ---------------------------------

  // Bytes 0 to 32 stripped from both ends, as the viewer trims a keyword.
  function trim(text) {
    return text.replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, "");
  }

  function asciiLower(text) {
    return text.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));
  }

  // The documented search: caption or keywords LIKE '%keyword%' (ASCII
  // letter case ignored, % any run of characters, _ one character).
  function likeMatcher(keyword) {
    let pattern = "";
    for (const c of asciiLower(keyword)) {
      if (c === "%")
        pattern += "[\\s\\S]*";
      else if (c === "_")
        pattern += "[\\s\\S]";
      else
        pattern += c.replace(/[\\^$.*+?()[\]{}|\/]/g, "\\$&");
    }
    const re = new RegExp(pattern, "u");
    return (text, missing) => !missing && re.test(asciiLower(text));
  }

  // The simplified form of each traditional character.
  let simplifiedOf = null;
  function simplify(text) {
    if (!simplifiedOf) {
      simplifiedOf = new Map();
      const chars = Array.from(catalogue.simplified || "");
      for (let i = 0; i + 1 < chars.length; i += 2)
        simplifiedOf.set(chars[i], chars[i + 1]);
    }
    let out = "";
    for (const c of text)
      out += simplifiedOf.get(c) || c;
    return out;
  }

  // A keyword as the search keys are searched for it: NFKC with case
  // folding, white space and ignorable characters removed, traditional
  // characters simplified; never turned into pinyin.
  function searchKeyword(keyword) {
    const folded = keyword.normalize("NFKD").toLowerCase()
      .replace(/ß/g, "ss").replace(/ς/g, "σ").replace(/ſ/g, "s")
      .normalize("NFKC")
      .replace(/[\p{White_Space}\p{Default_Ignorable_Code_Point}]/gu, "");
    return simplify(folded);
  }

  // An ordered list of name=value lines where a name is found without
  // regard to ASCII letter case, an empty value removes the line and a
  // name holding '=' is cut there: how the viewer collects search results
  // by entry ID.
  class NameValueList {
    constructor() {
      this.lines = [];
      this.index = new Map();
    }
    find(name) {
      if (name.includes("="))
        return -1;
      const at = this.index.get(asciiLower(name));
      return at === undefined ? -1 : at;
    }
    setValue(name, value) {
      const at = this.find(name);
      if (value === "") {
        if (at >= 0) {
          this.lines.splice(at, 1);
          this.reindex();
        }
        return;
      }
      const eq = name.indexOf("=");
      if (eq >= 0) {
        value = name.slice(eq + 1) + "=" + value;
        name = name.slice(0, eq);
      }
      if (at >= 0) {
        this.lines[at] = { name, value };
        return;
      }
      this.lines.push({ name, value });
      const key = asciiLower(name);
      if (!this.index.has(key))
        this.index.set(key, this.lines.length - 1);
    }
    reindex() {
      this.index.clear();
      this.lines.forEach((line, i) => {
        const key = asciiLower(line.name);
        if (!this.index.has(key))
          this.index.set(key, i);
      });
    }
    value(name) {
      const at = this.find(name);
      return at >= 0 ? this.lines[at].value : "";
    }
    contains(name) {
      return this.find(name) >= 0;
    }
  }

  // Rows collected by ID; the refNo list keeps the row itself, whose r is
  // the parsed RefNo (null when it is not a number, left out as the viewer
  // leaves it out).
  function collect(rows) {
    const captions = new NameValueList();
    const references = new NameValueList();
    for (const row of rows) {
      captions.setValue(row.id, row.t);
      references.setValue(row.id, row.r === null ? "x" : String(row.r));
    }
    return { captions, references };
  }

  function items(collected, skip) {
    const out = [];
    for (const line of collected.captions.lines) {
      if (skip && skip.contains(line.name))
        continue;
      const refNo = collected.references.value(line.name);
      if (/^[+-]?\d+$/.test(refNo) && Math.abs(Number(refNo)) <= 2147483648)
        out.push({ caption: "[" + line.value + "]", refNo: Number(refNo) });
    }
    return out;
  }

  // The result list: the documented matches, then (with the switch on)
  // the entries only the search keys find.
  function search(keyword, fuzzy) {
    const like = likeMatcher(keyword);
    const matched = catalogue.entries.filter((e) =>
      like(e.lt !== undefined ? e.lt : e.t, e.nt) || like(e.k, e.nk));
    const documented = collect(matched);
    const list = items(documented);
    if (!fuzzy)
      return list;
    const needle = searchKeyword(keyword);
    if (!needle)
      return list;
    const found = collect(catalogue.entries.filter((e) => e.s.includes(needle)));
    return list.concat(items(found, documented.captions));
  }

  // ---- the tree ---------------------------------------------------------

  const treeItems = new Map(); // element -> node
  let selectedItem = null;

  function treeItem(node, level) {
    const li = document.createElement("li");
    li.setAttribute("role", "treeitem");
    li.setAttribute("aria-level", String(level));
    li.tabIndex = -1;
    const row = document.createElement("span");
    row.className = "row";
    row.textContent = node.t;
    li.appendChild(row);
    if (node.c) {
      li.setAttribute("aria-expanded", "false");
    } else {
      li.dataset.refno = String(node.r);
    }
    treeItems.set(li, node);
    return li;
  }

  function expand(li, open) {
    const node = treeItems.get(li);
    if (!node || !node.c)
      return;
    let group = li.querySelector(":scope > ul");
    if (open && !group) {
      // Children are made when first shown: a catalogue may hold tens of
      // thousands of entries.
      group = document.createElement("ul");
      group.setAttribute("role", "group");
      const level = Number(li.getAttribute("aria-level")) + 1;
      for (const child of node.c)
        group.appendChild(treeItem(child, level));
      li.appendChild(group);
    }
    if (group)
      group.hidden = !open;
    li.setAttribute("aria-expanded", open ? "true" : "false");
  }

  function visibleItems() {
    return Array.from($("tree").querySelectorAll('[role="treeitem"]')).filter((li) => li.offsetParent !== null);
  }

  function focusItem(li) {
    if (!li)
      return;
    for (const other of $("tree").querySelectorAll('[role="treeitem"][tabindex="0"]'))
      other.tabIndex = -1;
    li.tabIndex = 0;
    li.focus({ preventScroll: true });
    li.scrollIntoView({ block: "nearest" });
  }

  function select(li) {
    if (selectedItem)
      selectedItem.removeAttribute("aria-selected");
    selectedItem = li;
    if (li)
      li.setAttribute("aria-selected", "true");
  }

  function activate(li) {
    const node = treeItems.get(li);
    if (!node)
      return;
    if (node.c) {
      expand(li, li.getAttribute("aria-expanded") !== "true");
    } else {
      select(li);
      choose(node.r);
    }
  }

  function parentItem(li) {
    const group = li.parentElement;
    return group && group.getAttribute("role") === "group" ? group.parentElement : null;
  }

  function onTreeKey(event) {
    const li = event.target.closest('[role="treeitem"]');
    if (!li)
      return;
    const items = visibleItems();
    const at = items.indexOf(li);
    const expanded = li.getAttribute("aria-expanded");
    switch (event.key) {
    case "ArrowDown":
      focusItem(items[Math.min(at + 1, items.length - 1)]);
      break;
    case "ArrowUp":
      focusItem(items[Math.max(at - 1, 0)]);
      break;
    case "ArrowRight":
      if (expanded === "false")
        expand(li, true);
      else if (expanded === "true")
        focusItem(li.querySelector(':scope > ul > [role="treeitem"]'));
      break;
    case "ArrowLeft":
      if (expanded === "true")
        expand(li, false);
      else
        focusItem(parentItem(li));
      break;
    case "Home":
      focusItem(items[0]);
      break;
    case "End":
      focusItem(items[items.length - 1]);
      break;
    case "Enter":
    case " ":
      activate(li);
      break;
    default:
      return;
    }
    event.preventDefault();
  }

  // Opens the classes down to the first place the entry is filed and
  // selects it there.
  function reveal(refNo) {
    const path = [];
    const walk = (node) => {
      if (!node.c)
        return node.r === refNo;
      for (const child of node.c) {
        path.push(child);
        if (walk(child))
          return true;
        path.pop();
      }
      return false;
    };
    if (!walk(catalogue.tree))
      return;
    let li = $("tree").firstElementChild;
    expand(li, true);
    for (const node of path) {
      const group = li.querySelector(":scope > ul");
      li = Array.from(group.children).find((child) => treeItems.get(child) === node);
      if (!li)
        return;
      expand(li, true);
    }
    select(li);
    for (const other of $("tree").querySelectorAll('[role="treeitem"][tabindex="0"]'))
      other.tabIndex = -1;
    li.tabIndex = 0;
    li.scrollIntoView({ block: "nearest" });
  }

  function buildTree() {
    const tree = $("tree");
    const root = treeItem(catalogue.tree, 1);
    root.tabIndex = 0;
    tree.appendChild(root);
    expand(root, true);
    tree.addEventListener("keydown", onTreeKey);
    tree.addEventListener("click", (event) => {
      const li = event.target.closest('[role="treeitem"]');
      if (!li || event.target.closest(".row") !== li.querySelector(":scope > .row"))
        return;
      focusItem(li);
      activate(li);
    });
  }

  // ---- the search page --------------------------------------------------

  function showTab(which) {
    const tree = which === "tree";
    $("tab-tree").setAttribute("aria-selected", String(tree));
    $("tab-search").setAttribute("aria-selected", String(!tree));
    $("tree-pane").hidden = !tree;
    $("search-pane").hidden = tree;
  }

  function runSearch() {
    const keyword = trim($("keyword").value);
    const results = $("results");
    results.textContent = "";
    const message = $("search-message");
    if (!keyword) {
      message.textContent = "请输入需要查找的票样的相关关键词，然后再执行搜索操作！";
      return;
    }
    const list = search(keyword, $("fuzzy").checked);
    if (!list.length) {
      message.textContent = "找不到与输入搜索关键词“" + keyword + "”相关的票样，请重新输入其他相关关键词，然后再次执行搜索操作！";
      return;
    }
    message.textContent = "找到 " + list.length + " 个票样";
    for (const item of list) {
      const li = document.createElement("li");
      li.setAttribute("role", "option");
      li.tabIndex = 0;
      li.textContent = item.caption;
      li.dataset.refno = String(item.refNo);
      results.appendChild(li);
    }
  }

  function buildSearch() {
    $("tab-tree").addEventListener("click", () => showTab("tree"));
    $("tab-search").addEventListener("click", () => {
      showTab("search");
      $("keyword").focus();
    });
    let fuzzy = null;
    try {
      fuzzy = localStorage.getItem(FUZZY_KEY);
    } catch (e) {
      // as above
    }
    $("fuzzy").checked = fuzzy === "1";
    $("fuzzy").addEventListener("change", () => {
      store(FUZZY_KEY, $("fuzzy").checked ? "1" : "0");
      if (trim($("keyword").value))
        runSearch();
    });
    $("search-form").addEventListener("submit", (event) => {
      event.preventDefault();
      runSearch();
    });
    const results = $("results");
    const open = (li) => {
      for (const other of results.querySelectorAll('[aria-selected="true"]'))
        other.removeAttribute("aria-selected");
      li.setAttribute("aria-selected", "true");
      choose(Number(li.dataset.refno));
    };
    results.addEventListener("click", (event) => {
      const li = event.target.closest("li");
      if (li)
        open(li);
    });
    results.addEventListener("keydown", (event) => {
      const li = event.target.closest("li");
      if (!li)
        return;
      if (event.key === "Enter" || event.key === " ")
        open(li);
      else if (event.key === "ArrowDown" && li.nextElementSibling)
        li.nextElementSibling.focus();
      else if (event.key === "ArrowUp" && li.previousElementSibling)
        li.previousElementSibling.focus();
      else
        return;
      event.preventDefault();
    });
  }

  // ---- the player -------------------------------------------------------

  function captionOf(refNo) {
    for (const e of catalogue.entries) {
      if (e.r === refNo && e.t)
        return "[" + e.t + "]";
    }
    return "RefNo " + refNo;
  }

  function makePlayer() {
    if (!player) {
      player = window.RufflePlayer.newest().createPlayer();
      $("stage").appendChild(player);
    }
    return player;
  }

  function dropPlayer() {
    if (player) {
      player.remove();
      player = null;
    }
  }

  async function play(refNo) {
    const serial = ++loadSerial;
    state.refNo = refNo;
    state.traces = [];
    state.shown = null;
    $("caption").textContent = captionOf(refNo);
    const message = $("player-message");
    message.textContent = "";
    const movie = catalogue.movies[String(refNo)];
    if (!movie || movie.unavailable) {
      dropPlayer();
      message.textContent = "这个票样的影片无法播放。";
      state.shown = "unavailable";
      return;
    }
    // Beyond the movie's stage, its own background.
    $("stage").style.background = movie.background;
    document.documentElement.style.setProperty("--movie-aspect", movie.width + " / " + movie.height);
    const p = makePlayer();
    const options = {
      url: movie.file,
      parameters: { VPlaySound: narration() },
      fontSources: [],
      defaultFonts: {},
    };
    if (movie.font) {
      // One merged font (Latin and Chinese) for every device-font name.
      const names = [catalogue.deviceFont];
      options.fontSources = [movie.font];
      options.defaultFonts = { sans: names, serif: names, typewriter: names,
                               japaneseGothic: names, japaneseGothicMono: names, japaneseMincho: names };
    }
    try {
      await p.ruffle().load(options);
    } catch (e) {
      if (serial === loadSerial) {
        message.textContent = "这个票样的影片无法播放。";
        state.shown = "failed";
      }
      return;
    }
    if (serial !== loadSerial)
      return;
    state.loads += 1;
    p.ruffle().traceObserver = (text) => {
      if (serial !== loadSerial)
        return;
      state.traces.push(String(text));
      console.debug("trace: " + text);
    };
    if (p.shadowRoot && !p.shadowRoot.getElementById("zandrel-style")) {
      const style = document.createElement("style");
      style.id = "zandrel-style";
      style.textContent = "#hardware-acceleration-modal{display:none!important}";
      p.shadowRoot.appendChild(style);
    }
    state.shown = "playing";
  }

  // The address says which entry is shown; changing it plays the entry.
  function refNoInAddress() {
    const match = /^#refno=([+-]?\d+)$/.exec(location.hash);
    return match ? Number(match[1]) : null;
  }

  function choose(refNo) {
    const hash = "#refno=" + refNo;
    if (location.hash === hash)
      play(refNo); // chosen again: from the start
    else
      location.hash = hash;
  }

  function followAddress() {
    const refNo = refNoInAddress();
    if (refNo === state.refNo)
      return;
    if (refNo === null) {
      // Back to where no entry was shown.
      ++loadSerial;
      dropPlayer();
      select(null);
      state.refNo = null;
      state.traces = [];
      $("caption").textContent = "请选择钞票票样";
      $("player-message").textContent = "";
      return;
    }
    reveal(refNo);
    play(refNo);
  }

  async function start() {
    const value = storedNarration();
    for (const input of document.querySelectorAll('input[name="narration"]')) {
      input.checked = input.value === value;
      input.addEventListener("change", () => {
        store(NARRATION_KEY, narration());
        // The movie starts again with the new choice.
        if (state.refNo !== null)
          play(state.refNo);
      });
    }
    try {
      const response = await fetch("catalogue.json", { cache: "no-cache" });
      if (!response.ok)
        throw new Error(response.status + " " + response.statusText);
      catalogue = await response.json();
    } catch (e) {
      $("player-message").textContent = "无法读取目录（catalogue.json）：" + e.message;
      return;
    }
    buildTree();
    buildSearch();
    window.addEventListener("hashchange", followAddress);
    state.ready = true;
    followAddress();
  }

  window.addEventListener("DOMContentLoaded", start);
})();
