#include "engine/dragonbones-adaptor/CCSlot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/dragonbones-adaptor/CCTextureAtlasData.h"

namespace dragonBones {


namespace {

// Byte of a multiplier the runtime keeps within 0..1.
unsigned char toByte(float multiplier) { return static_cast<unsigned char>(static_cast<int>(multiplier * 255.0f)); }

// The indices of every region quad.
const uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// Bones of a weighted mesh whose matrices are copied to the stack first.
constexpr std::size_t kTableBones = 16;
// A Matrix without its initialisers: the table is filled, never cleared.
struct TableMatrix {
    float a, b, c, d, tx, ty;
};
static_assert(sizeof(TableMatrix) == sizeof(Matrix), "a matrix copied by bytes");

// Weighted mesh vertices in the layout the parser writes (per vertex its
// pair count and bone indices, three floats per pair, deform values for
// every pair or none), the bones all found; `matrix` gives bone b's matrix
// for b < boneCount. A pair naming a bone past the list is skipped.
template <class MatrixOf>
inline void weightedVertices(MatrixOf matrix, uint32_t n, std::size_t pairs, std::size_t boneCount,
                             const int* __restrict at, const float* __restrict f, const float* __restrict df,
                             LocalVertex* __restrict out) {
    std::size_t left = pairs;
    // The slots' vertex arrays of many armatures do not stay cached: ask
    // for the first lines for writing at once, so the fetches overlap (the
    // hardware's own prefetch follows a longer array).
    for (uint32_t i = 0; i < n && i < 64; i += 4) {
        __builtin_prefetch(out + i, 1);
    }
    for (uint32_t i = 0; i < n; ++i) {
        std::size_t k = std::size_t(std::max(*at++, 0));
        k = std::min(k, left);
        left -= k;
        float sumX = 0.0f, sumY = 0.0f;
        // Two bones, both in the list: the usual vertex, in straight code
        // (the same operations in the same order as the loop below).
        if (k == 2 && std::size_t(at[0]) < boneCount && std::size_t(at[1]) < boneCount) {
            const auto& m0 = matrix(std::size_t(at[0]));
            const auto& m1 = matrix(std::size_t(at[1]));
            at += 2;
            float x0 = f[0], y0 = f[1], x1 = f[3], y1 = f[4];
            const float w0 = f[2], w1 = f[5];
            f += 6;
            if (df) {
                x0 += df[0];
                y0 += df[1];
                x1 += df[2];
                y1 += df[3];
                df += 4;
            }
#if defined(__SSE2__)
            // Both pairs at once, x and y side by side: the lanes take the
            // scalar code's operations in its order, so the sums are the
            // same to the bit.
            const __m128 ab = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&m0.a)),
                                           reinterpret_cast<const __m64*>(&m1.a));
            const __m128 cd = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&m0.c)),
                                           reinterpret_cast<const __m64*>(&m1.c));
            const __m128 t = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&m0.tx)),
                                          reinterpret_cast<const __m64*>(&m1.tx));
            const __m128 p = _mm_mul_ps(
                _mm_setr_ps(w0, w0, w1, w1),
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(ab, _mm_setr_ps(x0, x0, x1, x1)),
                                      _mm_mul_ps(cd, _mm_setr_ps(y0, y0, y1, y1))),
                           t));
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_setzero_ps(), p), _mm_movehl_ps(p, p));
            _mm_storel_pi(reinterpret_cast<__m64*>(&out[i].x), _mm_xor_ps(sum, _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f)));
#else
            sumX += w0 * (m0.a * x0 + m0.c * y0 + m0.tx);
            sumY += w0 * (m0.b * x0 + m0.d * y0 + m0.ty);
            sumX += w1 * (m1.a * x1 + m1.c * y1 + m1.tx);
            sumY += w1 * (m1.b * x1 + m1.d * y1 + m1.ty);
            out[i].x = sumX;
            out[i].y = -sumY;
#endif
            continue;
        }
        for (std::size_t j = 0; j < k; ++j) {
            const std::size_t boneIndex = std::size_t(*at++);
            if (boneIndex >= boneCount) {
                continue;
            }
            float x = f[0];
            float y = f[1];
            const float w = f[2];
            f += 3;
            if (df) {
                x += df[0];
                y += df[1];
                df += 2;
            }
            const auto& m = matrix(boneIndex);
            sumX += w * (m.a * x + m.c * y + m.tx);
            sumY += w * (m.b * x + m.d * y + m.ty);
        }
        out[i].x = sumX;
        out[i].y = -sumY;
    }
}

}  // namespace

