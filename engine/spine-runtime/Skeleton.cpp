/*
 * Builds a posable skeleton from shared read-only data, keeps its local pose, and turns that pose
 * into world matrices. Creation makes one record per bone, slot and constraint in data order, so
 * an index found in the data also addresses the skeleton's arrays. The setup-pose functions and
 * the slot setters write only local values, attachments and draw order; world matrices stay as
 * they were until spSkeleton_updateWorldTransform runs. The bone functions go both ways: local
 * values through the parent's matrix into world space, and a world matrix back into the applied
 * values. Attachment lookups ask the current skin first and the data's default skin second.
 */
#include "engine/spine-runtime/Skeleton.h"

#include "engine/spine-runtime/Constraints.h"
#include "engine/spine-runtime/Extension.h"

#include <cmath>
#include <cstring>

namespace {

// The matrix work is done in double and rounded to float only when stored, so rounding does not
// pile up within one bone.
constexpr double kPiD = 3.14159265358979323846;
constexpr double kDegRadD = kPiD / 180.0;
constexpr double kRadDegD = 180.0 / kPiD;

} // namespace

// The skeleton keeps a pointer to the data, and its records point at the data's records, so the
// data must outlive it. Null data gives null. The order matters: slots need the bones, and the
// setup pose at the end needs bones, slots and constraints all in place.
spSkeleton* spSkeleton_create(const spSkeletonData* data) {
    if (!data) {
        return nullptr;
    }
    spSkeleton* self = spNew<spSkeleton>();
    self->data = data;
    self->boneCount = data->bonesCount;
    self->bones = static_cast<spBone**>(spCalloc(size_t(data->bonesCount), sizeof(spBone*)));
    for (int i = 0; i < data->bonesCount; ++i) {
        spBone* bone = spNew<spBone>();
        bone->data = data->bones[i];
        bone->skeleton = self;
        bone->index = i;
        // The readers put parents before their children.
        bone->parent = data->bones[i]->parent ? self->bones[data->bones[i]->parent->index] : nullptr;
        self->bones[i] = bone;
    }
    self->slotCount = data->slotsCount;
    self->slots = static_cast<spSlot**>(spCalloc(size_t(data->slotsCount), sizeof(spSlot*)));
    // A second array over the same slot records. It can be reordered freely without disturbing
    // slots, which must stay in data order for lookups by index.
    self->drawOrder = static_cast<spSlot**>(spCalloc(size_t(data->slotsCount), sizeof(spSlot*)));
    for (int i = 0; i < data->slotsCount; ++i) {
        spSlot* slot = spNew<spSlot>();
        slot->data = data->slots[i];
        slot->bone = self->bones[data->slots[i]->boneData->index];
        self->slots[i] = slot;
        self->drawOrder[i] = slot;
    }
    self->ikConstraintsCount = data->ikConstraintsCount;
    self->ikConstraints = static_cast<spIkConstraint**>(spCalloc(size_t(data->ikConstraintsCount) + 1, sizeof(void*)));
    for (int i = 0; i < data->ikConstraintsCount; ++i) {
        self->ikConstraints[i] = spNew<spIkConstraint>();
        self->ikConstraints[i]->data = data->ikConstraints[i];
    }
    self->transformConstraintsCount = data->transformConstraintsCount;
    self->transformConstraints = static_cast<spTransformConstraint**>(
        spCalloc(size_t(data->transformConstraintsCount) + 1, sizeof(void*)));
    for (int i = 0; i < data->transformConstraintsCount; ++i) {
        self->transformConstraints[i] = spNew<spTransformConstraint>();
        self->transformConstraints[i]->data = data->transformConstraints[i];
    }
    self->pathConstraintsCount = data->pathConstraintsCount;
    self->pathConstraints =
        static_cast<spPathConstraint**>(spCalloc(size_t(data->pathConstraintsCount) + 1, sizeof(void*)));
    for (int i = 0; i < data->pathConstraintsCount; ++i) {
        self->pathConstraints[i] = spNew<spPathConstraint>();
        self->pathConstraints[i]->data = data->pathConstraints[i];
    }
    self->boneMarks = static_cast<uint8_t*>(spCalloc(size_t(data->bonesCount) + 1, 1));
    // Setting up a slot looks its attachment up through slot->bone->skeleton, so those links have
    // to be set by now.
    spSkeleton_setToSetupPose(self);
    // A skeleton shows its setup pose before anything poses it.
    spSkeleton_updateWorldTransform(self);
    return self;
}

