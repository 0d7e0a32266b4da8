// The declarations are written by hand; these checks keep them in step with
// what the modules export. `npm run typecheck` checks that they hold together.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { MODULES } from '../tools/bundle.mjs';
import { createPage } from './fake-page.mjs';

createPage();

function declaredValues(name) {
  const text = readFileSync(new URL(`../src/${name}.d.ts`, import.meta.url), 'utf8');
  const names = new Set();
  for (const [, declared] of text.matchAll(/^export (?:declare )?(?:abstract )?(?:function|const|class) (\w+)/gm)) {
    names.add(declared);
  }
  for (const [, list] of text.matchAll(/^export \{([^}]*)\};/gm)) {
    for (const item of list.split(',')) names.add(item.split(/\s+as\s+/).at(-1).trim());
  }
  return [...names].sort();
}

test('each module declares exactly the values it exports', async () => {
  for (const name of MODULES) {
    const exported = Object.keys(await import(`../src/${name}.js`)).sort();
    assert.deepEqual(declaredValues(name), exported, name);
  }
});

test('the global declaration lists every plugin module', () => {
  const text = readFileSync(new URL('../pallad.d.ts', import.meta.url), 'utf8');
  const plugins = text.slice(text.indexOf('interface PalladPlugins'), text.indexOf('interface Pallad '));
  const declared = [...plugins.matchAll(/^\s+(\w+): typeof \w+;/gm)].map(([, name]) => name);
  assert.deepEqual(declared.sort(), MODULES.filter((name) => name !== 'bridge').sort());
});
