// The global `pallad` that the bundled pallad.js installs.

import type { Exec } from './src/bridge.js';
import type * as bridge from './src/bridge.js';
import type * as badge from './src/badge.js';
import type * as connection from './src/connection.js';
import type * as core from './src/core.js';
import type * as device from './src/device.js';
import type * as file from './src/file.js';
import type * as http from './src/http.js';
import type * as inAppBrowser from './src/inAppBrowser.js';
import type * as keyboard from './src/keyboard.js';
import type * as localServer from './src/localServer.js';
import type * as camera from './src/camera.js';
import type * as googleSignIn from './src/googleSignIn.js';
import type * as appleSignIn from './src/appleSignIn.js';
import type * as push from './src/push.js';
import type * as launchScreen from './src/launchScreen.js';
import type * as logger from './src/logger.js';
import type * as statusBar from './src/statusBar.js';
import type * as systemBrowser from './src/systemBrowser.js';
import type * as toast from './src/toast.js';
import type * as vibration from './src/vibration.js';

declare global {
  /** The plugin modules, and state that native scripts keep for the page under other names. */
  interface PalladPlugins {
    core: typeof core;
    logger: typeof logger;
    launchScreen: typeof launchScreen;
    file: typeof file;
    http: typeof http;
    device: typeof device;
    connection: typeof connection;
    badge: typeof badge;
    vibration: typeof vibration;
    statusBar: typeof statusBar;
    toast: typeof toast;
    inAppBrowser: typeof inAppBrowser;
    systemBrowser: typeof systemBrowser;
    keyboard: typeof keyboard;
    localServer: typeof localServer;
    camera: typeof camera;
    googleSignIn: typeof googleSignIn;
    appleSignIn: typeof appleSignIn;
    push: typeof push;
    /** What the keyboard's native scripts write: the same object as keyboard.Keyboard. */
    Keyboard: typeof keyboard.Keyboard;
    [name: string]: unknown;
  }

  /** What pallad.js puts on the page. */
  interface Pallad {
    /** The bridge's version. */
    readonly version: string;
    /** A module by name: "pallad/exec", "pallad/bridge" or "pallad/<plugin>". */
    require(name: 'pallad/exec'): Exec;
    require(name: 'pallad/bridge'): typeof bridge;
    require(name: 'pallad/core'): typeof core;
    require(name: 'pallad/logger'): typeof logger;
    require(name: 'pallad/launchScreen'): typeof launchScreen;
    require(name: 'pallad/file'): typeof file;
    require(name: 'pallad/http'): typeof http;
    require(name: 'pallad/device'): typeof device;
    require(name: 'pallad/connection'): typeof connection;
    require(name: 'pallad/badge'): typeof badge;
    require(name: 'pallad/vibration'): typeof vibration;
    require(name: 'pallad/statusBar'): typeof statusBar;
    require(name: 'pallad/toast'): typeof toast;
    require(name: 'pallad/inAppBrowser'): typeof inAppBrowser;
    require(name: 'pallad/systemBrowser'): typeof systemBrowser;
    require(name: 'pallad/keyboard'): typeof keyboard;
    require(name: 'pallad/localServer'): typeof localServer;
    require(name: 'pallad/camera'): typeof camera;
    require(name: 'pallad/googleSignIn'): typeof googleSignIn;
    require(name: 'pallad/appleSignIn'): typeof appleSignIn;
    require(name: 'pallad/push'): typeof push;
    require(name: string): unknown;
    /** The raw bridge, as pallad.require('pallad/exec'). */
    exec: Exec;
    plugins: PalladPlugins;
    /** Fires a document event with `data`'s members on the event (the native side calls it). */
    fireDocumentEvent(type: string, data?: Record<string, unknown> | null, ...unused: unknown[]): void;
    /** Fires a window event with `data`'s members on the event. */
    fireWindowEvent(type: string, data?: Record<string, unknown> | null): void;
  }

  var pallad: Pallad;
  /** What the native side calls with a URL the app is asked to open; the core module installs it. */
  var handleOpenURL: ((url: string) => void) | undefined;
}

export {};