// Frees what the skeleton owns: its records, its pointer arrays, each slot's deform buffer and the
// scratch memory. The data and the attachments the slots show are left alone. Records go before
// the arrays, because the loops reach them through the arrays. Null is accepted.
void spSkeleton_dispose(spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->boneCount; ++i) {
        spFree(self->bones[i]);
    }
    for (int i = 0; i < self->slotCount; ++i) {
        // The deform buffer belongs to the slot and is reachable only through it, so it goes
        // first.
        spFree(self->slots[i]->attachmentVertices);
        spFree(self->slots[i]);
    }
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        spFree(self->ikConstraints[i]);
    }
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        spFree(self->transformConstraints[i]);
    }
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        spFree(self->pathConstraints[i]);
    }
    spFree(self->ikConstraints);
    spFree(self->transformConstraints);
    spFree(self->pathConstraints);
    spFree(self->boneMarks);
    spFree(self->pathScratch);
    spFree(self->bones);
    spFree(self->slots);
    spFree(self->drawOrder);
    spFree(self);
}

void spSkeleton_update(spSkeleton* self, float delta) { self->time += delta; }

namespace {

double cosDeg(double d) { return std::cos(d * kDegRadD); }
double sinDeg(double d) { return std::sin(d * kDegRadD); }

} // namespace

// Fills six floats: the 2x2 matrix row by row in m[0] to m[3], then the origin in m[4] and m[5]. A
// bone without a parent gets the skeleton's flips and position instead. With flipX set and the
// skeleton at x = 100, a root bone at local x = 10 lands at -1 * 10 + 100 = 90.
void spBone_parentMatrix(const spBone* self, float* m) {
    const spBone* parent = self->parent;
    if (!parent) {
        const spSkeleton* skeleton = self->skeleton;
        m[0] = skeleton->flipX ? -1.0f : 1.0f, m[1] = 0, m[2] = 0, m[3] = skeleton->flipY ? -1.0f : 1.0f;
        m[4] = skeleton->x, m[5] = skeleton->y;
        return;
    }
    m[0] = parent->m00, m[1] = parent->m01, m[2] = parent->m10, m[3] = parent->m11;
    m[4] = parent->worldX, m[5] = parent->worldY;
}

