/*
 * Plays animations on numbered tracks: update moves the entries' times, and apply samples their
 * timelines and mixes the values into the skeleton. A replaced entry stays linked as mixingFrom
 * until its successor's mix is over, while waiting entries hang on next. Reports go into one queue
 * that drain delivers after the tracks have been walked, so no listener runs in the middle of that
 * walk. A disposed entry is reused once its dispose report is out. Frames should run update, then
 * apply: apply notes how far it got, and the next update makes that the start of the next event
 * span.
 */
#include "engine/spine-runtime/AnimationState.h"

#include "engine/spine-runtime/Extension.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One hook for the whole process. It hears of an entry while the entry's fields are still intact,
// just before they are reset or freed.
spTrackEntryDisposeHook s_disposeHook = nullptr;

// Properties a timeline changes, for the "first" rule of one apply.
constexpr int kPropertyKinds = 13;

// Timelines with the same kind and target compete for the same property. The kind indexes the
// touched table, so it must stay below kPropertyKinds, and a type returned unchanged must not
// clash with the numbers handed out here.
int propertyKind(int type) {
    // The event timeline changes nothing; draw order has one property; a
    // two-colour timeline sets the slot colour as a colour timeline does.
    switch (type) {
    case SP_TIMELINE_EVENT: return -1;
    case SP_TIMELINE_DRAWORDER: return 7;
    case SP_TIMELINE_TWOCOLOR: return SP_TIMELINE_COLOR;
    case SP_TIMELINE_IK: return 8;
    case SP_TIMELINE_TRANSFORM: return 9;
    case SP_TIMELINE_PATH_POSITION: return 10;
    case SP_TIMELINE_PATH_SPACING: return 11;
    case SP_TIMELINE_PATH_MIX: return 12;
    default: return type;
    }
}

// Entries of the "first" table per property kind.
int propertyStride(const spSkeleton* skeleton) {
    // One stride, the largest of the counts, serves all kinds. With 20 bones, 30 slots and 2 IK
    // constraints it is 30, so kind 8 with target 1 lands at 241. The 1 leaves draw order its
    // single entry in an empty skeleton.
    return std::max({skeleton->boneCount, skeleton->slotCount, skeleton->ikConstraintsCount,
                     skeleton->transformConstraintsCount, skeleton->pathConstraintsCount, 1});
}

// Whether the timeline's target exists in this skeleton.
bool targetExists(const spTimeline* timeline, const spSkeleton* skeleton) {
    // Guards the array accesses in applyTimeline when an animation was made for a skeleton with
    // more parts. Just the upper end is tested, so a target index must not be negative.
    int target = timeline->targetIndex;
    switch (timeline->type) {
    case SP_TIMELINE_ROTATE:
    case SP_TIMELINE_TRANSLATE:
    case SP_TIMELINE_SCALE:
    case SP_TIMELINE_SHEAR: return target < skeleton->boneCount;
    case SP_TIMELINE_DRAWORDER: return true;
    case SP_TIMELINE_IK: return target < skeleton->ikConstraintsCount;
    case SP_TIMELINE_TRANSFORM: return target < skeleton->transformConstraintsCount;
    case SP_TIMELINE_PATH_POSITION:
    case SP_TIMELINE_PATH_SPACING:
    case SP_TIMELINE_PATH_MIX: return target < skeleton->pathConstraintsCount;
    default: return target < skeleton->slotCount;
    }
}

// Makes room for at least needed elements by doubling, starting at 4: capacity 4 with 5 needed
// becomes 8, with 20 needed it becomes 20. New elements are zero, which callers rely on. On
// failure the old array and capacity stay valid. Elements are copied as bytes, so T must allow
// that.
template <typename T>
bool grow(T** array, int* capacity, int needed) {
    if (needed <= *capacity) {
        return true;
    }
    int next = std::max(needed, *capacity ? *capacity * 2 : 4);
    auto* bigger = static_cast<T*>(spCalloc(size_t(next), sizeof(T)));
    if (!bigger) {
        return false;
    }
    if (*array && *capacity) {
        memcpy(static_cast<void*>(bigger), static_cast<const void*>(*array), sizeof(T) * size_t(*capacity));
    }
    spFree(*array);
    *array = bigger;
    *capacity = next;
    return true;
}

// ---- curves and sampling ----

