/*
 * Draws an armature and the child armatures inside it into the middleware's shared vertex and
 * index buffers, and passes requested events to one callback. On dbUpdate the display opens a
 * writer on its own material buffer, and traverseArmature walks the slots in their order, going
 * down into child armatures with the same writer, colour and alpha mode. Region quads take a short
 * path through writeQuad, while other shapes are transformed vertex by vertex. The armature is
 * held as a plain pointer: dispose tears it down, and dbClear forgets it and gives back the
 * proxy's reference.
 */
#include "engine/dragonbones-adaptor/CCArmatureDisplay.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/dragonbones-adaptor/CCSlot.h"
#include "engine/dragonbones-adaptor/CCTextureAtlasData.h"
#include "engine/foundation/Log.h"
#include "engine/middleware/MiddlewareManager.h"

namespace dragonBones {

using engine::middleware::MiddlewareManager;

// The new display belongs to the autorelease pool, so a caller that keeps it must retain it, as
// CCFactory does for the proxy and for the event manager.
CCArmatureDisplay* CCArmatureDisplay::create() {
    auto* display = new (std::nothrow) CCArmatureDisplay();
    if (display) {
        display->autorelease();
    }
    return display;
}

CCArmatureDisplay::CCArmatureDisplay() : _materialBuffer(engine::middleware::createMaterialArray()) {}

// The armature goes first, while both buffers still exist. The debug buffer may still be null
// here, since dbUpdate makes it on first need, and deleting null does nothing.
CCArmatureDisplay::~CCArmatureDisplay() {
    dispose(true);
    delete _materialBuffer;
    delete _debugBuffer;
}

void CCArmatureDisplay::dbInit(Armature* armature) { _armature = armature; }

// The release may delete this display, so it has to stay the last statement. With the pointer
// already cleared, the destructor's dispose finds nothing to tear down.
void CCArmatureDisplay::dbClear() {
    _armature = nullptr;
    release();
}

// The member is cleared before the armature is disposed, so a call that comes back here during the
// teardown finds null and does not dispose a second time. The flag is ignored.
void CCArmatureDisplay::dispose(bool) {
    if (_armature) {
        Armature* armature = _armature;
        _armature = nullptr;
        armature->dispose();
    }
}

Animation* CCArmatureDisplay::getAnimation() const { return _armature ? _armature->getAnimation() : nullptr; }

bool CCArmatureDisplay::hasDBEventListener(const std::string& type) const {
    return _listenedEventTypes.count(type) != 0;
}

// A type nobody asked for is dropped here. The callback is called through a copy, so it may
// replace itself with setDBEventCallback while it runs without destroying the function being
// executed.
void CCArmatureDisplay::dispatchDBEvent(const std::string& type, EventObject* value) {
    if (_listenedEventTypes.count(type) != 0 && _dbEventCallback) {
        auto callback = _dbEventCallback;
        callback(value);
    }
}

// The listener argument is ignored: the type is merely marked as wanted, and its events reach the
// callback from setDBEventCallback. Marks are not counted, so two adds of one type followed by one
// remove leave it unlistened.
void CCArmatureDisplay::addDBEventListener(const std::string& type, const std::function<void(EventObject*)>&) {
    _listenedEventTypes[type] = true;
}

void CCArmatureDisplay::removeDBEventListener(const std::string& type, const std::function<void(EventObject*)>&) {
    _listenedEventTypes.erase(type);
}

void CCArmatureDisplay::dbUpdate() {
    // A child armature returns here because the traversal of its top armature draws it; rendering
    // it again would put its slots in the buffers twice.
    if (!_armature || _armature->getParent() || !MiddlewareManager::hasInstance()) {
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isUpdating()) {
        return;
    }
    {
        // The writer lives in its own block and is finished before isOutRange is asked, so the
        // check covers the complete record.
        engine::middleware::MaterialWriter writer(*manager, *_materialBuffer);
        traverseArmature(_armature, writer);
        writer.finish();
    }
    if (_materialBuffer->isOutRange()) {
        engine::log("Dragonbones material data is too large,buffer has no space to put in it!!!!!!!!!!");
        engine::log("You can adjust MAX_MATERIAL_BUFFER_SIZE in Macro");
        engine::log("But It's better to optimize resource to avoid large material.Because it can advance performance");
    }
    if (!_debugBonesEnabled) {
        return;
    }
    if (!_debugBuffer) {
        _debugBuffer = engine::middleware::createDebugArray();
    }
    _debugBuffer->reset();
    const auto& bones = _armature->getBones();
    // The first float is the number of floats that follow, four for each bone: 3 bones give 12.
    // Each bone is a line from its origin to its tip, with y negated. For tx 10, ty 20, a 1, b 0
    // and length 30 the four are 10, -20, 40, -20.
    _debugBuffer->writeFloat32(float(bones.size() * 4));
    for (Bone* bone : bones) {
        const Matrix& m = bone->globalTransformMatrix;
        // Bones shorter than 5, and those without bone data, are drawn 5 long, so that they still
        // show as a line.
        const float length = std::max(bone->getBoneData() ? bone->getBoneData()->length : 0.0f, 5.0f);
        _debugBuffer->writeFloat32(m.tx);
        _debugBuffer->writeFloat32(-m.ty);
        _debugBuffer->writeFloat32(m.tx + m.a * length);
        _debugBuffer->writeFloat32(-m.ty - m.b * length);
    }
    if (_debugBuffer->isOutRange()) {
        // Sets the leading count to zero, so a reader that goes by it finds no bones instead of a
        // list cut off midway. Zero bits are also 0.0 as a float.
        _debugBuffer->writeUint32At(0, 0);
        engine::log("Dragonbones debug data is too large,debug buffer has no space to put in it!!!!!!!!!!");
        engine::log("You can adjust MAX_DEBUG_BUFFER_SIZE in Macro");
    }
}

namespace {

// A region quad from the slot's short form: each corner's position is
// a x + c y + tx, b x + d y + ty, as for any vertex, with x in {0, w} and
// y in {0, h}; the quad's lines are not read. Indices 0 1 2 1 3 2 plus the
// base, which the writer keeps 3 or more below 65536.
inline void writeQuad(const CCSlot& slot, uint32_t rgba, const engine::middleware::MaterialWriter::Room& room) {
    const float* w = slot._world;
    const float qw = slot._quadWidth, qh = slot._quadHeight;
    const float u0 = slot._quadU[0], u1 = slot._quadU[1], v0 = slot._quadV[0], v1 = slot._quadV[1];
    uint8_t* out = reinterpret_cast<uint8_t*>(room.vertices);
#if defined(__SSE2__)
    // The corners run (0,0), (w,0), (0,h), (w,h). Unrotated, u follows x and v runs from v1 at y 0
    // to v0 at y h. In a rotated region u follows y and v follows x, so the two texture axes
    // change places.
    const __m128 x = _mm_setr_ps(0.0f, qw, 0.0f, qw);
    const __m128 y = _mm_setr_ps(0.0f, 0.0f, qh, qh);
    const __m128 px = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[0]), x), _mm_mul_ps(_mm_set1_ps(w[2]), y)),
                                 _mm_set1_ps(w[4]));
    const __m128 py = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[1]), x), _mm_mul_ps(_mm_set1_ps(w[3]), y)),
                                 _mm_set1_ps(w[5]));
    const __m128 u = slot._quadRotated ? _mm_setr_ps(u0, u0, u1, u1) : _mm_setr_ps(u0, u1, u0, u1);
    const __m128 v = slot._quadRotated ? _mm_setr_ps(v0, v1, v0, v1) : _mm_setr_ps(v1, v1, v0, v0);
    // Turns the four separate rows of x, y, u and v into one x y u v group per corner: the unpacks
    // pair the values, and the low and high moves below join the pairs.
    const __m128 xy01 = _mm_unpacklo_ps(px, py), xy23 = _mm_unpackhi_ps(px, py);
    const __m128 uv01 = _mm_unpacklo_ps(u, v), uv23 = _mm_unpackhi_ps(u, v);
    // A vertex is 20 bytes, 16 of position and texture coordinates and 4 of colour, so the corners
    // start at 0, 20, 40 and 60. Not all of these are multiples of 16, hence the unaligned stores.
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_movelh_ps(xy01, uv01));
    std::memcpy(out + 16, &rgba, 4);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 20), _mm_movehl_ps(uv01, xy01));
    std::memcpy(out + 36, &rgba, 4);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 40), _mm_movelh_ps(xy23, uv23));
    std::memcpy(out + 56, &rgba, 4);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 60), _mm_movehl_ps(uv23, xy23));
    std::memcpy(out + 76, &rgba, 4);
