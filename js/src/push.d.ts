import { PalladError, type Service } from './bridge.js';

/**
 * A failed action. `record` is the plugin's dictionary: { error: text } for
 * its own refusals, otherwise what the service said.
 */
export class PushError extends PalladError {
  constructor(record: unknown, resultStatus?: number, action?: string);
  /** Whether the action was refused because the user has not consented yet. */
  readonly isConsentMissing: boolean;
}

/** The push plugin ("OneSignalPush" by default). */
export const service: Service;

/** A notification, as the service describes it. */
export interface PushNotification {
  notificationId?: string;
  title?: string;
  body?: string;
  /** Opened when the user opens the notification, where the app allows it. */
  launchURL?: string | null;
  /** What the sender attached. */
  additionalData?: Record<string, unknown>;
  [key: string]: unknown;
}

/** A notification the user opened. */
export interface OpenedNotification {
  notification?: PushNotification;
  /** How it was opened: type "Opened", or the button chosen under actionId. */
  action?: { type?: string; actionId?: string; [key: string]: unknown };
  [key: string]: unknown;
}

/** A notification that arrived while the app is in front. */
export interface ForegroundNotificationEvent {
  readonly notification: PushNotification;
  /** Shows (true) or drops (false) the notification; only the first decision counts. */
  complete(display: boolean): void;
}

/** A change of state: the state before and after. */
export interface StateChange<S> {
  from: S;
  to: S;
}

export interface PermissionState {
  /** 0 not determined, 1 denied, 2 authorized, 3 provisional. */
  status?: number;
  hasPrompted?: boolean;
  provisional?: boolean;
  [key: string]: unknown;
}

export interface SubscriptionState {
  isSubscribed?: boolean;
  isPushDisabled?: boolean;
  userId?: string | null;
  pushToken?: string | null;
  [key: string]: unknown;
}

export interface EmailSubscriptionState {
  isEmailSubscribed?: boolean;
  emailAddress?: string | null;
  emailUserId?: string | null;
  [key: string]: unknown;
}

export interface SMSSubscriptionState {
  isSMSSubscribed?: boolean;
  smsNumber?: string | null;
  smsUserId?: string | null;
  [key: string]: unknown;
}

/** The device's state at the service. */
export interface DeviceState {
  hasNotificationPermission?: boolean;
  /** As PermissionState's status. */
  notificationPermissionStatus?: number;
  isPushDisabled?: boolean;
  isSubscribed?: boolean;
  userId?: string | null;
  pushToken?: string | null;
  emailAddress?: string | null;
  emailUserId?: string | null;
  isEmailSubscribed?: boolean;
  smsNumber?: string | null;
  smsUserId?: string | null;
  isSMSSubscribed?: boolean;
  externalUserId?: string | null;
  language?: string | null;
  tags?: Tags;
  triggers?: Record<string, unknown>;
  requiresUserPrivacyConsent?: boolean;
  isLocationShared?: boolean;
  [key: string]: unknown;
}

/** The user's tags, key to text. */
export type Tags = Record<string, string>;

/** What the service answers to an action, passed through. */
export type ServiceAnswer = Record<string, unknown>;

/** A click in an in-app message. */
export interface InAppMessageClick {
  clickName: string | null;
  clickUrl: string | null;
  firstClick: boolean;
  closesMessage: boolean;
  outcomes: unknown;
  tags: unknown;
}

/** An in-app message, as the service describes it. */
export type InAppMessage = Record<string, unknown>;

/** A counted outcome, as the service describes it. */
export type OutcomeEvent = Record<string, unknown>;

/** A stop function, as every listener gets one. */
export type Stop = () => void;

// The actions that answer nothing return at once; those given an argument
// of the wrong type throw a TypeError and send nothing.

/**
 * Starts the plugin with the app's id at the service; from now on it
 * answers, and the calls that answer made before go out. Register the
 * handlers before, so that a notification that opened the app reaches the page.
 */
export function init(appId?: string): void;

/** Shows (true) or drops (false) the foreground notification with this id. */
export function completeNotification(notificationId: string, display: boolean): void;

/**
 * Calls `listener` with each notification that arrives while the app is in
 * front; `event.complete(display)` decides (the first decision counts), and
 * one left undecided shows after 25 s. Once no listener is left, arriving
 * notifications show at once.
 */
