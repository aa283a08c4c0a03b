window.keepRatio = false;
require('video-screenshot.js');
