/*
 * Carries test data into the runtime and back out as text that can be compared. Loaded takes JSON
 * or binary bytes through the matching reader and keeps the data, the error and the atlas for as
 * long as a test needs them. From there dump walks the data in a fixed order and leaves
 * attachments, constraints and number lists to the helpers above it, so two loads are equal when
 * their strings are. PageHooks stands apart and keeps its counts in statics, so its objects share
 * one state and only one should live at a time.
 */
#pragma once
// Fixtures and helpers of the skeleton runtime tests: the hand-written data
// in tests/data/spine, a canonical text dump of skeleton data, and page hooks
// that record what the atlas asks for.

#include "engine/spine-runtime/Spine.h"
#include "tests/support/Spawn.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace spinetest {

// An absolute path, so the tests do not depend on the directory they are started in.
inline std::string dataPath(const std::string& name) { return std::string(ENGINE_SOURCE_DIR) + "/tests/data/spine/" + name; }

// Binary mode keeps each byte as it is, which the encoded skeletons need. A file that cannot be
// opened gives an empty string and no failure, and callers use this to notice a file that was not
// written.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The binary form of a skeleton JSON file, made by the Python encoder.
inline std::string encodeBinary(const std::string& jsonPath) {
    std::string out = testsupport::tempPath("spine-encoded.skel");
    auto run = testsupport::spawn({"python3", std::string(ENGINE_SOURCE_DIR) + "/tools/skeletal/spine_binary_encode.py",
                                   jsonPath, out});
    // Not fatal, because an ASSERT macro cannot be used in a function that returns a value. The
    // caller goes on with whatever bytes were written.
    EXPECT_EQ(run.status, 0) << "encoder failed";
    std::string bytes = readAll(out);
    std::remove(out.c_str());
    return bytes;
}

// Pages get a fake texture size (the hook's, not the atlas text's) and every
// call is counted.
struct PageHooks {
    // Static because the hooks are plain functions with no object to work on. The inline keyword
    // lets the header define them for each test file that includes it.
    static inline int created = 0;
    static inline int disposed = 0;
    static inline std::vector<std::string> paths;
    static inline int textureWidth = 0;  // 0: keep the atlas text's size

    static void create(spAtlasPage* page, const char* path) {
        ++created;
        paths.push_back(path);
        // Gives the page a renderer object that is not null. It points back to the page and owns
        // nothing, so dispose has only to count.
        page->rendererObject = page;
        // One number serves for both sides, so the fake texture is square.
        if (textureWidth) {
            page->width = textureWidth;
            page->height = textureWidth;
        }
    }
    static void dispose(spAtlasPage*) { ++disposed; }

    PageHooks() {
        // The statics outlive each object, so a new one must clear what an earlier test counted.
        // This resets textureWidth too: set it after construction and before an atlas is loaded.
        created = disposed = 0;
        paths.clear();
        textureWidth = 0;
        spHooks hooks{create, dispose, nullptr};
        spHooks_install(&hooks);
    }
    ~PageHooks() { spHooks_install(nullptr); }
};

inline void put(std::string* out, const char* format, double value) {
    // 64 characters hold a number and the short labels used here. snprintf cuts longer text
    // without a failure, so a long label has to be added to out separately.
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, value);
    *out += buffer;
}

inline void floats(std::string* out, const char* label, const float* values, int count) {
    *out += label;
    *out += "[";
    for (int i = 0; i < count; ++i) {
        // Nine significant digits are enough to tell any two different floats apart, so equal text
        // means equal values. A null array prints as count zeros, which lets dump pass the curves
        // without testing whether a timeline has them.
        put(out, i ? " %.9g" : "%.9g", values ? values[i] : 0.0);
    }
    *out += "]";
}

inline void ints(std::string* out, const char* label, const int* values, int count) {
    *out += label;
    *out += "[";
    for (int i = 0; i < count; ++i) {
        // An int converts to double exactly, so printing without decimals loses nothing. Unlike
        // floats, this reads values directly and needs a real array when count is above 0.
        put(out, i ? " %.0f" : "%.0f", values[i]);
    }
    *out += "]";
}

// Null prints without quotes, so it differs from a string that contains the word null.
inline std::string str(const char* s) { return s ? std::string("\"") + s + "\"" : "null"; }

