import type { Service } from './bridge.js';

/** The in-app browser plugin ("InAppBrowser" by default). */
export const service: Service;

/** How the in-app browser looks and behaves; booleans travel as "yes" and "no". */
export interface BrowserOptions {
  /** Shows the address label (true). */
  location?: boolean;
  /** Shows the toolbar (true). */
  toolbar?: boolean;
  /** The close button's text in place of its symbol. */
  closebuttoncaption?: string;
  /** "#RRGGBB" for the close button. */
  closebuttoncolor?: string;
  /** The close button at the right, navigation at the left (false). */
  lefttoright?: boolean;
  /** Where the toolbar sits ('bottom'). */
  toolbarposition?: 'top' | 'bottom';
  /** "#RRGGBB" for the toolbar. */
  toolbarcolor?: string;
  /** A see-through toolbar (true). */
  toolbartranslucent?: boolean;
  /** Leaves out back and forward (false). */
  hidenavigationbuttons?: boolean;
  /** "#RRGGBB" for back and forward. */
  navigationbuttoncolor?: string;
  /** Clears all cookies and caches before loading (false). */
  cleardata?: boolean;
  /** Clears the browser's cache before loading (false). */
  clearcache?: boolean;
  /** Clears the session cookies before loading (false). */
  clearsessioncache?: boolean;
  /** Shows no spinner while pages load (false). */
  hidespinner?: boolean;
  presentationstyle?: string;
  transitionstyle?: string;
  /** Lets the page's viewport scale it (false). */
  enableviewportscale?: boolean;
  /** Media waits for a tap before it plays (false). */
  mediaplaybackrequiresuseraction?: boolean;
  /** Media plays inside the page (false). */
  allowinlinemediaplayback?: boolean;
  /** Opens without showing; show() shows it (false). */
  hidden?: boolean;
  /** The page does not bounce at its edges (false). */
  disallowoverscroll?: boolean;
  /**
   * Holds back loads of this kind with a "beforeload" event until
   * loadAfterBeforeload(): 'get', 'post', or 'yes' and true for both.
   */
  beforeload?: 'get' | 'post' | 'yes' | boolean;
}

/** Each event of the browser, by type. */
export interface BrowserEvents {
  loadstart: { type: 'loadstart'; url: string };
  loadstop: { type: 'loadstop'; url: string };
  /** `code` is -1 when a POST was held back by beforeload. */
  loaderror: { type: 'loaderror'; url: string; code: number; message: string };
  beforeload: { type: 'beforeload'; url: string };
  /** `data` is what the browser's page posted, as JSON. */
  message: { type: 'message'; data: unknown };
  /** The browser closed; no event follows. */
  exit: { type: 'exit' };
}

export type BrowserEventType = keyof BrowserEvents;

/** A script's code or the URL of a script file; exactly one of them. */
export type ScriptSource = { code: string; file?: undefined } | { file: string; code?: undefined };

/**
 * The in-app browser as one open() made it. The native side has one
 * browser: close(), show(), hide() and the injections act on it whichever
 * Browser calls them, and its events go only to the newest Browser.
 */
export interface Browser {
  /**
   * Resolves once the plugin accepted the open; rejects with a PalladError
   * when it refused it ("incorrect number of arguments" without a URL).
   */
  readonly ready: Promise<void>;
  /**
   * Resolves after the "exit" listeners ran, or when the open failed. For a
   * Browser that a newer open replaced, it resolves when the newest one does.
   */
  readonly closed: Promise<void>;
  /** Calls `listener` with each event of `type`; returns a function that stops it. */
  on<K extends BrowserEventType>(type: K, listener: (event: BrowserEvents[K]) => void): () => void;
  /** Closes the native browser; "exit" follows. */
  close(): void;
  /** Shows the native browser after a hidden open or hide(). */
  show(): void;
  /** Hides the native browser and keeps its page. */
  hide(): void;
  /**
   * Runs `code` in the browser's page and resolves with its value (rejecting
   * with the script's error text), or loads the script at `file` and resolves
   * once it is loaded.
   */
  executeScript(source: { code: string; file?: undefined }): Promise<unknown>;
  executeScript(source: { file: string; code?: undefined }): Promise<undefined>;
  /** Adds the CSS `code`, or the style sheet at `file`, to the browser's page. */
  insertCSS(source: ScriptSource): Promise<void>;
  /** Loads `url` after a "beforeload" event held it back. */
  loadAfterBeforeload(url: string): void;
}

/**
 * Opens `url`: '_blank' (or any other target but these two) in the in-app
 * browser, '_self' in the app's own web view, '_system' in the desktop's
 * browser. With '_self' or '_system' the returned Browser hears no events of
 * its own. `options` is the option text as the plugin reads it, or an
 * object; a value holding "," or "=" throws a TypeError.
 */
export function open(url: string, target?: string, options?: BrowserOptions | string): Browser;
