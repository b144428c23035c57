// The browser test of the viewer page: headless Chromium (SwiftShader WebGL) driven by
// puppeteer-core opens the page that `kelvo view` wrote, then gives the same page the .glb that
// `kelvo export` wrote, which three.js's loader reads. For each it renders through the asset's
// own camera and checks that the product is in view (lit pixels where the background would
// be), that the texture's two colours show on its material's swatch, and that the structure
// list holds every Instance3D node of the asset. Screenshots are kept in OUT_DIR.
//
//   node test/viewer.test.mjs PAGE.html MODEL.glb OUT_DIR

import puppeteer from 'puppeteer-core';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [pagePath, glbPath, outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node test/viewer.test.mjs PAGE.html MODEL.glb OUT_DIR');
  process.exit(2);
}

// The JSON chunk of a .glb.
function glbJson(bytes) {
  const length = bytes.readUInt32LE(12);
  return JSON.parse(bytes.subarray(20, 20 + length).toString('utf8'));
}

// Instance3D node names of an asset, one per occurrence, sorted.
function instanceNames(gltf) {
  return gltf.nodes.filter((n) => n.extras && n.extras.kind === 'Instance3D').map((n) => n.name).sort();
}

// Measures the rendered canvas in the page: pixels unlike the background in the model's part
// of the view, and pixels of the texture's orange and dark blue in the swatch strip.
async function measure(page) {
  return page.evaluate(() => {
    window.kelvoViewer.render();
    const canvas = document.querySelector('#view canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const { data, width, height } = context.getImageData(0, 0, copy.width, copy.height);
    const background = window.kelvoViewer.state.scene.background.clone().convertLinearToSRGB();
    const bg = [background.r * 255, background.g * 255, background.b * 255];
    const ratio = window.devicePixelRatio || 1;
    const swatchTop = height - Math.ceil((96 + 16) * ratio); // the swatches' strip, at the bottom
    let lit = 0, viewPixels = 0, orange = 0, blue = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const i = 4 * (y * width + x);
        const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
        if (y < swatchTop) {
          ++viewPixels;
          if (Math.abs(r - bg[0]) + Math.abs(g - bg[1]) + Math.abs(b - bg[2]) > 40) ++lit;
        } else {
          if (r > 150 && g > 60 && g < 200 && b < 90 && r - b > 120) ++orange;
          if (b > 70 && b - r > 40 && b - g > 25) ++blue;
        }
      }
    }
    const entries = [...document.querySelectorAll('#structure li.instance > details > summary > .label')]
      .map((s) => s.textContent);
    // The view's top right corner shows the background.
    const corner = 4 * (4 * width + width - 4);
    const backgroundShown = Math.abs(data[corner] - bg[0]) + Math.abs(data[corner + 1] - bg[1]) +
      Math.abs(data[corner + 2] - bg[2]) <= 6;
    return { backgroundShown, lit, viewPixels, orange, blue, entries: entries.sort(), camera: window.kelvoViewer.cameraName() };
  });
}

let passed = 0, failed = 0;
function check(what, ok, detail) {
  if (ok) {
    ++passed;
    console.log(`ok   ${what}`);
  } else {
    ++failed;
    console.log(`FAIL ${what}: ${detail}`);
  }
}

function checkView(label, result, names) {
  check(`${label}: renders through the asset's camera`, result.camera.replace(/_/g, ' ') === 'View 1', `camera '${result.camera}'`);
  check(`${label}: the background is the archive's`, result.backgroundShown, 'another colour');
  check(`${label}: the product is in view`, result.lit > result.viewPixels * 0.002,
        `${result.lit} lit pixels of ${result.viewPixels}`);
  console.log(`     (${label}: ${result.lit} lit pixels, ${result.orange} orange, ${result.blue} dark blue)`);
  check(`${label}: the texture's colours show`, result.orange > 200 && result.blue > 200,
        `${result.orange} orange and ${result.blue} dark blue pixels`);
  check(`${label}: the structure list holds every instance`,
        JSON.stringify(result.entries) === JSON.stringify(names),
        `${result.entries.length} entries for ${names.length} instances`);
}

const profile = mkdtempSync(join(tmpdir(), 'kelvo-viewer-'));
const args = [
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', `--user-data-dir=${profile}`, '--window-size=1280,800',
];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args,
  defaultViewport: { width: 1280, height: 800 },
});
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  // The page must need nothing from outside the file: any other request is a fault.
  const pageUrl = pathToFileURL(resolve(pagePath)).href;
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url() !== pageUrl && !request.url().startsWith('data:')) {
      errors.push(`request for ${request.url()}`);
      request.abort();
    } else {
      request.continue();
    }
  });
  await page.goto(pageUrl, { waitUntil: 'load' });
  const shown = await page.evaluate(() => window.kelvoViewer.ready);
  check('the page shows its embedded model', shown === true, String(shown));
  const embeddedNames = instanceNames(await page.evaluate(() => window.kelvoViewer.state.gltf.parser.json));
  checkView('page', await measure(page), embeddedNames);
  await page.screenshot({ path: join(outDir, 'viewer-sample.png') });

  // The exported .glb through three.js's loader, in the same page.
  const glb = readFileSync(glbPath);
  await page.evaluate(async (base64) => {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    await window.kelvoViewer.load(bytes.buffer);
  }, glb.toString('base64'));
  checkView('export', await measure(page), instanceNames(glbJson(glb)));
  // A click on an entry highlights its node.
  const highlighted = await page.evaluate(() => {
    document.querySelector('#structure li.instance li.instance .label').click();
    return { box: !!window.kelvoViewer.state.highlight, selected: document.querySelectorAll('#structure .selected').length };
  });
  check('a click on an entry highlights it', highlighted.box && highlighted.selected === 1, JSON.stringify(highlighted));
  await page.screenshot({ path: join(outDir, 'viewer-export.png') });
  check('no page error and no request', errors.length === 0, errors.join('; '));
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 ? 1 : 0);
