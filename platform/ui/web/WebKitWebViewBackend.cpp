#include "platform/ui/web/WebKitWebViewBackend.h"

#include "engine/foundation/Log.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/WebViewModule.h"

#include <EGL/egl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui::web {

namespace {

// Shows the page's last copied pixels; presses on it belong to the page.
class PageView final : public View {
public:
    std::shared_ptr<const PixelSource> pixelSource() const override { return source_; }
    bool acceptsPresses() const override { return true; }
    void handlePress(PressPhase phase, Point point) override {
        // A press on the page gives it the keyboard, as a click in a browser does.
        if (phase == PressPhase::Began) Keyboard::instance().focusView(shared_from_this());
        if (onPress) onPress(phase, point);
    }
    void handleTextInput(const std::string& text) override {
        if (onText) onText(text);
    }
    void handleKeyPress(Key key) override {
        if (onKey) onKey(key);
    }
    std::shared_ptr<const PixelSource> source_;
    std::function<void(PressPhase, Point)> onPress;
    std::function<void(const std::string&)> onText;
    std::function<void(Key)> onKey;
};

class WebKitBackend;

std::vector<WebKitBackend*>& liveBackends() {
    static auto* v = new std::vector<WebKitBackend*>();
    return *v;
}
uint64_t pumpTask = 0;

bool gtkReady() {
    static int state = -1;
    if (state < 0) {
        gtk_disable_setlocale(); // the process keeps its own locale
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        if (!state) engine::log("web view: no display, pages use the null back end and fail their loads");
    }
    return state == 1;
}

// Made by prepareWebViews, before the script engine: making it starts
// WebKit's shared runtime, which takes this thread as its main thread and
// binds the thread's run loop to the default GLib main context. Started
// from a script engine first, the run loop gets a private main context that
// nothing turns, and no page event ever arrives.
WebKitWebsiteDataManager* preparedData = nullptr;
bool started = false;

// One context for every page: nothing kept on disk, no proxy look-up, no
// cache that would prefetch.
WebKitWebContext* sharedContext() {
    static WebKitWebContext* context = nullptr;
    if (!context) {
        WebKitWebsiteDataManager* data = preparedData ? preparedData : webkit_website_data_manager_new_ephemeral();
        preparedData = nullptr;
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        webkit_website_data_manager_set_itp_enabled(data, FALSE);
        context = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        webkit_web_context_set_spell_checking_enabled(context, FALSE);
    }
    return context;
}

// GTK and WebKit may make a GL context of their own current: the frame's
// context is put back after every turn of theirs.
class KeepGlContext {
public:
    KeepGlContext()
        : display_(eglGetCurrentDisplay()), context_(eglGetCurrentContext()),
          draw_(eglGetCurrentSurface(EGL_DRAW)), read_(eglGetCurrentSurface(EGL_READ)) {}
    ~KeepGlContext() {
        if (display_ != EGL_NO_DISPLAY && eglGetCurrentContext() != context_)
            eglMakeCurrent(display_, draw_, read_, context_);
    }

private:
    EGLDisplay display_;
    EGLContext context_;
    EGLSurface draw_, read_;
};

int pixels(double points) { return std::max(1, int(points + 0.5)); }

bool isAbout(const std::string& uri) { return g_ascii_strncasecmp(uri.c_str(), "about:", 6) == 0; }

class WebKitBackend final : public WebViewBackend {
public:
    WebKitBackend() : alive_(std::make_shared<bool>(true)), view_(std::make_shared<PageView>()) {
        KeepGlContext keep;
        WebKitSettings* settings = webkit_settings_new();
        g_object_set(G_OBJECT(settings), "enable-dns-prefetching", FALSE,
                     "enable-page-cache", FALSE, "enable-developer-extras", FALSE, nullptr);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webView_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedContext(), "settings", settings, nullptr));
        g_object_unref(settings);
        window_ = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webView_));
        gtk_widget_set_size_request(window_, 1, 1);
        gtk_widget_show_all(window_);
        g_signal_connect(webView_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(webView_, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(webView_, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(webView_, "notify::uri", G_CALLBACK(onUriChanged), this);
        g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
        view_->setName("webview");
        view_->onPress = [this](View::PressPhase phase, Point point) { press(phase, point); };
        view_->onText = [this](const std::string& text) { typeText(text); };
        view_->onKey = [this](Key key) { pressKey(key); };
        liveBackends().push_back(this);
        if (!pumpTask) pumpTask = Application::instance().addTickTask(pumpWebViews);
    }

    ~WebKitBackend() override {
        *alive_ = false;
        view_->onPress = nullptr;
        view_->onText = nullptr;
        view_->onKey = nullptr;
        std::erase(liveBackends(), this);
        if (liveBackends().empty() && pumpTask) {
            Application::instance().removeTickTask(pumpTask);
            pumpTask = 0;
        }
        dropHeld();
        g_signal_handlers_disconnect_by_data(webView_, this);
        g_signal_handlers_disconnect_by_data(window_, this);
        webkit_web_view_stop_loading(webView_);
        gtk_widget_destroy(window_);
        view_->removeFromSuperview();
    }

    void setHidden(bool hidden) override { view_->setHidden(hidden); }
    Rect frame() const override { return view_->frame(); }
    void setFrame(Rect frame) override {
        view_->setFrame(frame);
        gtk_widget_set_size_request(window_, pixels(frame.width), pixels(frame.height));
        gtk_window_resize(GTK_WINDOW(window_), pixels(frame.width), pixels(frame.height));
        damaged_ = true;
    }
    bool hasSuperview() const override { return view_->superview() != nullptr; }
    void addToSuperview(const std::shared_ptr<View>& superview) override { superview->addSubview(view_); }
    void removeFromSuperview() override { view_->removeFromSuperview(); }

    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseUri) override {
        replacing();
        startHold();
        GBytes* data = g_bytes_new(bytes.data(), bytes.size());
        hand(baseUri.empty() ? "about:blank" : baseUri, [this, data, mimeType, encoding, baseUri] {
            webkit_web_view_load_bytes(webView_, data, mimeType.empty() ? nullptr : mimeType.c_str(),
                                       encoding.empty() ? nullptr : encoding.c_str(),
                                       baseUri.empty() ? nullptr : baseUri.c_str());
        }, [data] { g_bytes_unref(data); });
    }
    void loadHTML(const std::string& html, const std::string& baseUri) override {
        replacing();
        startHold();
        hand(baseUri.empty() ? "about:blank" : baseUri, [this, html, baseUri] {
            webkit_web_view_load_html(webView_, html.c_str(), baseUri.empty() ? nullptr : baseUri.c_str());
        });
    }
    void loadRequest(const std::string& url) override {
        replacing();
        startHold();
        hand(url, [this, url] { webkit_web_view_load_uri(webView_, url.c_str()); });
    }
    void loadRequest(const Request& request) override {
        // WebKitGTK loads a URI request with the method of GET only: the
        // headers go with it; the time-out is WebKit's own.
        replacing();
        startHold();
        WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
            for (const auto& line : request.headers) {
                size_t colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string name = line.substr(0, colon);
                size_t start = line.find_first_not_of(" \t", colon + 1);
                soup_message_headers_replace(headers, name.c_str(),
                                             start == std::string::npos ? "" : line.c_str() + start);
            }
        }
        hand(request.url, [this, uriRequest] { webkit_web_view_load_request(webView_, uriRequest); },
             [uriRequest] { g_object_unref(uriRequest); });
    }
    std::string title() const override {
        const char* text = webkit_web_view_get_title(webView_);
        return text ? text : "";
    }
    void clearCache() override {
        WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(sharedContext());
        webkit_website_data_manager_clear(
            data, WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0, nullptr,
            nullptr, nullptr);
    }
    void failLoad(const std::string& url) override {
        std::weak_ptr<bool> alive = alive_;
        RunLoop::main().post([this, alive, url] {
            if (auto flag = alive.lock(); flag && *flag && delegate_.didFail) delegate_.didFail(url);
        });
    }

    void stopLoading() override {
        handHeld();
        webkit_web_view_stop_loading(webView_);
    }
    void reload() override {
        handHeld();
        replacing();
        webkit_web_view_reload(webView_);
        noteAsked();
    }
    void goBack() override {
        handHeld();
        if (!webkit_web_view_can_go_back(webView_)) return;
        replacing();
        webkit_web_view_go_back(webView_);
        noteAsked();
    }
    void goForward() override {
        handHeld();
        if (!webkit_web_view_can_go_forward(webView_)) return;
        replacing();
        webkit_web_view_go_forward(webView_);
        noteAsked();
    }
    bool canGoBack() const override { return webkit_web_view_can_go_back(webView_); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(webView_); }
    void evaluateJS(const std::string& script) override {
        handHeld();
        webkit_web_view_evaluate_javascript(webView_, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    // Nothing to scale or bounce here; inline media is WebKit's default.
    void setScalesPageToFit(bool) override {}
    void setBounces(bool) override {}
    void setAllowsInlineMediaPlayback(bool) override {}

    // Copies the window into the view's pixels when it was damaged.
    void copyIfDamaged() {
        if (!damaged_) return;
        damaged_ = false;
        int width = gtk_widget_get_allocated_width(window_), height = gtk_widget_get_allocated_height(window_);
        if (width <= 0 || height <= 0) return;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(window_, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        auto source = std::make_shared<View::PixelSource>();
        source->pixels.width = width;
        source->pixels.height = height;
        source->pixels.pixels.resize(size_t(width) * height * 4);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        uint8_t* out = source->pixels.pixels.data();
        uint32_t alphas = 0xff; // every alpha anded: 255 when the page is opaque
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            for (int x = 0; x < width; ++x, out += 4) {
                uint32_t p = row[x]; // premultiplied ARGB in native order
                uint32_t a = p >> 24;
                alphas &= a;
                out[3] = uint8_t(a);
                if (a == 0xff) { // most of a page: no division, same values
                    out[0] = uint8_t(p >> 16);
                    out[1] = uint8_t(p >> 8);
                    out[2] = uint8_t(p);
                    continue;
                }
                auto unpremultiply = [a](uint32_t c) { return a ? uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0; };
                out[0] = unpremultiply((p >> 16) & 0xff);
                out[1] = unpremultiply((p >> 8) & 0xff);
                out[2] = unpremultiply(p & 0xff);
            }
        }
        cairo_surface_destroy(surface);
        source->opaque = alphas == 0xff; // drawn without blending
        source->generation = ++generation_;
        view_->source_ = std::move(source);
    }

private:
    // A press as the pointer's events on the page (the offscreen window is
    // sized in points, as the view).
    void press(View::PressPhase phase, Point point) {
        KeepGlContext keep;
        GtkWidget* widget = GTK_WIDGET(webView_);
        GdkWindow* window = gtk_widget_get_window(widget);
        if (!window) return;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
        auto send = [&](GdkEventType type) {
            GdkEvent* event = gdk_event_new(type);
            if (type == GDK_MOTION_NOTIFY) {
                event->motion.window = GDK_WINDOW(g_object_ref(window));
                event->motion.send_event = TRUE;
                event->motion.time = GDK_CURRENT_TIME;
                event->motion.x = event->motion.x_root = point.x;
                event->motion.y = event->motion.y_root = point.y;
                event->motion.state = phase == View::PressPhase::Moved ? GDK_BUTTON1_MASK : 0;
            } else {
                event->button.window = GDK_WINDOW(g_object_ref(window));
                event->button.send_event = TRUE;
                event->button.time = GDK_CURRENT_TIME;
                event->button.x = event->button.x_root = point.x;
                event->button.y = event->button.y_root = point.y;
                event->button.button = 1;
                event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
            }
            gdk_event_set_device(event, pointer);
            gtk_main_do_event(event);
            gdk_event_free(event);
        };
        switch (phase) {
        case View::PressPhase::Began:
            gtk_widget_grab_focus(widget);
            send(GDK_MOTION_NOTIFY);
            send(GDK_BUTTON_PRESS);
            break;
        case View::PressPhase::Moved: send(GDK_MOTION_NOTIFY); break;
        case View::PressPhase::Ended:
        case View::PressPhase::Cancelled: send(GDK_BUTTON_RELEASE); break;
        }
    }

    // Typed text as a key press and release per character (the page's input
    // method context commits the character of the key value).
    void typeText(const std::string& text) {
        gchar* valid = g_utf8_make_valid(text.c_str(), gssize(text.size()));
        for (const gchar* at = valid; *at; at = g_utf8_next_char(at)) {
            guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(at));
            sendKey(keyval, std::string(at, size_t(g_utf8_next_char(at) - at)));
        }
        g_free(valid);
    }

    void pressKey(Key key) {
        guint keyval = 0;
        switch (key) {
        case Key::Backspace: keyval = GDK_KEY_BackSpace; break;
        case Key::Delete: keyval = GDK_KEY_Delete; break;
        case Key::Left: keyval = GDK_KEY_Left; break;
        case Key::Right: keyval = GDK_KEY_Right; break;
        case Key::Home: keyval = GDK_KEY_Home; break;
        case Key::End: keyval = GDK_KEY_End; break;
        case Key::Return: keyval = GDK_KEY_Return; break;
        case Key::Escape: keyval = GDK_KEY_Escape; break;
        }
        sendKey(keyval, {});
    }

    // Key events go to the offscreen window, which hands them to its focus
    // widget, the page (focused by the press that gave the page the keyboard).
    void sendKey(guint keyval, const std::string& text) {
        KeepGlContext keep;
        GdkWindow* window = gtk_widget_get_window(window_);
        if (!window) return;
        GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window)));
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(window));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.keyval = keyval;
            event->key.string = g_strdup(text.c_str()); // freed with the event
            event->key.length = gint(text.size());
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyval,
                                                  &keys, &count) && count > 0)
                event->key.hardware_keycode = guint16(keys[0].keycode);
            g_free(keys);
            if (keyboard) gdk_event_set_device(event, keyboard);
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }

    // A view that has handed WebKit no load yet keeps the game's load until
    // the turn ends, and hands WebKit only the last one asked: in a view
    // whose web process is still starting, a load that replaced another in
    // the same turn now and then started and never committed (WebKit's, as
    // often before replaced loads failed). The replaced one fails as any
    // replaced load (replacing). Every later load goes to WebKit at once.
    void hand(const std::string& address, std::function<void()> load, std::function<void()> release = {}) {
        if (handedAny_) {
            load();
            if (release) release();
            noteAsked();
            return;
        }
        dropHeld();
        held_ = std::move(load);
        heldRelease_ = std::move(release);
        askedByGame_ = address; // as asked: WebKit has not written it yet
        std::weak_ptr<bool> alive = alive_;
        RunLoop::main().post([this, alive] {
            if (auto flag = alive.lock(); flag && *flag) handHeld();
        });
    }
    // The held load goes to WebKit now: the turn ended, or a call came that
    // WebKit must see after it (stop, reload, back, forward, a script).
    void handHeld() {
        if (!held_) return;
        handedAny_ = true;
        std::function<void()> load = std::move(held_);
        held_ = nullptr;
        load();
        dropHeld();
        noteAsked();
    }
    void dropHeld() {
        held_ = nullptr;
        if (heldRelease_) heldRelease_();
        heldRelease_ = nullptr;
    }

    void startHold() {
        if (!hold_) hold_.emplace();
    }
    void endHold() { hold_.reset(); }

    // A load the game asked for: the view's address is at once the one it
    // asks, as WebKit writes it, and the next load of the page is that one.
    void noteAsked() {
        const char* uri = webkit_web_view_get_uri(webView_);
        if (uri && *uri) askedByGame_ = uri;
    }

    // The page's load in progress has its address: said once.
    void started(const std::string& address) {
        startOwed_ = false;
        asked_ = address;
        inProgress_ = true;
        if (delegate_.didStart) delegate_.didStart(asked_);
    }

    // A load asked or started that has had no outcome yet, replaced by the
    // one asked now: it fails under its own address, from the main loop,
    // however soon it is replaced (WebKit says nothing of a load it drops
    // before it started, and cancels one after). WebKit's cancellation of
    // it is then no second failure.
    void replacing() {
        std::string replaced;
        if (!askedByGame_.empty()) {
            replaced = std::move(askedByGame_); // asked, never started: WebKit drops it
            askedByGame_.clear();
        } else if (inProgress_) {
            replaced = asked_;
        }
        inProgress_ = false;
        if (replaced.empty()) return;
        replaced_ = replaced;
        owedFailures_.push_back(replaced);
        std::weak_ptr<bool> alive = alive_;
        RunLoop::main().post([this, alive] {
            if (auto flag = alive.lock(); flag && *flag) payOwedFailures();
        });
    }

    // The failures of replaced loads, said before any event of the loads
    // that replaced them. False when the view went in a callback.
    bool payOwedFailures() {
        if (owedFailures_.empty()) return true;
        std::vector<std::string> owed;
        owed.swap(owedFailures_);
        std::weak_ptr<bool> alive = alive_;
        for (const std::string& url : owed) {
            if (delegate_.didFail) delegate_.didFail(url);
            if (auto flag = alive.lock(); !flag || !*flag) return false;
        }
        return true;
    }

    void reportFailure(const std::string& url) {
        inProgress_ = false;
        if (delegate_.didFail) delegate_.didFail(url);
    }

    static gboolean onDecidePolicy(WebKitWebView* webView, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        if (!self->payOwedFailures()) return TRUE; // the view went in the callback
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string url = uri ? uri : "";
        std::weak_ptr<bool> alive = self->alive_;
        NavigationAction navigation;
        navigation.url = url;
        navigation.userGesture = webkit_navigation_action_is_user_gesture(action);
        switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: navigation.type = NavigationType::LinkActivated; break;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: navigation.type = NavigationType::FormSubmitted; break;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: navigation.type = NavigationType::BackForward; break;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: navigation.type = NavigationType::Reload; break;
        default: navigation.type = NavigationType::Other; break;
        }
        bool allow = self->askShouldStart(navigation);
        if (auto flag = alive.lock(); !flag || !*flag) return TRUE; // the view went in the callback
        if (!allow) {
            // The game's load, refused: no load of it starts.
            if (url == self->askedByGame_) self->askedByGame_.clear();
            self->ignored_ = true;
            webkit_policy_decision_ignore(decision);
            if (!webkit_web_view_is_loading(webView)) self->endHold();
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // No second window: the page opens here.
            webkit_policy_decision_ignore(decision);
            webkit_web_view_load_uri(webView, url.c_str());
            self->noteAsked();
            return TRUE;
        }
        // Kept only for a load of the page that WebKit refuses before it
        // shows its address (below). The decision may be a frame's inside
        // the page: WebKit does not say whose it is.
        if (!webkit_navigation_action_is_redirect(action)) self->decided_ = url;
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        if (!self->payOwedFailures()) return; // the view went in the callback
        if (event == WEBKIT_LOAD_STARTED) {
            self->failed_ = false;
            self->ignored_ = false;
            self->startHold();
            // Only the page's own frame starts loads here; the decisions of
            // its frames say nothing of it. A load the game asked for has the
            // address asked (of two asked at once, the later). The page's own
            // navigation has the address the view takes for it, at once or
            // in the change that follows.
            if (!self->askedByGame_.empty()) {
                std::string address = std::move(self->askedByGame_);
                self->askedByGame_.clear();
                self->started(address);
            } else if (const char* uri = webkit_web_view_get_uri(webView); uri && *uri && self->committed_ != uri) {
                self->started(uri);
            } else {
                self->startOwed_ = true;
            }
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            // WebKit shows a blank page in place of a load it refuses (a port
            // it keeps closed) and reports no failure: that is the failure of
            // the address asked. A blank page asked for is a load like any
            // other.
            const char* uri = webkit_web_view_get_uri(webView);
            if (self->startOwed_) self->started(uri ? uri : "");
            self->committed_ = uri ? uri : "";
            self->decided_.clear();
            if (uri && isAbout(uri) && !isAbout(self->asked_)) {
                self->failed_ = true;
                self->reportFailure(self->asked_);
            }
        } else if (event == WEBKIT_LOAD_FINISHED) {
            self->endHold();
            if (self->startOwed_) {
                const char* uri = webkit_web_view_get_uri(webView);
                self->started(uri ? uri : "");
            }
            self->replaced_.clear();
            // A failure was reported already.
            if (self->failed_) return;
            self->inProgress_ = false;
            const char* uri = webkit_web_view_get_uri(webView);
            if (self->delegate_.didFinish) self->delegate_.didFinish(uri ? uri : "");
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        if (!self->payOwedFailures()) return TRUE; // the view went in the callback
        // The cancellation of a load replaced by the game's next: its
        // failure was said already (replacing), and the end of it WebKit
        // reports next is no finish.
        if (!self->replaced_.empty() && failingUri && self->replaced_ == failingUri &&
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            self->replaced_.clear();
            self->failed_ = true;
            return TRUE;
        }
        self->failed_ = true;
        self->endHold();
        if (self->startOwed_) self->started(failingUri ? failingUri : "");
        // Loads that our own ignore decision stopped are not failures; one
        // WebKit's policy stopped (an answer it would only download) is.
        bool ours = self->ignored_ &&
                    (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                     g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
        if (ours) self->inProgress_ = false;
        else self->reportFailure(failingUri ? failingUri : "");
        return TRUE; // no error page
    }

    // The view's address while the page's own navigation starts: the
    // address of that load. WebKit empties it for a load it refuses (and
    // shows a blank page in its place): that load's address is the last
    // navigation let through.
    static void onUriChanged(WebKitWebView* webView, GParamSpec*, gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        if (!self->startOwed_) return;
        const char* uri = webkit_web_view_get_uri(webView);
        if (uri && *uri && self->committed_ == uri) return; // the page shown, not the load
        self->started(uri && *uri ? std::string(uri) : self->decided_);
    }

    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<WebKitBackend*>(data)->damaged_ = true;
        return FALSE;
    }

    std::shared_ptr<bool> alive_;
    std::shared_ptr<PageView> view_;
    WebKitWebView* webView_ = nullptr;
    GtkWidget* window_ = nullptr;
    bool damaged_ = false;
    bool failed_ = false;
    bool ignored_ = false;
    std::string decided_;       // the address of the last navigation let through, of any frame
    std::string askedByGame_; // the address of the game's last load, until the page's next load starts
    std::string asked_;         // the address of the page's load in progress, as it started
    std::string committed_;     // the address of the page's last committed load
    bool startOwed_ = false;    // the page's load started, its address not yet known
    bool inProgress_ = false;   // the page's load started and has had no outcome yet
    std::string replaced_;      // the address of the load replaced last, until WebKit's cancellation of it
    std::vector<std::string> owedFailures_; // replaced loads whose failure is not said yet
    bool handedAny_ = false;             // WebKit was handed a load of this view
    std::function<void()> held_;         // the game's first load, until the turn ends
    std::function<void()> heldRelease_;  // frees what the held load holds
    uint64_t generation_ = 0;
    std::optional<RealTimeHold> hold_;
};

// Registers the back end at start-up: every program that links this module.
const bool registered = [] {
    WebViewBackend::setFactory([]() -> std::unique_ptr<WebViewBackend> { return makeWebKitWebViewBackend(); });
    registerWebViewModule({prepareWebViews, webViewsStarted});
    return true;
}();

} // namespace

void prepareWebViews() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return;
    // GTK and the web context wait for the first page view.
    if (!preparedData) preparedData = webkit_website_data_manager_new_ephemeral();
}

bool webViewsStarted() { return started; }

std::unique_ptr<WebViewBackend> makeWebKitWebViewBackend() {
    KeepGlContext keep;
    if (!gtkReady()) return nullptr;
    sharedContext();
    started = true;
    return std::make_unique<WebKitBackend>();
}

void pumpWebViews() {
    KeepGlContext keep;
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    std::vector<WebKitBackend*> live = liveBackends();
    for (WebKitBackend* backend : live)
        if (std::find(liveBackends().begin(), liveBackends().end(), backend) != liveBackends().end())
            backend->copyIfDamaged();
}

} // namespace platform::ui::web
