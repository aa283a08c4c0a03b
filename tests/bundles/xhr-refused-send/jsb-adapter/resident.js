// The resident-size check of bundles that make and drop objects
// (`require('jsb-adapter/resident.js')`; needs the test hooks):
// - resident.early(): notes the resident size once the first 10 % is done.
// - resident.checkAndFinish(mostMiB): logs both sizes, checks that the size
//   moved by at most mostMiB since early(), finishes the test and closes.
(function () {
    var earlyKiB = 0;
    window.resident = {
        early: function () { earlyKiB = __testResidentKiB(); },
        checkAndFinish: function (mostMiB) {
            var kiB = __testResidentKiB();
            log('resident ' + (earlyKiB / 1024).toFixed(1) + ' MiB at 10 %, ' + (kiB / 1024).toFixed(1) +
                ' MiB at the end');
            test.check(Math.abs(kiB - earlyKiB) <= mostMiB * 1024, 'the resident size moved by ' +
                       ((kiB - earlyKiB) / 1024).toFixed(1) + ' MiB after 10 %, at most ' + mostMiB);
            test.finish();
            close();
        }
    };
})();
