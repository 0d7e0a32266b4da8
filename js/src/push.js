// Push notifications: the ones that arrive while the app is in front (the
// page decides whether they show), the ones the user opens, changes of
// permission and subscriptions, and the user's data, consent, in-app
// messages, outcomes, location sharing and live activities at the service.
//
// The plugin answers nothing before `init`, so what asks before it waits
// for it here. For each handler and observer it keeps one callback, which a
// new call replaces, so the module runs one subscription per kind for all
// its listeners.

import { PalladError, Service } from './bridge.js';

// What the plugin answers while the user's consent is missing.
const CONSENT_MISSING = 'The user has not provided privacy consent.';

// The plugin's records carry their text under "error", a posted
// notification's failure under "errors".
function failureText(record, action) {
  if (typeof record === 'string' && record) return record;
  const text = Array.isArray(record?.errors) ? record.errors[0] : record?.error;
  return typeof text === 'string' && text ? text : `push ${action ?? 'action'} failed`;
}

/** A failed action; `record` is the plugin's dictionary, e.g. { error: '...' }. */
export class PushError extends PalladError {
  constructor(record, resultStatus, action) {
    super(failureText(record, action), record, resultStatus);
  }

  /** Whether the action was refused because the user has not consented yet. */
  get isConsentMissing() {
    return this.record?.error === CONSENT_MISSING;
  }
}

/** The push plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('OneSignalPush', (record, resultStatus, action) => new PushError(record, resultStatus, action));

// Arguments the plugin would drop without a word are refused here.
function need(valid, message) {
  if (!valid) throw new TypeError(message);
}

const isDictionary = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isKeyList = (value) => Array.isArray(value) && value.every((key) => typeof key === 'string');

function sendFlag(action, flag) {
  need(typeof flag === 'boolean', `${action} takes true or false`);
  service.send(action, [flag]);
}

// Calls that answer, made before init(), go out once it ran.
let initialized = false;
const beforeInit = [];

function ask(action, args = []) {
  if (initialized) return service.call(action, args);
  return new Promise((resolve) => beforeInit.push(() => resolve(service.call(action, args))));
}

const valueOf = (answer) => answer.value;

const toEveryone = (message, listeners) => {
  for (const listener of [...listeners]) listener(message);
};

// The subscription to `action`, opened with the first listener after
// `opening` ran. A failed one is given up, and the next listener opens another.
function channel(action, deliver = toEveryone, opening = () => {}) {
  const listeners = new Set();
  let stop = null;
  return (listener) => {
    if (!stop) {
      opening();
      stop = service.subscribe(
        action,
        [],
        (message) => deliver(message, listeners),
        () => {
          stop();
          stop = null;
        },
      );
    }
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
}

/**
 * Starts the plugin with the app's id at the service; from now on the
 * plugin answers. Register the handlers before, so that a notification
 * that opened the app reaches the page.
 */
export function init(appId) {
  need(appId === undefined || typeof appId === 'string', 'init takes the app id as a text');
  service.send('init', appId === undefined ? [] : [appId]);
  initialized = true;
  for (const send of beforeInit.splice(0)) send();
}

// Notifications and their events.

/** Shows (true) or drops (false) the foreground notification with this id. */
export function completeNotification(notificationId, display) {
  need(typeof notificationId === 'string', 'completeNotification needs the notification id');
  need(typeof display === 'boolean', 'completeNotification takes true (show it) or false');
  service.send('completeNotification', [notificationId, display]);
}

function foregroundEvent(notification) {
  let decided = false;
  return {
    notification,
    complete(display) {
      need(typeof display === 'boolean', 'complete takes true (show it) or false');
      if (decided) return;
      decided = true;
      service.send('completeNotification', [notification.notificationId, display]);
    },
  };
}

/**
 * Calls `listener` with each notification that arrives while the app is in
 * front; `event.complete(display)` shows or drops it (the first decision
 * counts), and one left undecided shows after 25 s. Returns a function that
 * stops it.
 */
export const onNotificationWillShowInForeground = channel('setNotificationWillShowInForegroundHandler', (notification, listeners) => {
  const event = foregroundEvent(notification);
  // Nobody listens any more to decide, so it shows now rather than at the plugin's deadline.
  if (listeners.size === 0) event.complete(true);
  toEveryone(event, listeners);
});

/** Calls `listener` with each notification the user opens; returns a function that stops it. */
export const onNotificationOpened = channel('setNotificationOpenedHandler');

