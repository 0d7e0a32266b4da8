import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError } = await import('../src/bridge.js');
const systemBrowser = await import('../src/systemBrowser.js');

afterEach(() => {
  page.native = () => undefined;
});

test('show resolves at "opened" and reports every event until "closed"', async () => {
  const options = { url: 'https://example.org/', animated: false, transition: 'curl', barColor: '#336699' };
  const events = [];
  let opened = false;
  const shown = systemBrowser.show(options, (event) => events.push(event)).then(() => (opened = true));
  const command = page.lastCommand();
  assert.deepEqual(command.slice(1), ['SafariViewController', 'show', [options]]);

  // Out of order on purpose: only "opened" resolves.
  page.answer(command, 1, { event: 'loaded' }, true);
  await Promise.resolve();
  assert.equal(opened, false);
  page.answer(command, 1, { event: 'opened' }, true);
  await shown;
  page.answer(command, 1, { event: 'closed' });
  assert.deepEqual(events, ['loaded', 'opened', 'closed']);
});

test('show rejects with the plugin refusal', async () => {
  for (const refusal of ["url can't be empty", 'url must start with http or https', 'bad url']) {
    page.native = () => [9, refusal];
    await assert.rejects(systemBrowser.show({ url: 'ftp://example.org/' }), (error) => {
      assert.ok(error instanceof PalladError);
      assert.equal(error.message, refusal);
      return true;
    });
  }
});

test('isAvailable and hide ask the plugin', async () => {
  page.native = () => [1, true];
  assert.equal(await systemBrowser.isAvailable(), true);
  assert.deepEqual(page.lastCommand().slice(1), ['SafariViewController', 'isAvailable', []]);
  page.native = () => [1, null];
  assert.equal(await systemBrowser.hide(), undefined);
  assert.deepEqual(page.lastCommand().slice(1), ['SafariViewController', 'hide', []]);
});