CCSlot::~CCSlot() { freeArrays(); }

// Mesh arrays come from the runtime's slabs: the meshes of a scene built
// after another was freed lie together, not in the heap's freed chunks.
// Vertices start on a cache line.
constexpr std::size_t kMeshVertexAlign = 64;
constexpr std::size_t kMeshIndexAlign = 16;

void CCSlot::freeArrays() {
    BaseObject::freeBytes(_meshVertices, _meshVertexCapacity * sizeof(LocalVertex), kMeshVertexAlign);
    BaseObject::freeBytes(_meshIndices, _meshIndexCapacity * sizeof(uint16_t), kMeshIndexAlign);
    _meshVertices = nullptr;
    _meshIndices = nullptr;
    _meshVertexCapacity = _meshIndexCapacity = 0;
    _localVertices = nullptr;
    _indices = nullptr;
    _vertexCount = _indexCount = 0;
    _quad = false;
}

// The mesh vertex array grows when more vertices are needed than it holds,
// dropping its content.
bool CCSlot::reserveMeshVertices(uint32_t count) {
    if (count > _meshVertexCapacity) {
        BaseObject::freeBytes(_meshVertices, _meshVertexCapacity * sizeof(LocalVertex), kMeshVertexAlign);
        _meshVertexCapacity = 0;
        _meshVertices =
            static_cast<LocalVertex*>(BaseObject::allocateBytes(count * sizeof(LocalVertex), kMeshVertexAlign));
        if (!_meshVertices) {
            logLine("DragonBones: out of memory for %u slot vertices", count);
            _quad = false;
            _localVertices = nullptr;
            _vertexCount = 0;
            return false;
        }
        std::fill(_meshVertices, _meshVertices + count, LocalVertex{});
        _meshVertexCapacity = count;
    }
    _quad = false;
    _localVertices = _meshVertices;
    _vertexCount = count;
    return true;
}

bool CCSlot::reserveMeshIndices(uint32_t count) {
    if (count > _meshIndexCapacity) {
        BaseObject::freeBytes(_meshIndices, _meshIndexCapacity * sizeof(uint16_t), kMeshIndexAlign);
        _meshIndexCapacity = 0;
        _meshIndices = static_cast<uint16_t*>(BaseObject::allocateBytes(count * sizeof(uint16_t), kMeshIndexAlign));
        if (!_meshIndices) {
            logLine("DragonBones: out of memory for %u slot indices", count);
            _indices = nullptr;
            _indexCount = 0;
            return false;
        }
        _meshIndexCapacity = count;
    }
    _indices = _meshIndices;
    _indexCount = count;
    return true;
}

void CCSlot::useQuad() {
    _quad = true;
    _localVertices = _quadVertices;
    _vertexCount = 4;
    _indices = kQuadIndices;
    _indexCount = 6;
}

