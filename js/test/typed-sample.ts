// A page written against the declarations: `npm run typecheck` checks it
// under --strict. It is never run.

import { PalladError, Service, base64ToArrayBuffer, bytesToBase64 } from 'pallad/bridge';
import * as appleSignIn from 'pallad/appleSignIn';
import * as badge from 'pallad/badge';
import * as camera from 'pallad/camera';
import * as connection from 'pallad/connection';
import * as core from 'pallad/core';
import * as device from 'pallad/device';
import * as file from 'pallad/file';
import * as googleSignIn from 'pallad/googleSignIn';
import * as http from 'pallad/http';
import * as inAppBrowser from 'pallad/inAppBrowser';
import * as keys from 'pallad/keyboard';
import * as launchScreen from 'pallad/launchScreen';
import * as localServer from 'pallad/localServer';
import * as logger from 'pallad/logger';
import * as push from 'pallad/push';
import * as statusBar from 'pallad/statusBar';
import * as systemBrowser from 'pallad/systemBrowser';
import * as toast from 'pallad/toast';
import * as vibration from 'pallad/vibration';

async function start(): Promise<void> {
  await core.ready;
  launchScreen.show();
  const stopPause = core.on('pause', (event: Event) => logger.info('paused: ' + event.type));
  const stopURLs = core.onOpenURL((url: string) => logger.log({ opened: url }));
  // @ts-expect-error: not a lifecycle event
  core.on('paws', () => {});

  // Files.
  const { root } = await file.requestFileSystem('persistent');
  const temporary = await file.requestFileSystem(file.TEMPORARY, 1024);
  const notes: file.DirectoryEntry = await root.getDirectory('notes', { create: true });
  const note: file.FileEntry = await notes.getFile('today.txt', { create: true });
  const written: number = await note.write('Hello', 0);
  await note.write(new Uint8Array([1, 2, 3]), written);
  const text: string = await note.readAsText({ start: 0, end: 5 });
  const bytes: ArrayBuffer = await note.readAsArrayBuffer();
  const dataURL: string = await note.readAsDataURL();
  const binary: string = await note.readAsBinaryString({ start: 1 });
  await note.truncate(3);
  const metadata: file.Metadata = await note.getMetadata();
  await note.setMetadata({ 'com.apple.MobileBackup': true });
  const copy: file.FileEntry = await note.copyTo(temporary.root, 'copy.txt');
  await copy.moveTo(notes);
  const parent: file.DirectoryEntry = await note.getParent();
  for (const entry of await parent.readEntries()) {
    if (entry.isDirectory) await entry.removeRecursively();
    else await entry.remove();
  }
  const again = await file.resolveURL(note.toURL());
  const nativeURL: string = again.toNativeURL();
  const systems: file.FileSystem[] = await file.fileSystems();
  const paths: file.AppPaths = await file.paths();
  const local: string = await file.localPath(note.toURL());
  const free: number = await file.freeDiskSpace();
  const exists: boolean = (await file.fileExists(local)) && (await file.directoryExists(paths.documentsDirectory));
  const made: file.FileEntry | file.DirectoryEntry = file.toEntry({
    isFile: true,
    isDirectory: false,
    name: 'a',
    fullPath: '/a',
    filesystemName: 'cache',
    nativeURL: 'file:///a',
  });
  logger.debug([text, bytes.byteLength, dataURL, binary, metadata.size, nativeURL, systems.length, free, exists, made]);
  file.service.name = 'Files';
  try {
    await root.getFile('missing.txt');
  } catch (error) {
    if (error instanceof file.FileError && error.code === file.FileErrorCode.NOT_FOUND_ERR) logger.warn(error.codeName);
  }

  // HTTP.
  await http.setServerTrustMode('pinned');
  await http.setClientAuthMode('buffer', { pkcs12: bytes, passphrase: 'secret' });
  const page: http.HttpResponse<string> = await http.get('https://example.org/', { headers: { Accept: 'text/html' } });
  const json: unknown = (await http.get('https://example.org/a.json', { responseType: 'json' })).data;
  const raw: ArrayBuffer = (await http.options('https://example.org/', { responseType: 'arraybuffer' })).data;
  const blob: Blob = (await http.delete('https://example.org/a', { responseType: 'blob', timeout: 5 })).data;
  const nothing: undefined = (await http.head('https://example.org/')).data;
  await http.post('https://example.org/form', { name: 'Ada', tags: ['a', 'b'] });
  await http.put('https://example.org/a.json', { any: ['json'] }, { serializer: 'json' });
  await http.patch('https://example.org/text', 'plain text', { serializer: 'utf8' });
  await http.post('https://example.org/bytes', new Uint8Array([1]), { serializer: 'raw' });
  await http.post(
    'https://example.org/upload',
    [
      { name: 'note', data: 'hello' },
      { name: 'picture', data: bytes, fileName: 'a.png', type: 'image/png' },
    ],
    { serializer: 'multipart' },
  );
  // @ts-expect-error: the utf8 serializer sends text
  await http.post('https://example.org/text', { text: 'no' }, { serializer: 'utf8' });
  // @ts-expect-error: not a response type
  await http.get('https://example.org/', { responseType: 'document' });
  await http.request('PUT', 'https://example.org/a', { data: { a: 1 }, serializer: 'json', followRedirect: false });
  await http.uploadFiles('https://example.org/upload', [{ file: note, name: 'note' }, { file: 'file:///tmp/a', name: 'a' }]);
  const download: http.Download = await http.downloadFile('https://example.org/a.zip', '/tmp/a.zip', { requestId: 7 });
  if (download.file) await download.file.readAsArrayBuffer();

  const controller = new AbortController();
  const pending = http.get('https://example.org/slow', { signal: controller.signal, requestId: 'slow' });
  controller.abort();
  const stopped: boolean = await http.abort('slow');
  try {
    await pending;
  } catch (error) {
    if (error instanceof http.HttpError && error.status === http.ErrorStatus.ABORTED) logger.error(error.error);
  }
  logger.logLevel('NOTICE', [page.status, page.headers['content-type'], json, raw, blob.size, nothing, stopped]);

  // Device, connection, badge and vibration.
  const about: device.DeviceInfo = await device.info();
  const virtual: boolean = about.isVirtual;
  const now: connection.ConnectionType = await connection.type();
  const stopConnection = connection.onChange((type: connection.ConnectionType) => {
    if (connection.isCellular(type)) {
      const mobile: connection.CellularType = type;
      logger.info(mobile);
    }
  });
  // @ts-expect-error: not a connection type
  connection.isCellular('5g');
  connection.service.name = 'NetworkStatus';
  if (await badge.isSupported()) {
    const granted: boolean = await badge.requestPermission();
    const shown: number = await badge.set(3);
    const after: number = (await badge.increase()) + (await badge.decrease(2)) + (await badge.get());
    await badge.clear();
    // @ts-expect-error: the badge shows a number
    await badge.set('3');
    logger.log([granted, shown, after]);
  }
  const settings = await badge.loadConfig<{ sound: boolean }>();
  if (settings) badge.saveConfig({ ...settings, sound: !settings.sound });
  const nothingBack: void = vibration.vibrate();
  logger.log([about.uuid, virtual, now, nothingBack]);

  // The status bar.
  const stopTaps = statusBar.onTap(() => window.scrollTo(0, 0));
  const stopVisibility = statusBar.onVisibilityChange((shown: boolean) => logger.log(shown));
  statusBar.overlaysWebView(false);
  statusBar.styleLightContent();
  statusBar.backgroundColorByHexString('#336699');
  statusBar.backgroundColorByName('darkGray');
  // @ts-expect-error: not a palette name
  statusBar.backgroundColorByName('chartreuse');
  if (statusBar.isVisible()) statusBar.hide();
  statusBar.show();
  statusBar.styleDefault();
  stopTaps();
  stopVisibility();

  // The keyboard.
  const stopShow = keys.onShow((height: number) => logger.log(height));
  const stopHide = keys.onHide(() => logger.log('hidden'));
  keys.hideAccessoryBar(true);
  keys.disableScroll(true);
  if (keys.isVisible() && pallad.plugins.Keyboard.isVisible) keys.close();
  keys.show();
  keys.service.name = 'Keys';
  // @ts-expect-error: the state is a boolean
  const visible: string = keys.Keyboard.isVisible;
  stopShow();
  stopHide();

  // A picture from the library, scaled, as a data URL; then the leftovers go.
  const picture2: string = await camera.getPicture({
    sourceType: camera.PictureSourceType.PHOTOLIBRARY,
    destinationType: camera.DestinationType.DATA_URL,
    targetWidth: 640,
    targetHeight: 480,
    correctOrientation: true,
  });
  // @ts-expect-error: allowEdit is a boolean
  camera.getPicture({ allowEdit: 'yes' });
  await camera.cleanup();
  logger.log(picture2);

  // The local-server engine's served folder.
  const served: string = await localServer.getServerBasePath();
  localServer.setServerBasePath(served);
  localServer.persistServerBasePath();
  const picture: string = localServer.convertFileSrc(root.toURL() + 'photo.jpg');
  const where: string | undefined = localServer.origin();
  // @ts-expect-error: nothing answers
  await localServer.setServerBasePath(served).then(() => {});
  logger.log([picture, where]);

  // A toast.
  const closed = await toast.show(
    { message: 'Saved', duration: 'short', position: 'bottom', data: { id: 3 }, styling: { opacity: 0.9, textColor: '#ffcc00' } },
    () => logger.log('shown'),
  );
  const tapped: boolean = closed.event === 'touch';
  const id: number | undefined = closed.data?.id;
  logger.log([tapped, id, closed.message]);
  // @ts-expect-error: only top, center and bottom
  await toast.show({ message: 'Hi', position: 'middle' });
  await toast.hide();

  // The in-app browser.
  const browser: inAppBrowser.Browser = inAppBrowser.open('https://example.org/', '_blank', {
    location: false,
    toolbarposition: 'top',
    closebuttoncaption: 'Done',
    beforeload: 'get',
  });
  inAppBrowser.open('https://example.org/', '_system', 'location=no,hidespinner=yes');
  // @ts-expect-error: beforeload takes get, post, yes or a boolean
  inAppBrowser.open('https://example.org/', '_blank', { beforeload: 'put' });
  await browser.ready;
  const stopErrors = browser.on('loaderror', (event) => logger.warn([event.url, event.code + 1, event.message]));
  browser.on('beforeload', (event) => browser.loadAfterBeforeload(event.url));
  browser.on('message', (event) => logger.log(event.data));
  browser.on('exit', (event: { type: 'exit' }) => logger.log(event.type));
  // @ts-expect-error: loadstop events have no code
  browser.on('loadstop', (event) => event.code);
  // @ts-expect-error: not a browser event
  browser.on('load', () => {});
  const sum: unknown = await browser.executeScript({ code: '1+1' });
  const loaded: undefined = await browser.executeScript({ file: 'https://example.org/a.js' });
  await browser.insertCSS({ code: 'body { margin: 0 }' });
  await browser.insertCSS({ file: 'https://example.org/a.css' });
  // @ts-expect-error: a code or a file, not both
  await browser.insertCSS({ code: 'a', file: 'b' });
  browser.hide();
  browser.show();
  browser.close();
  await browser.closed;
  stopErrors();
  logger.log([sum, loaded]);

  // The system's browser view.
  if (await systemBrowser.isAvailable()) {
    await systemBrowser.show({ url: 'https://example.org/', animated: true, transition: 'fade', tintColor: '#ffffff' }, (event: systemBrowser.SystemBrowserEvent) => {
      if (event === 'closed') logger.log('done');
    });
    // @ts-expect-error: the url is required
    await systemBrowser.show({ hidden: true });
    await systemBrowser.hide();
  }

  // Signing in: with Google, restoring the last account when there is one.
  if (await googleSignIn.isAvailable()) {
    const account: googleSignIn.GoogleAccount = await googleSignIn
      .trySilentLogin()
      .catch(() => googleSignIn.login({ scopes: 'profile email', webClientId: 'server.example', offline: true }));
    const name: string | null = account.displayName;
    logger.log([account.email, account.serverAuthCode, name]);
    try {
      await googleSignIn.login({ loginHint: account.email, hostedDomain: 'example.org' });
    } catch (error) {
      if (error instanceof googleSignIn.GoogleSignInError && error.isCanceled) logger.info(error.message);
    }
    // @ts-expect-error: scopes are one space-separated text
    googleSignIn.login({ scopes: ['profile'] });
    const answered: string = await googleSignIn.disconnect();
    await googleSignIn.logout();
    logger.log(answered);
  }
  try {
    const apple: appleSignIn.AppleSignInResponse = await appleSignIn.signin({
      requestedScopes: [appleSignIn.Scope.FullName, appleSignIn.Scope.Email],
    });
    const given: string | undefined = apple.fullName.givenName;
    const phonetic: string | undefined = apple.fullName.phoneticRepresentation?.familyName;
    logger.log([apple.user, apple.identityToken, apple.email, given, phonetic]);
  } catch (error) {
    if (error instanceof appleSignIn.AppleSignInError && !error.isCanceled) {
      const unavailable: boolean = error.error === 'PLUGIN_ERROR';
      logger.warn([unavailable, error.code, error.localizedDescription, error.localizedFailureReason]);
    }
  }
  // @ts-expect-error: scopes are numbers
  appleSignIn.signin({ requestedScopes: ['email'] });

  // Push notifications: handlers first, then init; a foreground one shows unless muted.
  const stopForeground = push.onNotificationWillShowInForeground((event: push.ForegroundNotificationEvent) => {
    const muted: boolean = event.notification.additionalData?.muted === true;
    event.complete(!muted);
  });
  const stopOpened = push.onNotificationOpened((opened: push.OpenedNotification) => {
    const url: string | null | undefined = opened.notification?.launchURL;
    logger.log([url, opened.action?.type, opened.notification?.notificationId]);
  });
  push.onPermissionChange(({ from, to }) => logger.log([from.status, to.hasPrompted]));
  push.onSubscriptionChange((change: push.StateChange<push.SubscriptionState>) => logger.log(change.to.isSubscribed));
  push.onEmailSubscriptionChange(({ to }) => logger.log([to.isEmailSubscribed, to.emailAddress]));
  push.onSMSSubscriptionChange(({ to }) => logger.log(to.isSMSSubscribed));
  const stopClicks = push.onInAppMessageClick((click: push.InAppMessageClick) => {
    const first: boolean = click.firstClick && !click.closesMessage;
    logger.log([click.clickName, click.clickUrl, first, click.outcomes, click.tags]);
  });
  push.onWillDisplayInAppMessage((message: push.InAppMessage) => logger.log(message));
  push.onDidDisplayInAppMessage(() => {});
  push.onWillDismissInAppMessage(() => {});
  push.onDidDismissInAppMessage(() => {});
  push.init('app-id');
  push.setLogLevel(6, 0);
  // @ts-expect-error: the display decision is a boolean
  push.onNotificationWillShowInForeground((event) => event.complete('yes'));
  const allowed: boolean = await push.promptForPushNotificationsWithUserResponse(true);
  const quietly: boolean = await push.registerForProvisionalAuthorization();
  const state: push.DeviceState = await push.getDeviceState();
  const pushUser: string | null | undefined = state.userId;
  push.disablePush(false);
  push.setProvidesNotificationSettingsView(false);
  if (!(await push.userProvidedPrivacyConsent()) && (await push.requiresUserPrivacyConsent())) push.provideUserConsent(true);
  push.setRequiresUserPrivacyConsent(false);
  try {
    await push.setLanguage('pt-BR');
  } catch (error) {
    if (error instanceof push.PushError && error.isConsentMissing) logger.warn(error.record);
  }
  push.sendTags({ level: 3, team: 'blue', old: null });
  push.deleteTags(['old', 'older']);
  // @ts-expect-error: the keys are a list
  push.deleteTags('old');
  const tags: push.Tags = await push.getTags();
  await push.setEmail('ada@example.org', 'hash');
  await push.setUnauthenticatedEmail('ada@example.org');
  await push.logoutEmail();
  const sms: push.ServiceAnswer = await push.setSMSNumber('+15550100', 'hash');
  await push.setUnauthenticatedSMSNumber('+15550100');
  await push.logoutSMSNumber();
  await push.setExternalUserId('user-7');
  await push.setExternalUserId('user-7', 'hash');
  await push.removeExternalUserId();
  await push.postNotification({ title: 'Hello', body: 'A message for you', to: [pushUser] });
  push.addTriggers({ level: 3 });
  push.removeTriggersForKeys(['level']);
  const trigger: unknown = await push.getTriggerValueForKey('level');
  push.pauseInAppMessages(false);
  push.setLaunchURLsInApp(true);
  const outcome: push.OutcomeEvent = await push.sendOutcome('read');
  await push.sendUniqueOutcome('opened');
  await push.sendOutcomeWithValue('bought', 9.5);
  // @ts-expect-error: the value is a number
  push.sendOutcomeWithValue('bought', '9.5');
  push.promptLocation();
  push.setLocationShared(await push.isLocationShared());
  await push.enterLiveActivity('match-1', 'token');
  await push.exitLiveActivity('match-1');
  push.clearNotifications();
  push.unsubscribeWhenNotificationsAreDisabled(true);
  push.removeNotification('n-1');
  push.removeGroupedNotifications('group');
  push.completeNotification('n-1', false);
  push.service.name = 'Push';
  logger.log([allowed, quietly, tags, sms, trigger, outcome]);
  stopForeground();
  stopOpened();
  stopClicks();

  // The bridge, and the global of the bundled script.
  const greeter = new Service('Greeter');
  const greeting: string = await greeter.call<string>('greet', ['Ada']);
  const stopTicks = greeter.subscribe<number>('ticks', [], (tick: number) => logger.log(tick), (error: Error) => logger.error(error.message));
  greeter.send('forget', [bytesToBase64(base64ToArrayBuffer('AQID'))]);
  const failure = new PalladError('failed', { why: 'sample' }, 9);
  const { http: bundledHttp, core: bundledCore, badge: bundledBadge, inAppBrowser: bundledBrowser, push: bundledPush } = pallad.plugins;
  bundledPush.init();
  bundledBrowser.open('https://example.org/').close();
  const badgeNumber: Promise<number> = bundledBadge.get();
  const sameReady: Promise<void> = bundledCore.ready;
  await bundledHttp.get('https://example.org/');
  const exec = pallad.require('pallad/exec');
  exec((message) => logger.log(message), null, 'Greeter', 'greet', [greeting]);
  pallad.fireDocumentEvent('resume');
  const keyboard = pallad.plugins.Keyboard;
  logger.log([failure.record, pallad.version, keyboard, sameReady, badgeNumber, pallad.require('pallad/connection').isCellular('wifi'), window.pallad.require('pallad/file').PERSISTENT]);

  stopConnection();
  stopTicks();
  stopURLs();
  stopPause();
  launchScreen.hide();
}

start();
