/*
 * Runs an app of one page whose script drives the file plugin through the bridge and reports each
 * answer as JSON text. The test registers the plugin classes, writes the bundle with the page in
 * it, runs the app, and then compares the reports in order. Reports only exist once the run is
 * over, so the comparison comes last.
 */
#include <gtest/gtest.h>

#include "FilePlugins.h"
#include "e2e/DesktopAppFixture.h"

namespace pallad::test {
namespace {

using FilesFromThePage = DesktopAppFixture;

// A one-pixel PNG.
constexpr const char* kDotPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

// The page writes, lists, reads back, copies, moves and removes files through
// its file module, and shows a picture it wrote through the entry's
// "pldfile" URL.
TEST_F(FilesFromThePage, WriteReadCopyMoveRemoveAndShow) {
    registerFilePluginClasses();
    // The script awaits each file call before the next, which fixes the order of the reports. The
    // final catch and the image's error handler call done as well, so a failure ends the run with
    // a report that names it.
    makeBundle(R"(<feature name='File'><param name='ios-package' value='PLDFile'/><param name='onload' value='true'/></feature>)",
               bridgePage(std::string(R"(
  var file = pallad.plugins.file;
  var dot = Uint8Array.from(atob(')") + kDotPng + R"('), function (c) { return c.charCodeAt(0); });
  (async function () {
    var root = (await file.requestFileSystem('persistent')).root;
    var box = await root.getDirectory('box', {create: true});
    var a = await box.getFile('a.txt', {create: true});
    report(['written', await a.write('héllo')]);
    report(['entries', (await box.readEntries()).map(function (e) { return e.name; })]);
    report(['text', await a.readAsText()]);
    report(['dataURL', await a.readAsDataURL({start: 0, end: 1})]);
    report(['bytes', Array.from(new Uint8Array(await a.readAsArrayBuffer({start: 1, end: 3})))]);
    var b = await a.copyTo(root, 'b.txt');
    report(['copied', b.fullPath]);
    report(['moved', (await b.moveTo(box, 'c.txt')).fullPath]);
    await box.removeRecursively();
    await root.getFile('box/a.txt').then(null, function (error) { report(['gone', error.name, error.codeName]); });
    var picture = await root.getFile('dot.png', {create: true});
    await picture.write(dot);
    var img = new Image();
    img.onload = function () { report(['image', img.naturalWidth, img.naturalHeight]); done(); };
    img.onerror = function () { report(['image failed']); done(); };
    img.src = picture.toURL();
  })().catch(function (e) { report(['failed', String(e)]); done(); });)"));
    ASSERT_EQ(run(), 0);
    // The é takes two bytes in UTF-8 (195 and 169), so five characters give 6 written bytes, and
    // the range 1 to 3 holds just that letter. The end is exclusive: 0 to 1 is the single byte h,
    // which is aA== in Base64.
    EXPECT_EQ(results(), (std::vector<std::string>{
                             R"(["written",6])", R"(["entries",["a.txt"]])", R"(["text","héllo"])",
                             R"(["dataURL","data:text/plain;base64,aA=="])", R"(["bytes",[195,169]])",
                             R"(["copied","/b.txt"])", R"(["moved","/box/c.txt"])", R"(["gone","FileError","NOT_FOUND_ERR"])",
                             R"(["image",1,1])"}));
}

}  // namespace
}  // namespace pallad::test