// The type decides which struct the pointer is cast to, so it must be right before anything else
// is read. Types with vertices leave them in v, and the code after the switch prints them in one
// form for all.
inline void attachment(std::string* out, const spAttachment* a) {
    *out += "  attachment " + str(a->name) + " type " + std::to_string(a->type);
    // White stands for types whose colour is not read here, such as clipping and path, so each
    // attachment line still ends with a colour.
    float rgba[4] = {1, 1, 1, 1};
    const spVertexAttachment* v = nullptr;
    switch (a->type) {
    case SP_ATTACHMENT_REGION: {
        auto* r = reinterpret_cast<const spRegionAttachment*>(a);
        *out += " path " + str(r->path);
        const float placement[] = {r->x, r->y, r->scaleX, r->scaleY, r->rotation, r->width, r->height};
        floats(out, " placement", placement, 7);
        floats(out, " offset", r->offset, 8);
        floats(out, " uvs", r->uvs, 8);
        rgba[0] = r->r, rgba[1] = r->g, rgba[2] = r->b, rgba[3] = r->a;
        break;
    }
    case SP_ATTACHMENT_MESH: {
        auto* m = reinterpret_cast<const spMeshAttachment*>(a);
        // Setting v is what makes the bones and vertices of the mesh appear at the end of the
        // line. A new type with vertices needs the same.
        v = &m->super;
        *out += " path " + str(m->path) + " parent " + str(m->parentMesh ? m->parentMesh->super.super.name : nullptr);
        *out += " inheritDeform " + std::to_string(m->inheritDeform) + " hull " + std::to_string(m->hullLength);
        // The length counts floats, not vertices: a mesh of five vertices has 10, and each of its
        // two texture coordinate lists has as many.
        floats(out, " uvs", m->uvs, v->worldVerticesLength);
        floats(out, " regionUVs", m->regionUVs, v->worldVerticesLength);
        *out += " triangles[";
        for (int i = 0; i < m->trianglesCount; ++i) {
            *out += (i ? " " : "") + std::to_string(m->triangles[i]);
        }
        *out += "]";
        const float size[] = {m->width, m->height};
        floats(out, " size", size, 2);
        rgba[0] = m->r, rgba[1] = m->g, rgba[2] = m->b, rgba[3] = m->a;
        break;
    }
    case SP_ATTACHMENT_BOUNDING_BOX: v = reinterpret_cast<const spVertexAttachment*>(a); break;
    case SP_ATTACHMENT_CLIPPING: {
        auto* c = reinterpret_cast<const spClippingAttachment*>(a);
        v = &c->super;
        *out += " end " + str(c->endSlot ? c->endSlot->name : nullptr);
        break;
    }
    case SP_ATTACHMENT_PATH: {
        auto* p = reinterpret_cast<const spPathAttachment*>(a);
        v = &p->super;
        *out += " closed " + std::to_string(p->closed) + " constantSpeed " + std::to_string(p->constantSpeed);
        floats(out, " lengths", p->lengths, p->lengthsLength);
        break;
    }
    case SP_ATTACHMENT_POINT: {
        auto* p = reinterpret_cast<const spPointAttachment*>(a);
        const float placement[] = {p->x, p->y, p->rotation};
        floats(out, " placement", placement, 3);
        rgba[0] = p->r, rgba[1] = p->g, rgba[2] = p->b, rgba[3] = p->a;
        break;
    }
    default: break;
    }
    if (v) {
        *out += " worldVerticesLength " + std::to_string(v->worldVerticesLength);
        // Without weights the list of bones has the length 0 and prints as empty brackets, which
        // separates the two vertex layouts in the text.
        ints(out, " bones", v->bones, v->bonesCount);
        floats(out, " vertices", v->vertices, v->verticesCount);
    }
    floats(out, " color", rgba, 4);
    *out += "\n";
}

