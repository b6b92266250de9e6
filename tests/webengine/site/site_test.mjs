// The site `zandrel-cli site` writes, in Debian's chromium (headless,
// driven by puppeteer-core) from a loopback server: the demo installation's
// site, and one of movies made for these tests (Flash 5 Chinese text, Chinese
// device text, a movie that tries to leave the page).
//   ZANDREL_CLI, SITE_TEST_MOVIES: the programs; SITE_TEST_SCREENSHOTS: where
//   the screenshots to look at go; ZANDREL_CHROMIUM: the browser (default:
//   chromium on PATH).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import puppeteer from "puppeteer-core";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const cli = process.env.ZANDREL_CLI;
const makeMovies = process.env.SITE_TEST_MOVIES;
const shots = process.env.SITE_TEST_SCREENSHOTS || path.join(tmpdir(), "zandrel-site-screenshots");

function findChromium() {
  if (process.env.ZANDREL_CHROMIUM)
    return process.env.ZANDREL_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(dir, name);
      if (existsSync(file))
        return file;
    }
  }
  throw new Error("chromium is not installed: run scripts/setup");
}

// A static file server on the loopback interface, as any web server would
// serve the site; it records what it was asked for.
const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
  ".json": "application/json", ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash",
};
function serve(root) {
  const requests = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://localhost");
    requests.push(url.pathname);
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    if (existsSync(file) && statSync(file).isDirectory())
      file = path.join(file, "index.html");
    if (!existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () =>
    resolve({ server, requests, origin: `http://127.0.0.1:${server.address().port}` })));
}

function expand(expected) {
  const out = [];
  for (const item of expected) {
    const range = /^(\d+)-(\d+)$/.exec(String(item));
    if (!range) {
      out.push(Number(item));
      continue;
    }
    for (let n = Number(range[1]); n <= Number(range[2]); ++n)
      out.push(n);
  }
  return out;
}

let work, demo, extra, demoSite, extraSite, browser, demoServer, extraServer;
const outside = [];

before(async () => {
  assert.ok(cli && makeMovies, "ZANDREL_CLI and SITE_TEST_MOVIES must name the programs");
  work = mkdtempSync(path.join(tmpdir(), "zandrel-site-"));
  demo = path.join(work, "demo");
  demoSite = path.join(work, "demo-site");
  await run(cli, ["demo", demo]);
  await run(cli, ["--install-dir", demo, "site", demoSite]);
  const movies = path.join(work, "movies");
  mkdirSync(movies);
  await run(makeMovies, [movies]);
  extra = path.join(work, "extra");
  extraSite = path.join(work, "extra-site");
  await run(cli, ["pack", path.join(movies, "manifest.json"), extra]);
  await run(cli, ["--install-dir", extra, "site", extraSite]);
  demoServer = await serve(demoSite);
  extraServer = await serve(extraSite);
  mkdirSync(shots, { recursive: true });
  browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    // As root (CI), Chromium runs only without its sandbox; containers often
    // have a small /dev/shm.
    args: ["--no-sandbox", "--disable-dev-shm-usage", "--mute-audio", "--autoplay-policy=no-user-gesture-required"],
  });
});

after(async () => {
  if (browser)
    await browser.close();
  for (const s of [demoServer, extraServer])
    if (s)
      s.server.close();
  if (work)
    rmSync(work, { recursive: true, force: true });
});

async function open(server, hash = "", viewport = { width: 1100, height: 700 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(server.origin + "/") && !url.startsWith("data:") && !url.startsWith("blob:"))
      outside.push(url);
  });
  page.on("pageerror", (error) => console.log("page error:", error.message));
  await page.goto(server.origin + "/" + hash);
  await page.waitForFunction(() => window.zandrelSite && window.zandrelSite.ready, { timeout: 30000 });
  return page;
}

// Waits for the movie of refNo to be playing and to have traced text.
async function waitForTrace(page, refNo, text) {
  await page.waitForFunction((r, t) => window.zandrelSite.refNo === r && window.zandrelSite.traces.includes(t),
    { timeout: 30000 }, refNo, text).catch(async () => {
    const seen = await page.evaluate(() => JSON.stringify(window.zandrelSite));
    throw new Error(`RefNo ${refNo} did not trace "${text}": ${seen}`);
  });
}

