// Loads sheets that brinzel wrote, with their JSON frame tables, in PixiJS
// and Phaser inside headless Chromium, draws every frame by name at its
// untrimmed size and writes the pixels read back as PNG files.
//
//   node render.mjs ROOT OUT JOB
//
// ROOT is served on 127.0.0.1 (a free port). JOB is a JSON file:
//   {"sheets": [{"table": "path/of/table.json", "names": ["frame", ...]}, ...]}
// with table paths relative to ROOT and the names in table order. OUT
// receives, per sheet s and engine e, s-e-k.png for the k-th frame, and
// result.json: {"sheets": [{"table", "layout", "engines": {e: {"frames":
// [{"name", "width", "height", "file"}], "animations"?}}}]}. PixiJS also
// reports its animations, each as the names of its frames' textures.
//
// Chromium is BRINZEL_CHROMIUM when set, else the first of Debian's
// headless shell and Chromium found. Any failure (no browser, no packages,
// a page error, a frame an engine cannot find) ends with status 1 and a
// message; nothing is skipped.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

function die(message) {
  process.stderr.write(`render.mjs: ${message}\n`);
  process.exit(1);
}

const [root, out, jobFile] = process.argv.slice(2);
if (!root || !out || !jobFile) die('usage: node render.mjs ROOT OUT JOB');

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (error) {
  die(`puppeteer-core is not installed (npm ci in ${here}): ${error.message}`);
}
const libraries = {
  '/lib/pixi.js': path.join(here, 'node_modules/pixi.js/dist/pixi.min.js'),
  '/lib/phaser.js': path.join(here, 'node_modules/phaser/dist/phaser.min.js'),
  '/page.js': path.join(here, 'page.js'),
  '/': path.join(here, 'page.html'),
};
for (const file of Object.values(libraries)) {
  if (!fs.existsSync(file)) die(`${file} is missing (npm ci in ${here})`);
}

const candidates = process.env.BRINZEL_CHROMIUM
  ? [process.env.BRINZEL_CHROMIUM]
  : ['/usr/bin/chromium-headless-shell', '/usr/lib/chromium/chromium-headless-shell', '/usr/bin/chromium'];
const chromium = candidates.find((file) => fs.existsSync(file));
if (!chromium) die(`no headless Chromium (looked for ${candidates.join(', ')}; Debian package chromium-headless-shell)`);

let job;
try {
  job = JSON.parse(fs.readFileSync(jobFile, 'utf8'));
} catch (error) {
  die(`cannot read the job ${jobFile}: ${error.message}`);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json', '.png': 'image/png' };
const rootPath = path.resolve(root);
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  let file = libraries[url.pathname];
  if (!file) {
    file = path.resolve(rootPath, '.' + decodeURIComponent(url.pathname));
    if (!file.startsWith(rootPath + path.sep)) file = null;
  }
  fs.readFile(file ?? '', (error, data) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(data);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brinzel-chromium-'));
let browser = null;
const timer = setTimeout(() => finish('gave up after 120 s'), 120000);

async function finish(error) {
  clearTimeout(timer);
  if (browser) await browser.close().catch(() => {});
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  if (error) die(error);
}

try {
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // WebGL without a GPU is Chromium's software renderer, which it takes
    // only when asked for; the pages are the test's own.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--enable-unsafe-swiftshader', `--user-data-dir=${profile}`],
  });
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  fs.mkdirSync(out, { recursive: true });
  const result = { sheets: [] };
  for (const [s, sheet] of job.sheets.entries()) {
    const tablePath = '/' + sheet.table.split('/').map(encodeURIComponent).join('/');
    let drawn;
    try {
      drawn = await page.evaluate((t, n) => window.drawSheet(t, n), tablePath, sheet.names);
    } catch (error) {
      throw new Error(`${sheet.table}: ${error.message}`);
    }
    if (pageErrors.length > 0) throw new Error(`${sheet.table}: ${pageErrors.join('; ')}`);
    const entry = { table: sheet.table, layout: drawn.layout, engines: {} };
    for (const engine of ['pixi', 'phaser']) {
      const frames = drawn[engine].frames.map((frame, k) => {
        const file = `${s}-${engine}-${k}.png`;
        const base64 = frame.png.slice(frame.png.indexOf(',') + 1);
        fs.writeFileSync(path.join(out, file), Buffer.from(base64, 'base64'));
        return { name: frame.name, width: frame.width, height: frame.height, file };
      });
      entry.engines[engine] = { frames };
      if (drawn[engine].animations) entry.engines[engine].animations = drawn[engine].animations;
    }
    result.sheets.push(entry);
  }
  fs.writeFileSync(path.join(out, 'result.json'), JSON.stringify(result, null, 1));
  await finish(null);
} catch (error) {
  await finish(error.message);
}
