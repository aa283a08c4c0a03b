/*
 * Loads a skeleton with its atlas and turns its pose into vertices, indices and material records
 * in buffers shared through the middleware manager. The init methods all end in load, which builds
 * the new objects completely before it drops the old ones and then calls initialize to register
 * for updates. Each update advances the time, runs the hook and renders the slots in draw order.
 * The busy flag spans that work, so a load attempted from inside it is refused. Skeleton, data,
 * atlas and attachment loader form one set that is replaced and freed together.
 */
#include "engine/spine-adaptor/SpineRenderer.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/middleware/RenderData.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/spine-adaptor/SpineHooks.h"

#include <GLES2/gl2.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spine {

using engine::middleware::IOTypedArray;
using engine::middleware::MaterialWriter;
using engine::middleware::MiddlewareManager;

namespace {

// Render computes a region's four corners, 8 floats, into this scratch without checking its size,
// so it must not start smaller than that.
constexpr size_t kInitialScratchFloats = 1000;

// Marks the renderer busy for a scope, restoring the earlier state.
class BusyScope {
public:
    // The old value is read before the flag is set, so a nested scope restores true and the
    // outermost one restores false.
    explicit BusyScope(bool* busy) : _busy(busy), _was(*busy) { *busy = true; }
    ~BusyScope() { *_busy = _was; }

private:
    bool* _busy;
    bool _was;
};

// The detour through int32_t drops the fraction and then keeps the low byte: 127.5 gives 127,
// while 256 gives 0. Nothing is clamped, so the factors should keep the product within 0 to 255.
uint8_t colourByte(float value) { return static_cast<uint8_t>(static_cast<int32_t>(value)); }

// Stores the float's bit pattern unchanged through the buffer's positioned integer write; the
// value is not converted to an integer.
void writeFloatAt(engine::middleware::IOBuffer& buffer, size_t pos, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    buffer.writeUint32At(pos, bits);
}

// The bones' world transforms side by side, 8 floats a bone, so a weighted
// vertex reads its two bones from one small array instead of two bone
// records each.
void copyBoneMatrices(const spSkeleton* skeleton, std::vector<float>& out) {
    // The array is in the order of skeleton->bones, the same numbering a weighted attachment's
    // bone list uses. It grows but does not shrink, so entries past the bone count may be left
    // over from an earlier skeleton.
    const size_t count = size_t(skeleton->boneCount);
    if (out.size() < count * 8) {
        out.resize(count * 8);
    }
    float* m = out.data();
    for (size_t i = 0; i < count; ++i, m += 8) {
        const spBone* bone = skeleton->bones[i];
        // The matrix is stored column by column: m00 and m10 are multiplied by the local x, m01
        // and m11 by the local y. That lets one four-float load serve both sums.
        m[0] = bone->m00, m[1] = bone->m10, m[2] = bone->m01, m[3] = bone->m11;
        // The two zeros fill the translation up to four floats, so a vector load at offset 4 stays
        // within this bone's entry.
        m[4] = bone->worldX, m[5] = bone->worldY, m[6] = 0, m[7] = 0;
    }
}

// A weighted mesh without deform written in one pass: world position,
// coordinates from the record and the colour per vertex. The sums run in
// the order of spVertexAttachment_computeWorldVertices, so the positions
// are the same to the bit; vertices on two bones (the common shape) take
// straight code, any other count the general loop.
void writeWeightedMesh(const spVertexAttachment* attachment, const float* matrices, engine::middleware::Vertex* out,
                       const engine::middleware::Vertex* __restrict in, size_t count, uint32_t colour) {
    // For each vertex, bones holds a count followed by that many bone indices, and vertices holds
    // x, y and weight for each of those bones. The two cursors therefore move at different rates:
    // a two-bone vertex takes 3 ints and 6 floats, a three-bone vertex 4 ints and 9 floats.
    const int* __restrict weights = attachment->bones;
    const float* __restrict local = attachment->vertices;
    size_t v = 0, b = 0;
    for (size_t k = 0; k < count; ++k) {
        const int n = weights[v];
        // The floats x, y, u and v must lie next to each other in Vertex, because the vector path
        // stores all four at once from here.
        float* position = &out[k].x;
        if (n == 2) {
            const float* m0 = matrices + size_t(weights[v + 1]) * 8;
            const float* m1 = matrices + size_t(weights[v + 2]) * 8;
            const float* l = local + b;
#if defined(__SSE2__)
            // Lanes 0 and 1 carry x and y; (l0 * m00 + l1 * m01 + worldX) * weight per bone.
            const __m128 lo = _mm_loadu_ps(l);     // l0 l1 l2 l3
            // Starts at l2 so that it ends at l5, the vertex's last float. A load from l + 3 would
            // read one float past the array on the final vertex.
            const __m128 hi = _mm_loadu_ps(l + 2); // l2 l3 l4 l5
            // Gives l0 * m00, l0 * m10, l1 * m01 and l1 * m11; the next line does the same for the
            // second bone with l3 and l4.
            const __m128 p0 = _mm_mul_ps(_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 1, 0, 0)), _mm_loadu_ps(m0));
            const __m128 p1 = _mm_mul_ps(_mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 2, 1, 1)), _mm_loadu_ps(m1));
            // Folds the upper half onto the lower, which leaves the x and y sums in lanes 0 and 1,
            // then adds the bone's translation. Lanes 2 and 3 hold leftovers that the final store
            // discards.
            __m128 s0 = _mm_add_ps(_mm_add_ps(p0, _mm_movehl_ps(p0, p0)), _mm_loadu_ps(m0 + 4));
            __m128 s1 = _mm_add_ps(_mm_add_ps(p1, _mm_movehl_ps(p1, p1)), _mm_loadu_ps(m1 + 4));
            // The weights are l2 and l5, found in lane 2 of the first load and lane 3 of the
            // second.
            s0 = _mm_mul_ps(s0, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 2, 2, 2)));
            s1 = _mm_mul_ps(s1, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(3, 3, 3, 3)));
            const __m128 uv = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&in[k].u));
            // Takes x and y from the weighted sum and u and v from the record, so a single 16-byte
            // store fills the first half of the vertex.
            _mm_storeu_ps(position, _mm_movelh_ps(_mm_add_ps(s0, s1), uv));
