/*
 * Drives the camera plugin from a page in the real web view, with the picker answered
 * automatically and the outcome read from the page's console reports. The page picks a picture,
 * tries the camera and cleans up, one step after the other.
 */
#include <gtest/gtest.h>

#include "CameraPlugins.h"
#include "e2e/DesktopAppFixture.h"
#include "platform/gtk/DesktopMediaCapture.h"

namespace pallad::test {
namespace {

using CameraFromThePage = DesktopAppFixture;

// The library picker is answered with the demo's photograph, stored sideways
// (240 x 160, EXIF orientation 6): the page shows it upright and scaled into
// 120 x 120. The camera source on a machine without one says so.
TEST_F(CameraFromThePage, PicksALibraryPictureAndShowsItUprightAndScaled) {
    // The expected "No camera available" can only come from a machine without a capture device, so
    // the test is skipped on others.
    if (platform::DesktopMediaCapture::captureDevice("/dev")) GTEST_SKIP() << "this machine has a camera";
    // The fixture registers the core, web and test plugins but not these, so they are added before
    // the run.
    registerCameraPluginClasses();
    desktop.mediaCapture().answerPickersWith(checkoutPath("examples/demo/photo.jpg"));
    // Both image handlers resolve the promise, so a picture that does not load is reported and the
    // script goes on. The camera's refusal is handled in place for the same reason, and the final
    // catch closes the window after an unexpected error.
    makeBundle(R"(<feature name='Camera'><param name='ios-package' value='PLDCamera'/></feature>)", bridgePage(R"(
  var camera = pallad.plugins.camera;
  function message(error) { return String(error && error.message || error); }
  (async function () {
    var url = await camera.getPicture({sourceType: camera.PictureSourceType.PHOTOLIBRARY, targetWidth: 120,
                                       targetHeight: 120});
    var img = new Image();
    await new Promise(function (resolve) {
      img.onload = function () { report(['picked', /^file:\/\/\/.*\/pld_photo_\d+\.jpg$/.test(url), img.naturalWidth, img.naturalHeight]); resolve(); };
      img.onerror = function () { report(['picked', url, 'does not load']); resolve(); };
      img.src = url;
    });
    await camera.getPicture({sourceType: camera.PictureSourceType.CAMERA}).then(
      function (answer) { report(['camera', answer]); }, function (error) { report(['camera', message(error)]); });
    report(['cleanup', await camera.cleanup()]);
    done();
  })().catch(function (error) { report(['failed', message(error)]); done(); });)"));
    ASSERT_EQ(run(), 0);
    // Turned upright, the 240 x 160 picture is 160 x 240; fitting 240 into 120 halves it to 80 x
    // 120.
    EXPECT_EQ(results(), (std::vector<std::string>{R"(["picked",true,80,120])", R"(["camera","No camera available"])",
                                                   R"(["cleanup",null])"}));
}

}  // namespace
}  // namespace pallad::test
