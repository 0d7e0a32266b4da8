// The demo's self-check: each check asks the native side for something the
// page can see the outcome of, and reports pass or fail, one after the other.
// Calls that answer nothing (the logger, the launch screen) and what the app
// tells the page on its own go to the Events list instead.

const {
  core, logger, launchScreen, file, http, device, connection, badge, vibration, statusBar, toast, inAppBrowser, systemBrowser,
  keyboard, localServer, camera, googleSignIn, appleSignIn, push,
} = pallad.plugins;
const { Service } = pallad.require('pallad/bridge');

const headless = window.PLD_HEADLESS === true;
// A check that gets no answer in this time fails.
const CHECK_SECONDS = 10;
// The request that fails for an unknown host, and is then aborted by this id.
const FAILING_REQUEST = 'demo-unknown-host';

const results = [];
const openedWith = [];
let demoFolder = null;
let download = null;

function report(title, ok, detail) {
  results.push(ok);
  const item = document.createElement('li');
  item.className = ok ? 'pass' : 'fail';
  item.textContent = title + (detail ? ' — ' + detail : '');
  document.getElementById('checks').appendChild(item);
  console.log('[demo] ' + (ok ? 'PASS' : 'FAIL') + ' ' + title + (detail ? ': ' + detail : ''));
}

function event(text) {
  const item = document.createElement('li');
  item.textContent = new Date().toLocaleTimeString() + ' ' + text;
  document.getElementById('events').appendChild(item);
}

function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function withinTime(promise) {
  const late = wait(CHECK_SECONDS * 1000).then(() => {
    throw new Error('no answer within ' + CHECK_SECONDS + ' s');
  });
  return Promise.race([promise, late]);
}

// Resolves with the picture's width once it shows, or 0 when it cannot load.
function showPicture(id, url) {
  const picture = document.getElementById(id);
  return new Promise((resolve) => {
    picture.onload = () => {
      picture.closest('figure').hidden = false;
      picture.closest('section').hidden = false;
      resolve(picture.naturalWidth);
    };
    picture.onerror = () => resolve(0);
    // The local-server engine's pages reach files through its origin.
    picture.src = localServer.convertFileSrc(url);
  });
}

// A picture drawn on the page, as PNG bytes for the file plugin to store.
async function drawPicture(width, height) {
  const canvas = Object.assign(document.createElement('canvas'), { width, height });
  const context = canvas.getContext('2d');
  const background = context.createLinearGradient(0, 0, width, height);
  background.addColorStop(0, '#3a5bd9');
  background.addColorStop(1, '#6a3ad9');
  context.fillStyle = background;
  context.beginPath();
  context.roundRect(0, 0, width, height, 12);
  context.fill();
  // A sheet of paper with lines of writing.
  context.fillStyle = '#f4f6fb';
  context.fillRect(width / 2 - 24, 12, 48, 58);
  context.fillStyle = '#a9b4d6';
  for (let y = 22; y < 64; y += 8) context.fillRect(width / 2 - 17, y, 34, 3);
  context.fillStyle = '#f1faee';
  context.font = '11px sans-serif';
  context.textAlign = 'center';
  context.fillText('written', width / 2, height - 10);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  return blob.arrayBuffer();
}

// A folder of the app's documents, emptied of what earlier runs left in it.
async function freshFolder(name) {
  const { root } = await file.requestFileSystem('persistent');
  await (await root.getDirectory(name, { create: true })).removeRecursively();
  return root.getDirectory(name, { create: true });
}

// `make demo` serves examples/demo/downloads on loopback and names the server
// in the URL the app is opened with.
function filesServer() {
  return openedWith.length ? new URL(openedWith[0]).searchParams.get('files') : null;
}

// Whether an identity provider runs beside the app (make demo starts one);
// without one, signing in would open the user's own browser.
function signInProvider() {
  return openedWith.length > 0 && new URL(openedWith[0]).searchParams.get('signin') === '1';
}

// Whether a push stream runs beside the app (make demo starts one, and a
// notification service that clicks what it shows).
function pushStream() {
  return openedWith.length > 0 && new URL(openedWith[0]).searchParams.get('push') === '1';
}