#else
            position[0] = (l[0] * m0[0] + l[1] * m0[2] + m0[4]) * l[2] + (l[3] * m1[0] + l[4] * m1[2] + m1[4]) * l[5];
            position[1] = (l[0] * m0[1] + l[1] * m0[3] + m0[5]) * l[2] + (l[3] * m1[1] + l[4] * m1[3] + m1[5]) * l[5];
            out[k].u = in[k].u, out[k].v = in[k].v;
#endif
            v += 3;
            b += 6;
        } else {
            // A vertex that lists no bones ends at 0, 0, and one bone of weight 1 gives that
            // bone's plain transform. Here b moves inside the loop, while v moves past the count
            // and indices afterwards.
            float wx = 0, wy = 0;
            for (size_t last = v + 1 + size_t(n), i = v + 1; i < last; ++i, b += 3) {
                const float* m = matrices + size_t(weights[i]) * 8;
                const float vx = local[b], vy = local[b + 1], weight = local[b + 2];
                wx += (vx * m[0] + vy * m[2] + m[4]) * weight;
                wy += (vx * m[1] + vy * m[3] + m[5]) * weight;
            }
            v += 1 + size_t(n);
            position[0] = wx, position[1] = wy;
            out[k].u = in[k].u, out[k].v = in[k].v;
        }
        // The caller packed the colour in the memory order r, g, b, a, so one 4-byte copy sets all
        // four channels whatever the byte order of the machine.
        std::memcpy(&out[k].r, &colour, 4);
    }
}

} // namespace

SpineRenderer* SpineRenderer::create() {
    auto* renderer = new SpineRenderer();
    renderer->autorelease();
    return renderer;
}