/** Calls `listener` with each change of the notification permission; returns a function that stops it. */
export const onPermissionChange = channel('addPermissionObserver');

/** Calls `listener` with each change of the push subscription; returns a function that stops it. */
export const onSubscriptionChange = channel('addSubscriptionObserver');

/** Calls `listener` with each change of the e-mail subscription; returns a function that stops it. */
export const onEmailSubscriptionChange = channel('addEmailSubscriptionObserver');

/** Calls `listener` with each change of the SMS subscription; returns a function that stops it. */
export const onSMSSubscriptionChange = channel('addSMSSubscriptionObserver');

/** Asks the user to allow notifications; resolves whether they are allowed. */
export function promptForPushNotificationsWithUserResponse(fallbackToSettings = false) {
  return ask('promptForPushNotificationsWithUserResponse', [Boolean(fallbackToSettings)]);
}

/** Asks for quiet notifications without prompting; resolves whether they are allowed. */
export function registerForProvisionalAuthorization() {
  // The plugin answers { accepted: 'true' } or { accepted: 'false' }.
  return ask('registerForProvisionalAuthorization').then((answer) => answer.accepted === 'true');
}

/** Stops (true) or resumes (false) push notifications on this device. */
export function disablePush(disabled) {
  sendFlag('disablePush', disabled);
}

/** The device's state at the service: permission, subscriptions, ids, tags, ... */
export function getDeviceState() {
  return ask('getDeviceState');
}

/** Sets the plugin's log level and on-screen log level (integers). */
export function setLogLevel(logLevel, visualLevel) {
  need(Number.isInteger(logLevel) && Number.isInteger(visualLevel), 'setLogLevel takes two integer levels');
  service.send('setLogLevel', [logLevel, visualLevel]);
}

/** Tells the plugin whether the app has its own view of notification settings. */
export function setProvidesNotificationSettingsView(provides) {
  sendFlag('setProvidesNotificationSettingsView', provides);
}

// The user's data.

/** Sets the user's language ("en", "pt-BR", ...). */
export function setLanguage(language) {
  return ask('setLanguage', [language]);
}

/** The user's tags. */
export function getTags() {
  return ask('getTags');
}

/** Sets tags; a tag set to "" or null is deleted. */
export function sendTags(tags) {
  need(isDictionary(tags), 'sendTags takes an object of tags');
  service.send('sendTags', [tags]);
}

/** Deletes the tags with these keys. */
export function deleteTags(keys) {
  need(isKeyList(keys), 'deleteTags takes a list of key texts');
  // The plugin reads its whole argument list as the keys.
  service.send('deleteTags', keys);
}

/** Sets the user's e-mail address, with the hash your server made of it. */
export function setEmail(email, authHash) {
  return ask('setEmail', [email, authHash]);
}

/** Sets the user's e-mail address without a hash. */
export function setUnauthenticatedEmail(email) {
  return ask('setUnauthenticatedEmail', [email]);
}

/** Removes the user's e-mail address. */
export function logoutEmail() {
  return ask('logoutEmail');
}

/** Sets the user's SMS number, with the hash your server made of it; resolves with the service's answer. */
export function setSMSNumber(smsNumber, authHash) {
  return ask('setSMSNumber', [smsNumber, authHash]);
}

/** Sets the user's SMS number without a hash; resolves with the service's answer. */
export function setUnauthenticatedSMSNumber(smsNumber) {
  return ask('setUnauthenticatedSMSNumber', [smsNumber]);
}

/** Removes the user's SMS number; resolves with the service's answer. */
export function logoutSMSNumber() {
  return ask('logoutSMSNumber');
}

/** Sets your id for the user, with its hash when you give one; resolves with the service's answer. */
export function setExternalUserId(externalId, authHash) {
  return ask('setExternalUserId', authHash === undefined ? [externalId] : [externalId, authHash]);
}

/** Removes your id for the user; resolves with the service's answer. */
export function removeExternalUserId() {
  return ask('removeExternalUserId');
}

/** Sends a notification through the service; resolves with its answer. */
export function postNotification(notification) {
  return ask('postNotification', [notification]);
}

// Consent.

/** Whether the user's consent is given, or not needed. */
export function userProvidedPrivacyConsent() {
  return ask('userProvidedPrivacyConsent');
}

/** Whether the user's consent is needed and not given yet. */
export function requiresUserPrivacyConsent() {
  return ask('requiresUserPrivacyConsent').then(valueOf);
}

/** Whether the user must consent before anything of theirs reaches the service. */
export function setRequiresUserPrivacyConsent(required) {
  sendFlag('setRequiresUserPrivacyConsent', required);
}

