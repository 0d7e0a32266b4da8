// The Google sign-in module: the command each call sends, the account it
// resolves with, and the errors it rejects with.

import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError } = await import('../src/bridge.js');
const google = await import('../src/googleSignIn.js');
const { GoogleSignInError } = google;

const account = {
  email: 'ada@example.org',
  idToken: 'header.claims.signature',
  serverAuthCode: '',
  accessToken: 'access',
  refreshToken: 'refresh',
  userId: '1234567890',
  displayName: 'Ada Lovelace',
  givenName: 'Ada',
  familyName: null,
  imageUrl: null,
};

const answers = {
  isAvailable: true,
  login: account,
  trySilentLogin: { ...account, serverAuthCode: 'code-for-the-server' },
  logout: 'logged out',
  disconnect: 'disconnected',
};

afterEach(() => {
  page.native = () => undefined;
});

async function rejection(promise) {
  return promise.then(() => assert.fail('resolved'), (error) => error);
}

test('each call sends its action with the options object and resolves with the answer', async () => {
  page.native = ([, , action]) => [1, answers[action]];
  const options = { scopes: 'profile email', webClientId: 'server.example', offline: true, loginHint: 'ada@example.org', hostedDomain: 'example.org' };
  const cases = [
    [() => google.isAvailable(), 'isAvailable', []],
    [() => google.login(), 'login', [{}]],
    [() => google.login(null), 'login', [{}]],
    [() => google.login(options), 'login', [options]],
    [() => google.trySilentLogin({ scopes: 'profile' }), 'trySilentLogin', [{ scopes: 'profile' }]],
    [() => google.logout(), 'logout', []],
    [() => google.disconnect(), 'disconnect', []],
  ];
  for (const [call, action, args] of cases) {
    assert.deepEqual(await call(), answers[action], action);
    assert.deepEqual(page.lastCommand().slice(1), ['GooglePlus', action, args]);
  }

  google.service.name = 'GoogleSignIn';
  google.logout();
  google.service.name = 'GooglePlus';
  assert.equal(page.lastCommand()[1], 'GoogleSignIn');
});

test('failures reject with a GoogleSignInError that tells a cancel apart', async () => {
  const cases = [
    ['The user canceled the sign-in flow.', true],
    ['Could not find REVERSED_CLIENT_ID url scheme in app .plist', false],
    ['access_denied', false],
    ['keychain error', false],
    ['Unknown error', false],
  ];
  for (const [text, canceled] of cases) {
    page.native = () => [9, text];
    for (const call of [google.login, google.trySilentLogin]) {
      const error = await rejection(call());
      assert.ok(error instanceof GoogleSignInError && error instanceof PalladError);
      assert.deepEqual([error.name, error.message, error.record, error.resultStatus, error.isCanceled], ['GoogleSignInError', text, text, 9, canceled]);
    }
  }
});

test('options that are not an object are refused before sending', async () => {
  const posted = page.commands.length;
  for (const options of ['profile email', 42, true, ['profile']]) {
    assert.ok((await rejection(google.login(options))) instanceof TypeError);
    assert.ok((await rejection(google.trySilentLogin(options))) instanceof TypeError);
  }
  assert.equal(page.commands.length, posted);
});
