window.keepRatio = true;
require('video-screenshot.js');