// The constraints in the order they are applied, each with its kind's values.
inline void constraints(std::string* out, const spSkeletonData* d) {
    // Follows the order of the array, while index and order are printed as values. A reader that
    // sorts differently thus changes the text even when the constraints are the same.
    for (int i = 0; i < d->constraintsCount; ++i) {
        const spConstraintData* c = d->constraints[i];
        *out += "constraint " + str(c->name) + " type " + std::to_string(c->type) + " index " +
                std::to_string(c->index) + " order " + std::to_string(c->order) + " skin " +
                std::to_string(c->skinRequired) + " bones";
        for (int b = 0; b < c->bonesCount; ++b) {
            *out += " " + str(c->bones[b]->name);
        }
        // The last branch takes whatever is neither IK nor transform as a path constraint. A
        // further kind needs its own branch before it, or its memory would be read as the wrong
        // struct.
        if (c->type == SP_CONSTRAINT_IK) {
            auto* ik = reinterpret_cast<const spIkConstraintData*>(c);
            *out += " target " + str(ik->target->name) + " bend " + std::to_string(ik->bendDirection) + " compress " +
                    std::to_string(ik->compress) + " stretch " + std::to_string(ik->stretch) + " uniform " +
                    std::to_string(ik->uniform);
            const float v[] = {ik->mix, ik->softness};
            floats(out, " mix", v, 2);
        } else if (c->type == SP_CONSTRAINT_TRANSFORM) {
            auto* t = reinterpret_cast<const spTransformConstraintData*>(c);
            *out += " target " + str(t->target->name) + " local " + std::to_string(t->local) + " relative " +
                    std::to_string(t->relative);
            const float v[] = {t->offsetRotation, t->offsetX,   t->offsetY,      t->offsetScaleX, t->offsetScaleY,
                               t->offsetShearY,   t->rotateMix, t->translateMix, t->scaleMix,     t->shearMix};
            floats(out, " values", v, 10);
        } else {
            auto* p = reinterpret_cast<const spPathConstraintData*>(c);
            *out += " target " + str(p->target->name) + " modes " + std::to_string(p->positionMode) + " " +
                    std::to_string(p->spacingMode) + " " + std::to_string(p->rotateMode);
            const float v[] = {p->offsetRotation, p->position, p->spacing, p->rotateMix, p->translateMix};
            floats(out, " values", v, 5);
        }
        *out += "\n";
    }
}

