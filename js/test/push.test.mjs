// The push module keeps one subscription per handler and holds calls until
// init, so every test loads the bundled script into a fresh page.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, loadBundle } from './fake-page.mjs';

const OK = 1;
const ERROR = 9;

function freshPage() {
  const page = createPage();
  loadBundle();
  return { page, push: pallad.plugins.push };
}

// Results as the plugin sends them: every one keeps its callback.
function result(page, command, message, status = OK) {
  page.answer(command, status, message, true);
}

function sent(page) {
  return page.commands.map(([, ...command]) => command);
}

async function rejection(promise) {
  return promise.then(() => assert.fail('resolved'), (error) => error);
}

test('each action sends its arguments where the plugin reads them', () => {
  const { page, push } = freshPage();
  push.init('app-1');
  const answered = [
    [() => push.promptForPushNotificationsWithUserResponse(), 'promptForPushNotificationsWithUserResponse', [false]],
    [() => push.promptForPushNotificationsWithUserResponse(true), 'promptForPushNotificationsWithUserResponse', [true]],
    [() => push.registerForProvisionalAuthorization(), 'registerForProvisionalAuthorization', []],
    [() => push.getDeviceState(), 'getDeviceState', []],
    [() => push.setLanguage('pt-BR'), 'setLanguage', ['pt-BR']],
    [() => push.getTags(), 'getTags', []],
    [() => push.setEmail('ada@example.org', 'h1'), 'setEmail', ['ada@example.org', 'h1']],
    [() => push.setUnauthenticatedEmail('ada@example.org'), 'setUnauthenticatedEmail', ['ada@example.org']],
    [() => push.logoutEmail(), 'logoutEmail', []],
    [() => push.setSMSNumber('+15550100', 'h2'), 'setSMSNumber', ['+15550100', 'h2']],
    [() => push.setUnauthenticatedSMSNumber('+15550100'), 'setUnauthenticatedSMSNumber', ['+15550100']],
    [() => push.logoutSMSNumber(), 'logoutSMSNumber', []],
    [() => push.setExternalUserId('user-7'), 'setExternalUserId', ['user-7']],
    [() => push.setExternalUserId('user-7', 'h3'), 'setExternalUserId', ['user-7', 'h3']],
    [() => push.setExternalUserId('user-7', ''), 'setExternalUserId', ['user-7', '']],
    [() => push.removeExternalUserId(), 'removeExternalUserId', []],
    [() => push.postNotification({ title: 'Hi', to: ['u1'] }), 'postNotification', [{ title: 'Hi', to: ['u1'] }]],
    [() => push.userProvidedPrivacyConsent(), 'userProvidedPrivacyConsent', []],
    [() => push.requiresUserPrivacyConsent(), 'requiresUserPrivacyConsent', []],
    [() => push.getTriggerValueForKey('level'), 'getTriggerValueForKey', ['level']],
    [() => push.sendOutcome('read'), 'sendOutcome', ['read']],
    [() => push.sendUniqueOutcome('read'), 'sendUniqueOutcome', ['read']],
    [() => push.sendOutcomeWithValue('bought', 9.5), 'sendOutcomeWithValue', ['bought', 9.5]],
    [() => push.isLocationShared(), 'isLocationShared', []],
    [() => push.enterLiveActivity('match-1', 'token'), 'enterLiveActivity', ['match-1', 'token']],
    [() => push.exitLiveActivity('match-1'), 'exitLiveActivity', ['match-1']],
  ];
  const unanswered = [
    [() => push.completeNotification('n-1', false), 'completeNotification', ['n-1', false]],
    [() => push.disablePush(true), 'disablePush', [true]],
    [() => push.setLogLevel(6, 0), 'setLogLevel', [6, 0]],
    [() => push.setProvidesNotificationSettingsView(false), 'setProvidesNotificationSettingsView', [false]],
    [() => push.sendTags({ level: 3, old: null }), 'sendTags', [{ level: 3, old: null }]],
    // The whole argument list is the list of keys.
    [() => push.deleteTags(['a', 'b']), 'deleteTags', ['a', 'b']],
    [() => push.deleteTags([]), 'deleteTags', []],
    [() => push.setRequiresUserPrivacyConsent(true), 'setRequiresUserPrivacyConsent', [true]],
    [() => push.provideUserConsent(false), 'provideUserConsent', [false]],
    [() => push.addTriggers({ level: 3 }), 'addTriggers', [{ level: 3 }]],
    [() => push.removeTriggersForKeys(['level', 'team']), 'removeTriggersForKeys', [['level', 'team']]],
    [() => push.pauseInAppMessages(true), 'pauseInAppMessages', [true]],
    [() => push.setLaunchURLsInApp(false), 'setLaunchURLsInApp', [false]],
    [() => push.promptLocation(), 'promptLocation', []],
    [() => push.setLocationShared(true), 'setLocationShared', [true]],
    [() => push.clearNotifications(), 'clearOneSignalNotifications', []],
    [() => push.unsubscribeWhenNotificationsAreDisabled(1), 'unsubscribeWhenNotificationsAreDisabled', [true]],
    [() => push.removeNotification('n-1'), 'removeNotification', ['n-1']],
    [() => push.removeGroupedNotifications('g'), 'removeGroupedNotifications', ['g']],
  ];
  for (const [call, action, args] of answered) {
    assert.ok(call() instanceof Promise, action);
    const [callbackId, ...command] = page.lastCommand();
    assert.notEqual(callbackId, null, action);
    assert.deepEqual(command, ['OneSignalPush', action, args]);
  }
  for (const [call, action, args] of unanswered) {
    assert.equal(call(), undefined, action);
    assert.deepEqual(page.lastCommand(), [null, 'OneSignalPush', action, args]);
  }
  assert.deepEqual(page.commands[0], [null, 'OneSignalPush', 'init', ['app-1']]);

  push.service.name = 'Push';
  push.init();
  assert.deepEqual(page.lastCommand(), [null, 'Push', 'init', []]);
});