export function onNotificationWillShowInForeground(listener: (event: ForegroundNotificationEvent) => void): Stop;
export function onNotificationOpened(listener: (opened: OpenedNotification) => void): Stop;
export function onPermissionChange(listener: (change: StateChange<PermissionState>) => void): Stop;
export function onSubscriptionChange(listener: (change: StateChange<SubscriptionState>) => void): Stop;
export function onEmailSubscriptionChange(listener: (change: StateChange<EmailSubscriptionState>) => void): Stop;
export function onSMSSubscriptionChange(listener: (change: StateChange<SMSSubscriptionState>) => void): Stop;

/** Asks the user to allow notifications; resolves whether they are allowed. */
export function promptForPushNotificationsWithUserResponse(fallbackToSettings?: boolean): Promise<boolean>;
/** Asks for quiet notifications without prompting; resolves whether they are allowed. */
export function registerForProvisionalAuthorization(): Promise<boolean>;
export function disablePush(disabled: boolean): void;
export function getDeviceState(): Promise<DeviceState>;
/** Both levels are integers, passed to the plugin unchanged. */
export function setLogLevel(logLevel: number, visualLevel: number): void;
export function setProvidesNotificationSettingsView(provides: boolean): void;

/** Rejects with a PushError for a language code the service refuses. */
export function setLanguage(language: string): Promise<void>;
export function getTags(): Promise<Tags>;
/** A tag set to "" or null is deleted. */
export function sendTags(tags: Record<string, string | number | boolean | null>): void;
export function deleteTags(keys: readonly string[]): void;
export function setEmail(email: string, authHash: string): Promise<void>;
export function setUnauthenticatedEmail(email: string): Promise<void>;
export function logoutEmail(): Promise<void>;
export function setSMSNumber(smsNumber: string, authHash: string): Promise<ServiceAnswer>;
export function setUnauthenticatedSMSNumber(smsNumber: string): Promise<ServiceAnswer>;
export function logoutSMSNumber(): Promise<ServiceAnswer>;
/** The hash is sent only when given. */
export function setExternalUserId(externalId: string, authHash?: string): Promise<ServiceAnswer>;
export function removeExternalUserId(): Promise<ServiceAnswer>;
/** `notification` is in the service's form for creating one. */
export function postNotification(notification: Record<string, unknown>): Promise<ServiceAnswer>;

export function userProvidedPrivacyConsent(): Promise<boolean>;
export function requiresUserPrivacyConsent(): Promise<boolean>;
export function setRequiresUserPrivacyConsent(required: boolean): void;
export function provideUserConsent(granted: boolean): void;

export function onInAppMessageClick(listener: (click: InAppMessageClick) => void): Stop;
export function onWillDisplayInAppMessage(listener: (message: InAppMessage) => void): Stop;
export function onDidDisplayInAppMessage(listener: (message: InAppMessage) => void): Stop;
export function onWillDismissInAppMessage(listener: (message: InAppMessage) => void): Stop;
export function onDidDismissInAppMessage(listener: (message: InAppMessage) => void): Stop;
export function addTriggers(triggers: Record<string, unknown>): void;
export function removeTriggersForKeys(keys: readonly string[]): void;
/** null when the trigger is not set; rejects with a TypeError for a key that is not a text. */
export function getTriggerValueForKey(key: string): Promise<unknown>;
export function pauseInAppMessages(paused: boolean): void;
export function setLaunchURLsInApp(inApp: boolean): void;

export function sendOutcome(name: string): Promise<OutcomeEvent>;
export function sendUniqueOutcome(name: string): Promise<OutcomeEvent>;
export function sendOutcomeWithValue(name: string, value: number): Promise<OutcomeEvent>;

export function promptLocation(): void;
export function setLocationShared(shared: boolean): void;
export function isLocationShared(): Promise<boolean>;

export function enterLiveActivity(activityId: string, token: string): Promise<ServiceAnswer>;
export function exitLiveActivity(activityId: string): Promise<ServiceAnswer>;

/** Nothing to do on the desktop, as for the three below. */
export function clearNotifications(): void;
export function unsubscribeWhenNotificationsAreDisabled(unsubscribe: boolean): void;
export function removeNotification(notificationId: string): void;
export function removeGroupedNotifications(groupId: string): void;