// Poses the bone from the given values and records them as its applied values (ax, ay and so on);
// the local x, y, rotation and the rest are not touched. The parent's world matrix must already be
// up to date, so parents have to be posed before their children. The position goes through the
// full parent matrix in every mode; transformMode changes only the 2x2 part.
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY) {
    self->ax = x, self->ay = y, self->arotation = rotation, self->ascaleX = scaleX, self->ascaleY = scaleY;
    self->ashearX = shearX, self->ashearY = shearY;
    const spSkeleton* skeleton = self->skeleton;
    const double fx = skeleton->flipX ? -1 : 1, fy = skeleton->flipY ? -1 : 1;
    float m[6];
    spBone_parentMatrix(self, m);
    const double pa = m[0], pb = m[1], pc = m[2], pd = m[3];
    self->worldX = float(pa * x + pb * y + m[4]);
    self->worldY = float(pc * x + pd * y + m[5]);
    // The bone's own matrix: (la, lc) is its x axis and (lb, ld) its y axis, which sits 90 degrees
    // further on before shear. Rotation 90 with scaleX 2 and no shear gives la = 0 and lc = 2.
    double la = cosDeg(rotation + shearX) * scaleX, lb = cosDeg(rotation + 90 + shearY) * scaleY;
    double lc = sinDeg(rotation + shearX) * scaleX, ld = sinDeg(rotation + 90 + shearY) * scaleY;
    // A root always takes the normal path, where the flips arrive through the parent matrix. The
    // other modes multiply by fx and fy themselves.
    int mode = self->parent ? self->data->transformMode : SP_TRANSFORMMODE_NORMAL;
    double a, b, c, d;
    switch (mode) {
    case SP_TRANSFORMMODE_ONLYTRANSLATION:
        // The parent's matrix is left out here, and with it the flips it carries, so they are
        // applied by hand.
        a = la * fx, b = lb * fx, c = lc * fy, d = ld * fy;
        break;
    // Keeps the parent's scale but cancels its rotation. The flips are taken out of the parent's x
    // axis, a y axis is rebuilt from it with the absolute determinant so that a reflection is
    // lost, and the parent's angle prx is subtracted from the bone's. For a parent turned 90
    // degrees and scaled by 2 (0, -2, 2, 0), s is 4 / 4 = 1 and prx is 90; an unrotated, unscaled
    // bone then gets (2, 0, 0, 2).
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
        double s = pa * pa + pc * pc, qa, qb, qc, qd, prx;
        // s is the squared length of the parent's x axis. Near zero it can neither be divided by
        // nor give an angle, so the y axis is used instead.
        if (s > 0.0001) {
            s = std::fabs(pa * pd - pb * pc) / s;
            qa = pa * fx, qc = pc * fy;
            qb = qc * s, qd = qa * s;
            prx = std::atan2(qc, qa) * kRadDegD;
        } else {
            qa = 0, qc = 0, qb = pb, qd = pd;
            prx = 90 - std::atan2(pd, pb) * kRadDegD;
        }
        double rx = rotation + shearX - prx, ry = rotation + shearY - prx + 90;
        la = cosDeg(rx) * scaleX, lb = cosDeg(ry) * scaleY, lc = sinDeg(rx) * scaleX, ld = sinDeg(ry) * scaleY;
        a = (qa * la - qb * lc) * fx, b = (qa * lb - qb * ld) * fx;
        c = (qc * la + qd * lc) * fy, d = (qc * lb + qd * ld) * fy;
        break;
    }
    case SP_TRANSFORMMODE_NOSCALE:
    case SP_TRANSFORMMODE_NOSCALEORREFLECTION: {
        double cr = cosDeg(rotation), sr = sinDeg(rotation);
        // The direction of the bone's x axis after the parent, with the skeleton's flips removed.
        // It is then brought to length 1, which drops the parent's scale: a parent scaled by 3
        // gives (3, 0) for rotation 0, which becomes (1, 0).
        double za = (pa * cr + pb * sr) * fx, zc = (pc * cr + pd * sr) * fy;
        double s = std::sqrt(za * za + zc * zc);
        // A collapsed axis is left as it is, since dividing by its length would blow up or give
        // NaN.
        if (s > 0.00001) {
            za /= s, zc /= s;
        }
        s = std::sqrt(za * za + zc * zc);
        // True when the parent chain mirrors in a way the skeleton's flips do not account for.
        // Only the mode that keeps reflections turns the y axis round for it. A flipX alone makes
        // both sides true, so nothing is negated here and the fx factor below restores the flip.
        if (mode == SP_TRANSFORMMODE_NOSCALE && (pa * pd - pb * pc < 0) != (fx * fy < 0)) {
            s = -s;
        }
        // The y axis is built at a right angle to the x axis, so a skewed parent cannot skew this
        // bone.
        double q = kPiD / 2 + std::atan2(zc, za);
        double zb = std::cos(q) * s, zd = std::sin(q) * s;
        // Rotation is already in za and zc, so only shear and scale are left for the local matrix.
        la = cosDeg(shearX) * scaleX, lb = cosDeg(90 + shearY) * scaleY;
        lc = sinDeg(shearX) * scaleX, ld = sinDeg(90 + shearY) * scaleY;
        a = (za * la + zb * lc) * fx, b = (za * lb + zb * ld) * fx;
        c = (zc * la + zd * lc) * fy, d = (zc * lb + zd * ld) * fy;
        break;
    }
    default:
        a = pa * la + pb * lc, b = pa * lb + pb * ld;
        c = pc * la + pd * lc, d = pc * lb + pd * ld;
        break;
    }
    self->m00 = float(a), self->m01 = float(b), self->m10 = float(c), self->m11 = float(d);
}

void spBone_updateWorldTransform(spBone* self) {
    spBone_updateWorldTransformWith(self, self->x, self->y, self->rotation, self->scaleX, self->scaleY, self->shearX,
                                    self->shearY);
}

// Works out applied values from the world matrix, for when that matrix was written directly. It
// multiplies by the inverse of the full parent matrix, whatever the bone's transformMode, and
// splits the result into rotation, scale and shear. The parent's world matrix must be current.
void spBone_updateAppliedTransform(spBone* self) {
    float m[6];
    spBone_parentMatrix(self, m);
    const double pa = m[0], pb = m[1], pc = m[2], pd = m[3];
    const double det = pa * pd - pb * pc;
    if (det == 0) {
        // The applied values keep what they held before.
        return;  // a collapsed parent maps nothing back
    }
    const double id = 1 / det;
    const double dx = double(self->worldX) - m[4], dy = double(self->worldY) - m[5];
    self->ax = float((dx * pd - dy * pb) * id);
    self->ay = float((dy * pa - dx * pc) * id);
    const double ia = id * pd, ib = id * pb, ic = id * pc, idd = id * pa;
    const double a = self->m00, b = self->m01, c = self->m10, d = self->m11;
    const double ra = ia * a - ib * c, rb = ia * b - ib * d, rc = idd * c - ic * a, rd = idd * d - ic * b;
    // Four matrix entries cannot tell rotation from shearX, so all of that angle goes into
    // rotation and shearX is zero.
    self->ashearX = 0;
    // The length of the relative x axis is scaleX, and the determinant divided by it is scaleY.
    // For ra = 0, rb = -3, rc = 2, rd = 0 this gives scaleX 2, scaleY 6 / 2 = 3, shearY 0 and
    // rotation 90.
    double sx = std::sqrt(ra * ra + rc * rc);
    if (sx > 0.0001) {
        double rdet = ra * rd - rb * rc;
        self->ascaleX = float(sx);
        self->ascaleY = float(rdet / sx);
        self->ashearY = float(std::atan2(ra * rb + rc * rd, rdet) * kRadDegD);
        self->arotation = float(std::atan2(rc, ra) * kRadDegD);
    } else {
        self->ascaleX = 0;
        self->ascaleY = float(std::sqrt(rb * rb + rd * rd));
        self->ashearY = 0;
        self->arotation = float(90 - std::atan2(rd, rb) * kRadDegD);
    }
}

