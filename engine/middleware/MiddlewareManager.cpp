/*
 * Runs the registered updaters once per frame, lets them fill one shared vertex and one shared
 * index buffer, and uploads the result to GL. A frame resets both buffers, visits the updaters,
 * applies the removals queued meanwhile, enlarges a buffer that overflowed and then uploads. The
 * _updating flag guards this: while it is set, removals wait and a nested update or a
 * destroyInstance is refused.
 */
#include "engine/middleware/MiddlewareManager.h"

#include "engine/foundation/Log.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/RawBuffers.h"

#include <algorithm>
#include <set>

namespace engine::middleware {

namespace {

MiddlewareManager* s_instance = nullptr;

// Every manager alive (the singleton and those scripts construct), so that
// an updater's destructor can withdraw itself from each.
std::set<MiddlewareManager*>& liveManagers() {
    // Allocated and never deleted, so managers and updaters destroyed during static destruction at
    // exit can still reach it.
    static auto* managers = new std::set<MiddlewareManager*>();
    return *managers;
}

} // namespace

IMiddleware::~IMiddleware() {
    // During an update this only queues the removal. The running loop then finds the pointer in
    // the remove list and skips it, so a destroyed updater is compared but not called.
    for (MiddlewareManager* manager : liveManagers()) {
        manager->removeTimer(this);
    }
}

MiddlewareManager* MiddlewareManager::getInstance() {
    if (!s_instance) {
        s_instance = new MiddlewareManager();
    }
    return s_instance;
}

void MiddlewareManager::destroyInstance() {
    if (!s_instance) {
        return;
    }
    // The update loop is still using this manager's members further up the stack, so deleting it
    // here would leave the loop on freed memory.
    if (s_instance->_updating) {
        engine::log("Middleware: destroyInstance during update ignored");
        return;
    }
    auto it = se::NativePtrToSeObjectMap::find(s_instance);
    if (it != se::NativePtrToSeObjectMap::end()) {
        se::Object* handle = it->second;
        // The finalizer finds no pointer and drops nothing: the script
        // object's reference goes now.
        handle->clearPrivateData(true);
        handle->dropReference();
    }
    delete s_instance;
    s_instance = nullptr;
}

bool MiddlewareManager::hasInstance() { return s_instance != nullptr; }

MiddlewareManager::MiddlewareManager() : _vb(kInitialBufferBytes), _ib(kInitialBufferBytes) {
    // Needs a current GL context, as the destructor does.
    glGenBuffers(1, &_glIBID);
    glGenBuffers(1, &_glVBID);
    // Scripts bind these by number in batched commands.
    webglRegisterRawBuffer(_glIBID);
    webglRegisterRawBuffer(_glVBID);
    liveManagers().insert(this);
}

MiddlewareManager::~MiddlewareManager() {
    liveManagers().erase(this);
    if (_glIBID != 0) {
        // Unregistered before the delete, because GL may hand a freed buffer name out again.
        webglUnregisterRawBuffer(_glIBID);
        glStateCacheDeleteBuffers(1, &_glIBID);
        _glIBID = 0;
    }
    if (_glVBID != 0) {
        webglUnregisterRawBuffer(_glVBID);
        glStateCacheDeleteBuffers(1, &_glVBID);
        _glVBID = 0;
    }
}

void MiddlewareManager::addTimer(IMiddleware* updater) {
    if (!updater) {
        return;
    }
    _updaters.insert(updater);
    // Adding cancels a removal queued earlier in the same update. Without this, an updater removed
    // and added again would be erased when the visit ends.
    _removeList.erase(std::remove(_removeList.begin(), _removeList.end(), updater), _removeList.end());
}

void MiddlewareManager::removeTimer(IMiddleware* updater) {
    if (_updating) {
        _removeList.push_back(updater);
    } else {
        _updaters.erase(updater);
    }
}

bool MiddlewareManager::isRegistered(IMiddleware* updater) const { return _updaters.count(updater) != 0; }

void MiddlewareManager::reachVertexLimit() {
    // Logs once per frame at most, since the flag stays set until the next update clears it.
    if (!_vertexLimitReached) {
        engine::log("Middleware: more than 65536 vertices in one frame, node not drawn");
    }
    _vertexLimitReached = true;
}

bool MiddlewareManager::runUpdaters(float dt) {
    if (_updating) {
        engine::log("Middleware: update called during update ignored");
        return false;
    }
    // Only the positions go back to 0. The capacity reached in earlier frames is kept, so a steady
    // scene stops allocating.
    _vb.reset();
    _ib.reset();
    _vertexLimitReached = false;
    _updating = true;
    // Entries are erased only after the visit, so the iterator stays valid
    // while updaters add others.
    for (auto it = _updaters.begin(); it != _updaters.end(); ++it) {
        IMiddleware* updater = *it;
        if (std::find(_removeList.begin(), _removeList.end(), updater) != _removeList.end()) {
            continue;
        }
        updater->update(dt);
    }
    _updating = false;
    for (IMiddleware* updater : _removeList) {
        _updaters.erase(updater);
    }
    _removeList.clear();
    // Growth helps the next frame, as nodes that met the overflow have already recorded zero
    // segments. The old bytes are copied because the upload still needs what was written this
    // frame. A resize that succeeds also clears the flag.
    if (_vb.isOutRange()) {
        _vb.resize(_vb.getCapacity() + kGrowBytes, true);
    }
    if (_ib.isOutRange()) {
        _ib.resize(_ib.getCapacity() + kGrowBytes, true);
    }
    return true;
}

void MiddlewareManager::update(float dt) {
    if (runUpdaters(dt)) {
        uploadBuffers();
    }
}

// Leaves the GL buffers with their previous contents.
void MiddlewareManager::updateWithoutUpload(float dt) { runUpdaters(dt); }

void MiddlewareManager::uploadBuffers() {
    if (_glVBID == 0) {
        engine::log("Vertex buffer is destroyed");
    } else if (_vb.length() > 0) {
        glStateCacheBindBuffer(GL_ARRAY_BUFFER, _glVBID);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_vb.length()), _vb.getBuffer(), GL_DYNAMIC_DRAW);
        // The WebGL draw checks read the new size from GL.
        glStateCacheForgetBufferSize(_glVBID);
        glStateCacheBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    if (_glIBID == 0) {
        engine::log("Index buffer is destroyed");
    } else if (_ib.length() > 0) {
        // The index binding is put back afterwards, unlike the vertex one, which is set to 0. In
        // GL it is part of the bound vertex array object, so a changed binding would stay in that
        // object and redirect its later draws.
        GLint previous = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &previous);
        glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _glIBID);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(_ib.length()), _ib.getBuffer(), GL_STATIC_DRAW);
        glStateCacheForgetBufferSize(_glIBID);
        // drawElements checks its indices against this copy.
        webglIndexShadowBufferData(GL_ELEMENT_ARRAY_BUFFER, _glIBID, _ib.getBuffer(), int64_t(_ib.length()));
        glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(previous));
    }
}

} // namespace engine::middleware