// A sign-in record on the page; tokens are shown by their length only.
function showAccount(title, record) {
  const list = document.getElementById('accounts');
  list.closest('section').hidden = false;
  const name = document.createElement('dt');
  name.textContent = title;
  const value = document.createElement('dd');
  value.textContent = Object.entries(record)
    .map(([key, text]) => key + ': ' + (/token|code/i.test(key) && text ? `(${text.length} characters)` : JSON.stringify(text)))
    .join(', ');
  list.append(name, value);
}

// The tags of a JPEG's EXIF that the demo shows, read by hand: the page
// sees the bytes the plugin wrote, not what any native reader makes of them.
const EXIF_TAGS = { 0x010f: 'Make', 0x0110: 'Model', 0x0112: 'Orientation', 0x9003: 'DateTimeOriginal',
  0xa002: 'PixelXDimension', 0xa003: 'PixelYDimension' };

function readExif(buffer) {
  const bytes = new DataView(buffer);
  const found = {};
  let at = 2;
  while (at + 4 <= bytes.byteLength && bytes.getUint8(at) === 0xff) {
    const marker = bytes.getUint8(at + 1);
    const length = bytes.getUint16(at + 2);
    if (marker === 0xda) break;
    const isExif = marker === 0xe1 && at + 10 <= bytes.byteLength && bytes.getUint32(at + 4) === 0x45786966;
    if (isExif) {
      const tiff = at + 10;
      const little = bytes.getUint16(tiff) === 0x4949;
      const readDirectory = (offset) => {
        const count = bytes.getUint16(tiff + offset, little);
        for (let i = 0; i < count; i++) {
          const entry = tiff + offset + 2 + i * 12;
          const tag = bytes.getUint16(entry, little);
          const type = bytes.getUint16(entry + 2, little);
          const size = bytes.getUint32(entry + 4, little);
          const value = entry + 8;
          if (tag === 0x8769) readDirectory(bytes.getUint32(value, little));
          if (!EXIF_TAGS[tag]) continue;
          if (type === 2) {
            const start = size > 4 ? tiff + bytes.getUint32(value, little) : value;
            found[EXIF_TAGS[tag]] = new TextDecoder().decode(new Uint8Array(buffer, start, size)).replace(/\0+$/, '');
          } else {
            found[EXIF_TAGS[tag]] = type === 3 ? bytes.getUint16(value, little) : bytes.getUint32(value, little);
          }
        }
      };
      readDirectory(bytes.getUint32(tiff + 4, little));
      return found;
    }
    at += 2 + length;
  }
  return found;
}

function showMetadata(id, metadata) {
  const list = document.getElementById(id);
  for (const [name, value] of Object.entries(metadata)) {
    list.append(Object.assign(document.createElement('dt'), { textContent: name }),
      Object.assign(document.createElement('dd'), { textContent: String(value) }));
  }
}

function showOnThisDevice(id, text) {
  document.getElementById(id).textContent = text;
}

const CONNECTION_TYPES = ['none', 'wifi', 'ethernet', '2g', '3g', '4g', 'cellular', 'unknown'];
const DEVICE_KEYS = ['manufacturer', 'model', 'platform', 'version', 'uuid', 'pallad', 'isVirtual'];