double bezierAt(double a, double b, double s) {
    // One coordinate of a cubic Bezier that runs from 0 to 1 with inner control values a and b;
    // the start point's term is zero and left out. With a = 1/3 and b = 2/3 the result is s
    // itself.
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

// d/ds of bezierAt.
double bezierSlope(double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}

// The shaped fraction of a frame's curve at fraction p.
float curveFraction(const float* curve, float p) {
    // A curve is five floats: its kind, then x and y of two control points. Stepped holds the
    // frame's value until the next frame, and a kind not listed here is linear.
    switch (int(curve[0])) {
    case SP_CURVE_STEPPED: return 0;
    case SP_CURVE_BEZIER: {
        // x is monotonic in s (its control values lie in 0 to 1). Newton
        // steps kept inside a shrinking bracket, halving it where a step
        // would leave it or the slope vanishes: a few steps where plain
        // halving took 50, to the same float result.
        const double a = curve[1], b = curve[3], target = p;
        // The search begins at s = target, which is already the answer when the curve's x runs
        // evenly.
        double lo = 0, hi = 1, s = target;
        for (int i = 0; i < 100; ++i) {
            // The solution stays between lo and hi: a negative error means s is too small and
            // becomes lo, a positive one makes it hi.
            double error = bezierAt(a, b, s) - target;
            if (error == 0) {
                break;
            }
            (error < 0 ? lo : hi) = s;
            double slope = bezierSlope(a, b, s);
            // The -1 lies outside the bracket on purpose, so a vanishing slope leads to the
            // halving below instead of a division by zero.
            double next = slope > 0 ? s - error / slope : -1;
            // Written as a negated test so that a NaN also ends up in the halving.
            if (!(next > lo && next < hi)) {
                next = (lo + hi) / 2;
            }
            double step = next > s ? next - s : s - next;
            s = next;
            if (step < 1e-13 || hi - lo < 1e-13) {
                break;
            }
        }
        // The s found from the x values now gives y, which may lie outside 0 to 1 when the control
        // points do.
        return float(bezierAt(curve[2], curve[4], s));
    }
    default: return p;
    }
}

// Index of the last frame at or before t; -1 before the first.
int frameAt(const spTimeline* timeline, float t) {
    const int stride = timeline->frameStride;
    int lo = 0, hi = timeline->frameCount - 1;
    // Needs at least one frame. Callers treat -1 as "not started yet" and must not pass it on to
    // fractionAt or valueAt.
    if (t < timeline->frames[0]) {
        return -1;
    }
    while (lo < hi) {
        // Rounds up so that lo = mid makes progress: with lo 2 and hi 3, mid is 3. Rounding down
        // would give 2 again and the loop would not end.
        int mid = (lo + hi + 1) / 2;
        if (timeline->frames[mid * stride] <= t) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// The shaped fraction between frame i and the next (0 at the last frame).
float fractionAt(const spTimeline* timeline, int i, float t) {
    if (i >= timeline->frameCount - 1) {
        return 0;
    }
    const int stride = timeline->frameStride;
    float t0 = timeline->frames[i * stride], t1 = timeline->frames[(i + 1) * stride];
    // Two frames at the same time give 0 instead of a division by zero.
    float p = t1 > t0 ? (t - t0) / (t1 - t0) : 0;
    // Curves are stored five floats to a frame, whatever the timeline's own stride is.
    return curveFraction(timeline->curves + i * 5, p);
}

// Value k (1-based within the frame) interpolated at frame i with fraction f.
float valueAt(const spTimeline* timeline, int i, float f, int k) {
    // Element 0 of a frame is its time, hence k from 1. Values 10 and 30 at fraction 0.25 give 15,
    // and the last frame holds its value.
    const int stride = timeline->frameStride;
    float a = timeline->frames[i * stride + k];
    if (i >= timeline->frameCount - 1) {
        return a;
    }
    return a + (timeline->frames[(i + 1) * stride + k] - a) * f;
}

// At full alpha the value is returned as it is, without rounding through base. Base 10 and value
// 20 at alpha 0.25 give 12.5.
float mixValue(float base, float value, float alpha) { return alpha >= 1 ? value : base + (value - base) * alpha; }

// Brings an angle into the range above -180 up to and including 180: 190 becomes -170, and -180
// becomes 180.
float wrapDegrees(float d) { return d - 360 * std::ceil(d / 360 - 0.5f); }

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A step scaled by a time scale; one that is not finite counts as 0, so no
// time or mix ever becomes infinite or NaN.
float scaledStep(float delta, float scale) {
    float step = delta * scale;
    return std::isfinite(step) ? step : 0.0f;
}

// Adds a step to a time, which keeps its value where the sum would leave
// the float range.
void advance(float* time, float step) {
    float next = *time + step;
    if (std::isfinite(next)) {
        *time = next;
    }
}

// A deform timeline names one attachment, but a linked mesh that inherits deforms follows its
// parent's keys, so the parent's timeline counts for it as well.
bool showsAttachment(const spSlot* slot, const spAttachment* attachment) {
    const spAttachment* shown = slot->attachment;
    if (shown == attachment) {
        return true;
    }
    if (shown && shown->type == SP_ATTACHMENT_MESH) {
        auto* mesh = reinterpret_cast<const spMeshAttachment*>(shown);
        return mesh->inheritDeform && mesh->parentMesh &&
               reinterpret_cast<const spAttachment*>(mesh->parentMesh) == attachment;
    }
    return false;
}

// Element k of a deform key: the setup value, plus the key's value where
// it holds one.
inline float deformAt(const spDeformKey& key, int k, float setup) {
    // The unsigned subtraction checks both ends at once. For a key with start 5 and count 4, k = 2
    // gives -3, which wraps to a huge number and fails the test just as k = 9 does.
    unsigned at = unsigned(k - key.start);
    return at < unsigned(key.count) ? setup + key.values[at] : setup;
}

void applyDeform(const spTimeline* timeline, spSlot* slot, int i, float t, float alpha, bool first) {
    auto* attachment = reinterpret_cast<const spVertexAttachment*>(timeline->attachment);
    int length = timeline->frameVerticesCount;
    bool weighted = attachment->bones != nullptr;
    if (i < 0) {
        if (first) {
            // A count of 0 means no deform, so the slot falls back to the attachment's own
            // vertices.
            slot->attachmentVerticesCount = 0;
        }
        return;
    }
    // What the slot holds is a usable base only if an earlier timeline of this apply wrote it with
    // the same length. Otherwise mixing starts from the setup values and the array may have to
    // grow.
    bool current = !first && slot->attachmentVerticesCount == length;
    if (!current && !grow(&slot->attachmentVertices, &slot->attachmentVerticesCapacity, length)) {
        return;
    }
    float f = fractionAt(timeline, i, t);
    const spDeformKey& a = timeline->deformKeys[i];
    // The last frame is paired with itself, so its values hold after the end.
    const spDeformKey& b = i < timeline->frameCount - 1 ? timeline->deformKeys[i + 1] : a;
    float* out = slot->attachmentVertices;
    for (int k = 0; k < length; ++k) {
        // Keys are offsets. A weighted attachment gets them as plain offsets from 0, an unweighted
        // one gets whole local positions, setup vertex included.
        float setup = weighted ? 0.0f : attachment->vertices[k];
        float va = deformAt(a, k, setup), vb = deformAt(b, k, setup);
        float v = va + (vb - va) * f;
        float base = current ? out[k] : setup;
        out[k] = mixValue(base, v, alpha);
    }
    slot->attachmentVerticesCount = length;
}

// The turn from base to value for a mix: the whole-turn equivalent of
// value - base nearest the turn of the previous apply (0 at the mix's
// start, so the shortest one then), so a mixed rotation keeps its direction
// past half a turn instead of flipping to the other side.
float mixTurn(float base, float value, float* lastTurn) {
    float last = lastTurn ? *lastTurn : 0.0f;
    // If the last turn was 170 and value - base is now 190, the difference of 20 is added and the
    // turn becomes 190. Wrapping 190 by itself would give -170 and swing the bone the other way.
    float turn = last + wrapDegrees(value - base - last);
    if (lastTurn) {
        *lastTurn = turn;
    }
    return turn;
}

// Applies one continuous or discrete timeline at animation time t; lastTurn
// is the timeline's remembered turn (rotate timelines only).
// Continuous values v0.. of frame i at fraction f mixed into the properties.
void mixValues(const spTimeline* timeline, int i, float f, float alpha, bool first, float* const* properties,
               const float* setup, int count) {
    // Mixing from the setup value on the first touch keeps the result of the previous frame from
    // leaking into this one.
    for (int k = 0; k < count; ++k) {
        float v = valueAt(timeline, i, f, k + 1);
        *properties[k] = mixValue(first ? setup[k] : *properties[k], v, alpha);
    }
}

void applyConstraintTimeline(const spTimeline* timeline, spSkeleton* skeleton, int i, float t, float alpha, bool first,
                             bool current) {
    // The switch collects pointers to the constraint's properties with their setup values, so the
    // code after it can treat the kinds alike. Four is the most one kind needs, for the transform
    // constraint.
    float* properties[4];
    float setup[4];
    int count = 0;
    spIkConstraint* ik = nullptr;
    switch (timeline->type) {
    case SP_TIMELINE_IK: {
        ik = skeleton->ikConstraints[timeline->targetIndex];
        properties[0] = &ik->mix, properties[1] = &ik->softness;
        setup[0] = ik->data->mix, setup[1] = ik->data->softness;
        count = 2;
        break;
    }
    case SP_TIMELINE_TRANSFORM: {
        spTransformConstraint* c = skeleton->transformConstraints[timeline->targetIndex];
        properties[0] = &c->rotateMix, properties[1] = &c->translateMix;
        properties[2] = &c->scaleMix, properties[3] = &c->shearMix;
        setup[0] = c->data->rotateMix, setup[1] = c->data->translateMix;
        setup[2] = c->data->scaleMix, setup[3] = c->data->shearMix;
        count = 4;
        break;
    }
    // Whatever is neither IK nor transform is taken for a path timeline, so the caller must pass
    // constraint timelines only.
    default: {
        spPathConstraint* c = skeleton->pathConstraints[timeline->targetIndex];
        if (timeline->type == SP_TIMELINE_PATH_POSITION) {
            properties[0] = &c->position, setup[0] = c->data->position, count = 1;
        } else if (timeline->type == SP_TIMELINE_PATH_SPACING) {
            properties[0] = &c->spacing, setup[0] = c->data->spacing, count = 1;
        } else {
            properties[0] = &c->rotateMix, properties[1] = &c->translateMix;
            setup[0] = c->data->rotateMix, setup[1] = c->data->translateMix;
            count = 2;
        }
        break;
    }
    }
    if (i < 0) {
        // Before the first frame the properties return to setup, unless an earlier entry already
        // set them in this apply; then its values stand.
        if (first) {
            for (int k = 0; k < count; ++k) {
                *properties[k] = setup[k];
            }
            if (ik) {
                ik->bendDirection = ik->data->bendDirection;
                ik->compress = ik->data->compress, ik->stretch = ik->data->stretch;
            }
        }
        return;
    }
    mixValues(timeline, i, fractionAt(timeline, i, t), alpha, first, properties, setup, count);
    if (ik && current) {
        // Bend, compress and stretch hold from their frame; only the
        // current entry sets them.
        const float* frame = timeline->frames + i * timeline->frameStride;
        // Values 1 and 2 of the frame were mixed above. Values 3 to 5 are switches, which have no
        // halfway state, so they are taken over whole.
        ik->bendDirection = frame[3] < 0 ? -1 : 1;
        ik->compress = frame[4] != 0, ik->stretch = frame[5] != 0;
    }
}

// Callers must have checked that the target exists. In each case a frame index of -1 resets the
// property to setup when first is true and otherwise leaves it as the earlier entry set it.
void applyTimeline(const spTimeline* timeline, spSkeleton* skeleton, float t, float alpha, bool first,
                   float* lastTurn, bool current) {
    int i = frameAt(timeline, t);
    switch (timeline->type) {
    case SP_TIMELINE_IK:
    case SP_TIMELINE_TRANSFORM:
    case SP_TIMELINE_PATH_POSITION:
    case SP_TIMELINE_PATH_SPACING:
    case SP_TIMELINE_PATH_MIX: applyConstraintTimeline(timeline, skeleton, i, t, alpha, first, current); return;
    case SP_TIMELINE_TWOCOLOR: {
        spSlot* slot = skeleton->slots[timeline->targetIndex];
        const spSlotData* setup = slot->data;
        // The order has to match the frame's values 1 to 7, as the loops pair them by position.
        float* channels[7] = {&slot->r, &slot->g, &slot->b, &slot->a, &slot->dr, &slot->dg, &slot->db};
        const float setupValues[7] = {setup->r, setup->g, setup->b, setup->a, setup->dr, setup->dg, setup->db};
        if (i < 0) {
            if (first) {
                for (int k = 0; k < 7; ++k) {
                    *channels[k] = setupValues[k];
                }
            }
            return;
        }
        float f = fractionAt(timeline, i, t);
        for (int k = 0; k < 7; ++k) {
            // A Bezier curve can overshoot its end values, so the sample is clamped before mixing
            // and the result again after it.
            float v = clamp01(valueAt(timeline, i, f, k + 1));
            *channels[k] = clamp01(mixValue(first ? setupValues[k] : *channels[k], v, alpha));
        }
        return;
    }
    case SP_TIMELINE_ROTATE:
    case SP_TIMELINE_TRANSLATE:
    case SP_TIMELINE_SCALE:
    case SP_TIMELINE_SHEAR: {
        spBone* bone = skeleton->bones[timeline->targetIndex];
        const spBoneData* setup = bone->data;
        float* px;
        // Stays null for rotation, the one bone property here with a single component.
        float* py = nullptr;
        float sx, sy = 0;
        switch (timeline->type) {
        case SP_TIMELINE_ROTATE: px = &bone->rotation, sx = setup->rotation; break;
        case SP_TIMELINE_TRANSLATE: px = &bone->x, py = &bone->y, sx = setup->x, sy = setup->y; break;
        case SP_TIMELINE_SCALE:
            px = &bone->scaleX, py = &bone->scaleY, sx = setup->scaleX, sy = setup->scaleY;
            break;
        default: px = &bone->shearX, py = &bone->shearY, sx = setup->shearX, sy = setup->shearY; break;
        }
        if (i < 0) {
            if (first) {
                *px = sx;
                if (py) {
                    *py = sy;
                }
            }
            return;
        }
        float f = fractionAt(timeline, i, t);
        float vx = valueAt(timeline, i, f, 1);
        if (timeline->type == SP_TIMELINE_ROTATE) {
            // Rotation keys are relative to the setup pose: a setup of 30 with a key of 15 aims at
            // 45.
            float value = sx + vx;
            float base = first ? sx : *px;
            // At full alpha there is nothing to turn from, so the bone takes the value directly
            // and the remembered turn is cleared for a later mix.
            if (alpha >= 1) {
                *px = value;
                if (lastTurn) {
                    *lastTurn = 0;  // the mix is over for this timeline
                }
            } else {
                *px = base + mixTurn(base, value, lastTurn) * alpha;
            }
            return;
        }
        float vy = valueAt(timeline, i, f, 2);
        if (timeline->type == SP_TIMELINE_SCALE) {
            // Scale keys multiply the setup value, while translate and shear keys add to it: setup
            // scale 2 with key 1.5 gives 3, setup x 10 with key 5 gives 15.
            vx *= sx, vy *= sy;
        } else {
            vx += sx, vy += sy;
        }
        *px = mixValue(first ? sx : *px, vx, alpha);
        *py = mixValue(first ? sy : *py, vy, alpha);
        return;
    }
    case SP_TIMELINE_COLOR: {
        spSlot* slot = skeleton->slots[timeline->targetIndex];
        const spSlotData* setup = slot->data;
        float* channels[4] = {&slot->r, &slot->g, &slot->b, &slot->a};
        const float setupValues[4] = {setup->r, setup->g, setup->b, setup->a};
        if (i < 0) {
            if (first) {
                for (int k = 0; k < 4; ++k) {
                    *channels[k] = setupValues[k];
                }
            }
            return;
        }
        float f = fractionAt(timeline, i, t);
        for (int k = 0; k < 4; ++k) {
            float v = clamp01(valueAt(timeline, i, f, k + 1));
            *channels[k] = clamp01(mixValue(first ? setupValues[k] : *channels[k], v, alpha));
        }
        return;
    }
    case SP_TIMELINE_DEFORM: {
        spSlot* slot = skeleton->slots[timeline->targetIndex];
        if (showsAttachment(slot, timeline->attachment)) {
            applyDeform(timeline, slot, i, t, alpha, first);
        }
        return;
    }
    case SP_TIMELINE_ATTACHMENT: {
        spSlot* slot = skeleton->slots[timeline->targetIndex];
        const char* name;
        // Attachments switch and do not blend, so alpha plays no part. Before the first key, the
        // first timeline to touch the slot brings back its setup attachment.
        if (i < 0) {
            if (!first) {
                return;
            }
            name = slot->data->attachmentName;
        } else {
            name = timeline->attachmentNames[i];
        }
        // A frame without a name hides whatever the slot was showing.
        spSlot_setAttachment(slot, name ? spSkeleton_getAttachmentForSlotIndex(skeleton, timeline->targetIndex, name)
                                        : nullptr);
        return;
    }
    case SP_TIMELINE_DRAWORDER: {
        if (i < 0 && !first) {
            return;
        }
        const spDrawOrderKey* key = i < 0 ? nullptr : &timeline->drawOrderKeys[i];
        // A key that moves nothing, or one made for a different number of slots, is not placed;
        // the loop below restores the setup order instead.
        if (key && key->count > 0 && timeline->slotCount == skeleton->slotCount) {
            spDrawOrderKey_place(*key, skeleton->slotCount, skeleton->drawOrder, static_cast<spSlot*>(nullptr),
                                 [skeleton](int slot) { return skeleton->slots[slot]; });
            return;
        }
        // The smaller count keeps both arrays in bounds when the timeline and the skeleton differ
        // in size.
        int count = std::min(timeline->slotCount, skeleton->slotCount);
        for (int k = 0; k < count; ++k) {
            skeleton->drawOrder[k] = skeleton->slots[k];
        }
        return;
    }
    default: return;
    }
}

// ---- reports ----

void queueReport(spAnimationState* state, int type, spTrackEntry* entry, spEvent* event = nullptr) {
    // Nothing is delivered here, so the tracks can be changed freely between this call and drain.
    // A report that finds no room is dropped.
    if (!grow(&state->queue, &state->queueCapacity, state->queueCount + 1)) {
        return;
    }
    state->queue[state->queueCount++] = spQueuedReport{type, entry, event};
}

// Puts an entry on the free list after its last report. Its two buffers survive the reset, so a
// reused entry can often start without allocating. The next field becomes the list's link, so the
// entry must already be off its track.
void releaseEntry(spAnimationState* state, spTrackEntry* entry) {
    if (s_disposeHook) {
        s_disposeHook(entry);
    }
    uint8_t* held = entry->timelinesHeld;
    int capacity = entry->timelinesHeldCapacity;
    float* turns = entry->timelinesRotation;
    int turnsCapacity = entry->timelinesRotationCapacity;
    *entry = spTrackEntry();
    entry->timelinesHeld = held;
    entry->timelinesHeldCapacity = capacity;
    entry->timelinesRotation = turns;
    entry->timelinesRotationCapacity = turnsCapacity;
    entry->next = state->freeEntries;
    state->freeEntries = entry;
}

// Called by a listener through one of the public functions, this returns at once, and the loop
// already running delivers the new reports in order.
void drain(spAnimationState* state) {
    if (state->draining) {
        return;
    }
    state->draining = 1;
    // Listeners may queue more; they are delivered in this same loop.
    for (int i = 0; i < state->queueCount; ++i) {
        // Copied, because a listener may queue more reports, and growing the queue moves the
        // array.
        spQueuedReport report = state->queue[i];
        if (report.entry->listener) {
            report.entry->listener(state, report.type, report.entry, report.event);
        }
        if (state->listener) {
            state->listener(state, report.type, report.entry, report.event);
        }
        // The entry is given up after both listeners have run, so they can still read it during
        // its dispose report. Afterwards it may be handed out again as a different entry.
        if (report.type == SP_ANIMATION_DISPOSE) {
            releaseEntry(state, report.entry);
        }
    }
    state->queueCount = 0;
    state->draining = 0;
}

// ---- tracks ----

spTrackEntry* newEntry(spAnimationState* state, int trackIndex, spAnimation* animation, int loop,
                       const spAnimation* from) {
    // A reused entry was reset when it was released, so both paths start from the default fields.
    spTrackEntry* entry = state->freeEntries;
    if (entry) {
        state->freeEntries = entry->next;
        entry->next = nullptr;
    } else {
        entry = spNew<spTrackEntry>();
    }
    entry->trackIndex = trackIndex;
    entry->animation = animation;
    entry->loop = loop ? 1 : 0;
    entry->animationEnd = animation->duration;
    // Without a predecessor there is nothing to mix from and the entry counts in full at once.
    entry->mixDuration = from ? spAnimationStateData_getMix(state->data, from, animation) : 0;
    // Each rotate timeline needs its own remembered turn, so they are counted before the buffer is
    // sized.
    int rotations = 0;
    for (int i = 0; i < animation->timelineCount; ++i) {
        rotations += animation->timelines[i]->type == SP_TIMELINE_ROTATE;
    }
    entry->timelinesRotationCount = rotations;
    // Sized now, so that mixing from the entry later allocates nothing.
    grow(&entry->timelinesHeld, &entry->timelinesHeldCapacity, animation->timelineCount);
    if (grow(&entry->timelinesRotation, &entry->timelinesRotationCapacity, rotations) && rotations > 0) {
        // A reused buffer may hold turns from an earlier animation; zero makes the first mixed
        // turn the shortest one.
        std::fill_n(entry->timelinesRotation, rotations, 0.0f);
    }
    return entry;
}

// Tracks may be used in any order: asking for track 3 first makes four tracks, of which 0 to 2
// stay null because grow zeroes new elements.
bool expandTracks(spAnimationState* state, int trackIndex) {
    if (trackIndex < 0) {
        return false;
    }
    if (trackIndex < state->trackCount) {
        return true;
    }
    if (!grow(&state->tracks, &state->tracksCapacity, trackIndex + 1)) {
        return false;
    }
    state->trackCount = trackIndex + 1;
    return true;
}

// Compares kinds and not types, so a colour timeline and a two-colour timeline on one slot match.
// Draw order belongs to the whole skeleton and needs no target check.
bool keysProperty(const spAnimation* animation, const spTimeline* timeline) {
    for (int i = 0; i < animation->timelineCount; ++i) {
        const spTimeline* other = animation->timelines[i];
        if (propertyKind(other->type) == propertyKind(timeline->type) &&
            (timeline->type == SP_TIMELINE_DRAWORDER || other->targetIndex == timeline->targetIndex)) {
            return true;
        }
    }
    return false;
}

// Makes entry the track's current one and keeps the old one, if present, as the start of its mix.
// This happens for a mix duration of 0 too; the next update that reaches it then ends the old
// entry. The caller still has to drain the reports queued here.
void setCurrent(spAnimationState* state, int trackIndex, spTrackEntry* entry) {
    spTrackEntry* from = state->tracks[trackIndex];
    state->tracks[trackIndex] = entry;
    if (from) {
        queueReport(state, SP_ANIMATION_INTERRUPT, from);
        entry->mixingFrom = from;
        entry->mixTime = 0;
        const spAnimation* animation = from->animation;
        if (grow(&from->timelinesHeld, &from->timelinesHeldCapacity, animation->timelineCount)) {
            for (int i = 0; i < animation->timelineCount; ++i) {
                // Marks which timelines of the old entry the new one also keys; applyEntry keeps
                // those from fading.
                from->timelinesHeld[i] = keysProperty(entry->animation, animation->timelines[i]) ? 1 : 0;
            }
        }
    }
    queueReport(state, SP_ANIMATION_START, entry);
}

// Entries that waited but never became current get a dispose report without a start or an end.
void disposeNext(spAnimationState* state, spTrackEntry* entry) {
    spTrackEntry* next = entry->next;
    entry->next = nullptr;
    while (next) {
        spTrackEntry* after = next->next;
        next->next = nullptr;
        queueReport(state, SP_ANIMATION_DISPOSE, next);
        next = after;
    }
}

// Ends the entry and then the older ones it was mixing from, newest first. The older link is read
// before the reports are queued and cut, so no entry stays reachable through one that is being
// disposed.
void endChain(spAnimationState* state, spTrackEntry* entry) {
    while (entry) {
        spTrackEntry* older = entry->mixingFrom;
        entry->mixingFrom = nullptr;
        queueReport(state, SP_ANIMATION_END, entry);
        queueReport(state, SP_ANIMATION_DISPOSE, entry);
        entry = older;
    }
}

void clearTrackQueued(spAnimationState* state, int trackIndex) {
    if (trackIndex < 0 || trackIndex >= state->trackCount) {
        return;
    }
    spTrackEntry* current = state->tracks[trackIndex];
    if (!current) {
        return;
    }
    // Emptied before any report goes out, so a listener sees the track free and can set a new
    // animation on it.
    state->tracks[trackIndex] = nullptr;
    spTrackEntry* queued = current->next;
    current->next = nullptr;
    endChain(state, current);
    while (queued) {
        spTrackEntry* after = queued->next;
        queued->next = nullptr;
        queueReport(state, SP_ANIMATION_DISPOSE, queued);
        queued = after;
    }
}

// The share of the entry against the one it replaces: mix time 0.1 of 0.4 gives 0.25. The test for
// a duration of 0 also keeps the division valid.
float mixOf(const spTrackEntry* entry) {
    if (!entry->mixingFrom || entry->mixDuration <= 0) {
        return 1;
    }
    return std::min(1.0f, entry->mixTime / entry->mixDuration);
}

void updateMixingFrom(spAnimationState* state, spTrackEntry* to, float delta) {
    spTrackEntry* from = to->mixingFrom;
    if (!from) {
        return;
    }
    // Tested before the mix time advances, so the update that reaches the full duration keeps the
    // old entry and the following one ends it with everything behind it.
    if (to->mixTime >= to->mixDuration) {
        to->mixingFrom = nullptr;
        endChain(state, from);
        return;
    }
    // The oldest entries are handled first, all with the same delta; each then applies its own
    // time scale.
    updateMixingFrom(state, from, delta);
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    advance(&from->trackTime, scaledStep(delta, from->timeScale));
    // The mix runs on the new entry's time scale, so slowing that entry also stretches its
    // fade-in.
    advance(&to->mixTime, scaledStep(delta, to->timeScale));
}

void queueEvents(spAnimationState* state, spTrackEntry* entry, const spTimeline* events, float from, bool fromOpen,
                 float to) {
    if (!events) {
        return;
    }
    for (int i = 0; i < events->frameCount; ++i) {
        float time = events->frames[i];
        // An open start leaves out events already reported by the previous apply: going from 0.5
        // to 1.0 skips an event at 0.5 and reports one at 1.0.
        if ((fromOpen ? time > from : time >= from) && time <= to) {
            queueReport(state, SP_ANIMATION_EVENT, entry, events->events[i]);
        }
    }
}

// At most this many loop ends are reported by one apply (the last ones).
constexpr int kMaxLoopEnds = 16;

// Applies the entry's mixing chain, then the entry. toMix is the mix of the
// entry this one mixes into; held timelines of this one are overwritten
// there, so they keep their full weight.
void applyEntry(spAnimationState* state, spSkeleton* skeleton, spTrackEntry* entry, float toMix, bool current) {
    // Older entries are applied first so that this one mixes on top of their result. ownMix is how
    // far it has replaced the entry behind it.
    float ownMix = mixOf(entry);
    if (entry->mixingFrom) {
        applyEntry(state, skeleton, entry->mixingFrom, ownMix, false);
    }
    entry->mixAlpha = ownMix;
    float time = spTrackEntry_getAnimationTime(entry);
    const int stride = propertyStride(skeleton);
    const spAnimation* animation = entry->animation;
    const spTimeline* events = nullptr;
    int firstCount = 0;
    int rotation = 0;
    for (int i = 0; i < animation->timelineCount; ++i) {
        const spTimeline* timeline = animation->timelines[i];
        float* lastTurn = nullptr;
        if (timeline->type == SP_TIMELINE_ROTATE) {
            if (rotation < entry->timelinesRotationCapacity) {
                lastTurn = entry->timelinesRotation + rotation;
            }
            // Counted for each rotate timeline, even one skipped further down, so a timeline finds
            // its own remembered turn at every apply.
            ++rotation;
        }
        int kind = propertyKind(timeline->type);
        if (kind < 0) {
            // The event timeline changes no property, so it is set aside and read once the pose is
            // done.
            events = timeline;
            continue;
        }
        // Switches cannot fade, so an outgoing entry stops setting them once the mix reaches its
        // threshold: at 0 right away, at 0.5 from halfway on.
        if (!current && ((timeline->type == SP_TIMELINE_ATTACHMENT && toMix >= entry->attachmentThreshold) ||
                         (timeline->type == SP_TIMELINE_DRAWORDER && toMix >= entry->drawOrderThreshold))) {
            continue;
        }
        int target = timeline->type == SP_TIMELINE_DRAWORDER ? 0 : timeline->targetIndex;
        if (!targetExists(timeline, skeleton)) {
            continue;
        }
        // The table is shared by all tracks of one apply. The first timeline to reach a property
        // starts from setup, and later ones, also on higher tracks, mix onto what is there.
        uint8_t& touched = state->touched[kind * stride + target];
        bool first = !touched;
        touched = 1;
        firstCount += first;
        // Holding prevents a dip. If setup is 0 and both entries say 10, a half-done mix without
        // it gives 5 and then 7.5; with the old entry at full weight the result stays 10.
        bool held = !current && entry->timelinesHeld && i < entry->timelinesHeldCapacity && entry->timelinesHeld[i];
        float alpha = entry->alpha * ownMix * (current || held ? 1 : 1 - toMix);
        applyTimeline(timeline, skeleton, time, alpha, first, lastTurn, current);
    }
    entry->timelinesFirstCount = firstCount;

    // An entry being mixed out goes on reporting events until the mix reaches its event threshold.
    bool reportEvents = current || toMix < entry->eventThreshold;
    float duration = entry->animationEnd - entry->animationStart;
    float last = entry->animationLast;
    // Before the first apply trackLast can be negative, and its floor would then count as a loop
    // end that did not happen.
    float trackTime = entry->trackTime, trackLast = std::max(0.0f, entry->trackLast);
    // Loop ends passed since the last apply, counted in double: a float
    // loop count stops at 2^24. A NaN count is none.
    double ends = entry->loop && duration > 0
                      ? std::floor(double(trackTime) / duration) - std::floor(double(trackLast) / duration)
                      : 0.0;
    // With start 0, duration 2, last time 1.5 and time 4.5, two ends were passed. Events go out
    // for the span after 1.5 up to 2, then for the whole loop from 0 to 2, and at last from 0 to
    // 0.5.
    if (ends >= 1) {
        int reported = ends > kMaxLoopEnds ? kMaxLoopEnds : int(ends);
        // Past the cap the earlier loops are skipped whole: reports start
        // at the beginning of the first loop reported.
        bool skipped = ends > kMaxLoopEnds;
        for (int loop = 0; loop < reported; ++loop) {
            if (reportEvents) {
                bool partial = loop == 0 && !skipped;
                queueEvents(state, entry, events, partial ? last : entry->animationStart, partial,
                            entry->animationEnd);
            }
            // Queued after the loop's events, so a listener hears them before the completion.
            if (current) {
                queueReport(state, SP_ANIMATION_COMPLETE, entry);
            }
        }
        if (reportEvents) {
            queueEvents(state, entry, events, entry->animationStart, false, time);
        }
    } else {
        if (reportEvents) {
            queueEvents(state, entry, events, last, true, time);
        }
        // An animation that does not loop completes in the one apply that crosses its duration.
        // One without length completes at its first apply, while trackLast is still negative.
        bool complete = duration > 0 ? !entry->loop && entry->trackLast < duration && trackTime >= duration
                                     : entry->trackLast < 0;
        if (current && complete) {
            queueReport(state, SP_ANIMATION_COMPLETE, entry);
        }
    }
    // Update is what moves these into animationLast and trackLast, so two applies without an
    // update between them cover the same span and report its events again.
    entry->nextAnimationLast = time;
    entry->nextTrackLast = trackTime;
}

} // namespace

// ---- data ----

spAnimationStateData* spAnimationStateData_create(const spSkeletonData* skeletonData) {
    auto* self = spNew<spAnimationStateData>();
    // Kept for looking up animations by name and not freed by the dispose function, so it must
    // outlive this object.
    self->skeletonData = skeletonData;
    return self;
}

void spAnimationStateData_dispose(spAnimationStateData* self) {
    if (!self) {
        return;
    }
    spFree(self->mixes);
    spFree(self);
}

void spAnimationStateData_setMix(spAnimationStateData* self, const spAnimation* from, const spAnimation* to,
                                 float duration) {
    if (!self || !from || !to) {
        return;
    }
    // A pair is stored once, so setting it again replaces the duration. Direction counts: walk to
    // run and run to walk are separate pairs.
    for (int i = 0; i < self->mixesCount; ++i) {
        if (self->mixes[i].from == from && self->mixes[i].to == to) {
            self->mixes[i].duration = duration;
            return;
        }
    }
    if (grow(&self->mixes, &self->mixesCapacity, self->mixesCount + 1)) {
        self->mixes[self->mixesCount++] = spMixEntry{from, to, duration};
    }
}

void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration) {
    if (!self || !fromName || !toName) {
        return;
    }
    spAnimation* from = spSkeletonData_findAnimation(self->skeletonData, fromName);
    spAnimation* to = spSkeletonData_findAnimation(self->skeletonData, toName);
    // If either name is unknown, the mixes stay as they are.
    if (from && to) {
        spAnimationStateData_setMix(self, from, to, duration);
    }
}

// Animations are compared by address, not by name. A pair that was not set gets the default mix.
float spAnimationStateData_getMix(const spAnimationStateData* self, const spAnimation* from, const spAnimation* to) {
    if (!self) {
        return 0;
    }
    for (int i = 0; i < self->mixesCount; ++i) {
        if (self->mixes[i].from == from && self->mixes[i].to == to) {
            return self->mixes[i].duration;
        }
    }
    return self->defaultMix;
}

// ---- state ----

void spTrackEntry_setDisposeHook(spTrackEntryDisposeHook hook) { s_disposeHook = hook; }
spTrackEntryDisposeHook spTrackEntry_getDisposeHook() { return s_disposeHook; }

// With start 1, end 3 and track time 5, a looping entry is at 1 + 5 mod 2 = 2, while one that does
// not loop stops at 3. A looping animation without length takes the second path, which avoids a
// modulo by 0.
float spTrackEntry_getAnimationTime(const spTrackEntry* self) {
    float duration = self->animationEnd - self->animationStart;
    if (self->loop && duration > 0) {
        return self->animationStart + std::fmod(self->trackTime, duration);
    }
    return std::min(self->animationStart + self->trackTime, self->animationEnd);
}

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
    auto* self = spNew<spAnimationState>();
    // The data stays the caller's; disposing the state does not free it.
    self->data = data;
    // Room for the reports of a busy frame from the start.
    grow(&self->queue, &self->queueCapacity, 16);
    return self;
}

