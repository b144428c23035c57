// Validates glTF files with Khronos' glTF-Validator: every file must have no error and no
// warning. A .gltf's buffers are read from beside it. Prints each file's counts and each message
// of error or warning severity; exits 1 when any file has one.
//
//   node test/validate.mjs FILE.glb FILE.gltf ...

import { validateBytes } from 'gltf-validator';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

let failed = 0;
for (const file of process.argv.slice(2)) {
  const report = await validateBytes(new Uint8Array(readFileSync(file)), {
    uri: file,
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      Promise.resolve(new Uint8Array(readFileSync(join(dirname(file), decodeURIComponent(uri))))),
  });
  const { numErrors, numWarnings, numInfos, numHints } = report.issues;
  console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints`);
  for (const message of report.issues.messages) {
    if (message.severity <= 1) {
      console.log(`  ${message.severity === 0 ? 'error' : 'warning'} ${message.code} at ${message.pointer}: ${message.message}`);
    }
  }
  if (numErrors > 0 || numWarnings > 0) ++failed;
}
console.log(`${process.argv.length - 2 - failed} passed, ${failed} failed`);
process.exit(failed > 0 ? 1 : 0);
