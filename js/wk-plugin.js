// The local-server engine injects this at the start of every page of the
// app, before the page's own scripts, and sets window.WEBVIEW_SERVER_URL to
// its origin ("vorel://localhost") right after it.
(function () {
  'use strict';
  var vorel = (window.Vorel = window.Vorel || {});

  function encodePath(path) {
    return path.split('/').map(encodeURIComponent).join('/');
  }

  // The origin's address of a local file, which the page can load: a file
  // URL or an absolute path becomes "<origin>/_app_file_<path>". Anything
  // else, and everything before the origin is known, comes back unchanged.
  vorel.convertFileSrc = function (url) {
    var origin = window.WEBVIEW_SERVER_URL;
    if (typeof url !== 'string' || typeof origin !== 'string') return url;
    var path;
    if (/^file:\/\//i.test(url)) {
      var rest = url.slice('file://'.length);
      var slash = rest.indexOf('/');
      if (slash < 0) return url;
      path = rest.slice(slash);  // a file URL's path is encoded already
    } else if (url.charAt(0) === '/' && url.charAt(1) !== '/') {
      path = encodePath(url);
    } else {
      return url;
    }
    return origin + '/_app_file_' + path;
  };
})();