// Frees each entry directly instead of queueing reports. The entries on the free list are not
// announced to the hook again, as releaseEntry already did that.
void spAnimationState_dispose(spAnimationState* self) {
    if (!self) {
        return;
    }
    // No listener from here on: only the hook hears of the entries.
    self->listener = nullptr;
    auto freeEntry = [](spTrackEntry* entry) {
        if (s_disposeHook) {
            s_disposeHook(entry);
        }
        spFree(entry->timelinesHeld);
        spFree(entry->timelinesRotation);
        spFree(entry);
    };
    for (int t = 0; t < self->trackCount; ++t) {
        spTrackEntry* current = self->tracks[t];
        if (!current) {
            continue;
        }
        // Waiting entries hang on the current one, and an entry's next is cleared when it is
        // replaced, so this walk and the one along mixingFrom do not meet the same entry twice.
        for (spTrackEntry* queued = current->next; queued;) {
            spTrackEntry* after = queued->next;
            freeEntry(queued);
            queued = after;
        }
        for (spTrackEntry* entry = current; entry;) {
            spTrackEntry* older = entry->mixingFrom;
            freeEntry(entry);
            entry = older;
        }
    }
    for (spTrackEntry* entry = self->freeEntries; entry;) {
        spTrackEntry* after = entry->next;
        spFree(entry->timelinesHeld);
        spFree(entry->timelinesRotation);
        spFree(entry);
        entry = after;
    }
    spFree(self->queue);
    spFree(self->tracks);
    spFree(self->touched);
    spFree(self);
}

