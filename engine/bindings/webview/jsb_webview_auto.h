#pragma once
// The script class `jsb.WebView` over engine::WebView. Main thread only.

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* jsb_engine_WebView_class;

bool js_register_webview_WebView(se::Object* ns);
bool register_all_webview_auto(se::Object* global);