/** Gives (true) or withdraws (false) the user's consent. */
export function provideUserConsent(granted) {
  sendFlag('provideUserConsent', granted);
}

// In-app messages.

/** Calls `listener` with each click in an in-app message; returns a function that stops it. */
export const onInAppMessageClick = channel('setInAppMessageClickHandler');

// The plugin reports the four events below only once it handles them;
// handling them again changes nothing.
const lifecycleChannel = (action) =>
  channel(action, toEveryone, () => service.send('setInAppMessageLifecycleHandler', []));

/** Calls `listener` with each in-app message about to show; returns a function that stops it. */
export const onWillDisplayInAppMessage = lifecycleChannel('setOnWillDisplayInAppMessageHandler');

/** Calls `listener` with each in-app message that showed; returns a function that stops it. */
export const onDidDisplayInAppMessage = lifecycleChannel('setOnDidDisplayInAppMessageHandler');

/** Calls `listener` with each in-app message about to close; returns a function that stops it. */
export const onWillDismissInAppMessage = lifecycleChannel('setOnWillDismissInAppMessageHandler');

/** Calls `listener` with each in-app message that closed; returns a function that stops it. */
export const onDidDismissInAppMessage = lifecycleChannel('setOnDidDismissInAppMessageHandler');

/** Sets in-app message triggers, key to value. */
export function addTriggers(triggers) {
  need(isDictionary(triggers), 'addTriggers takes an object of triggers');
  service.send('addTriggers', [triggers]);
}

/** Removes the triggers with these keys. */
export function removeTriggersForKeys(keys) {
  need(isKeyList(keys), 'removeTriggersForKeys takes a list of key texts');
  service.send('removeTriggersForKeys', [keys]);
}

/** The value of a trigger; null when there is none. */
export function getTriggerValueForKey(key) {
  // Refused as a rejection, like the call's other failures.
  if (typeof key !== 'string') return Promise.reject(new TypeError('getTriggerValueForKey needs a key text'));
  return ask('getTriggerValueForKey', [key]).then(valueOf);
}

/** Holds back (true) or lets through (false) in-app messages. */
export function pauseInAppMessages(paused) {
  sendFlag('pauseInAppMessages', paused);
}

/** Whether the launch URLs of notifications open inside the app. */
export function setLaunchURLsInApp(inApp) {
  sendFlag('setLaunchURLsInApp', inApp);
}

// Outcomes, location, live activities.

/** Counts an outcome; resolves with the outcome event. */
export function sendOutcome(name) {
  return ask('sendOutcome', [name]);
}

/** Counts an outcome once per notification; resolves with the outcome event. */
export function sendUniqueOutcome(name) {
  return ask('sendUniqueOutcome', [name]);
}

/** Counts an outcome with a value; resolves with the outcome event. */
export function sendOutcomeWithValue(name, value) {
  return ask('sendOutcomeWithValue', [name, value]);
}

/** Asks the user to share the location. */
export function promptLocation() {
  service.send('promptLocation', []);
}

/** Allows (true) or forbids (false) sharing the location with the service. */
export function setLocationShared(shared) {
  sendFlag('setLocationShared', shared);
}

/** Whether the location is shared with the service. */
export function isLocationShared() {
  return ask('isLocationShared').then(valueOf);
}

/** Joins a live activity with its push token; resolves with the service's answer. */
export function enterLiveActivity(activityId, token) {
  return ask('enterLiveActivity', [activityId, token]);
}

/** Leaves a live activity; resolves with the service's answer. */
export function exitLiveActivity(activityId) {
  return ask('exitLiveActivity', [activityId]);
}

// Actions the plugin has nothing to do for on the desktop; they are sent
// all the same, for pages written for other platforms.

/** Clears the notifications the app has shown (nothing to do here). */
export function clearNotifications() {
  service.send('clearOneSignalNotifications', []);
}

/** Whether to unsubscribe while notifications are turned off (nothing to do here). */
export function unsubscribeWhenNotificationsAreDisabled(unsubscribe) {
  service.send('unsubscribeWhenNotificationsAreDisabled', [Boolean(unsubscribe)]);
}

/** Removes one shown notification (nothing to do here). */
export function removeNotification(notificationId) {
  service.send('removeNotification', [notificationId]);
}

/** Removes a group of shown notifications (nothing to do here). */
export function removeGroupedNotifications(groupId) {
  service.send('removeGroupedNotifications', [groupId]);
}
