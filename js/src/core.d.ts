/** The document events the native side fires as the app goes to the background and back. */
export type LifecycleEvent = 'pause' | 'resume' | 'resign' | 'active';

/** Resolves once the bridge is ready ("deviceready"). */
export const ready: Promise<void>;

/** Calls `listener` with each `event`; returns a function that stops it. */
export function on(event: LifecycleEvent, listener: (event: Event) => void): () => void;

/** Calls `listener` with each URL the app is asked to open; the first listener also gets those that came earlier. */
export function onOpenURL(listener: (url: string) => void): () => void;