// The player's pixels: how many dark ones and how many colours, read from a
// screenshot of the stage once the movie has drawn a few frames.
async function stagePixels(page, name) {
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const stage = await page.$("#stage");
  const png = await stage.screenshot({ encoding: "base64" });
  if (name)
    await page.screenshot({ path: path.join(shots, name) });
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    const colours = new Set();
    let dark = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
      if (pixels[i] + pixels[i + 1] + pixels[i + 2] < 3 * 100)
        ++dark;
    }
    return { colours: colours.size, dark };
  }, png);
}

async function treeCaptions(page, selector) {
  return page.$$eval(selector, (items) => items.map((li) => li.querySelector(":scope > .row").textContent));
}

describe("the published demo catalogue", () => {
  test("the tree shows every currency, as zandrel-cli tree has them", async () => {
    const { stdout } = await run(cli, ["--install-dir", demo, "tree", "--json"]);
    const tree = JSON.parse(stdout);
    const page = await open(demoServer);
    assert.deepEqual(await treeCaptions(page, '#tree > li > .row ~ ul > [role="treeitem"]'),
      tree.children.map((c) => c.caption));
    assert.deepEqual(await treeCaptions(page, "#tree > li"), [tree.caption]);
    await page.close();
  });

  test("arrows expand the tree and Enter plays the entry with the chosen narration", async () => {
    const page = await open(demoServer);
    await page.focus("#tree > li");
    // 所有币种 > 人民币 > 第五套 > 1999年版 > 100元 > its entry
    await page.keyboard.press("ArrowDown");
    for (let level = 0; level < 4; ++level) {
      await page.keyboard.press("ArrowRight"); // open
      await page.keyboard.press("ArrowRight"); // first child
    }
    const focused = await page.evaluate(() => document.activeElement.dataset.refno);
    assert.equal(focused, "1001");
    await page.keyboard.press("Enter");
    await waitForTrace(page, 1001, "VPlaySound=0"); // 女声 unless chosen otherwise
    assert.equal(new URL(page.url()).hash, "#refno=1001");
    const pixels = await stagePixels(page, "demo-1001.png");
    assert.ok(pixels.colours > 50 && pixels.dark > 500, `the player drew nothing: ${JSON.stringify(pixels)}`);

    // 男声: the movie starts again with it, and it is remembered.
    await page.click('input[name="narration"][value="1"]');
    await waitForTrace(page, 1001, "VPlaySound=1");
    await page.reload();
    await page.waitForFunction(() => window.zandrelSite && window.zandrelSite.ready);
    await waitForTrace(page, 1001, "VPlaySound=1");
    assert.equal(await page.$eval('input[name="narration"]:checked', (i) => i.value), "1");
    await page.click('input[name="narration"][value="-1"]');
    await waitForTrace(page, 1001, "VPlaySound=-1");
    await page.click('input[name="narration"][value="0"]');
    await waitForTrace(page, 1001, "VPlaySound=0");
    await page.close();
  });

  test("searches find what zandrel-cli search finds, in its order", async () => {
    const { cases } = JSON.parse(readFileSync(path.join(here, "search_cases.json"), "utf8"));
    const page = await open(demoServer);
    await page.click("#tab-search");
    for (const c of cases) {
      const expected = expand(c.expected);
      const args = ["--install-dir", demo, "search", "--json"].concat(c.fuzzy ? ["--fuzzy"] : [], ["--", c.keyword]);
      const fromCli = JSON.parse((await run(cli, args)).stdout).map((item) => item.refno);
      assert.deepEqual(fromCli, expected, `zandrel-cli search ${c.fuzzy ? "--fuzzy " : ""}"${c.keyword}"`);
      const fromPage = await page.evaluate((keyword, fuzzy) => {
        const box = document.getElementById("fuzzy");
        if (box.checked !== fuzzy)
          box.click();
        document.getElementById("keyword").value = keyword;
        document.querySelector('#search-form button[type="submit"]').click();
        return Array.from(document.querySelectorAll("#results li"), (li) => Number(li.dataset.refno));
      }, c.keyword, c.fuzzy);
      assert.deepEqual(fromPage, expected, `the page's search for "${c.keyword}" (拼音/繁简 ${c.fuzzy ? "on" : "off"})`);
      if (!expected.length)
        assert.match(await page.$eval("#search-message", (p) => p.textContent), /找不到/);
    }
    // "rmb" with the switch on lists the 人民币 entries by their captions.
    await page.evaluate(() => {
      document.getElementById("keyword").value = "rmb";
      if (!document.getElementById("fuzzy").checked)
        document.getElementById("fuzzy").click();
      document.querySelector('#search-form button[type="submit"]').click();
    });
    const captions = await page.$$eval("#results li", (items) => items.map((li) => li.textContent));
    assert.ok(captions.length > 0 && captions.every((t) => t.startsWith("[人民币")), captions.join(" "));
    // A result opens with a click.
    await page.click("#results li:nth-child(3)");
    await waitForTrace(page, 1003, "VPlaySound=0");
    await page.close();
  });

  test("Back returns to the entry shown before, and an address opens its entry", async () => {
    const page = await open(demoServer, "#refno=1040");
    await waitForTrace(page, 1040, "VPlaySound=0");
    // The entry is shown selected in the tree, its classes opened.
    assert.equal(await page.$eval('[role="treeitem"][aria-selected="true"]', (li) => li.dataset.refno), "1040");
    await page.evaluate(() => { location.hash = "#refno=1058"; });
    await waitForTrace(page, 1058, "VPlaySound=0");
    await page.goBack();
    await waitForTrace(page, 1040, "VPlaySound=0");
    assert.equal(new URL(page.url()).hash, "#refno=1040");
    await page.goForward();
    await waitForTrace(page, 1058, "VPlaySound=0");
    await page.close();

    // Back past the first entry: none is shown.
    const fresh = await open(demoServer);
    await fresh.evaluate(() => { location.hash = "#refno=1001"; });
    await waitForTrace(fresh, 1001, "VPlaySound=0");
    await fresh.goBack();
    await fresh.waitForFunction(() => window.zandrelSite.refNo === null);
    assert.equal(await fresh.$("#stage ruffle-player"), null);
    await fresh.close();
  });

  test("on a phone-sized screen the panes stack", async () => {
    const page = await open(demoServer, "#refno=1001", { width: 390, height: 844 });
    await waitForTrace(page, 1001, "VPlaySound=0");
    const player = await (await page.$("#player-pane")).boundingBox();
    const browse = await (await page.$("#browse")).boundingBox();
    assert.ok(browse.y >= player.y + player.height, "the tree is not below the player");
    assert.ok(player.width > 300 && browse.width > 300, "the panes do not take the screen's width");
    await page.screenshot({ path: path.join(shots, "demo-phone.png") });
    await page.close();

    const wide = await open(demoServer, "", { width: 1000, height: 700 });
    const left = await (await wide.$("#browse")).boundingBox();
    const right = await (await wide.$("#player-pane")).boundingBox();
    assert.ok(right.x >= left.x + left.width, "the panes are not side by side");
    await wide.close();
  });
});