SpineRenderer* SpineRenderer::createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                             float scale) {
    auto* renderer = new SpineRenderer(skeletonDataFile, atlasFile, scale);
    renderer->autorelease();
    return renderer;
}

SpineRenderer::SpineRenderer() { installRuntimeHooks(); }

SpineRenderer::SpineRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
    : SpineRenderer() {
    // The result is dropped, so after a failed load the renderer exists with a null skeleton.
    // Virtual calls made during construction, such as initialize, reach this class's versions and
    // not those of a derived class.
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SpineRenderer::~SpineRenderer() {
    disposeSkeleton();
    delete _materialBuffer;
    delete _debugBuffer;
    // At shutdown the manager may be gone before the renderer. While it exists it must forget this
    // renderer, or it would go on updating a deleted object.
    if (MiddlewareManager::hasInstance()) {
        MiddlewareManager::getInstance()->removeTimer(this);
    }
}

// The data is reached through the skeleton, so it has to be disposed before the skeleton is. The
// loader goes last because the attachments in the data are disposed through it. Clearing each
// pointer makes a repeated call do nothing.
void SpineRenderer::disposeSkeleton() {
    if (_skeleton) {
        if (_ownsSkeletonData) {
            // Disposes every attachment through the loader, which deletes
            // their render records.
            spSkeletonData_dispose(const_cast<spSkeletonData*>(_skeleton->data));
        }
        spSkeleton_dispose(_skeleton);
        _skeleton = nullptr;
    }
    if (_atlas) {
        spAtlas_dispose(_atlas);
        _atlas = nullptr;
    }
    if (_attachmentLoader) {
        spAttachmentLoader_dispose(&_attachmentLoader->super);
        _attachmentLoader = nullptr;
    }
}

namespace {

// Besides what the reader counts against its budget, a loaded node holds its
// atlas, attachment loader, pose, animation state and render buffers. With
// the resident size of 2000 nodes kept alive, a load took 12.8 KiB for a
// skeleton whose read counted 1 KiB and 20.1 KiB for one that counted 7 KiB.
constexpr size_t kLoadBytes = 12 * 1024;

} // namespace

bool SpineRenderer::load(const std::string& skeletonDataFile, spAtlas* atlas, const std::string* atlasFile,
                         float scale, bool binary) {
    if (_busy) {
        // Replacing the skeleton now would free what the update is walking.
        engine::log("Spine: load of %s refused while the skeleton updates",
                    engine::clipForLog(skeletonDataFile).c_str());
        spAtlas_dispose(atlas);
        return false;
    }
    // The atlas pages and the files are read through the hooks, so these must be in place before
    // the first read.
    installRuntimeHooks();
    if (atlasFile) {
        atlas = spAtlas_createFromFile(atlasFile->c_str(), nullptr);
        if (!atlas) {
            engine::log("Spine: cannot read atlas %s: %s", engine::clipForLog(*atlasFile).c_str(),
                        engine::clipForLog(spAtlas_lastError()).c_str());
            return false;
        }
    }
    if (!atlas) {
        engine::log("Spine: no atlas for %s", engine::clipForLog(skeletonDataFile).c_str());
        return false;
    }
    // Loader and data stay in local variables until the read has succeeded, which is why a failure
    // can free them without touching the skeleton now shown.
    EngineAttachmentLoader* loader = EngineAttachmentLoader_create(atlas);
    spSkeletonData* data = nullptr;
    std::string error;
    size_t made = 0;
    if (binary) {
        spSkeletonBinary* reader = spSkeletonBinary_create(&loader->super);
        reader->scale = scale;
        data = spSkeletonBinary_readSkeletonDataFile(reader, skeletonDataFile.c_str());
        // The message and the byte count are members of the reader, so both are copied out before
        // it is disposed.
        error = reader->error ? reader->error : "";
        made = reader->madeBytes;
        spSkeletonBinary_dispose(reader);
    } else {
        spSkeletonJson* reader = spSkeletonJson_create(&loader->super);
        reader->scale = scale;
        data = spSkeletonJson_readSkeletonDataFile(reader, skeletonDataFile.c_str());
        error = reader->error ? reader->error : "";
        made = reader->madeBytes;
        spSkeletonJson_dispose(reader);
    }
    if (!data) {
        engine::log("Spine: %s", engine::clipForLog(error).c_str());
        spAttachmentLoader_dispose(&loader->super);
        spAtlas_dispose(atlas);
        return false;
    }
    // A first load skips this, as there is no old skeleton that anything could refer to.
    if (_skeleton) {
        onSkeletonReplacing();
    }
    disposeSkeleton();
    _atlas = atlas;
    _attachmentLoader = loader;
    _skeleton = spSkeleton_create(data);
    // The data was made by this load, so disposeSkeleton has to free it along with the skeleton.
    _ownsSkeletonData = true;
    // Runs once the fields hold the new skeleton, atlas and loader, so an override can build on
    // them.
    initialize();
    // The collector sees a small script object; tell it what the load holds.
    if (se::ScriptEngine* engine = se::ScriptEngine::getInstance()) engine->addNativeMemory(kLoadBytes + made);
    return true;
}

bool SpineRenderer::initWithJsonFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale) {
    return load(skeletonDataFile, atlas, nullptr, scale, false);
}

