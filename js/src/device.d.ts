import type { Service } from './bridge.js';

/** The device plugin ("Device" by default). */
export const service: Service;

/** What the device plugin tells about the device and the app's installation. */
export interface DeviceInfo {
  manufacturer: string;
  model: string;
  /** The operating system's name. */
  platform: string;
  /** The operating system's version. */
  version: string;
  /** An id that stays the same as long as the app stays installed. */
  uuid: string;
  /** The framework's version, such as "7.1.1". */
  pallad: string;
  /** Whether the app runs in an emulator or a virtual machine. */
  isVirtual: boolean;
}

/** Maker, model, system, framework version and the installation's id. */
export function info(): Promise<DeviceInfo>;
