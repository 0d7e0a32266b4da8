// The Sign in with Apple module: the command signin sends, the identity it
// resolves with, and the error record it rejects with.

import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError } = await import('../src/bridge.js');
const apple = await import('../src/appleSignIn.js');
const { AppleSignInError, Scope } = apple;

const name = { namePrefix: '', givenName: 'Ada', middleName: '', familyName: 'Lovelace', nameSuffix: '', nickname: 'Ada' };
const identity = {
  user: '001234.abcdef.0987',
  state: 'state-1',
  fullName: { ...name, phoneticRepresentation: {} },
  email: 'ada@example.org',
  identityToken: 'header.claims.signature',
  authorizationCode: 'code-1',
};

afterEach(() => {
  page.native = () => undefined;
});

async function rejection(promise) {
  return promise.then(() => assert.fail('resolved'), (error) => error);
}

test('signin sends the options object and resolves with the identity', async () => {
  const both = { requestedScopes: [Scope.FullName, Scope.Email] };
  const cases = [
    [undefined, {}, { ...identity, fullName: {}, email: '' }],
    [null, {}, identity],
    [both, both, identity],
    [{ requestedScopes: [] }, { requestedScopes: [] }, identity],
  ];
  for (const [options, sent, answer] of cases) {
    page.native = () => [1, answer];
    assert.deepEqual(await apple.signin(options), answer);
    assert.deepEqual(page.lastCommand().slice(1), ['SignInWithApple', 'signin', [sent]]);
  }

  apple.service.name = 'AppleID';
  apple.signin();
  apple.service.name = 'SignInWithApple';
  assert.equal(page.lastCommand()[1], 'AppleID');
});

test('failures reject with an AppleSignInError carrying the record', async () => {
  const record = (error, code, localizedDescription, localizedFailureReason = '') => ({ error, code, localizedDescription, localizedFailureReason });
  const fields = ({ error, code, localizedDescription, localizedFailureReason }) => ({ error, code, localizedDescription, localizedFailureReason });
  const cases = [
    [record('ASAUTHORIZATION_ERROR', '1001', 'The user canceled the sign-in.'), 'The user canceled the sign-in.', true],
    [record('ASAUTHORIZATION_ERROR', '1004', 'The sign-in failed.', 'The provider could not be reached.'), 'The sign-in failed.', false],
    [record('PLUGIN_ERROR', '', 'Sign in with Apple is not set up.'), 'Sign in with Apple is not set up.', false],
    [record('ASAUTHORIZATION_ERROR', '1000', ''), 'ASAUTHORIZATION_ERROR', false],
    // An action that failed outright answers only a text.
    ['bad options', 'bad options', false, record('ASAUTHORIZATION_ERROR', '', 'bad options')],
  ];
  for (const [sent, message, canceled, expected = sent] of cases) {
    page.native = () => [9, sent];
    const error = await rejection(apple.signin());
    assert.ok(error instanceof AppleSignInError && error instanceof PalladError);
    assert.deepEqual(fields(error), expected);
    assert.deepEqual([error.name, error.message, error.record, error.resultStatus, error.isCanceled], ['AppleSignInError', message, sent, 9, canceled]);
  }
});

test('options that are not an object, or scopes that are not numbers, are refused before sending', async () => {
  const posted = page.commands.length;
  const refused = ['email', 1, [Scope.Email], { requestedScopes: 'email' }, { requestedScopes: Scope.Email }, { requestedScopes: [0, '1'] }, { requestedScopes: [NaN] }];
  for (const options of refused) {
    assert.ok((await rejection(apple.signin(options))) instanceof TypeError, JSON.stringify(options));
  }
  assert.equal(page.commands.length, posted);
});