bool SpineRenderer::initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale) {
    // The null atlas is a placeholder; load fills it from the named file.
    return load(skeletonDataFile, nullptr, &atlasFile, scale, false);
}

bool SpineRenderer::initWithBinaryFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale) {
    return load(skeletonDataFile, atlas, nullptr, scale, true);
}

bool SpineRenderer::initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                       float scale) {
    return load(skeletonDataFile, nullptr, &atlasFile, scale, true);
}

// Runs after each successful load. The scratch and the material buffer are made the first time and
// kept across later loads.
void SpineRenderer::initialize() {
    if (_worldVertices.empty()) {
        _worldVertices.resize(kInitialScratchFloats);
    }
    MiddlewareManager::getInstance()->addTimer(this);
    if (!_materialBuffer) {
        _materialBuffer = engine::middleware::createMaterialArray();
    }
}

void SpineRenderer::onEnable() { MiddlewareManager::getInstance()->addTimer(this); }
// Stops the updates but keeps the skeleton, its pose and the buffers, so enabling again goes on
// from the same state.
void SpineRenderer::onDisable() { MiddlewareManager::getInstance()->removeTimer(this); }
void SpineRenderer::beginSchedule() { onEnable(); }
void SpineRenderer::stopSchedule() { onDisable(); }