test('answers resolve as plain values, the service records as they came', async () => {
  const { page, push } = freshPage();
  push.init('app-1');
  const state = { userId: 'u1', isSubscribed: true, tags: { team: 'blue' }, extra: [1] };
  const cases = [
    [() => push.promptForPushNotificationsWithUserResponse(), false, false],
    [() => push.registerForProvisionalAuthorization(), { accepted: 'true' }, true],
    [() => push.registerForProvisionalAuthorization(), { accepted: 'false' }, false],
    [() => push.getDeviceState(), state, state],
    [() => push.setLanguage('en'), null, undefined],
    [() => push.getTags(), { team: 'blue' }, { team: 'blue' }],
    [() => push.setExternalUserId('user-7'), { push: { success: true } }, { push: { success: true } }],
    [() => push.userProvidedPrivacyConsent(), true, true],
    [() => push.requiresUserPrivacyConsent(), { value: true }, true],
    [() => push.getTriggerValueForKey('level'), { value: null }, null],
    [() => push.getTriggerValueForKey('level'), { value: { n: 3 } }, { n: 3 }],
    [() => push.isLocationShared(), { value: false }, false],
  ];
  for (const [call, message, expected] of cases) {
    const answer = call();
    result(page, page.lastCommand(), message);
    assert.deepEqual(await answer, expected, page.lastCommand()[2]);
  }
});

