import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError } = await import('../src/bridge.js');
const device = await import('../src/device.js');
const vibration = await import('../src/vibration.js');

afterEach(() => {
  page.native = () => undefined;
});

test('info asks the device plugin and resolves its record', async () => {
  const record = {
    manufacturer: 'Framework',
    model: 'Laptop 13',
    platform: 'Linux',
    version: '6.8.0',
    uuid: '0b6f3c1e-8d2a-4f55-9a57-2f1c4d0e7b21',
    pallad: '7.1.1',
    isVirtual: false,
  };
  page.native = () => [1, record];
  assert.deepEqual(await device.info(), record);
  const [callbackId, ...command] = page.lastCommand();
  assert.notEqual(callbackId, null);
  assert.deepEqual(command, ['Device', 'getDeviceInfo', []]);
});

test('a failed info rejects with a PalladError carrying the plugin text', async () => {
  page.native = () => [9, 'No device facts'];
  const error = await device.info().then(assert.fail, (e) => e);
  assert.ok(error instanceof PalladError);
  assert.deepEqual([error.message, error.resultStatus], ['No device facts', 9]);
});

test('vibrate is sent without waiting for an answer, under the configured name', () => {
  assert.equal(vibration.vibrate(), undefined);
  assert.deepEqual(page.lastCommand(), [null, 'Vibration', 'vibrate', []]);
  vibration.service.name = 'Haptics';
  vibration.vibrate();
  vibration.service.name = 'Vibration';
  assert.deepEqual(page.lastCommand(), [null, 'Haptics', 'vibrate', []]);
});
