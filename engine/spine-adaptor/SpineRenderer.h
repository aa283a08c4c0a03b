#pragma once
// The skeleton node: loads skeleton data (JSON or binary) with an atlas,
// owns the skeleton, and from the middleware manager's update renders its
// pose into the shared buffers with its material record (and, when asked,
// the debug array). Main thread only.

#include "engine/foundation/MathTypes.h"
#include "engine/foundation/Ref.h"
#include "engine/middleware/IOTypedArray.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/spine-adaptor/AttachmentVertices.h"
#include "engine/spine-adaptor/EngineAttachmentLoader.h"
#include "engine/spine-runtime/Spine.h"

#include <functional>
#include <string>
#include <vector>

namespace se {
class Object;
}

namespace spine {

class SpineRenderer : public engine::middleware::IMiddleware, public engine::Ref {
public:
    static SpineRenderer* create();
    // Reads the atlas with no texture loader installed: such a skeleton
    // loads and draws nothing until its pages get textures.
    static SpineRenderer* createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                         float scale = 1);

    SpineRenderer();
    SpineRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SpineRenderer() override;

    void update(float dt) override;
    virtual void initialize();
    virtual AttachmentVertices* getRegionAttachmentVertices(spRegionAttachment* attachment) const;
    virtual AttachmentVertices* getMeshAttachmentVertices(spMeshAttachment* attachment) const;

    // Loads replace what the renderer held only when atlas and data both
    // read; a given atlas is taken over (disposed on failure too).
    bool initWithJsonFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale = 1);
    bool initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    bool initWithBinaryFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale = 1);
    bool initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);

    void onEnable();
    void onDisable();
    void beginSchedule();
    void stopSchedule();

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    spBone* findBone(const std::string& boneName) const;
    spSlot* findSlot(const std::string& slotName) const;
    bool setSkin(const char* skinName);
    bool setSkin(const std::string& skinName);
    spAttachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    bool setAttachment(const std::string& slotName, const char* attachmentName);
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    spSkeleton* getSkeleton() const { return _skeleton; }

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    void setColor(engine::Color4B color) { _nodeColor = color; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    se::Object* getMaterialData() const;
    se::Object* getDebugData() const;

    // Test hook: runs inside update, after the time advance and before the
    // render (a load from there must be refused).
    void setUpdateHookForTesting(std::function<void(SpineRenderer*)> hook) { _updateHook = std::move(hook); }

    // True while update runs (and, in the animation node, while its state
    // updates, applies or calls listeners): loads are refused then.
    bool isBusy() const { return _busy; }

protected:
    // Called by a load that succeeded, right before the old skeleton, data,
    // atlas and loader are disposed: what refers to them goes first.
    virtual void onSkeletonReplacing() {}

    bool _ownsSkeletonData = true;
    spAtlas* _atlas = nullptr;
    EngineAttachmentLoader* _attachmentLoader = nullptr;
    // Scratch for one attachment's world positions; grows to the largest.
    std::vector<float> _worldVertices;
    // The bones' world transforms of the current render, 8 floats a bone
    // (m00 m10 m01 m11 worldX worldY 0 0), for the weighted meshes.
    std::vector<float> _boneMatrices;
    spSkeleton* _skeleton = nullptr;
    float _timeScale = 1;
    bool _paused = false;
    bool _debugSlots = false;
    bool _debugBones = false;
    engine::Color4B _nodeColor = engine::Color4B::WHITE;
    bool _premultipliedAlpha = false;
    engine::middleware::IOTypedArray* _materialBuffer = nullptr;
    engine::middleware::IOTypedArray* _debugBuffer = nullptr;
    bool _busy = false;

private:
    bool load(const std::string& skeletonDataFile, spAtlas* atlas, const std::string* atlasFile, float scale,
              bool binary);
    void disposeSkeleton();
    void render(engine::middleware::MiddlewareManager& manager);

    std::function<void(SpineRenderer*)> _updateHook;
};

} // namespace spine
