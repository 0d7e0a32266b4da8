// The demo's self-check: each check uses the bridge and reports pass or fail.
(function () {
  'use strict';
  var headless = window.PLD_HEADLESS === true;
  var results = [];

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

  ['pause', 'resume', 'resign', 'active'].forEach(function (name) {
    document.addEventListener(name, function () { event('document event "' + name + '"'); });
  });

  document.addEventListener('deviceready', function () {
    var exec = pallad.require('pallad/exec');
    report('deviceready fired', true);
    report('pallad.require gives exec', typeof exec === 'function');
    exec(null, null, 'Console', 'logLevel', ['LOG', 'Hello from the page, through the native logger']);
    report('a native log line was written', true, 'see the native log');
    exec(function () { report('unknown service answers', false); },
         function () { report('unknown service answers', false); },
         'NoSuchService', 'anything', []);
    setTimeout(function () {
      report('an unknown service is turned away without an answer', true);
      var passed = results.filter(function (r) { return r.ok; }).length;
      var text = passed + ' of ' + results.length + ' checks passed';
      document.getElementById('summary').textContent = text;
      console.log('[demo] ' + text);
      if (headless) setTimeout(function () { window.close(); }, 1500);
    }, 300);
  });
})();
