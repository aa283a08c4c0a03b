#pragma once
// Script classes of the canvas: jsb.CanvasGradient and
// jsb.CanvasRenderingContext2D, the context's accessors and buffer callback,
// and jsb.loadFont. The engine-classes registrations call the first three
// functions through weak references, so that module needs none of this one.

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/canvas/CanvasRenderingContext2D.h"

namespace se {
class Class;
class Object;
}

extern se::Class* jsb_engine_CanvasGradient_class;
extern se::Object* jsb_engine_CanvasGradient_proto;
extern se::Class* jsb_engine_CanvasRenderingContext2D_class;
extern se::Object* jsb_engine_CanvasRenderingContext2D_proto;

bool js_register_engine_CanvasGradient(se::Object* ns);
bool js_register_engine_CanvasRenderingContext2D(se::Object* ns);
// The eleven accessors and "_setCanvasBufferUpdatedCallback" on the context's prototype.
bool jsb_register_canvas_accessors(se::Object* global);
bool register_font_loader(se::Object* global);

namespace jsb {

// The context a script constructor makes: the native context with what its
// script object's callback needs.
struct ScriptCanvas : engine::CanvasRenderingContext2D {
    using engine::CanvasRenderingContext2D::CanvasRenderingContext2D;
    ScriptOwnerLife life;
    ScriptCallback bufferCallback;
    // Counts the growth of the pixels (4 bytes each) and the backend's own
    // objects past the most this canvas held as native memory for the
    // collector, so dropped canvases are collected by what they hold.
    void noteStorage();
    uint64_t storageNoted = 0;
    // Says what it counted was freed (its pixels go with it).
    ~ScriptCanvas();
};

} // namespace jsb
