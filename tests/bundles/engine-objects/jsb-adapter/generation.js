// Bundles that restart the script engine count their generations in the
// writable path, which outlives a restart
// (`require('jsb-adapter/generation.js')`):
// - generation: this start's number, from 1; tag: 'generation N: '.
// - check(cond, what): test.check under the tag; once one fails,
//   generationBroken() holds, so the run can end in the generation that
//   saw it.
(function () {
    var files = jsb.FileUtils.getInstance();
    var counter = files.getWritablePath() + 'generation';
    var number = Number(files.getStringFromFile(counter) || '0') + 1;
    files.writeStringToFile(String(number), counter);
    log('generation ' + number + ' started');
    var broken = false;
    window.generation = number;
    window.tag = 'generation ' + number + ': ';
    window.check = function (condition, what) {
        test.check(condition, window.tag + what);
        if (!condition) broken = true;
    };
    window.generationBroken = function () { return broken; };
})();