#else
    const float xs[4] = {0.0f, qw, 0.0f, qw}, ys[4] = {0.0f, 0.0f, qh, qh};
    // The same corner tables as in the SSE branch; a change to one must be made in the other.
    const float us[4] = {u0, slot._quadRotated ? u0 : u1, slot._quadRotated ? u1 : u0, u1};
    const float vs[4] = {slot._quadRotated ? v0 : v1, v1, v0, slot._quadRotated ? v1 : v0};
    for (int i = 0; i < 4; ++i) {
        const float vertex[4] = {w[0] * xs[i] + w[2] * ys[i] + w[4], w[1] * xs[i] + w[3] * ys[i] + w[5], us[i], vs[i]};
        std::memcpy(out + 20 * i, vertex, 16);
        std::memcpy(out + 20 * i + 16, &rgba, 4);
    }
#endif
    // Two stores of words built in registers (an array of six on the
    // stack, stored by halves and loaded whole, stalled on the forward).
    const uint64_t b = room.base;
    // Packs the first four indices into one word, lowest 16 bits first, which relies on
    // little-endian memory. For base 4 the six indices come out as 4 5 6 5 7 6. No sum reaches
    // 65536, so none carries into its neighbour.
    const uint64_t head = b | (b + 1) << 16 | (b + 2) << 32 | (b + 1) << 48;
    const uint32_t tail = uint32_t(b + 3) | uint32_t(b + 2) << 16;
    std::memcpy(room.indices, &head, 8);
    std::memcpy(room.indices + 4, &tail, 4);
}

}  // namespace

