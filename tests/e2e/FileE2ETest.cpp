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
// the bridge, and shows a picture it wrote through a "pldfile" URL.
TEST_F(FilesFromThePage, WriteReadCopyMoveRemoveAndShow) {
    registerFilePluginClasses();
    makeBundle(R"(<feature name='File'><param name='ios-package' value='PLDFile'/><param name='onload' value='true'/></feature>)",
               bridgePage(std::string(R"(
  var root = 'pldfile://localhost/persistent/';
  function call(action, args) {
    return new Promise(function (resolve, reject) { exec(resolve, reject, 'File', action, args); });
  }
  var dot = Uint8Array.from(atob(')") + kDotPng + R"('), function (c) { return c.charCodeAt(0); });
  call('getDirectory', [root, 'box', {create: true}])
    .then(function () { return call('getFile', [root + 'box', 'a.txt', {create: true}]); })
    .then(function () { return call('write', [root + 'box/a.txt', 'héllo', 0]); })
    .then(function (written) { report(['written', written]); return call('readEntries', [root + 'box']); })
    .then(function (entries) { report(['entries', entries.map(function (e) { return e.name; })]);
                               return call('readAsText', [root + 'box/a.txt', 'UTF-8', 0, -1]); })
    .then(function (text) { report(['text', text]); return call('readAsDataURL', [root + 'box/a.txt', 0, 1]); })
    .then(function (url) { report(['dataURL', url]); return call('readAsArrayBuffer', [root + 'box/a.txt', 1, 3]); })
    .then(function (buffer) { report(['bytes', Array.from(new Uint8Array(buffer))]);
                              return call('copyTo', [root + 'box/a.txt', root, 'b.txt']); })
    .then(function (entry) { report(['copied', entry.fullPath]); return call('moveTo', [root + 'b.txt', root + 'box', 'c.txt']); })
    .then(function (entry) { report(['moved', entry.fullPath]); return call('removeRecursively', [root + 'box']); })
    .then(function () { return call('getFile', [root + 'box', 'a.txt', {}]).then(null, function (code) { report(['gone', code]); }); })
    .then(function () { return call('write', [root + 'dot.png', dot.buffer, 0]); })
    .then(function () {
      var img = new Image();
      img.onload = function () { report(['image', img.naturalWidth, img.naturalHeight]); done(); };
      img.onerror = function () { report(['image failed']); done(); };
      img.src = root + 'dot.png';
    })
    .catch(function (e) { report(['failed', e]); done(); });)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), (std::vector<std::string>{
                             R"(["written",6])", R"(["entries",["a.txt"]])", R"(["text","héllo"])",
                             R"(["dataURL","data:text/plain;base64,aA=="])", R"(["bytes",[195,169]])",
                             R"(["copied","/b.txt"])", R"(["moved","/box/c.txt"])", R"(["gone",1])", R"(["image",1,1])"}));
}

}  // namespace
}  // namespace pallad::test
