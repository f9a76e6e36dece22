// Packs sets of rectangles with two packers from the npm registry and
// prints the sheet each makes, for the tests to measure brinzel's packer
// against.
//
// Input (standard input), JSON: {"padding": P, "sets": [{"name": N,
// "sizes": [[w, h], ...]}, ...]}.
// Output (standard output), JSON: one object per set, in order:
//   {"name": N,
//    "maxrects_packer": {"width": W, "height": H},
//    "free_tex_packer": {"width": W, "height": H},
//    "free_tex_packer_optimal": {"width": W, "height": H}}
// maxrects-packer runs in its smart mode (the bin grows to what is used);
// free-tex-packer-core packs PNG frames of the given sizes (opaque, each
// with its own colour, so none is trimmed or taken for another), once with
// its default packer (MaxRectsBin, best short side fit) and once with
// OptimalPacker, which tries every packer and method it has and keeps the
// smallest. Nobody rotates. A set that either packer splits over several
// sheets ends the script with status 1.
"use strict";

const { packAsync } = require("free-tex-packer-core");
const { Jimp } = require("jimp");

const LARGEST = 8192;

function readInput() {
  return JSON.parse(require("fs").readFileSync(0, "utf8"));
}

// maxrects-packer 2.7 declares itself an ES module but ships its CommonJS
// build under the main entry; its ES build is loaded by path.
async function withMaxrectsPacker(sizes, padding) {
  const { MaxRectsPacker } = await import("maxrects-packer/dist/maxrects-packer.mjs");
  const packer = new MaxRectsPacker(LARGEST, LARGEST, padding, {
    smart: true,
    pot: false,
    square: false,
    allowRotation: false,
  });
  packer.addArray(sizes.map(([width, height]) => ({ width, height })));
  if (packer.bins.length !== 1) throw new Error(`maxrects-packer made ${packer.bins.length} sheets`);
  return { width: packer.bins[0].width, height: packer.bins[0].height };
}

async function framesOf(sizes) {
  const images = [];
  for (let k = 0; k < sizes.length; ++k) {
    const [width, height] = sizes[k];
    // A colour of its own per frame: no two frames are identical.
    const color = ((((k * 2654435761) >>> 8) & 0xffffff) << 8 | 0xff) >>> 0;
    const image = new Jimp({ width, height, color });
    images.push({ path: `f${String(k).padStart(5, "0")}.png`, contents: await image.getBuffer("image/png") });
  }
  return images;
}

async function withFreeTexPacker(images, padding, packer) {
  const files = await packAsync(images, {
    textureName: "sheet",
    width: LARGEST,
    height: LARGEST,
    fixedSize: false,
    powerOfTwo: false,
    padding,
    extrude: 0,
    allowRotation: false,
    detectIdentical: false,
    allowTrim: false,
    exporter: "JsonHash",
    packer,
    removeFileExtension: true,
  });
  const tables = files.filter((f) => f.name.endsWith(".json"));
  if (tables.length !== 1) throw new Error(`free-tex-packer-core made ${tables.length} sheets`);
  const meta = JSON.parse(tables[0].buffer.toString()).meta;
  return { width: meta.size.w, height: meta.size.h };
}

async function main() {
  const input = readInput();
  const padding = input.padding || 0;
  const results = [];
  for (const set of input.sets) {
    const images = await framesOf(set.sizes);
    results.push({
      name: set.name,
      maxrects_packer: await withMaxrectsPacker(set.sizes, padding),
      free_tex_packer: await withFreeTexPacker(images, padding, "MaxRectsBin"),
      free_tex_packer_optimal: await withFreeTexPacker(images, padding, "OptimalPacker"),
    });
  }
  process.stdout.write(JSON.stringify(results) + "\n");
}

main().catch((error) => {
  process.stderr.write(`yardstick: ${error.stack || error}\n`);
  process.exit(1);
});
