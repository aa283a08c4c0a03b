// The device profile reaches the scripts: pixel size, platform, system
// version and the preferred language.
test.equal(window.innerWidth, 1024, 'width in pixels');
test.equal(window.innerHeight, 768, 'height in pixels');
test.equal(__getPlatform(), 5, 'a pad');
test.equal(__getOSVersion(), '9.3', 'system version');
test.equal(__getCurrentLanguageCode(), 'zh-Hans-CN', 'language code');
test.equal(__getCurrentLanguage(), 'zh', 'language');
test.finish();
