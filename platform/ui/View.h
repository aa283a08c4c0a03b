#pragma once
// A node of the retained view tree: a rectangle in its superview's coordinates
// with alpha, hidden, background colour, corner radius, clipping and subviews
// (the last one on top). Views are owned through shared_ptr by their
// superview; the superview link is weak.
//
// Threads: main thread only.

#include "platform/ui/Geometry.h"
#include "platform/ui/RgbaImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace platform::ui {

class GestureRecognizer;
class ViewController;
class Window;
enum class Key; // TextInputView.h

class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create(Rect frame = {});
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. bounds() is (bounds origin, frame size): subviews are placed
    // in bounds coordinates, so moving the origin scrolls them (scroll views).
    Rect frame() const { return frame_; }
    void setFrame(Rect frame); // animatable
    Rect bounds() const { return {boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height}; }
    Point boundsOrigin() const { return boundsOrigin_; }
    void setBoundsOrigin(Point origin);
    Point center() const { return frame_.center(); }
    void setCenter(Point center); // keeps the size

    // A transform drawn about the anchor point (a fraction of the size; the
    // centre by default). The frame stays the untransformed rectangle.
    AffineTransform transform() const { return transform_; }
    void setTransform(AffineTransform transform); // animatable
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point anchor);

    // Appearance.
    double alpha() const { return alpha_; } // the value shown now, also mid-animation
    void setAlpha(double alpha);            // animatable; clamped to 0..1
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    // Whether the view says it fills its bounds with opaque pixels (true by
    // default, as views say); the SDK's top-window rule asks it.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // A border drawn inside the bounds, over the content and the subviews.
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color);

    // A view whose content is the game frame drawn by GL (the GL view): the
    // renderer shows the frame there, with this view's alpha, under its subviews.
    bool hostsGameFrame() const { return hostsGameFrame_; }
    void setHostsGameFrame(bool hosts);

    // A view that brings pixels of its own (a video frame, a web page): the
    // compositor draws them as a texture at the view's frame, uploaded again
    // only when `generation` changes; the view layer's drawing leaves that
    // rectangle to them (subviews still draw over it). Null: none.
    struct PixelSource {
        RgbaImage pixels; // straight alpha
        uint64_t generation = 0;
        bool opaque = false; // every alpha is 255: uploaded as is, without premultiplying
        // Pixels held elsewhere (a decoder's buffer, kept by `owner`), tightly
        // packed at pixels.width x pixels.height; pixels.pixels is then empty.
        const uint8_t* external = nullptr;
        std::shared_ptr<const void> owner;
        const uint8_t* bytes() const { return external ? external : pixels.pixels.data(); }
    };
    virtual std::shared_ptr<const PixelSource> pixelSource() const { return nullptr; }

    // Identity for lookups and tests.
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Tree. Adding a view that has a superview moves it (and puts it on top).
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    // This view or the first descendant (depth first) with the tag; null if none.
    std::shared_ptr<View> viewWithTag(int tag);
    // The window at the root of this view's tree, or null.
    std::shared_ptr<Window> window();
    bool isDescendantOf(const View& ancestor) const;

    // Coordinates: from this view's bounds to the root's, and back.
    Point convertToRoot(Point point) const;
    Point convertFromRoot(Point point) const;
    // A point of the superview's bounds in this view's bounds (transform included).
    Point convertFromSuperview(Point point) const;
    // A point of this view's bounds in the screen's points, and back.
    Point convertToScreen(Point point) const;
    Point convertFromScreen(Point point) const;

    // Touch: hit testing skips hidden views, views with alpha < 0.01 and views
    // with user interaction off (and their subviews); the top-most subview wins.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    virtual bool pointInside(Point point) const; // point in bounds coordinates
    std::shared_ptr<View> hitTest(Point point);  // point in bounds coordinates
    // A tap that ended on this view. The default runs the tap handler and
    // reports whether there was one; the driver passes unhandled taps upwards.
    using TapHandler = std::function<void()>;
    void setTapHandler(TapHandler handler) { tapHandler_ = std::move(handler); }
    virtual bool handleTap();
    // A control: presses on it (or on a subview that is not a control) go to
    // it rather than to the game view below. Views with a tap handler are.
    virtual bool acceptsPresses() const { return bool(tapHandler_); }
    // A press on this control with its point in bounds coordinates, before
    // any tap it makes: for controls that need where (a web page). The
    // press routing and the test driver's taps call it; by default nothing.
    enum class PressPhase { Began, Moved, Ended, Cancelled };
    virtual void handlePress(PressPhase, Point) {}
    // The keyboard for a view that is not a text control (a web page): the
    // keyboard model hands it committed text and keys while it holds the
    // key focus (Keyboard::focusView) and no text control is first responder.
    virtual void handleTextInput(const std::string&) {}
    virtual void handleKeyPress(Key) {}

    // The responder chain for touches that no control or gesture took: a
    // view passes them to its controller when it is that controller's root
    // view, else to its superview; a controller passes them to its view's
    // superview. Overrides that handle the touch do not call the base.
    // The point is in screen points.
    virtual void touchesBegan(Point screenPoint);
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }

    // Gesture recognizers see the presses on this view and its subviews
    // before the controls do (GestureRecognizer.h).
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // The text this view shows (labels, buttons), for finding views by text.
    virtual std::string displayedText() const { return {}; }

    // Drawing: the renderer has already moved to the view's origin, applied
    // its alpha and clip and filled the background; this draws the content.
    virtual void drawContent(cairo_t* cr) const;
    // Whether drawContent draws anything now (views that only group others do
    // not): the compositor draws again only where views draw.
    virtual bool hasContent() const { return false; }

    // Whole subtree: every alpha/frame animation of these views is cancelled.
    void cancelAnimations();

    // Something this view draws has changed. Views call it from their setters;
    // the view layer's drawing counts these to know when to draw again.
    void setNeedsDisplay();
    // Grows at every change of any view's drawing (any thread may read it).
    static uint64_t displayGeneration();

protected:
    // Called when the view joins or leaves a window tree (for example to
    // start or stop ticking).
    virtual void didMoveToWindow() {}

private:
    friend class Animation;
    friend class ViewController;
    void setAlphaNow(double alpha) {
        alpha_ = alpha;
        setNeedsDisplay();
    }
    void setFrameNow(Rect frame) {
        frame_ = frame;
        setNeedsDisplay();
    }
    void setTransformNow(AffineTransform transform) {
        transform_ = transform;
        setNeedsDisplay();
    }
    void setBoundsOriginNow(Point origin) {
        boundsOrigin_ = origin;
        setNeedsDisplay();
        boundsOriginChanged();
    }

protected:
    // After the bounds origin moved (scroll views follow their offset).
    virtual void boundsOriginChanged() {}

private:
    void notifyMovedToWindow();

    Rect frame_;
    double alpha_ = 1;
    bool hidden_ = false;
    Color backgroundColor_ = Color::clear();
    double cornerRadius_ = 0;
    bool clipsToBounds_ = false;
    bool opaque_ = true;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    Point boundsOrigin_;
    Point anchorPoint_{0.5, 0.5};
    AffineTransform transform_;
    bool hostsGameFrame_ = false;
    int tag_ = 0;
    std::string name_;
    bool userInteractionEnabled_ = true;
    TapHandler tapHandler_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<View> superview_;
    std::weak_ptr<ViewController> controller_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

} // namespace platform::ui