void CCSlot::_updateFrame() {
    MeshDisplayData* mesh =
        _deformVertices.verticesData && _display == _meshDisplay ? _deformVertices.verticesData : nullptr;
    auto* texture = dynamic_cast<CCTextureData*>(_textureData);
    if (_displayIndex < 0 || !texture || !_display || !texture->spriteFrame || !texture->spriteFrame->getTexture()) {
        return;
    }
    engine::middleware::Texture2D* atlas = texture->spriteFrame->getTexture();
    const float W = float(atlas->getPixelsWide());
    const float H = float(atlas->getPixelsHigh());
    if (W <= 0.0f || H <= 0.0f) {
        return;
    }
    const Rectangle& region = texture->region;
    // A picture coordinate (s, q), q from the top, inside the region; a
    // rotated region stores the picture turned by 90 degrees.
    auto uv = [&](float s, float q, LocalVertex& vertex) {
        if (texture->rotated) {
            const float turned = 1.0f - q;
            q = s;
            s = turned;
        }
        vertex.u = (region.x + s * region.width) / W;
        vertex.v = (region.y + q * region.height) / H;
    };
    if (mesh) {
        // The parser checked the layout: counts, offsets and indices.
        const uint32_t n = uint32_t(mesh->ints[0]);
        const uint32_t t = uint32_t(mesh->ints[1]);
        const std::size_t p = std::size_t(mesh->ints[2]);
        if (!reserveMeshVertices(n)) {
            return;
        }
        // The data's 16-bit copy, shared by every slot showing the mesh
        // (fewer lines per frame than an array per slot); a mesh made
        // without it gets the slot's own.
        const bool shared = mesh->triangleIndices.size() == 3 * std::size_t(t);
        if (shared) {
            _indices = mesh->triangleIndices.data();
            _indexCount = 3 * t;
        } else if (!reserveMeshIndices(3 * t)) {
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            LocalVertex& vertex = _localVertices[i];
            vertex.x = mesh->floats[p + 2 * i];
            vertex.y = -mesh->floats[p + 2 * i + 1];
            uv(mesh->floats[p + 2 * n + 2 * i], mesh->floats[p + 2 * n + 2 * i + 1], vertex);
        }
        for (uint32_t i = 0; i < 3 * t && !shared; ++i) {
            _meshIndices[i] = uint16_t(mesh->ints[4 + i]);
        }
        if (mesh->weighted) {
            _identityTransform();
        }
    } else {
        useQuad();
        // The quad has the picture's shown size.
        const float w = texture->rotated ? region.height : region.width;
        const float h = texture->rotated ? region.width : region.height;
        const float corners[4][4] = {{0, 0, 0, 1}, {w, 0, 1, 1}, {0, h, 0, 0}, {w, h, 1, 0}};
        for (int i = 0; i < 4; ++i) {
            _localVertices[i].x = corners[i][0];
            _localVertices[i].y = corners[i][1];
            uv(corners[i][2], corners[i][3], _localVertices[i]);
        }
        // The short form the render reads, the same values: unturned, the
        // corners' s is 0 1 0 1 and q 1 1 0 0; turned, (s, q) becomes
        // (1 - q, s), which gives 0 0 1 1 and 0 1 0 1.
        _quadWidth = w;
        _quadHeight = h;
        _quadRotated = texture->rotated;
        const int left = 0, right = texture->rotated ? 2 : 1;
        const int top = texture->rotated ? 0 : 2, bottom = texture->rotated ? 1 : 0;
        _quadU[0] = _localVertices[left].u;
        _quadU[1] = _localVertices[right].u;
        _quadV[0] = _localVertices[top].v;
        _quadV[1] = _localVertices[bottom].v;
    }
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
}

void CCSlot::_updateMesh() {
    MeshDisplayData* mesh = _deformVertices.verticesData;
    if (!mesh || !_textureData) {
        return;
    }
    const uint32_t n = uint32_t(mesh->ints[0]);
    if (_vertexCount < n) {
        return;
    }
    const std::vector<float>& deform = _deformVertices.vertices;
    if (mesh->weighted) {
        // Raw pointers and sizes in locals: the vertex stores below cannot
        // move them, so the loop keeps them in registers.
        const WeightData& weight = mesh->weight;
        const int* const ints = weight.ints.data();
        const std::size_t intCount = weight.ints.size();
        const float* const floats = weight.floats.data();
        const std::size_t floatCount = weight.floats.size();
        Bone* const* const bones = _deformVertices.bones.data();
        const std::size_t boneListSize = _deformVertices.bones.size();
        const float* const deformData = deform.data();
        const std::size_t deformCount = deform.size();
        LocalVertex* __restrict out = _localVertices;
        const std::size_t boneCount = intCount > 1 ? std::size_t(ints[1]) : 0;
        const std::size_t pairs = weight.count;
        bool bonesFound = true;
        for (std::size_t b = 0; b < boneListSize; ++b) {
            bonesFound = bonesFound && bones[b];
        }
        // The common case, the layout the parser wrote (ints: two counts,
        // the bone list, then per vertex its bone count and bone indices;
        // three floats per pair; deform values for every pair or none) and
        // every bone found, runs without the per-value bounds checks.
        if (bonesFound && boneCount < intCount && intCount - 2 - boneCount == std::size_t(n) + pairs &&
            floatCount == 3 * pairs && (deformCount == 0 || deformCount >= 2 * pairs)) {
            if (boneListSize <= kTableBones) {
                // The bones' matrices copied once into a table on the
                // stack: a pair then reads its matrix from there rather
                // than the bone's pointer and then the bone.
                TableMatrix table[kTableBones];
                for (std::size_t b = 0; b < boneListSize; ++b) {
                    std::memcpy(&table[b], &bones[b]->globalTransformMatrix, sizeof(TableMatrix));
                }
                weightedVertices(
                    [&](std::size_t b) -> const TableMatrix& { return table[b]; }, n, pairs, boneListSize,
                    ints + 2 + boneCount, floats, deformCount ? deformData : nullptr, out);
            } else {
                weightedVertices(
                    [&](std::size_t b) -> const Matrix& { return bones[b]->globalTransformMatrix; }, n, pairs,
                    boneListSize, ints + 2 + boneCount, floats, deformCount ? deformData : nullptr, out);
            }
            _identityTransform();
            return;
        }
        std::size_t cursor = 2 + boneCount;
        std::size_t floatAt = 0;
        std::size_t deformAt = 0;
        for (uint32_t i = 0; i < n && cursor < intCount; ++i) {
            const int k = ints[cursor++];
            float sumX = 0.0f, sumY = 0.0f;
            for (int j = 0; j < k && cursor < intCount; ++j) {
                const std::size_t boneIndex = std::size_t(ints[cursor++]);
                Bone* bone = boneIndex < boneListSize ? bones[boneIndex] : nullptr;
                if (!bone || floatAt + 3 > floatCount) {
                    continue;
                }
                float x = floats[floatAt];
                float y = floats[floatAt + 1];
                const float w = floats[floatAt + 2];
                floatAt += 3;
                if (deformAt + 2 <= deformCount) {
                    x += deformData[deformAt];
                    y += deformData[deformAt + 1];
                    deformAt += 2;
                }
                const Matrix& m = bone->globalTransformMatrix;
                sumX += w * (m.a * x + m.c * y + m.tx);
                sumY += w * (m.b * x + m.d * y + m.ty);
            }
            out[i].x = sumX;
            out[i].y = -sumY;
        }
        _identityTransform();
        return;
    }
    if (deform.size() < 2 * std::size_t(n)) {
        return;
    }
    const std::size_t p = std::size_t(mesh->ints[2]);
    for (uint32_t i = 0; i < n; ++i) {
        _localVertices[i].x = mesh->floats[p + 2 * i] + deform[2 * i];
        _localVertices[i].y = -(mesh->floats[p + 2 * i + 1] + deform[2 * i + 1]);
    }
}