void spSkeleton_updateWorldTransform(const spSkeleton* self) {
    if (!self) {
        return;
    }
    spine_runtime::updatePose(const_cast<spSkeleton*>(self));
}

void spBone_setToSetupPose(spBone* self) {
    const spBoneData* data = self->data;
    self->x = data->x, self->y = data->y, self->rotation = data->rotation;
    self->scaleX = data->scaleX, self->scaleY = data->scaleY;
    self->shearX = data->shearX, self->shearY = data->shearY;
}

// Showing another attachment drops the deform, whose vertices belonged to the old one, but keeps
// the buffer for reuse. Setting the attachment already shown changes nothing, so a running deform
// survives.
void spSlot_setAttachment(spSlot* self, const spAttachment* attachment) {
    if (self->attachment == attachment) {
        return;
    }
    self->attachment = attachment;
    self->attachmentVerticesCount = 0;
}

void spSlot_setToSetupPose(spSlot* self) {
    const spSlotData* data = self->data;
    self->r = data->r, self->g = data->g, self->b = data->b, self->a = data->a;
    self->hasDark = data->hasDark;
    self->dr = data->dr, self->dg = data->dg, self->db = data->db;
    const spAttachment* attachment = nullptr;
    if (data->attachmentName) {
        attachment = spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, data->index, data->attachmentName);
    }
    // Cleared first so that the setter does not take an unchanged attachment for nothing to do.
    // When the setup pose has no attachment the setter still returns early, which is why the
    // deform count is also reset afterwards.
    self->attachment = nullptr;
    spSlot_setAttachment(self, attachment);
    self->attachmentVerticesCount = 0;
}

// Copies count floats into the slot's own buffer, which grows but never shrinks: with capacity 8,
// a count of 12 reallocates, and a later count of 4 reuses the 12. The old contents are not
// carried over, as they are overwritten anyway. A count of zero ends the deform; a negative one is
// refused and changes nothing.
bool spSlot_setDeform(spSlot* self, const float* vertices, int count) {
    if (count < 0) {
        return false;
    }
    if (count > self->attachmentVerticesCapacity) {
        spFree(self->attachmentVertices);
        self->attachmentVertices = static_cast<float*>(spCalloc(size_t(count), sizeof(float)));
        self->attachmentVerticesCapacity = count;
    }
    if (count) {
        memcpy(self->attachmentVertices, vertices, sizeof(float) * size_t(count));
    }
    self->attachmentVerticesCount = count;
    return true;
}

// Resets the constraints as well as the bones.
void spSkeleton_setBonesToSetupPose(const spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->boneCount; ++i) {
        spBone_setToSetupPose(self->bones[i]);
    }
    spSkeleton_setConstraintsToSetupPose(self);
}

void spSkeleton_setConstraintsToSetupPose(const spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        spIkConstraint* c = self->ikConstraints[i];
        c->mix = c->data->mix, c->softness = c->data->softness, c->bendDirection = c->data->bendDirection;
        c->compress = c->data->compress, c->stretch = c->data->stretch;
    }
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        spTransformConstraint* c = self->transformConstraints[i];
        c->rotateMix = c->data->rotateMix, c->translateMix = c->data->translateMix;
        c->scaleMix = c->data->scaleMix, c->shearMix = c->data->shearMix;
    }
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        spPathConstraint* c = self->pathConstraints[i];
        c->position = c->data->position, c->spacing = c->data->spacing;
        c->rotateMix = c->data->rotateMix, c->translateMix = c->data->translateMix;
    }
}

