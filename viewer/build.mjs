// Bundles the viewer page: src/viewer.js with three.js (esbuild, minified), inlined with the
// stylesheet into src/page.html, three.js's licence in a comment at the top of the script.
// Writes the page (--html FILE) and the C++ source that compiles it into kelvo (--cpp FILE).
//
//   node build.mjs --html kelvo-viewer.html --cpp KelvoViewerPage.cpp

import { build } from 'esbuild';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const MODEL = '%%KELVO_VIEWER_MODEL%%';
const TITLE = '%%KELVO_VIEWER_TITLE%%';

function option(name) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : undefined;
}

const bundle = await build({
  entryPoints: [join(here, 'src', 'viewer.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  legalComments: 'none',
  write: false,
});
const licence = readFileSync(join(here, 'node_modules', 'three', 'LICENSE'), 'utf8');
const version = JSON.parse(readFileSync(join(here, 'node_modules', 'three', 'package.json'), 'utf8')).version;
// "</script" inside the script would end it early.
const script = bundle.outputFiles[0].text.replace(/<\/script/gi, '<\\/script');
const header = `/*! three.js ${version}, bundled into this page.\n${licence.replace(/\*\//g, '* /')}*/\n`;
const page = readFileSync(join(here, 'src', 'page.html'), 'utf8')
  .replace('/*STYLE*/', () => readFileSync(join(here, 'src', 'viewer.css'), 'utf8'))
  .replace('/*SCRIPT*/', () => header + script);
for (const marker of [MODEL, TITLE]) {
  if (page.split(marker).length !== 2) {
    throw new Error(`the page must hold ${marker} once`);
  }
}

const html = option('--html');
if (html) {
  writeFileSync(html, page);
}
const cpp = option('--cpp');
if (cpp) {
  const bytes = Buffer.from(page, 'utf8');
  const rows = [];
  for (let at = 0; at < bytes.length; at += 32) {
    rows.push(Array.from(bytes.subarray(at, at + 32)).join(','));
  }
  writeFileSync(cpp, `// Made by viewer/build.mjs from viewer/src and three.js ${version}: do not edit.
#include "KelvoViewerPage.h"

const char* const KELVO_VIEWER_MODEL = "${MODEL}";
const char* const KELVO_VIEWER_TITLE = "${TITLE}";

namespace {
const unsigned char page[] = {
${rows.join(',\n')}};
} // namespace

const unsigned char* KelvoViewerPage(std::size_t& size) {
    size = sizeof page;
    return page;
}
`);
}
