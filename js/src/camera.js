// Pictures and videos from the camera or the photo library, answered as a
// file URL in the app's temporary folder or as a data URL.

import { Service } from './bridge.js';

/** The camera plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Camera');

export const DestinationType = Object.freeze({ DATA_URL: 0, FILE_URI: 1, NATIVE_URI: 2 });
export const EncodingType = Object.freeze({ JPEG: 0, PNG: 1 });
export const MediaType = Object.freeze({ PICTURE: 0, VIDEO: 1, ALLMEDIA: 2 });
export const PictureSourceType = Object.freeze({ PHOTOLIBRARY: 0, CAMERA: 1, SAVEDPHOTOALBUM: 2 });
export const Direction = Object.freeze({ BACK: 0, FRONT: 1 });

function numberOr(value, fallback, name) {
  if (value === undefined || value === null) return fallback;
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new TypeError(name + ' must be a finite number');
  return value;
}

// The plugin's twelve arguments, in their order.
function pictureArguments(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('getPicture needs an options object');
  const size = (name) => numberOr(options[name], null, name);
  const width = size('targetWidth');
  const height = size('targetHeight');
  return [
    numberOr(options.quality, 50, 'quality'),
    numberOr(options.destinationType, DestinationType.FILE_URI, 'destinationType'),
    numberOr(options.sourceType, PictureSourceType.CAMERA, 'sourceType'),
    width,
    height,
    numberOr(options.encodingType, EncodingType.JPEG, 'encodingType'),
    numberOr(options.mediaType, MediaType.PICTURE, 'mediaType'),
    Boolean(options.allowEdit),
    Boolean(options.correctOrientation),
    Boolean(options.saveToPhotoAlbum),
    options.popoverOptions && typeof options.popoverOptions === 'object' ? options.popoverOptions : null,
    numberOr(options.cameraDirection, Direction.BACK, 'cameraDirection'),
  ];
}

/**
 * Takes a picture or picks one (or a video) as `options` say; resolves with
 * its file URL or data URL. Options that are not numbers where numbers
 * belong are refused before anything is sent.
 */
export function getPicture(options = {}) {
  let args;
  try {
    args = pictureArguments(options);
  } catch (error) {
    return Promise.reject(error);
  }
  return service.call('takePicture', args);
}

/** Deletes the pictures and videos the plugin left in the temporary folder. */
export function cleanup() {
  return service.call('cleanup', []);
}