// An attachment made by another loader gives null, and render then skips it instead of casting a
// rendererObject of unknown type.
AttachmentVertices* SpineRenderer::getRegionAttachmentVertices(spRegionAttachment* attachment) const {
    // Only this renderer's loader put a render record there.
    if (!attachment || !_attachmentLoader || attachment->super.attachmentLoader != &_attachmentLoader->super) {
        return nullptr;
    }
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

// Makes the same check as for regions; the loader pointer sits one level deeper because a mesh is
// built on a vertex attachment.
AttachmentVertices* SpineRenderer::getMeshAttachmentVertices(spMeshAttachment* attachment) const {
    if (!attachment || !_attachmentLoader ||
        attachment->super.super.attachmentLoader != &_attachmentLoader->super) {
        return nullptr;
    }
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

// Called outside the manager's own update, or before a load, this does nothing, not even advance
// the time.
void SpineRenderer::update(float dt) {
    if (!MiddlewareManager::hasInstance() || !MiddlewareManager::getInstance()->isUpdating() || !_skeleton) {
        return;
    }
    BusyScope busy(&_busy);
    // Pausing stops the time alone. The hook and the render still run, so a paused skeleton stays
    // visible and shows a changed colour.
    if (!_paused) {
        spSkeleton_update(_skeleton, dt * _timeScale);
    }
    if (_updateHook) {
        _updateHook(this);
    }
    render(*MiddlewareManager::getInstance());
}

void SpineRenderer::render(MiddlewareManager& manager) {
    spSkeleton* skeleton = _skeleton;
    // Node colour bytes become fractions, for example 51 becomes 0.2. This happens at each render
    // and overwrites a colour set on the skeleton directly.
    skeleton->r = float(_nodeColor.r) / 255.0f;
    skeleton->g = float(_nodeColor.g) / 255.0f;
    skeleton->b = float(_nodeColor.b) / 255.0f;
    skeleton->a = float(_nodeColor.a) / 255.0f;

    bool debug = _debugSlots || _debugBones;
    if (debug) {
        if (!_debugBuffer) {
            _debugBuffer = engine::middleware::createDebugArray();
        }
        _debugBuffer->reset();
        if (_debugSlots) {
            // Keeps the first four bytes free for the number of slot floats, which is known only
            // after the loop; two regions make it 16.
            _debugBuffer->writeUint32(0);
        }
    }
    MaterialWriter writer(manager, *_materialBuffer);
    // Premultiplied colours already contain their alpha, so the blend must not multiply by it a
    // second time.
    uint32_t srcDefault = _premultipliedAlpha ? GL_ONE : GL_SRC_ALPHA;
    int debugSlotFloats = 0;
    bool matricesCopied = false;

    for (int i = 0; i < skeleton->slotCount; ++i) {
        spSlot* slot = skeleton->drawOrder[i];
        const spAttachment* attachment = slot->attachment;
        // A slot on a bone the current skin leaves inactive is not drawn.
        if (!attachment || !slot->bone->active) {
            continue;
        }
        AttachmentVertices* record = nullptr;
        spMeshAttachment* mesh = nullptr;
        float ar, ag, ab, aa;
        size_t floats = 0;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            auto* region = reinterpret_cast<spRegionAttachment*>(const_cast<spAttachment*>(attachment));
            floats = 8;
            spRegionAttachment_computeWorldVertices(region, slot->bone, _worldVertices.data(), 0, 2);
            record = getRegionAttachmentVertices(region);
            ar = region->r, ag = region->g, ab = region->b, aa = region->a;
            // Runs before the texture check, so a region without a texture still gets its outline.
            // Meshes add nothing here.
            if (_debugSlots) {
                for (int k = 0; k < 8; ++k) {
                    _debugBuffer->writeFloat32(_worldVertices[size_t(k)]);
                }
                debugSlotFloats += 8;
            }
        } else if (attachment->type == SP_ATTACHMENT_MESH) {
            mesh = reinterpret_cast<spMeshAttachment*>(const_cast<spAttachment*>(attachment));
            floats = size_t(mesh->super.worldVerticesLength);
            record = getMeshAttachmentVertices(mesh);
            ar = mesh->r, ag = mesh->g, ab = mesh->b, aa = mesh->a;
        } else {
            continue;
        }
        // A page that got no texture has nothing to draw with.
        if (!record || !record->_texture) {
            continue;
        }

        uint32_t src = srcDefault, dst = GL_ONE_MINUS_SRC_ALPHA;
        // Additive and multiply change one factor and keep the other default, while screen
        // replaces both whatever the alpha mode is.
        switch (slot->data->blendMode) {
        case SP_BLEND_MODE_ADDITIVE: dst = GL_ONE; break;
        case SP_BLEND_MODE_MULTIPLY: src = GL_DST_COLOR; break;
        case SP_BLEND_MODE_SCREEN:
            src = GL_ONE;
            dst = GL_ONE_MINUS_SRC_COLOR;
            break;
        default: break;
        }

        // With premultiplied alpha the slot's alpha also scales red, green and blue. For a slot
        // alpha of 0.5 and all other factors 1, red and alpha both become 127; without it red
        // stays 255 and alpha is 127.
        float multiplier = _premultipliedAlpha ? 255.0f * slot->a : 255.0f;
        uint8_t r = colourByte(ar * (multiplier * (skeleton->r * slot->r)));
        uint8_t g = colourByte(ag * (multiplier * (skeleton->g * slot->g)));
        uint8_t b = colourByte(ab * (multiplier * (skeleton->b * slot->b)));
        uint8_t a = colourByte(aa * (255.0f * (skeleton->a * slot->a)));

        // Written in place in the shared buffers: world positions straight
        // from the bones, coordinates from the record, one colour.
        const AttachmentTriangles* triangles = record->_triangles;
        const uint32_t vertexCount = uint32_t(triangles->vertCount), indexCount = uint32_t(triangles->indexCount);
        const MaterialWriter::Room room = writer.reserve(uint32_t(record->_texture->getRealTextureIndex()), src, dst,
                                                         vertexCount, indexCount);
        if (!room.vertices) {
            continue; // past the frame's vertex limit: the node draws nothing more
        }
        engine::middleware::Vertex* out = room.vertices;
        const engine::middleware::Vertex* __restrict in = triangles->vertices;
        // Bounded by the vertices reserved and by the positions the attachment can supply, two
        // floats each, so neither side is overrun.
        size_t count = std::min(size_t(vertexCount), floats / 2);
        const spVertexAttachment* vertexAttachment = mesh ? &mesh->super : nullptr;
        // The one-pass writer knows nothing of deforms. It is used when the slot has none or holds
        // one whose length does not fit this mesh; a fitting deform goes through the runtime's
        // general function below.
        if (mesh && vertexAttachment->bones &&
            !(slot->attachmentVerticesCount > 0 &&
              slot->attachmentVerticesCount == spVertexAttachment_deformLength(vertexAttachment))) {
            // Copied at the first mesh that needs them and shared by the later ones, so a skeleton
            // without such meshes pays nothing.
            if (!matricesCopied) {
                copyBoneMatrices(skeleton, _boneMatrices);
                matricesCopied = true;
            }
            const uint8_t rgba[4] = {r, g, b, a};
            uint32_t colour;
            std::memcpy(&colour, rgba, 4);
            writeWeightedMesh(vertexAttachment, _boneMatrices.data(), out, in, count, colour);
        } else if (mesh) {
            // Writes x and y directly into the reserved vertices, using the size of a Vertex
            // counted in floats as the step; the loop then fills in the rest.
            spVertexAttachment_computeWorldVertices(&mesh->super, slot, 0, int(count * 2), &out->x, 0,
                                                    int(sizeof(engine::middleware::Vertex) / sizeof(float)));
            for (size_t k = 0; k < count; ++k) {
                out[k].u = in[k].u, out[k].v = in[k].v;
                out[k].r = r, out[k].g = g, out[k].b = b, out[k].a = a;
            }
        } else {
            const float* world = _worldVertices.data();
            for (size_t k = 0; k < count; ++k) {
                out[k] = {world[2 * k], world[2 * k + 1], in[k].u, in[k].v, r, g, b, a};
            }
        }
        for (size_t k = count; k < vertexCount; ++k) { // a record longer than the attachment's vertices
            out[k] = {in[k].x, in[k].y, in[k].u, in[k].v, r, g, b, a};
        }
        const uint16_t* __restrict indices = triangles->indices;
        uint16_t* __restrict indexOut = room.indices;
        for (uint32_t k = 0; k < indexCount; ++k) {
            // The record counts its vertices from 0, and base moves them to where this attachment
            // was placed: 0, 1, 2 with base 12 become 12, 13, 14. The sum has to fit 16 bits.
            indexOut[k] = uint16_t(indices[k] + room.base);
        }
    }

    if (_debugSlots) {
        writeFloatAt(*_debugBuffer, 0, float(debugSlotFloats));
    }
    writer.finish();
    if (_materialBuffer->isOutRange()) {
        engine::log("Spine material data is too large,buffer has no space to put in it!!!!!!!!!!");
        engine::log("You can adjust MAX_MATERIAL_BUFFER_SIZE in Macro");
        engine::log("But It's better to optimize resource to avoid large material.Because it can advance performance");
    }

    if (_debugBones) {
        // Announces how many floats follow, four for each bone: its origin and its tip. Three
        // bones give 12.
        _debugBuffer->writeFloat32(float(skeleton->boneCount * 4));
        for (int i = 0; i < skeleton->boneCount; ++i) {
            const spBone* bone = skeleton->bones[i];
            float length = bone->data->length;
            _debugBuffer->writeFloat32(bone->worldX);
            _debugBuffer->writeFloat32(bone->worldY);
            // The tip lies the bone's length along its local x axis, whose world direction is the
            // first matrix column. With worldX 10, m00 0.5 and length 20 it is at x 20.
            _debugBuffer->writeFloat32(bone->worldX + bone->m00 * length);
            _debugBuffer->writeFloat32(bone->worldY + bone->m10 * length);
        }
    }
    if (debug && _debugBuffer->isOutRange()) {
        // A list that was cut off must not be read, so its counts are zeroed. With slots on, a
        // slot count of 0 puts the bone count at byte 4, which is why both words are cleared where
        // the buffer has room for them.
        if (_debugBuffer->getCapacity() >= 4) {
            _debugBuffer->writeUint32At(0, 0);
        }
        if (_debugBuffer->getCapacity() >= 8) {
            _debugBuffer->writeUint32At(4, 0);
        }
        engine::log("Spine debug data is too large,debug buffer has no space to put in it!!!!!!!!!!");
        engine::log("You can adjust MAX_DEBUG_BUFFER_SIZE in Macro");
    }
}

// Render reads the bones' world transforms without computing them, so bones changed by hand show
// in this class's render only after this call.
void SpineRenderer::updateWorldTransform() { spSkeleton_updateWorldTransform(_skeleton); }
void SpineRenderer::setToSetupPose() { spSkeleton_setToSetupPose(_skeleton); }
void SpineRenderer::setBonesToSetupPose() { spSkeleton_setBonesToSetupPose(_skeleton); }
void SpineRenderer::setSlotsToSetupPose() { spSkeleton_setSlotsToSetupPose(_skeleton); }

spBone* SpineRenderer::findBone(const std::string& boneName) const {
    return spSkeleton_findBone(_skeleton, boneName.c_str());
}

spSlot* SpineRenderer::findSlot(const std::string& slotName) const {
    return spSkeleton_findSlot(_skeleton, slotName.c_str());
}

bool SpineRenderer::setSkin(const char* skinName) {
    // False means either that no skeleton is loaded or that the runtime did not set the skin.
    return _skeleton && spSkeleton_setSkinByName(_skeleton, skinName) != 0;
}

bool SpineRenderer::setSkin(const std::string& skinName) {
    // An empty string is passed on as a null name instead of being looked up.
    return setSkin(skinName.empty() ? nullptr : skinName.c_str());
}

spAttachment* SpineRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const {
    return spSkeleton_getAttachmentForSlotName(_skeleton, slotName.c_str(), attachmentName.c_str());
}

bool SpineRenderer::setAttachment(const std::string& slotName, const char* attachmentName) {
    return _skeleton && spSkeleton_setAttachment(_skeleton, slotName.c_str(), attachmentName) != 0;
}

bool SpineRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    return setAttachment(slotName, attachmentName.empty() ? nullptr : attachmentName.c_str());
}

se::Object* SpineRenderer::getMaterialData() const {
    // Null until a load has succeeded, since initialize makes the buffer.
    return _materialBuffer ? _materialBuffer->getTypedArray() : nullptr;
}

// Null until the first render with a debug option on. After both are turned off it keeps the last
// contents, as render no longer resets it.
se::Object* SpineRenderer::getDebugData() const { return _debugBuffer ? _debugBuffer->getTypedArray() : nullptr; }

} // namespace spine