// Every field the readers set, in a fixed order.
inline std::string dump(const spSkeletonData* d) {
    std::string out = "version " + std::to_string(d->version) + " ";
    const float size[] = {d->width, d->height};
    floats(&out, "size", size, 2);
    out += "\n";
    for (int i = 0; i < d->bonesCount; ++i) {
        const spBoneData* b = d->bones[i];
        // References are written as names, because addresses differ from load to load. A bone
        // without a parent prints null.
        out += "bone " + std::to_string(b->index) + " " + str(b->name) + " parent " +
               str(b->parent ? b->parent->name : nullptr) + " mode " + std::to_string(b->transformMode);
        const float v[] = {b->length, b->x, b->y, b->rotation, b->scaleX, b->scaleY, b->shearX, b->shearY};
        floats(&out, " ", v, 8);
        out += " skin " + std::to_string(b->skinRequired) + "\n";
    }
    for (int i = 0; i < d->slotsCount; ++i) {
        const spSlotData* s = d->slots[i];
        out += "slot " + std::to_string(s->index) + " " + str(s->name) + " bone " + str(s->boneData->name) +
               " attachment " + str(s->attachmentName) + " blend " + std::to_string(s->blendMode);
        const float c[] = {s->r, s->g, s->b, s->a};
        floats(&out, " color", c, 4);
        const float dark[] = {s->dr, s->dg, s->db};
        // The three values are printed even when the slot has no dark colour, under another label,
        // so the flag and the stored numbers are both compared.
        floats(&out, s->hasDark ? " dark" : " nodark", dark, 3);
        out += "\n";
    }
    constraints(&out, d);
    for (int i = 0; i < d->skinsCount; ++i) {
        const spSkin* skin = d->skins[i];
        // The default skin is recognised by its address, not by its name.
        out += "skin " + str(skin->name) + (skin == d->defaultSkin ? " default" : "") + " bones";
        for (int b = 0; b < skin->bonesCount; ++b) {
            out += " " + str(skin->bones[b]->name);
        }
        out += " constraints";
        for (int c = 0; c < skin->constraintsCount; ++c) {
            out += " " + str(skin->constraints[c]->name);
        }
        out += "\n";
        for (int e = 0; e < skin->entriesCount; ++e) {
            out += " entry slot " + std::to_string(skin->entries[e].slotIndex) + " " + str(skin->entries[e].name) + "\n";
            attachment(&out, skin->entries[e].attachment);
        }
    }
    for (int i = 0; i < d->eventsCount; ++i) {
        const spEventData* e = d->events[i];
        out += "event " + str(e->name) + " " + std::to_string(e->intValue) + " " + str(e->stringValue);
        put(&out, " %.9g", e->floatValue);
        out += " audio " + str(e->audioPath);
        put(&out, " volume %.9g", e->volume);
        put(&out, " balance %.9g\n", e->balance);
    }
    for (int i = 0; i < d->animationsCount; ++i) {
        const spAnimation* a = d->animations[i];
        out += "animation " + str(a->name);
        put(&out, " duration %.9g\n", a->duration);
        for (int t = 0; t < a->timelineCount; ++t) {
            const spTimeline* tl = a->timelines[t];
            out += " timeline " + std::to_string(tl->type) + " target " + std::to_string(tl->targetIndex);
            // frames holds frameStride numbers for each frame in one flat list: 3 frames with a
            // stride of 2 print 6 numbers. The curves always take 5 for each frame.
            floats(&out, " frames", tl->frames, tl->frameCount * tl->frameStride);
            floats(&out, " curves", tl->curves, tl->frameCount * 5);
            for (int f = 0; f < tl->frameCount; ++f) {
                // What a frame carries is decided by which arrays exist, not by the timeline's
                // type. A timeline with none of them prints only its frames and curves.
                if (tl->attachmentNames) {
                    out += " name " + str(tl->attachmentNames[f]);
                }
                if (tl->deformKeys) {
                    out += " deform " + str(tl->attachment->name);
                    // Sized before the call, because spTimeline_getDeform is given only a pointer
                    // and writes a whole frame of values through it.
                    std::vector<float> deform(size_t(tl->frameVerticesCount));
                    spTimeline_getDeform(tl, f, deform.data());
                    floats(&out, "", deform.data(), tl->frameVerticesCount);
                }
                if (tl->events) {
                    const spEvent* e = tl->events[f];
                    out += " event " + str(e->data->name) + " " + std::to_string(e->intValue) + " " + str(e->stringValue);
                    put(&out, " %.9g", e->floatValue);
                    put(&out, " at %.9g", e->time);
                    put(&out, " volume %.9g", e->volume);
                    put(&out, " balance %.9g", e->balance);
                }
                if (tl->drawOrderKeys) {
                    std::vector<int> order(size_t(tl->slotCount));
                    // On false the frame means the setup order. The text says so and leaves the
                    // buffer out, which then holds no order to print.
                    if (spTimeline_getDrawOrder(tl, f, order.data())) {
                        ints(&out, " order", order.data(), tl->slotCount);
                    } else {
                        out += " order setup";
                    }
                }
            }
            out += "\n";
        }
    }
    return out;
}

// Reads a skeleton with an atlas attachment loader over the atlas.
struct Loaded {
    // The object owns both pointers and disposes them at its end. Keep one object for each load: a
    // copy would hold the same pointers, and they would be disposed twice.
    spAtlas* atlas = nullptr;
    spSkeletonData* data = nullptr;
    std::string error;

    Loaded(const std::string& json, const char* atlasFile = "mini.atlas", bool binary = false) {
        // The atlas comes first, because both readers are created with it to find the regions that
        // attachments name.
        atlas = spAtlas_createFromFile(dataPath(atlasFile).c_str(), nullptr);
        if (binary) {
            spSkeletonBinary* reader = spSkeletonBinary_createWithAtlas(atlas);
            // The size is passed along because binary data may contain zero bytes, which do not
            // end it.
            data = spSkeletonBinary_readSkeletonData(reader, reinterpret_cast<const unsigned char*>(json.data()),
                                                     int(json.size()));
            // The message belongs to the reader, so it is copied into the string before the reader
            // is disposed. Null, meaning no error, becomes an empty string.
            error = reader->error ? reader->error : "";
            spSkeletonBinary_dispose(reader);
        } else {
            spSkeletonJson* reader = spSkeletonJson_createWithAtlas(atlas);
            data = spSkeletonJson_readSkeletonData(reader, json.data(), int(json.size()));
            error = reader->error ? reader->error : "";
            spSkeletonJson_dispose(reader);
        }
    }
    ~Loaded() {
        // The data goes before the atlas, as its attachments were built from the atlas's regions.
        // After a refused read data is null, and it is passed on all the same.
        spSkeletonData_dispose(data);
        spAtlas_dispose(atlas);
    }
};

} // namespace spinetest
