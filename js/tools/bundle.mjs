// Builds pallad.js, the one script for apps without a bundler, from the
// modules in src/, and puts the same file in the demo app. With --check it
// writes nothing and fails when either copy differs from a fresh build.
//
// The modules keep to a plain style that this script turns into functions:
// named imports from sibling modules at the start of a line, `export` in
// front of function, class and const declarations, and `export { a as b };`
// lists. Anything else that imports or exports is refused.

import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const jsFolder = new URL('../', import.meta.url);

// In dependency order: a module imports only modules before it.
export const MODULES = ['bridge', 'core', 'logger', 'launchScreen', 'file', 'http', 'device', 'connection', 'badge', 'vibration', 'statusBar', 'toast', 'inAppBrowser', 'systemBrowser', 'keyboard', 'localServer', 'camera', 'googleSignIn', 'appleSignIn', 'push'];

// The demo's copy is a symbolic link to pallad.js in this repository; it is
// written and checked all the same, so that it stays right as a file too.
export const OUTPUTS = ['pallad.js', '../examples/demo/www/pallad.js'].map((path) => new URL(path, jsFolder));

const HEADER = `/*
 * The page side of the Pallad bridge and its plugin modules. Include it
 * before your own scripts:
 *
 *   <script src="pallad.js"></script>
 *   <script>
 *     const { core, file, http } = pallad.plugins;
 *     core.ready.then(async () => {
 *       const answer = await http.get('https://example.org/hello.json', { responseType: 'json' });
 *     });
 *   </script>
 *
 * Every module is under pallad.plugins (core, logger, launchScreen, file,
 * http, device, connection, badge, vibration, statusBar, toast,
 * inAppBrowser, systemBrowser, keyboard, localServer, camera, googleSignIn,
 * appleSignIn, push) and pallad.require('pallad/<name>');
 * pallad.require('pallad/exec') is the raw bridge. docs/javascript-api.md
 * tells more.
 *
 * Generated from js/src by js/tools/bundle.mjs (npm run build): edit those.
 */
`;

function refuse(name, line) {
  throw new Error(`src/${name}.js: the bundler does not understand "${line.trim()}"`);
}

// `a as b, c` as [exported name, local name] pairs.
function exportList(text) {
  return text
    .split(',')
    .map((item) => item.trim())
    .filter(Boolean)
    .map((item) => {
      const [local, exported = local] = item.split(/\s+as\s+/);
      return [exported, local];
    });
}

// One module as a function that returns its exports.
export function moduleCode(name, source, earlier) {
  const exported = [];
  const body = [];
  const imported = (from, line) => {
    if (!earlier.includes(from)) refuse(name, line);
  };
  for (const line of source.trimEnd().split('\n')) {
    let match;
    if ((match = /^import '\.\/(\w+)\.js';$/.exec(line))) {
      imported(match[1], line);
    } else if ((match = /^import \{([^}]*)\} from '\.\/(\w+)\.js';$/.exec(line))) {
      imported(match[2], line);
      const names = exportList(match[1]).map(([local, from]) => (local === from ? from : `${from}: ${local}`));
      body.push(`const { ${names.join(', ')} } = loaded.${match[2]};`);
    } else if ((match = /^export \{([^}]*)\};$/.exec(line))) {
      exported.push(...exportList(match[1]));
    } else if ((match = /^export ((?:async )?function\*? |class |const )(\w+)/.exec(line))) {
      exported.push([match[2], match[2]]);
      body.push(line.slice('export '.length));
    } else if (/^\s*(import|export)\b/.test(line)) {
      refuse(name, line);
    } else {
      body.push(line);
    }
  }
  const members = exported.map(([outer, local]) => `      ${outer === local ? local : `${outer}: ${local}`},`);
  const indented = body.map((line) => (line ? '    ' + line : ''));
  return [
    `  // src/${name}.js`,
    `  loaded.${name} = (function () {`,
    ...indented,
    '',
    '    return {',
    ...members,
    '    };',
    '  })();',
    '',
  ].join('\n');
}

/** The text of pallad.js as the sources make it now. */
export function bundle() {
  const parts = MODULES.map((name, index) =>
    moduleCode(name, readFileSync(new URL(`src/${name}.js`, jsFolder), 'utf8'), MODULES.slice(0, index)),
  );
  return `${HEADER}(function () {
  'use strict';
  // A page that includes the script twice keeps the first bridge.
  if (window.pallad) return;
  const loaded = {};

${parts.join('\n')}
  for (const name of Object.keys(loaded)) {
    loaded.bridge.provide('pallad/' + name, loaded[name]);
    if (name !== 'bridge') window.pallad.plugins[name] = loaded[name];
  }
})();
`;
}

/** The outputs whose content is not a fresh build. */
export function staleOutputs(text = bundle()) {
  return OUTPUTS.filter((output) => {
    try {
      return readFileSync(output, 'utf8') !== text;
    } catch {
      return true;
    }
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const text = bundle();
  if (process.argv.includes('--check')) {
    const stale = staleOutputs(text);
    for (const output of stale) console.error(`${fileURLToPath(output)} is stale: run npm run build`);
    process.exitCode = stale.length ? 1 : 0;
  } else {
    for (const output of OUTPUTS) writeFileSync(output, text);
  }
}