// Each check resolves with { ok, detail }; one whose `applies` says no is left
// out of this run.
const checks = [
  {
    title: 'the bridge carries a command to a plugin and its answer back',
    async run() {
      const { documentsDirectory } = await file.paths();
      return { ok: documentsDirectory.startsWith('file:///'), detail: documentsDirectory };
    },
  },
  {
    title: 'a call to a feature the app lacks rejects at once, naming it',
    async run() {
      try {
        await new Service('NoSuchService').call('anything');
        return { ok: false, detail: 'it was answered' };
      } catch (error) {
        return {
          ok: error.service === 'NoSuchService' && error.action === 'anything' && error.resultStatus === 2,
          detail: error.message,
        };
      }
    },
  },
  {
    title: "files come through the app's own origin",
    async run() {
      const about = await (await fetch('about.json')).json();
      // app://localhost, or the local-server engine's origin when it serves the app.
      const origin = localServer.origin() || 'app://localhost';
      return { ok: location.href.startsWith(origin) && about.servedBy === 'the app scheme', detail: origin };
    },
  },
  {
    title: 'a clip from the bundle plays and seeks',
    async run() {
      const clip = new Audio('media/chime.wav');
      clip.muted = true;
      const failed = new Promise((resolve, reject) => {
        clip.addEventListener('error', () => reject(new Error('MEDIA_ERR ' + (clip.error && clip.error.code))));
      });
      const until = (name, test = () => true) => Promise.race([failed, new Promise((resolve) => {
        clip.addEventListener(name, function listener() {
          if (!test()) return;
          clip.removeEventListener(name, listener);
          resolve();
        });
      })]);
      const playing = until('playing');
      const advanced = until('timeupdate', () => clip.currentTime > 0.2);
      await clip.play();
      await playing;
      await advanced;
      const seeked = until('seeked');
      clip.currentTime = 2;
      await seeked;
      clip.pause();
      return { ok: clip.currentTime >= 2, detail: `played, then moved to ${clip.currentTime.toFixed(1)} s of ${clip.duration.toFixed(1)} s` };
    },
  },
  {
    title: "the local-server engine names the folder it serves",
    applies: () => localServer.origin() !== undefined,
    async run() {
      const served = await localServer.getServerBasePath();
      return { ok: served.endsWith('/www'), detail: served };
    },
  },
  {
    title: 'a navigation outside the allow list is refused',
    async run() {
      // Tried in a frame: the page itself stays where it is both when its
      // navigation is refused and when it is let through and then fails to
      // load. A frame's page starts to unload only once the native side lets
      // the navigation go on, and the demo can watch that.
      const frame = document.createElement('iframe');
      frame.hidden = true;
      await new Promise((resolve) => {
        frame.addEventListener('load', resolve, { once: true });
        document.body.appendChild(frame);
      });
      let unloading = false;
      frame.contentWindow.addEventListener('beforeunload', () => { unloading = true; });
      frame.contentWindow.location.href = 'https://elsewhere.invalid/';  // not in allow-navigation
      await wait(500);
      frame.remove();
      return { ok: !unloading, detail: unloading ? 'the frame started to leave its page' : 'the frame stayed on its page' };
    },
  },
  {
    title: 'a native HTTP request for an unknown host fails with status -3',
    async run() {
      // The demo has no network: a host that cannot exist gets no answer.
      try {
        const response = await http.get('https://api.pallad.invalid/hello', {
          headers: { Accept: 'text/plain' },
          requestId: FAILING_REQUEST,
        });
        return { ok: false, detail: 'it answered with status ' + response.status };
      } catch (error) {
        const ok = error instanceof http.HttpError && error.status === http.ErrorStatus.HOST_NOT_FOUND;
        return { ok, detail: error.message };
      }
    },
  },
  {
    title: 'aborting a request that has ended finds nothing to abort',
    async run() {
      return { ok: (await http.abort(FAILING_REQUEST)) === false };
    },
  },
  {
    title: 'a file written through the file plugin reads back the same',
    async run() {
      demoFolder = await freshFolder('demo');
      const note = await demoFolder.getFile('note.txt', { create: true });
      const text = 'Written by the demo at ' + new Date().toISOString();
      await note.write(text);
      return { ok: (await note.readAsText()) === text };
    },
  },
  {
    title: 'the folder lists the file',
    async run() {
      const listed = (await demoFolder.readEntries()).find((entry) => entry.name === 'note.txt');
      return { ok: !!listed && listed.isFile, detail: listed && listed.nativeURL };
    },
  },
  {
    title: 'the page shows a picture it wrote through its pldfile URL',
    async run() {
      const picture = await demoFolder.getFile('written.png', { create: true });
      await picture.write(await drawPicture(160, 96));
      return { ok: (await showPicture('written', picture.toURL())) === 160, detail: picture.toURL() };
    },
  },
  {
    title: 'a frame of another origin is refused the bridge',
    async run() {
      // A sandboxed frame has an origin of its own, so the bridge refuses its
      // messages (the native log names it): the file it asks to write in the
      // demo folder must not appear.
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.hidden = true;
      frame.src = 'sandboxed-frame.html';
      await new Promise((resolve) => {
        addEventListener('message', function tried(message) {
          if (message.data !== 'tried') return;
          removeEventListener('message', tried);
          resolve();
        });
        document.body.appendChild(frame);
      });
      frame.remove();
      // Time for a write that got through to land.
      await wait(300);
      try {
        await demoFolder.getFile('from-a-frame.txt');
        return { ok: false, detail: 'the frame wrote its file' };
      } catch (error) {
        if (error.codeName !== 'NOT_FOUND_ERR') throw error;
        return { ok: true, detail: 'its file write never happened' };
      }
    },
  },
  {
    title: 'the device describes itself, with the same identifier each time',
    async run() {
      const info = await device.info();
      const again = await device.info();
      showOnThisDevice('device', `${info.manufacturer} ${info.model}, ${info.platform} ${info.version}` +
        (info.isVirtual ? ' (virtual)' : ''));
      showOnThisDevice('uuid', info.uuid);
      const ok = JSON.stringify(Object.keys(info)) === JSON.stringify(DEVICE_KEYS) &&
        /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/i.test(info.uuid) &&
        again.uuid === info.uuid && info.pallad === '7.1.1' && typeof info.isVirtual === 'boolean';
      return { ok, detail: `${info.platform} ${info.version}, framework ${info.pallad}` };
    },
  },
  {
    title: 'the connection type is known, and its changes are followed',
    async run() {
      const type = await connection.type();
      showOnThisDevice('connection', type);
      connection.onChange((changed) => {
        showOnThisDevice('connection', changed);
        event('the connection changed to ' + changed);
      });
      return { ok: CONNECTION_TYPES.includes(type), detail: type };
    },
  },
  {
    title: 'the badge is set, increased, read and cleared',
    async run() {
      const steps = [await badge.set(3), await badge.increase(), await badge.get()];
      showOnThisDevice('badge', String(steps[2]));
      const shownOnLauncher = await badge.isSupported();
      await wait(headless ? 0 : 1500);
      steps.push(await badge.clear());
      showOnThisDevice('badge', steps[3] + (shownOnLauncher ? ' (shown on the launcher)' : ' (no launcher to show it)'));
      return { ok: JSON.stringify(steps) === '[3,4,4,0]' && typeof shownOnLauncher === 'boolean', detail: steps.join(' → ') };
    },
  },
  {
    title: 'the URL the app was opened with reached the page',
    // `make demo` starts the app with --open-url.
    applies: () => headless,
    async run() {
      return { ok: openedWith.length === 1 && openedWith[0].startsWith('pallad-demo:'), detail: openedWith.join(', ') };
    },
  },
  {
    title: 'a download is saved and described as a file',
    applies: () => filesServer() !== null,
    async run() {
      const folder = await freshFolder('downloads');
      const destination = (await file.localPath(folder.toURL())) + '/picture.svg';
      download = await http.downloadFile(filesServer() + 'picture.svg', destination);
      const saved = download.file;
      const text = saved && saved.isFile ? await saved.readAsText() : '';
      return { ok: download.status === 200 && text.startsWith('<svg'), detail: saved && saved.fullPath };
    },
  },
  {
    title: 'the page shows the picture it downloaded',
    applies: () => filesServer() !== null,
    async run() {
      const saved = download && download.file;
      return { ok: !!saved && (await showPicture('downloaded', saved.toURL())) > 0 };
    },
  },
  {
    title: 'a text field taking and leaving focus shows and hides the keyboard',
    async run() {
      const seen = [];
      const stopShow = keyboard.onShow((height) => seen.push('show ' + height));
      const hidden = new Promise((resolve) => {
        const stopHide = keyboard.onHide(() => {
          seen.push('hide');
          stopHide();
          resolve();
        });
      });
      const field = document.getElementById('typing');
      field.focus();
      await withinTime(new Promise((resolve) => {
        const poll = () => (keyboard.isVisible() ? resolve() : setTimeout(poll, 20));
        poll();
      }));
      keyboard.close();
      await withinTime(hidden);
      stopShow();
      return { ok: seen.join() === 'show 0,hide' && document.activeElement !== field, detail: seen.join(' → ') };
    },
  },
  {
    title: 'a page of another site opens in the in-app browser, runs a script there and sends a message back',
    applies: () => filesServer() !== null,
    async run() {
      const browser = inAppBrowser.open(filesServer() + 'browser-page.html', '_blank', { location: true });
      const message = new Promise((resolve) => browser.on('message', (event) => resolve(event.data)));
      await new Promise((resolve) => browser.on('loadstop', resolve));
      const title = await browser.executeScript({ code: 'document.title' });
      const said = await message;
      await wait(headless ? 0 : 1500);
      browser.close();
      await browser.closed;
      event('the in-app browser closed');
      return { ok: title === 'A page of another site' && said.hello === 'from the other site', detail: said.hello };
    },
  },
  {
    title: 'the same page opens in the system browser view, apart from the app',
    applies: () => filesServer() !== null,
    async run() {
      const seen = [];
      const loaded = new Promise((resolve) => {
        systemBrowser.show({ url: filesServer() + 'browser-page.html' }, (name) => {
          seen.push(name);
          if (name === 'loaded') resolve();
        });
      });
      await withinTime(loaded);
      await wait(headless ? 0 : 1500);
      await systemBrowser.hide();
      return { ok: seen.join() === 'opened,loaded', detail: seen.join(' → ') };
    },
  },
  {
    title: 'the page moves below a coloured title strip, and back under it',
    async run() {
      statusBar.onTap(() => event('the title strip was clicked'));
      const under = innerHeight;
      statusBar.overlaysWebView(false);
      statusBar.backgroundColorByHexString('#2E7D32');
      statusBar.styleLightContent();
      const below = await resized(under);
      statusBar.overlaysWebView(true);
      const again = await resized(below);
      // It ends below the strip, so that the picture shows the colour.
      statusBar.overlaysWebView(false);
      await resized(again);
      return { ok: below < under && again === under, detail: `${under} → ${below} → ${again} points high` };
    },
  },
  {
    // `make demo` answers the picker with examples/demo/photo.jpg: 240 x 160
    // pixels stored sideways (EXIF orientation 6), so 160 x 240 upright.
    title: 'a picture picked from the library comes back upright, scaled and with its metadata',
    applies: () => headless,
    async run() {
      const url = await camera.getPicture({
        sourceType: camera.PictureSourceType.PHOTOLIBRARY, targetWidth: 120, targetHeight: 120, quality: 80,
        correctOrientation: true,
      });
      // The answer is a file in the app's temporary folder; the page reaches
      // it through the file plugin, as any file of the app.
      const answered = await file.resolveURL(url);
      const width = await showPicture('picked', answered.toURL());
      const height = document.getElementById('picked').naturalHeight;
      const metadata = readExif(await answered.readAsArrayBuffer());
      showMetadata('picked-metadata', metadata);
      const kept = metadata.Make === 'Pallad' && metadata.Model === 'Demo camera';
      const updated = metadata.Orientation === 1 && metadata.PixelXDimension === 80 && metadata.PixelYDimension === 120;
      return { ok: width === 80 && height === 120 && kept && updated, detail: `${width} × ${height}, ${JSON.stringify(metadata)}` };
    },
  },
  {
    title: 'the camera takes a picture, or says there is none',
    async run() {
      try {
        const url = await camera.getPicture({ sourceType: camera.PictureSourceType.CAMERA, targetWidth: 120, targetHeight: 120 });
        return { ok: (await showPicture('picked', (await file.resolveURL(url)).toURL())) > 0, detail: 'took a picture' };
      } catch (error) {
        const message = String(error.message || error);
        return { ok: message === 'No camera available', detail: message };
      }
    },
  },
  {
    title: 'signs in with Google at the provider beside the app, restores it without the browser and signs out',
    applies: () => signInProvider(),
    async run() {
      const account = await googleSignIn.login({ scopes: 'email profile', loginHint: 'ada@example.org' });
      showAccount('Google', account);
      const restored = await googleSignIn.trySilentLogin({});
      await googleSignIn.logout();
      const afterLogout = await googleSignIn.trySilentLogin({}).then(() => 'restored', (error) => error.message);
      const ok = account.displayName === 'Ada Lovelace' && account.email === 'ada@example.org' &&
        account.idToken.split('.').length === 3 && restored.userId === account.userId && afterLogout !== 'restored';
      return { ok, detail: `${account.displayName} <${account.email}>, then: ${afterLogout}` };
    },
  },
  {
    title: 'signs in with an Apple ID at the same provider, with name and e-mail',
    applies: () => signInProvider(),
    async run() {
      const record = await appleSignIn.signin({ requestedScopes: [appleSignIn.Scope.FullName, appleSignIn.Scope.Email] });
      showAccount('Apple ID', record);
      const ok = record.user !== '' && record.email === 'ada@example.org' && record.fullName.givenName === 'Ada' &&
        record.identityToken.split('.').length === 3 && record.authorizationCode !== '';
      return { ok, detail: `${record.fullName.givenName} ${record.fullName.familyName} <${record.email}>` };
    },
  },
  {
    title: 'receives a notification from the stream beside the app, shows it on the desktop and hears its click',
    applies: () => pushStream(),
    async run() {
      let inFront = false;
      const opened = new Promise((resolve) => push.onNotificationOpened(resolve));
      push.onNotificationWillShowInForeground(({ notification, complete }) => {
        inFront = true;
        event(`a notification arrived while the app is in front: "${notification.title}"`);
        complete(true);
      });
      push.init('pallad-demo');
      const allowed = await push.promptForPushNotificationsWithUserResponse(false);
      const { notification } = await opened;
      const state = await push.getDeviceState();
      document.getElementById('pushed').textContent = `${notification.title} \u2014 ${notification.body}`;
      document.getElementById('pushed').closest('section').hidden = false;
      const ok = allowed && notification.title === 'Hello from the stream' && state.isSubscribed === true;
      return { ok, detail: `"${notification.title}" clicked${inFront ? ' after the page let it show' : ''}` };
    },
  },
  {
    title: 'a toast shows over the page',
    async run() {
      const shown = new Promise((resolve) => {
        toast.show({ message: 'Hello from a native toast', duration: 'long', position: 'bottom' }, resolve)
          .then((record) => event(`the toast closed (${record.event})`));
      });
      await shown;
      return { ok: true, detail: 'for four seconds, at the bottom' };
    },
  },
];

