// The demo's self-check: each check uses the bridge or the native side and
// reports pass or fail, one after the other.
(function () {
  'use strict';
  var headless = window.PLD_HEADLESS === true;
  var results = [];
  var openedWith = [];

  function report(name, ok, detail) {
    results.push({ name: name, ok: ok });
    var item = document.createElement('li');
    item.className = ok ? 'pass' : 'fail';
    item.textContent = name + (detail ? ' — ' + detail : '');
    document.getElementById('checks').appendChild(item);
    console.log('[demo] ' + (ok ? 'PASS' : 'FAIL') + ' ' + name + (detail ? ': ' + detail : ''));
  }

  function event(text) {
    var item = document.createElement('li');
    item.textContent = new Date().toLocaleTimeString() + ' ' + text;
    document.getElementById('events').appendChild(item);
  }

  function wait(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  // Called by the native side with the URL the app was asked to open.
  window.handleOpenURL = function (url) {
    openedWith.push(url);
    document.getElementById('opened').textContent = url;
    event('opened with ' + url);
  };

  ['pause', 'resume', 'resign', 'active'].forEach(function (name) {
    document.addEventListener(name, function () { event('document event "' + name + '"'); });
  });

  var checks = [
    function bridge(exec) {
      report('pallad.require gives exec', typeof exec === 'function');
      exec(null, null, 'Console', 'logLevel', ['LOG', 'Hello from the page, through the native logger']);
      report('a native log line was written', true, 'see the native log');
    },
    function unknownService(exec) {
      var answered = false;
      exec(function () { answered = true; }, function () { answered = true; }, 'NoSuchService', 'anything', []);
      return wait(300).then(function () {
        report('an unknown service is turned away without an answer', !answered);
      });
    },
    function appScheme() {
      return fetch('about.json').then(function (r) { return r.json(); }).then(function (about) {
        report('files come through the app scheme', location.protocol === 'app:' && about.servedBy === 'the app scheme',
               location.origin);
      });
    },
    function navigationPolicy() {
      var before = location.href;
      location.href = 'https://elsewhere.invalid/';  // not in allow-navigation
      return wait(500).then(function () {
        report('a navigation outside the allow list is refused', location.href === before);
      });
    },
    function launchScreen(exec) {
      exec(null, null, 'LaunchScreen', 'show', []);
      return wait(400).then(function () {
        exec(null, null, 'LaunchScreen', 'hide', []);
        return wait(400);
      }).then(function () { report('the launch screen was shown and hidden again', true); });
    },
    function httpRequest(exec) {
      // The demo has no network: a host that cannot exist shows the plugin's
      // failure record. Arguments: URL, headers, timeout, request timeout,
      // follow redirects, response type, request id.
      return new Promise(function (resolve) {
        exec(function (record) { resolve({ ok: true, record: record }); },
             function (record) { resolve({ ok: false, record: record }); },
             'PalladHttpPlugin', 'get', ['https://api.pallad.invalid/hello', { Accept: 'text/plain' }, 0, 10, true, 'text', 'demo-1']);
      }).then(function (answer) {
        var record = answer.record || {};
        report('a native HTTP request for an unknown host fails with status -3', !answer.ok && record.status === -3,
               record.error);
        return new Promise(function (resolve) {
          exec(resolve, resolve, 'PalladHttpPlugin', 'abort', ['demo-1']);
        });
      }).then(function (answer) {
        report('aborting a request that has ended finds nothing to abort', answer && answer.aborted === false);
      });
    },
    function filePlugin(exec) {
      function call(action, args) {
        return new Promise(function (resolve, reject) { exec(resolve, reject, 'File', action, args); });
      }
      var root = 'pldfile://localhost/persistent/';
      var note = 'Written by the demo at ' + new Date().toISOString();
      return call('getDirectory', [root, 'demo', { create: true }])
        .then(function () { return call('write', [root + 'demo/note.txt', note, 0]); })
        .then(function () { return call('readAsText', [root + 'demo/note.txt', 'UTF-8', 0, -1]); })
        .then(function (text) {
          report('a file written through the file plugin reads back the same', text === note);
          return call('readEntries', [root + 'demo']);
        })
        .then(function (entries) {
          var listed = entries.filter(function (entry) { return entry.name === 'note.txt'; })[0];
          report('the folder lists the file', !!listed, listed && listed.nativeURL);
          // A one-pixel picture, written as bytes and shown through its URL.
          var dot = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='),
                                    function (c) { return c.charCodeAt(0); });
          return call('write', [root + 'demo/dot.png', dot.buffer, 0]);
        })
        .then(function () {
          return new Promise(function (resolve) {
            var img = document.createElement('img');
            img.onload = function () { resolve(img.naturalWidth === 1); };
            img.onerror = function () { resolve(false); };
            img.className = 'dot';
            img.src = root + 'demo/dot.png';
            document.body.appendChild(img);
          });
        })
        .then(function (shown) { report('the page shows a picture it wrote through its pldfile URL', shown); });
    },
    function foreignFrame(exec) {
      // A sandboxed frame has an origin of its own, so the bridge refuses its
      // messages (the native log names it): the file it asks to write must
      // not appear.
      var file = 'pldfile://localhost/persistent/demo/from-a-frame.txt';
      return new Promise(function (resolve) {
        addEventListener('message', function tried(event) {
          if (event.data !== 'tried') return;
          removeEventListener('message', tried);
          resolve();
        });
        var frame = document.createElement('iframe');
        frame.setAttribute('sandbox', 'allow-scripts');
        frame.hidden = true;
        frame.src = 'sandboxed-frame.html';
        document.body.appendChild(frame);
      }).then(function () { return wait(300); }).then(function () {
        return new Promise(function (resolve) {
          exec(function () { resolve(true); }, function () { resolve(false); },
               'File', 'readAsText', [file, 'UTF-8', 0, -1]);
        });
      }).then(function (written) {
        report('a frame of another origin is refused the bridge', !written, 'its file write never happened');
      });
    },
    function openURL() {
      if (!headless) return;
      // `make demo` starts the app with --open-url.
      return wait(200).then(function () {
        report('the URL the app was opened with reached the page', openedWith.length === 1, openedWith[0]);
      });
    },
    function download(exec) {
      // `make demo` serves examples/demo/downloads on loopback and names the
      // server in the URL the app is opened with.
      var files = openedWith.length ? new URL(openedWith[0]).searchParams.get('files') : null;
      if (!files) return;
      function call(service, action, args) {
        return new Promise(function (resolve, reject) { exec(resolve, reject, service, action, args); });
      }
      return call('File', 'requestAllPaths', [])
        .then(function (paths) {
          return call('PalladHttpPlugin', 'downloadFile', [files + 'picture.svg', {}, paths.documentsDirectory + 'downloads/picture.svg',
                                                           0, 10, true, 'demo-download']);
        }, function (e) { throw new Error('no paths: ' + JSON.stringify(e)); })
        .then(function (record) {
          var file = record.file;
          report('a download is saved and described as a file', record.status === 200 && !!file && file.isFile, file && file.fullPath);
          return new Promise(function (resolve) {
            var img = document.getElementById('picture');
            img.onload = function () { resolve(img.naturalWidth > 0); };
            img.onerror = function () { resolve(false); };
            img.src = 'pldfile://localhost/' + file.filesystemName + file.fullPath;
            document.getElementById('downloaded').hidden = false;
          });
        }, function (record) { throw new Error('the download failed: ' + JSON.stringify(record)); })
        .then(function (shown) { report('the page shows the picture it downloaded', shown); });
    },
  ];

  document.addEventListener('deviceready', function () {
    var exec = pallad.require('pallad/exec');
    report('deviceready fired', true);
    document.getElementById('summary').textContent = 'Running the checks\u2026';
    checks.reduce(function (done, check) {
      return done.then(function () { return check(exec); }).catch(function (e) { report(check.name, false, String(e)); });
    }, Promise.resolve()).then(function () {
      var passed = results.filter(function (r) { return r.ok; }).length;
      var text = passed + ' of ' + results.length + ' checks passed';
      document.getElementById('summary').textContent = text;
      console.log('[demo] ' + text);
      if (headless) setTimeout(function () { window.close(); }, 1500);
    });
  });
})();
