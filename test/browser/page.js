// Draws every frame of a sheet, by name, at its untrimmed size in PixiJS
// and in Phaser, each engine loading the sheet through its own loader, and
// gives the pixels back as PNG data URLs.
'use strict';

// The pixels (RGBA, not premultiplied) as a PNG data URL.
function pngOf(pixels, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const data = new ImageData(new Uint8ClampedArray(pixels), width, height);
  canvas.getContext('2d').putImageData(data, 0, 0);
  return canvas.toDataURL('image/png');
}

// The key a frame has in the engine: its name, or in PixiJS, which keys
// the array layout's frames by position, its position.
function keyOf(table, names, k, positional) {
  return positional && Array.isArray(table.frames) ? String(k) : names[k];
}

// PixiJS: the sheet through Assets.load (the table names the image), each
// frame drawn as a sprite at 0,0 into a texture of the frame's original
// size, read back with the renderer's extract system.
async function drawWithPixi(tableUrl, table, names) {
  const renderer = await PIXI.autoDetectRenderer({
    preference: 'webgl', width: 1, height: 1, backgroundAlpha: 0, antialias: false,
  });
  if (renderer.type !== PIXI.RendererType.WEBGL) throw new Error('PixiJS did not start WebGL');
  const sheet = await PIXI.Assets.load(tableUrl);
  sheet.textureSource.scaleMode = 'nearest';
  const frames = [];
  for (let k = 0; k < names.length; ++k) {
    const texture = sheet.textures[keyOf(table, names, k, true)];
    if (!texture) throw new Error('PixiJS has no frame ' + names[k]);
    const width = texture.orig.width;
    const height = texture.orig.height;
    const target = PIXI.RenderTexture.create({ width, height });
    const sprite = new PIXI.Sprite(texture);
    renderer.render({ container: sprite, target, clear: true, clearColor: [0, 0, 0, 0] });
    const read = renderer.extract.pixels(target);
    if (read.width !== width || read.height !== height) throw new Error('PixiJS read ' + read.width + 'x' + read.height);
    frames.push({ name: names[k], width, height, png: pngOf(read.pixels, width, height) });
    sprite.destroy();
    target.destroy(true);
  }
  // Each animation as the names of its frames' textures.
  const animations = {};
  const nameOf = new Map(Object.entries(sheet.textures).map(([key, texture]) => [texture, key]));
  for (const [name, textures] of Object.entries(sheet.animations)) {
    animations[name] = textures.map((texture) => (texture ? nameOf.get(texture) : null));
  }
  renderer.destroy();
  return { frames, animations };
}

// Phaser: the atlas through the loader (image URL from the table's
// meta.image, relative to the table), every frame placed as an image with
// its origin at the top left of its original size, side by side with a gap,
// in one frame of the game; the canvas is read back with a snapshot.
function drawWithPhaser(tableUrl, table, names) {
  const imageUrl = new URL(table.meta.image, tableUrl).href;
  return new Promise((resolve, reject) => {
    const gap = 2;
    let game = null;
    const fail = (error) => {
      if (game) game.destroy(true);
      reject(error);
    };
    const scene = {
      preload() {
        this.load.on('loaderror', (file) => fail(new Error('Phaser could not load ' + file.src)));
        this.load.atlas('sheet', imageUrl, tableUrl);
      },
      create() {
        const texture = this.textures.get('sheet');
        const spots = [];
        let x = 0;
        let tallest = 1;
        for (let k = 0; k < names.length; ++k) {
          if (!texture.has(names[k])) return fail(new Error('Phaser has no frame ' + names[k]));
          const frame = texture.get(names[k]);
          spots.push({ name: names[k], x, width: frame.realWidth, height: frame.realHeight });
          this.add.image(x, 0, 'sheet', names[k]).setOrigin(0, 0);
          x += frame.realWidth + gap;
          tallest = Math.max(tallest, frame.realHeight);
        }
        this.scale.resize(Math.max(x, 1), tallest);
        this.renderer.snapshot((image) => {
          const canvas = document.createElement('canvas');
          canvas.width = image.width;
          canvas.height = image.height;
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const frames = spots.map((s) => ({
            name: s.name, width: s.width, height: s.height,
            png: pngOf(context.getImageData(s.x, 0, s.width, s.height).data, s.width, s.height),
          }));
          game.destroy(true);
          resolve({ frames });
        });
      },
    };
    game = new Phaser.Game({
      type: Phaser.WEBGL, width: 1, height: 1, transparent: true, banner: false,
      audio: { noAudio: true }, render: { pixelArt: true, antialias: false },
      scale: { mode: Phaser.Scale.NONE }, scene,
    });
  });
}

// One sheet in both engines: its table's URL, relative to the page, and
// the frames' names in table order.
window.drawSheet = async (tablePath, names) => {
  const tableUrl = new URL(tablePath, document.baseURI).href;
  const response = await fetch(tableUrl);
  if (!response.ok) throw new Error('no table at ' + tablePath);
  const table = await response.json();
  return {
    layout: Array.isArray(table.frames) ? 'array' : 'hash',
    pixi: await drawWithPixi(tableUrl, table, names),
    phaser: await drawWithPhaser(tableUrl, table, names),
  };
};