void CCSlot::_updateTransform() {
    const Matrix& g = globalTransformMatrix;
    float* m = _localMatrix.m;
    m[0] = g.a;
    m[1] = -g.b;
    m[4] = -g.c;
    m[5] = g.d;
    if (_childArmature) {
        m[12] = g.tx;
        m[13] = -g.ty;
    } else {
        m[12] = g.tx - (g.a * _pivotX - g.c * _pivotY);
        m[13] = -(g.ty - (g.b * _pivotX - g.d * _pivotY));
    }
    _worldMatDirty = true;
}

void CCSlot::_identityTransform() {
    float* m = _localMatrix.m;
    m[0] = 1.0f;
    m[1] = 0.0f;
    m[4] = 0.0f;
    m[5] = 1.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    _worldMatDirty = true;
}

void CCSlot::_updateBlendMode() {
    if (!_childArmature) {
        return;
    }
    for (Slot* slot : _childArmature->getSlots()) {
        if (CCSlot* child = from(slot)) {
            child->_blendMode = _blendMode;
            child->_updateBlendMode();
        }
    }
}

void CCSlot::_updateColor() {
    color.r = toByte(_colorTransform.redMultiplier);
    color.g = toByte(_colorTransform.greenMultiplier);
    color.b = toByte(_colorTransform.blueMultiplier);
    color.a = toByte(_colorTransform.alphaMultiplier);
}

void CCSlot::updateWorldMatrixSlow() {
    if (!_armature) {
        return;
    }
    CCSlot* parent = from(_armature->getParent());
    if (parent) {
        parent->updateWorldMatrix();
    }
    if (!_worldMatDirty) {
        return;
    }
    if (parent) {
        engine::multiplyMatrix4(parent->worldMatrix, _localMatrix, worldMatrix);
    } else {
        worldMatrix = _localMatrix;
    }
    copyWorld();
    _worldMatDirty = false;
    if (_childArmature) {
        for (Slot* slot : _childArmature->getSlots()) {
            if (CCSlot* child = from(slot)) {
                child->_worldMatDirty = true;
            }
        }
    }
}

void CCSlot::copyWorld() {
    const float* m = worldMatrix.m;
    _world[0] = m[0];
    _world[1] = m[1];
    _world[2] = m[4];
    _world[3] = m[5];
    _world[4] = m[12];
    _world[5] = m[13];
}

void CCSlot::_onClear() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // An unchanged region slot's render reads three lines past the
    // object's first: the runtime slot's hot line, the render fields, the
    // quad.
    static_assert(offsetof(CCSlot, _localVertices) + sizeof(_localVertices) - offsetof(CCSlot, _displayDirty) == 128,
                  "the render fields fill the line after the runtime slot's hot line");
#pragma GCC diagnostic pop
    Slot::_onClear();
    freeArrays();
    worldMatrix.setIdentity();
    _localMatrix.setIdentity();
    copyWorld();
    _worldMatDirty = true;
    color = engine::Color4B();
}

}  // namespace dragonBones
