// The camera module: the twelve arguments the plugin reads, in order, with
// their defaults, and its answers and refusals.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, loadBundle } from './fake-page.mjs';

function freshPage() {
  const page = createPage();
  loadBundle();
  return { page, camera: pallad.plugins.camera };
}

test('options become the plugin arguments in their order, with the defaults filled in', async () => {
  const { page, camera } = freshPage();
  page.native = () => [1, 'file:///tmp/pld_photo_1.jpg'];
  assert.equal(await camera.getPicture(), 'file:///tmp/pld_photo_1.jpg');
  await camera.getPicture({
    quality: 80, destinationType: camera.DestinationType.DATA_URL, sourceType: camera.PictureSourceType.PHOTOLIBRARY,
    targetWidth: 640, targetHeight: 480, encodingType: camera.EncodingType.PNG, mediaType: camera.MediaType.ALLMEDIA,
    allowEdit: 1, correctOrientation: true, saveToPhotoAlbum: 'yes', popoverOptions: { x: 10 },
    cameraDirection: camera.Direction.FRONT,
  });
  await camera.getPicture({ targetWidth: 800 });
  assert.deepEqual(page.commands.map((command) => command.slice(1)), [
    ['Camera', 'takePicture', [50, 1, 1, null, null, 0, 0, false, false, false, null, 0]],
    ['Camera', 'takePicture', [80, 0, 0, 640, 480, 1, 2, true, true, true, { x: 10 }, 1]],
    ['Camera', 'takePicture', [50, 1, 1, 800, null, 0, 0, false, false, false, null, 0]],
  ]);
});

test('options that are not numbers where numbers belong are refused before sending', async () => {
  const { page, camera } = freshPage();
  for (const options of [null, 'camera', { quality: '80' }, { targetWidth: NaN }, { sourceType: Infinity }]) {
    await assert.rejects(camera.getPicture(options), TypeError);
  }
  assert.deepEqual(page.commands, []);
});

test('refusals reject with the plugin message and cleanup resolves', async () => {
  const { page, camera } = freshPage();
  page.native = ([, , action]) => (action === 'cleanup' ? [1] : [9, 'No Image Selected']);
  await assert.rejects(camera.getPicture(), (error) => error.record === 'No Image Selected');
  assert.equal(await camera.cleanup(), undefined);
});
