#pragma once
// The engine's armature proxy: renders its armature (child armatures inside
// it) into the middleware's shared buffers and its material record, with
// debug bones on request, and hands requested events to one callback.

#include <functional>
#include <map>
#include <string>

#include "engine/dragonbones-runtime/Armature.h"
#include "engine/foundation/MathTypes.h"
#include "engine/foundation/Ref.h"
#include "engine/middleware/IOTypedArray.h"
#include "engine/middleware/RenderData.h"

namespace dragonBones {

class CCArmatureDisplay : public engine::Ref, public IArmatureProxy {
public:
    // Autoreleased; null when allocation fails.
    static CCArmatureDisplay* create();

    CCArmatureDisplay();
    ~CCArmatureDisplay() override;

    void dbInit(Armature* armature) override;
    void dbClear() override;
    // Renders, only inside the manager's update and for a top armature.
    void dbUpdate() override;
    void dispose(bool disposeProxy = true) override;
    bool hasDBEventListener(const std::string& type) const override;
    void dispatchDBEvent(const std::string& type, EventObject* value) override;
    void addDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) override;
    void removeDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) override;
    Armature* getArmature() const override { return _armature; }
    // Null without armature.
    Animation* getAnimation() const override;

    void setDBEventCallback(const std::function<void(EventObject*)>& callback) { _dbEventCallback = callback; }
    void setColor(const engine::Color4B& color) { _nodeColor = color; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    void setDebugBonesEnabled(bool value) { _debugBonesEnabled = value; }
    engine::middleware::IOTypedArray* getMaterialData() const { return _materialBuffer; }
    engine::middleware::IOTypedArray* getDebugData() const { return _debugBuffer; }
    // A point of a child armature in its root display's space; unchanged
    // for a top armature or without armature.
    engine::Vec2 convertToRootSpace(const engine::Vec2& point) const;
    // This display without armature or for a top armature.
    CCArmatureDisplay* getRootDisplay();

private:
    void traverseArmature(Armature* armature, engine::middleware::MaterialWriter& writer);

    bool _debugBonesEnabled = false;
    Armature* _armature = nullptr;
    std::map<std::string, bool> _listenedEventTypes;
    engine::middleware::IOTypedArray* _materialBuffer = nullptr;
    engine::middleware::IOTypedArray* _debugBuffer = nullptr;
    engine::Color4B _nodeColor = engine::Color4B::WHITE;
    bool _premultipliedAlpha = false;
    std::function<void(EventObject*)> _dbEventCallback;
};

}  // namespace dragonBones