test('failures reject with a PushError that keeps the record', async () => {
  const { page, push } = freshPage();
  const { PalladError } = pallad.require('pallad/bridge');
  push.init('app-1');
  const consent = { error: 'The user has not provided privacy consent.' };
  const cases = [
    [() => push.setEmail('ada@example.org', 'h'), consent, consent.error, true],
    [() => push.getTags(), consent, consent.error, true],
    [() => push.setLanguage('no language'), { error: 'Invalid language code: no language' }, 'Invalid language code: no language', false],
    [() => push.postNotification({}), { errors: ['No service'] }, 'No service', false],
    [() => push.setSMSNumber('1', 'h'), { code: 400, detail: {} }, 'push setSMSNumber failed', false],
    [() => push.sendOutcome('read'), 'Class not found', 'Class not found', false],
  ];
  for (const [call, record, message, consentMissing] of cases) {
    const answer = call();
    result(page, page.lastCommand(), record, ERROR);
    const error = await rejection(answer);
    assert.ok(error instanceof push.PushError && error instanceof PalladError);
    assert.deepEqual(
      [error.name, error.message, error.record, error.resultStatus, error.isConsentMissing],
      ['PushError', message, record, ERROR, consentMissing],
    );
  }
});

test('calls that answer wait for init; the rest go at once', async () => {
  const { page, push } = freshPage();
  const stateAnswer = push.getDeviceState();
  const tagsAnswer = push.getTags();
  push.sendTags({ team: 'blue' });
  push.onNotificationOpened(() => {});
  assert.deepEqual(sent(page), [
    ['OneSignalPush', 'sendTags', [{ team: 'blue' }]],
    ['OneSignalPush', 'setNotificationOpenedHandler', []],
  ]);

  push.init('app-1');
  assert.deepEqual(sent(page).slice(2), [
    ['OneSignalPush', 'init', ['app-1']],
    ['OneSignalPush', 'getDeviceState', []],
    ['OneSignalPush', 'getTags', []],
  ]);
  result(page, page.commands[4], { team: 'blue' });
  result(page, page.commands[3], { userId: 'u1' });
  assert.deepEqual(await Promise.all([stateAnswer, tagsAnswer]), [{ userId: 'u1' }, { team: 'blue' }]);
  push.getTags();
  assert.equal(page.lastCommand()[2], 'getTags');
});

test('a handler is one subscription for every listener, heard until each stops', () => {
  const { page, push } = freshPage();
  const first = [];
  const second = [];
  const stopFirst = push.onEmailSubscriptionChange((change) => first.push(change));
  push.onEmailSubscriptionChange((change) => second.push(change));
  assert.deepEqual(sent(page), [['OneSignalPush', 'addEmailSubscriptionObserver', []]]);
  assert.notEqual(page.commands[0][0], null);

  const changes = [
    { from: { isEmailSubscribed: false, emailAddress: null }, to: { isEmailSubscribed: true, emailAddress: 'ada@example.org' } },
    { from: { isEmailSubscribed: true }, to: { isEmailSubscribed: false } },
    { from: {}, to: {} },
  ];
  result(page, page.commands[0], changes[0]);
  result(page, page.commands[0], changes[1]);
  stopFirst();
  stopFirst();
  result(page, page.commands[0], changes[2]);
  assert.deepEqual(first, changes.slice(0, 2));
  assert.deepEqual(second, changes);

  // Each kind has its own subscription.
  const opened = [];
  push.onNotificationOpened((record) => opened.push(record));
  push.onPermissionChange(() => assert.fail('no permission change was sent'));
  assert.deepEqual(sent(page).slice(1), [
    ['OneSignalPush', 'setNotificationOpenedHandler', []],
    ['OneSignalPush', 'addPermissionObserver', []],
  ]);
  const record = { notification: { notificationId: 'n-1', title: 'Hi' }, action: { type: 'Opened' } };
  result(page, page.commands[1], record);
  assert.deepEqual(opened, [record]);
});

test('a failed subscription is given up, and the next listener subscribes anew', () => {
  const { page, push } = freshPage();
  const clicks = [];
  push.onInAppMessageClick((click) => clicks.push(click));
  page.answer(page.commands[0], 2, 'Class not found');
  push.service.name = 'Push';
  push.onInAppMessageClick(() => {});
  assert.deepEqual(sent(page), [
    ['OneSignalPush', 'setInAppMessageClickHandler', []],
    ['Push', 'setInAppMessageClickHandler', []],
  ]);
  const click = { clickName: 'buy', clickUrl: null, firstClick: true, closesMessage: false, outcomes: null, tags: { a: '1' } };
  result(page, page.commands[1], click);
  assert.deepEqual(clicks, [click]);
});