describe("movies made for these tests", () => {
  test("Flash 5 Chinese text and Chinese device text show 人民币", async () => {
    const page = await open(extraServer, "#refno=2001");
    await waitForTrace(page, 2001, "人民币"); // the GBK trace, read as Chinese
    const flash5 = await stagePixels(page, "flash5-gbk.png");
    await page.evaluate(() => { location.hash = "#refno=2002"; });
    await waitForTrace(page, 2002, "device text");
    const device = await stagePixels(page, "device-text.png");
    // Characters 56 pixels high: thousands of dark pixels each.
    assert.ok(flash5.dark > 2000, `no Flash 5 text drawn: ${JSON.stringify(flash5)}`);
    assert.ok(device.dark > 2000, `no device text drawn: ${JSON.stringify(device)}`);
    await page.close();
  });

  test("a movie cannot take the page elsewhere or load anything from outside", async () => {
    const page = await open(extraServer, "#refno=2003");
    const pages = (await browser.pages()).length;
    await waitForTrace(page, 2003, "stayed");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(new URL(page.url()).origin, extraServer.origin);
    assert.equal(await page.title(), "钞票票样目录");
    assert.equal((await browser.pages()).length, pages, "a window was opened");
    await page.close();
  });

  test("nothing was asked of any other site", () => {
    assert.deepEqual(outside, []);
    for (const request of demoServer.requests.concat(extraServer.requests))
      assert.ok(!request.includes(".."), request);
  });
});
