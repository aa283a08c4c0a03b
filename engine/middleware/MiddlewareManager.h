#pragma once
// The per-frame driver of skeletal-animation rendering: owns the shared
// vertex and index buffers and their two GL buffers, and the registry of
// updaters, which it calls in ascending pointer order from `update`. After
// the updaters have rendered, overflowed buffers grow by 102400 bytes and
// both buffers are uploaded. Main thread only, with the GL context current.
//
// Registry rules beyond the plain ones: `addTimer` also withdraws a pending
// removal (a node freed during an update whose address a new node takes in
// the same frame is drawn); an updater's destructor withdraws it from every
// live manager, so a deleted updater is never called; `update` and
// `destroyInstance` called while an update runs return at once with a line.

#include "engine/middleware/IOBuffer.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <set>
#include <vector>

namespace engine::middleware {

class IMiddleware {
public:
    virtual ~IMiddleware();
    virtual void update(float dt) = 0;
};

class MiddlewareManager {
public:
    static constexpr size_t kInitialBufferBytes = 1024000;
    static constexpr size_t kGrowBytes = 102400;

    static MiddlewareManager* getInstance();
    // Unties the singleton's script object first, so calls through it report
    // "Invalid Native Object".
    static void destroyInstance();
    static bool hasInstance();

    MiddlewareManager();
    ~MiddlewareManager();
    MiddlewareManager(const MiddlewareManager&) = delete;
    MiddlewareManager& operator=(const MiddlewareManager&) = delete;

    void addTimer(IMiddleware* updater);
    void removeTimer(IMiddleware* updater);
    bool isRegistered(IMiddleware* updater) const;
    size_t registeredCount() const { return _updaters.size(); }

    void update(float dt);
    // Steps 1 to 6 of a frame without the upload (tests and benchmarks keep
    // the driver's allocations out of what they measure).
    void updateWithoutUpload(float dt);

    uint32_t getGLVBID() const { return _glVBID; }
    uint32_t getGLIBID() const { return _glIBID; }

    IOBuffer& getVB() { return _vb; }
    IOBuffer& getIB() { return _ib; }
    bool isUpdating() const { return _updating; }

    // Set by a renderer when a frame would address more vertices than 16-bit
    // indices reach; every node that renders after it in the frame draws
    // nothing. Cleared at the start of each frame; logged once per frame.
    bool isVertexLimitReached() const { return _vertexLimitReached; }
    void reachVertexLimit();

private:
    bool runUpdaters(float dt);
    void uploadBuffers();

    IOBuffer _vb;
    IOBuffer _ib;
    bool _updating = false;
    std::set<IMiddleware*> _updaters;
    std::vector<IMiddleware*> _removeList;
    GLuint _glIBID = 0;
    GLuint _glVBID = 0;
    bool _vertexLimitReached = false;
};

} // namespace engine::middleware
