import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const logger = await import('../src/logger.js');
const launchScreen = await import('../src/launchScreen.js');

test('log lines and the launch screen are sent without waiting for an answer', () => {
  const cases = [
    [() => logger.log('plain'), 'Console', 'logLevel', ['LOG', 'plain']],
    [() => logger.debug({ a: 1 }), 'Console', 'logLevel', ['DEBUG', { a: 1 }]],
    [() => logger.info('i'), 'Console', 'logLevel', ['INFO', 'i']],
    [() => logger.warn('w'), 'Console', 'logLevel', ['WARN', 'w']],
    [() => logger.error('e'), 'Console', 'logLevel', ['ERROR', 'e']],
    [() => logger.logLevel('TRACE', 't'), 'Console', 'logLevel', ['TRACE', 't']],
    [() => launchScreen.show(), 'LaunchScreen', 'show', []],
    [() => launchScreen.hide(), 'LaunchScreen', 'hide', []],
  ];
  for (const [send, service, action, args] of cases) {
    assert.equal(send(), undefined);
    assert.deepEqual(page.lastCommand(), [null, service, action, args]);
  }
});
