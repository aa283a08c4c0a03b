// The test harness every test bundle runs first: checks count into
// "N passed, N failed", printed by test.finish(). A failure throws from
// finish, so the runtime reports a script exception and exits non-zero.
(function () {
    var passed = 0;
    var failed = 0;
    var finished = false;

    function show(v) {
        return typeof v === 'string' ? JSON.stringify(v) : JSON.stringify(v);
    }

    window.test = {
        check: function (condition, what) {
            if (condition) {
                passed++;
            } else {
                failed++;
                log('FAIL: ' + what);
            }
        },
        equal: function (actual, expected, what) {
            var a = show(actual), e = show(expected);
            test.check(a === e, what + ': got ' + a + ', expected ' + e);
        },
        finish: function () {
            if (finished) return;
            finished = true;
            log(passed + ' passed, ' + failed + ' failed');
            if (failed > 0) throw new Error(failed + ' failed');
        }
    };
})();

// Native code keeps script children through these (retainChild).
require('jsb-adapter/native-ref.js');
