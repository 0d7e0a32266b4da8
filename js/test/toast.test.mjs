import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError } = await import('../src/bridge.js');
const toast = await import('../src/toast.js');

afterEach(() => {
  page.native = () => undefined;
});

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test('show sends the options and resolves with the closing record, after the shown answer', async () => {
  const options = { message: 'Saved', duration: 'short', position: 'bottom', data: { id: 7 } };
  let shown = 0;
  const closed = toast.show(options, () => shown++);
  const command = page.lastCommand();
  assert.deepEqual(command.slice(1), ['Toast', 'show', [options]]);

  page.answer(command, 1, undefined, true);
  await tick();
  assert.equal(shown, 1);
  page.answer(command, 1, { message: 'Saved', event: 'touch', data: { id: 7 } });
  assert.deepEqual(await closed, { message: 'Saved', event: 'touch', data: { id: 7 } });
  assert.equal(shown, 1);
});

test('a shown answer alone leaves the promise waiting; without onShown it is ignored', async () => {
  let settled = false;
  const closed = toast.show({ message: 'm', position: 'top' }).then(() => (settled = true));
  const command = page.lastCommand();
  page.answer(command, 1, undefined, true);
  await tick();
  assert.equal(settled, false);
  page.answer(command, 1, { message: 'm', event: 'hide' });
  await closed;
  assert.equal(settled, true);
});

test('a refused toast rejects with the plugin message', async () => {
  page.native = () => [9, "invalid position. valid options are 'top', 'center' and 'bottom'"];
  await assert.rejects(toast.show({ message: 'm', position: 'Top' }), (error) => {
    assert.ok(error instanceof PalladError);
    assert.equal(error.record, "invalid position. valid options are 'top', 'center' and 'bottom'");
    return true;
  });
});

test('an app without the toast feature rejects show at once, naming the call', async () => {
  page.native = () => [2, 'Class not found: Toast'];
  await assert.rejects(toast.show({ message: 'm' }), {
    name: 'PalladError',
    message: 'Toast.show: Class not found: Toast',
    service: 'Toast',
    action: 'show',
    resultStatus: 2,
  });
});

test('hide asks the plugin and resolves with nothing', async () => {
  page.native = () => [1];
  assert.equal(await toast.hide(), undefined);
  assert.deepEqual(page.lastCommand().slice(1), ['Toast', 'hide', []]);
});
