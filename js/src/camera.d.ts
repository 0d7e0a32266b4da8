import type { Service } from './bridge.js';

/** The camera plugin ("Camera" by default). */
export const service: Service;

export const DestinationType: { readonly DATA_URL: 0; readonly FILE_URI: 1; readonly NATIVE_URI: 2 };
export const EncodingType: { readonly JPEG: 0; readonly PNG: 1 };
export const MediaType: { readonly PICTURE: 0; readonly VIDEO: 1; readonly ALLMEDIA: 2 };
export const PictureSourceType: { readonly PHOTOLIBRARY: 0; readonly CAMERA: 1; readonly SAVEDPHOTOALBUM: 2 };
export const Direction: { readonly BACK: 0; readonly FRONT: 1 };

export interface PictureOptions {
  /** JPEG quality, 0 to 100 (50). */
  quality?: number;
  /** DATA_URL answers "data:image/...;base64,..."; the others a file URL (FILE_URI). */
  destinationType?: number;
  /** CAMERA by default. */
  sourceType?: number;
  /** Scales to fit inside (both sides are needed). */
  targetWidth?: number;
  targetHeight?: number;
  encodingType?: number;
  /** Pictures, videos or both, from the library; the camera takes pictures. */
  mediaType?: number;
  /** The picture as the user cropped it in the picker, where the picker can crop. */
  allowEdit?: boolean;
  /** Turns the picture upright; scaled pictures always are. */
  correctOrientation?: boolean;
  /** Also adds the picture to the saved-photos album. */
  saveToPhotoAlbum?: boolean;
  /** Where a popover would point; the desktop shows none. */
  popoverOptions?: Record<string, number>;
  cameraDirection?: number;
}

/**
 * Resolves with the picture's (or video's) file URL or data URL; rejects with
 * a PalladError: "No camera available", "has no access to camera",
 * "No Image Selected", or a file error. A TypeError for options that are not
 * numbers where numbers belong.
 */
export function getPicture(options?: PictureOptions): Promise<string>;

/** Deletes the files the plugin left in the temporary folder. */
export function cleanup(): Promise<void>;