void CCArmatureDisplay::traverseArmature(Armature* armature, engine::middleware::MaterialWriter& writer) {
    const uint32_t src = _premultipliedAlpha ? GL_ONE : GL_SRC_ALPHA;
    const std::size_t textureType = CCTextureData::getTypeIndex();
    uint32_t nodeRgba = 0;
    // The colour bytes are taken in memory order. Child armatures are drawn with this display's
    // colour and alpha mode, since the recursion stays on this object and does not consult their
    // own proxies.
    std::memcpy(&nodeRgba, &_nodeColor, 4);
    const bool topLevel = !armature->getParent();
    const std::vector<Slot*>& slots = armature->getSlots();
    const std::size_t slotCount = slots.size();
    constexpr std::size_t kAhead = 4;
    // Fetches the first four slots; after that each turn fetches the one four ahead. With 10
    // slots, 0 to 3 are fetched here and turns 0 to 5 fetch 4 to 9. Entries are passed on before
    // the null and type checks below.
    for (std::size_t i = 0; i < slotCount && i < kAhead; ++i) {
        CCSlot::prefetchRender(slots[i]);
    }
    for (std::size_t at = 0; at < slotCount; ++at) {
        if (at + kAhead < slotCount) {
            CCSlot::prefetchRender(slots[at + kAhead]);
        }
        Slot* base = slots[at];
        if (!base || !base->isEngineSlot()) {
            continue;
        }
        CCSlot* slot = static_cast<CCSlot*>(base);
        if (!slot->getVisible()) {
            continue;
        }
        // Comes before the descent, so a slot that holds a child armature is updated before the
        // child's own slots. The visibility test is earlier still, so a hidden slot hides its
        // whole child armature.
        slot->updateWorldMatrix(topLevel);
        if (Armature* child = slot->getChildArmature()) {
            traverseArmature(child, writer);
            continue;
        }
        // Normal blending unless a case below changes a factor. Add keeps the source factor:
        // GL_ONE, GL_ONE with premultiplied alpha and GL_SRC_ALPHA, GL_ONE without. Multiply and
        // Screen set a source factor of their own in both modes.
        uint32_t blendSrc = src, blendDst = GL_ONE_MINUS_SRC_ALPHA;
        switch (slot->getBlendMode()) {
        case int(BlendMode::Add): blendDst = GL_ONE; break;
        case int(BlendMode::Multiply): blendSrc = GL_DST_COLOR; break;
        case int(BlendMode::Screen): blendSrc = GL_ONE; blendDst = GL_ONE_MINUS_SRC_COLOR; break;
        default: break;
        }
        engine::middleware::Texture2D* texture = slot->getTexture(textureType);
        if (!texture || slot->_vertexCount == 0) {
            continue;
        }
        const uint32_t rgba = slot->vertexColor(nodeRgba, _premultipliedAlpha);
        const uint32_t count = slot->_vertexCount;
        const uint32_t indexCount = slot->_indexCount;
        // The world vertices go straight into the shared buffer.
        const engine::middleware::MaterialWriter::Room room =
            writer.reserve(uint32_t(texture->getRealTextureIndex()), blendSrc, blendDst, count, indexCount);
        // Without room this slot is left out and the walk goes on with the next one.
        if (!room.vertices) {
            continue;
        }
        // The shared buffers are written in order: ask for the lines a few
        // slots ahead for writing, so their fetch overlaps this slot's work.
        {
            const char* ahead = reinterpret_cast<const char*>(room.vertices + count);
            __builtin_prefetch(ahead + 384, 1);
            __builtin_prefetch(ahead + 448, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(room.indices + indexCount) + 192, 1);
        }
        if (slot->_quad) {
            writeQuad(*slot, rgba, room);
            continue;
        }
        // Locals: the stores below cannot change them, so they stay in
        // registers.
        const float* w = slot->_world;
        // For a 2, b 0, c 0, d 2, tx 10 and ty 5, the local point (3, 4) becomes (16, 13).
        const float a = w[0], b = w[1], c = w[2], d = w[3], tx = w[4], ty = w[5];
        const LocalVertex* __restrict in = slot->_localVertices;
        uint8_t* __restrict out = reinterpret_cast<uint8_t*>(room.vertices);
        // Each vertex written whole, in order (per-field stores let the
        // compiler split the loop into one pass per field).
        for (uint32_t i = 0; i < count; ++i) {
            float xy[2];
            xy[0] = a * in[i].x + c * in[i].y + tx;
            xy[1] = b * in[i].x + d * in[i].y + ty;
            std::memcpy(out, xy, 8);
            // Copies u and v together, so v must directly follow u in LocalVertex.
            std::memcpy(out + 8, &in[i].u, 8);
            std::memcpy(out + 16, &rgba, 4);
            out += engine::middleware::kVertexBytes;
        }
        const uint16_t* __restrict indices = slot->_indices;
        uint16_t* __restrict indexOut = room.indices;
        const uint16_t indexBase = room.base;
        for (uint32_t i = 0; i < indexCount; ++i) {
            // Slot indices count from the slot's own first vertex: 0 1 2 with base 100 become 100
            // 101 102. The sum is cut to 16 bits, so base plus the largest index must stay below
            // 65536.
            indexOut[i] = uint16_t(indices[i] + indexBase);
        }
    }
}

engine::Vec2 CCArmatureDisplay::convertToRootSpace(const engine::Vec2& point) const {
    if (!_armature) {
        return point;
    }
    CCSlot* parent = CCSlot::from(_armature->getParent());
    if (!parent) {
        return point;
    }
    // The matrix is brought up to date first, as a point may be asked for outside a render. It is
    // read by columns: the x axis at 0 and 1, the y axis at 4 and 5, the translation at 12 and 13.
    parent->updateWorldMatrix();
    const float* m = parent->worldMatrix.m;
    return engine::Vec2(m[0] * point.x + m[4] * point.y + m[12], m[1] * point.x + m[5] * point.y + m[13]);
}

CCArmatureDisplay* CCArmatureDisplay::getRootDisplay() {
    if (!_armature) {
        return this;
    }
    Armature* at = _armature;
    // Climbs from armature to parent slot to that slot's armature until there is no parent. For C
    // inside B inside A, a call on C's display ends at A's. If the top proxy is of another class,
    // this display is returned instead.
    while (at->getParent() && at->getParent()->getArmature()) {
        at = at->getParent()->getArmature();
    }
    auto* root = dynamic_cast<CCArmatureDisplay*>(at->getProxy());
    return root ? root : this;
}

}  // namespace dragonBones