test('the in-app message events are handled by the plugin before each kind subscribes', () => {
  const { page, push } = freshPage();
  const heard = [];
  push.onWillDisplayInAppMessage((message) => heard.push(['willDisplay', message]));
  push.onDidDismissInAppMessage((message) => heard.push(['didDismiss', message]));
  push.onWillDisplayInAppMessage(() => {});
  assert.deepEqual(sent(page), [
    ['OneSignalPush', 'setInAppMessageLifecycleHandler', []],
    ['OneSignalPush', 'setOnWillDisplayInAppMessageHandler', []],
    ['OneSignalPush', 'setInAppMessageLifecycleHandler', []],
    ['OneSignalPush', 'setOnDidDismissInAppMessageHandler', []],
  ]);
  result(page, page.commands[3], { messageId: 'm1' });
  result(page, page.commands[1], { messageId: 'm2' });
  assert.deepEqual(heard, [
    ['didDismiss', { messageId: 'm1' }],
    ['willDisplay', { messageId: 'm2' }],
  ]);
});

test('a foreground notification is decided once, by its id', () => {
  const { page, push } = freshPage();
  const events = [];
  const stopFirst = push.onNotificationWillShowInForeground((event) => events.push(event));
  const stopSecond = push.onNotificationWillShowInForeground((event) => events.push(event));
  const channel = page.commands[0];
  assert.deepEqual(channel.slice(1), ['OneSignalPush', 'setNotificationWillShowInForegroundHandler', []]);

  const notification = { notificationId: 'n-1', title: 'Hi', additionalData: { muted: true } };
  result(page, channel, notification);
  assert.equal(events.length, 2);
  assert.equal(events[0], events[1]);
  assert.deepEqual(events[0].notification, notification);
  assert.throws(() => events[0].complete('no'), TypeError);
  events[0].complete(false);
  events[1].complete(true);
  result(page, channel, { notificationId: 'n-2' });
  events[2].complete(true);
  assert.deepEqual(sent(page).slice(1), [
    ['OneSignalPush', 'completeNotification', ['n-1', false]],
    ['OneSignalPush', 'completeNotification', ['n-2', true]],
  ]);

  // Left undecided by the listeners, it is left to the plugin's deadline.
  result(page, channel, { notificationId: 'n-3' });
  assert.equal(page.commands.length, 3);
  // With nobody left to decide, it shows at once.
  stopFirst();
  stopSecond();
  result(page, channel, { notificationId: 'n-4' });
  assert.deepEqual(page.lastCommand(), [null, 'OneSignalPush', 'completeNotification', ['n-4', true]]);
  assert.equal(events.length, 6);
});

test('arguments the plugin would drop silently are refused before sending', async () => {
  const { page, push } = freshPage();
  const thrown = [
    () => push.init(42),
    () => push.completeNotification(7, true),
    () => push.completeNotification('n-1', 'yes'),
    () => push.disablePush('true'),
    () => push.setLogLevel(6),
    () => push.setLogLevel(6, 0.5),
    () => push.setProvidesNotificationSettingsView(1),
    () => push.sendTags(null),
    () => push.sendTags(['a']),
    () => push.deleteTags('a'),
    () => push.deleteTags(['a', 1]),
    () => push.setRequiresUserPrivacyConsent(),
    () => push.provideUserConsent('yes'),
    () => push.addTriggers('level=3'),
    () => push.removeTriggersForKeys('level'),
    () => push.pauseInAppMessages(null),
    () => push.setLaunchURLsInApp(0),
    () => push.setLocationShared(undefined),
  ];
  for (const call of thrown) assert.throws(call, TypeError, String(call));
  assert.ok((await rejection(push.getTriggerValueForKey(3))) instanceof TypeError);
  assert.deepEqual(page.commands, []);
});