// The page's height once it differs from `before`.
function resized(before) {
  return new Promise((resolve) => {
    const settle = () => (innerHeight !== before ? resolve(innerHeight) : requestAnimationFrame(settle));
    settle();
  });
}

async function runChecks() {
  for (const check of checks) {
    if (check.applies && !check.applies()) continue;
    try {
      const { ok, detail } = await withinTime(check.run());
      report(check.title, ok, detail);
    } catch (error) {
      report(check.title, false, String(error.message || error));
    }
  }
}

// Calls that answer nothing: what they did shows in the native log and on
// the screen, not on the page.
async function greetTheNativeSide() {
  logger.log('Hello from the page, through the native logger');
  event('wrote a line to the native log');
  launchScreen.show();
  event('showed the launch screen');
  await wait(400);
  launchScreen.hide();
  event('hid the launch screen');
  vibration.vibrate();
  event('asked the device to vibrate (the native log says whether it could)');
}

for (const name of ['pause', 'resume', 'resign', 'active']) {
  core.on(name, () => event('the app fired "' + name + '"'));
}

keyboard.onShow(() => event('the keyboard showed'));
keyboard.onHide(() => event('the keyboard hid'));

core.onOpenURL((url) => {
  openedWith.push(url);
  document.getElementById('opened').textContent = url;
  event('opened with ' + url);
});

await core.ready;
const summary = document.getElementById('summary');
summary.textContent = 'Running the checks\u2026';
await greetTheNativeSide();
await runChecks();
const passed = results.filter((ok) => ok).length;
summary.textContent = passed + ' of ' + results.length + ' checks passed';
summary.className = passed === results.length ? 'pass' : 'fail';
console.log('[demo] ' + summary.textContent);
// A headless run ends when the page says so (the runner's own handler): the
// local-server engine's pages cannot close the window.
if (headless) setTimeout(() => window.webkit.messageHandlers.palladHeadlessExit.postMessage(0), 1500);