namespace {

// Returns the first constraint of that name by linear search; a null name ends the loop before it
// starts and gives null.
template <typename T>
T* findConstraint(T** list, int count, const char* name) {
    for (int i = 0; name && i < count; ++i) {
        if (strcmp(list[i]->data->super.name, name) == 0) {
            return list[i];
        }
    }
    return nullptr;
}

} // namespace

spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name) {
    return self ? findConstraint(self->ikConstraints, self->ikConstraintsCount, name) : nullptr;
}

spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name) {
    return self ? findConstraint(self->transformConstraints, self->transformConstraintsCount, name) : nullptr;
}

spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name) {
    return self ? findConstraint(self->pathConstraints, self->pathConstraintsCount, name) : nullptr;
}

void spSkeleton_setSlotsToSetupPose(const spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->slotCount; ++i) {
        // Undoes any reordering, as slots itself keeps the data's order.
        self->drawOrder[i] = self->slots[i];
        spSlot_setToSetupPose(self->slots[i]);
    }
}

void spSkeleton_setToSetupPose(const spSkeleton* self) {
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

spBone* spSkeleton_findBone(const spSkeleton* self, const char* name) {
    int index = self && name ? spSkeletonData_findBoneIndex(self->data, name) : -1;
    return index < 0 ? nullptr : self->bones[index];
}

spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name) {
    int index = self && name ? spSkeletonData_findSlotIndex(self->data, name) : -1;
    return index < 0 ? nullptr : self->slots[index];
}

// Changes only slots that the skins agree on, and leaves the others showing what they show.
// Passing null just forgets the skin: its attachments stay visible until something else sets them.
// The new skin is stored last because the old one is still read in the loop.
void spSkeleton_setSkin(spSkeleton* self, const spSkin* skin) {
    if (skin) {
        if (self->skin) {
            // Slots showing the old skin's attachment of a name take the new
            // skin's attachment of that name.
            const spSkin* old = self->skin;
            for (int i = 0; i < old->entriesCount; ++i) {
                const spSkinEntry& entry = old->entries[i];
                spSlot* slot = self->slots[entry.slotIndex];
                // Compares pointers, so a slot that was given some other attachment by hand or by
                // animation is not touched. If the new skin lacks the name, the old skin's
                // attachment stays.
                if (slot->attachment == entry.attachment) {
                    spAttachment* replacement = spSkin_getAttachment(skin, entry.slotIndex, entry.name);
                    if (replacement) {
                        spSlot_setAttachment(slot, replacement);
                    }
                }
            }
        } else {
            // With no previous skin, slots whose setup attachment name exists in the new skin
            // switch to it, whatever they were showing.
            for (int i = 0; i < self->slotCount; ++i) {
                spSlot* slot = self->slots[i];
                const char* name = slot->data->attachmentName;
                spAttachment* attachment = name ? spSkin_getAttachment(skin, i, name) : nullptr;
                if (attachment) {
                    spSlot_setAttachment(slot, attachment);
                }
            }
        }
    }
    self->skin = skin;
}

// A null name clears the skin and counts as success. An unknown name returns 0 and keeps the
// current skin.
int spSkeleton_setSkinByName(spSkeleton* self, const char* name) {
    if (!name) {
        spSkeleton_setSkin(self, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(self->data, name);
    if (!skin) {
        return 0;
    }
    spSkeleton_setSkin(self, skin);
    return 1;
}

// The range check also catches the -1 that spSkeleton_getAttachmentForSlotName passes on for an
// unknown slot.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName) {
    if (!self || !attachmentName || slotIndex < 0 || slotIndex >= self->slotCount) {
        return nullptr;
    }
    if (self->skin) {
        spAttachment* attachment = spSkin_getAttachment(self->skin, slotIndex, attachmentName);
        if (attachment) {
            return attachment;
        }
    }
    return spSkin_getAttachment(self->data->defaultSkin, slotIndex, attachmentName);
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName) {
    int slotIndex = self && slotName ? spSkeletonData_findSlotIndex(self->data, slotName) : -1;
    return spSkeleton_getAttachmentForSlotIndex(self, slotIndex, attachmentName);
}

// Returns 1 when the slot was set, or emptied by a null attachmentName. An unknown slot or
// attachment returns 0 and leaves what is shown as it was.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName) {
    spSlot* slot = spSkeleton_findSlot(self, slotName);
    if (!slot) {
        return 0;
    }
    if (!attachmentName) {
        spSlot_setAttachment(slot, nullptr);
        return 1;
    }
    spAttachment* attachment = spSkeleton_getAttachmentForSlotIndex(self, slot->data->index, attachmentName);
    if (!attachment) {
        return 0;
    }
    spSlot_setAttachment(slot, attachment);
    return 1;
}