// Refused while reports are being delivered, so a listener cannot move the time of tracks from
// inside drain.
void spAnimationState_update(spAnimationState* self, float delta) {
    if (!self || self->draining) {
        return;
    }
    delta = scaledStep(delta, self->timeScale);
    for (int t = 0; t < self->trackCount; ++t) {
        spTrackEntry* current = self->tracks[t];
        if (!current) {
            continue;
        }
        // What the last apply reached becomes the start of the span the next apply reports.
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = scaledStep(delta, current->timeScale);
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0) {
                continue;
            }
            // The part of the step beyond the delay is not lost: a delay of 0.1 with a step of
            // 0.25 starts the entry at 0.15.
            currentDelta = -current->delay;
            current->delay = 0;
        }
        spTrackEntry* next = current->next;
        if (next) {
            // Uses the time last applied, so the current entry has been shown up to the delay
            // before it is replaced. With trackLast 1.05 and a delay of 1, the next entry starts
            // at 0.05 plus this step.
            float nextTime = current->trackLast - next->delay;
            if (nextTime >= 0) {
                // The outgoing entry moves as well, because it goes on playing as the source of
                // the mix.
                advance(&current->trackTime, currentDelta);
                current->next = nullptr;
                setCurrent(self, t, next);
                next->trackTime = nextTime;
                advance(&next->trackTime, scaledStep(delta, next->timeScale));
                // The delay has been used up; left in place it would make apply skip the new
                // current entry.
                next->delay = 0;
                continue;
            }
        } else if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
            // With nothing queued, the track empties once its end time has been applied. While a
            // mix is still running this waits, so the older entry can finish fading.
            clearTrackQueued(self, t);
            continue;
        }
        updateMixingFrom(self, current, delta);
        advance(&current->trackTime, currentDelta);
    }
    // Reports of all tracks go out together, after the loop has stopped reading the entries.
    drain(self);
}

void spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton) {
    if (!self || !skeleton || self->draining) {
        return;
    }
    int stride = propertyStride(skeleton);
    int needed = kPropertyKinds * stride;
    if (!grow(&self->touched, &self->touchedCapacity, needed)) {
        return;
    }
    // Cleared once for the whole apply and not for each track; this is what lets a higher track
    // mix onto a lower one.
    memset(self->touched, 0, size_t(needed));
    for (int t = 0; t < self->trackCount; ++t) {
        spTrackEntry* current = self->tracks[t];
        // An entry still waiting out its delay has no effect on the pose.
        if (!current || current->delay > 0) {
            continue;
        }
        applyEntry(self, skeleton, current, 0, true);
    }
    drain(self);
}

// Replaces the current animation at once and drops those queued behind it. A null animation or a
// negative track gives null.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop) {
    if (!self || !animation || !expandTracks(self, trackIndex)) {
        return nullptr;
    }
    spTrackEntry* current = self->tracks[trackIndex];
    if (current) {
        disposeNext(self, current);
    }
    spTrackEntry* entry = newEntry(self, trackIndex, animation, loop, current ? current->animation : nullptr);
    setCurrent(self, trackIndex, entry);
    // Outside a listener the start report is delivered before the entry is returned, so a listener
    // set on the result misses it. The pointer is good until the entry's dispose report.
    drain(self);
    return entry;
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop) {
    // An unknown name gives a null animation, which the call below answers with null.
    spAnimation* animation = self && name ? spSkeletonData_findAnimation(self->data->skeletonData, name) : nullptr;
    return spAnimationState_setAnimation(self, trackIndex, animation, loop);
}

spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay) {
    if (!self || !animation || !expandTracks(self, trackIndex)) {
        return nullptr;
    }
    spTrackEntry* last = self->tracks[trackIndex];
    // The new entry goes behind the last one waiting, and its mix is looked up against that one
    // and not against the one now playing.
    while (last && last->next) {
        last = last->next;
    }
    spTrackEntry* entry = newEntry(self, trackIndex, animation, loop, last ? last->animation : nullptr);
    if (!last) {
        setCurrent(self, trackIndex, entry);
        // On an empty track the entry becomes current and reports its start right away; the delay
        // then holds back its time and its effect on the pose.
        entry->delay = std::max(0.0f, delay);
        drain(self);
        return entry;
    }
    last->next = entry;
    if (delay <= 0) {
        float duration = last->animationEnd - last->animationStart;
        // A delay of 0 or less counts back from the end of the entry before it. With duration 2
        // and delay -0.5 that is 1.5; if that entry loops and stands at 5, its current loop ends
        // at 6 and the delay becomes 5.5.
        float end = 0;
        if (duration > 0) {
            end = last->loop ? duration * (1 + std::floor(last->trackTime / duration)) : duration;
        }
        // More lead than the predecessor has time for ends at 0, which means as soon as possible.
        delay = std::max(0.0f, end + delay);
    }
    entry->delay = delay;
    return entry;
}

spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop,
                                                  float delay) {
    spAnimation* animation = self && name ? spSkeletonData_findAnimation(self->data->skeletonData, name) : nullptr;
    return spAnimationState_addAnimation(self, trackIndex, animation, loop, delay);
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* self, int trackIndex) {
    if (!self || trackIndex < 0 || trackIndex >= self->trackCount) {
        return nullptr;
    }
    return self->tracks[trackIndex];
}

void spAnimationState_clearTrack(spAnimationState* self, int trackIndex) {
    if (!self) {
        return;
    }
    // Ends the track without a fade. The skeleton is not reset; it keeps the values last applied
    // until something else sets them.
    clearTrackQueued(self, trackIndex);
    drain(self);
}

void spAnimationState_clearTracks(spAnimationState* self) {
    if (!self) {
        return;
    }
    // All tracks are emptied before the first report goes out, so an animation set by a listener
    // is not cleared by this same call.
    for (int t = 0; t < self->trackCount; ++t) {
        clearTrackQueued(self, t);
    }
    drain(self);
}
