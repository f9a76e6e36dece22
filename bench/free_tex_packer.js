// Packs every PNG file of a folder into one sheet with free-tex-packer-core
// (installed in test/packers by scripts/test, or `npm ci` there), for
// bench/compare.py: no rotation, no trimming, identical frames kept apart,
// its default packer (MaxRectsBin, best short side fit), JSON hash table.
//
//   node bench/free_tex_packer.js FRAMES OUT PADDING
//
// Reads the PNG files of folder FRAMES, writes sheet.png and sheet.json
// into folder OUT and prints "WIDTH HEIGHT".
"use strict";

const fs = require("fs");
const path = require("path");
const { createRequire } = require("module");

const fromPackers = createRequire(path.join(__dirname, "..", "test", "packers", "package.json"));
const { packAsync } = fromPackers("free-tex-packer-core");

async function main() {
  const [folder, out, padding] = process.argv.slice(2);
  const names = fs.readdirSync(folder).filter((n) => n.endsWith(".png")).sort();
  const images = names.map((n) => ({ path: n, contents: fs.readFileSync(path.join(folder, n)) }));
  const files = await packAsync(images, {
    textureName: "sheet",
    width: 16384,
    height: 16384,
    padding: Number(padding),
    allowRotation: false,
    allowTrim: false,
    detectIdentical: false,
    exporter: "JsonHash",
    removeFileExtension: true,
  });
  const tables = files.filter((f) => f.name.endsWith(".json"));
  if (tables.length !== 1) throw new Error(`${tables.length} sheets`);
  for (const f of files) fs.writeFileSync(path.join(out, f.name), f.buffer);
  const size = JSON.parse(tables[0].buffer.toString()).meta.size;
  process.stdout.write(`${size.w} ${size.h}\n`);
}

main().catch((error) => {
  process.stderr.write(`free_tex_packer: ${error.stack || error}\n`);
  process.exit(1);
});
