/*
 * Computes the world pose of a skeleton: it decides which bones and constraints are active,
 * derives the active bones' world matrices, then applies the IK, transform and path constraints in
 * the order of the skeleton data. Each apply function returns whether it ran, and a true result
 * makes the bones below the constrained ones follow again. Later constraints therefore see the
 * results of earlier ones. The skeleton's boneMarks array is shared scratch that must be all zero
 * between steps, and its bones must be stored parents first.
 */
#include "engine/spine-runtime/Constraints.h"

#include "engine/spine-runtime/Attachment.h"
#include "engine/spine-runtime/Extension.h"
#include "engine/spine-runtime/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadDeg = 180.0 / kPi;
constexpr double kDegRad = kPi / 180.0;

// States of a bone in boneMarks while one constraint's effect is passed down: not affected, moved
// by the constraint itself, or rebuilt because an ancestor moved.
enum : uint8_t { kUntouched = 0, kChanged = 1, kRecomputed = 2 };

// Wraps radians into the range above -pi up to and including pi, so that a mix takes the shorter
// way round.
double wrapPi(double r) { return r - 2 * kPi * std::ceil(r / (2 * kPi) - 0.5); }
// The same in degrees: 270 gives 270 - 360 * ceil(0.25) = -90, and -180 gives 180.
double wrap180(double r) { return r - 360 * std::ceil(r / 360 - 0.5); }

// Turns the bone's world axes by r radians in world space, leaving its position alone. The four
// old values are read first because each new one needs two of them.
void rotateMatrix(spBone* bone, double r) {
    double cr = std::cos(r), sr = std::sin(r);
    double a = bone->m00, b = bone->m01, c = bone->m10, d = bone->m11;
    bone->m00 = float(cr * a - sr * c);
    bone->m01 = float(cr * b - sr * d);
    bone->m10 = float(sr * a + cr * c);
    bone->m11 = float(sr * b + cr * d);
}

// ---- activity ----


bool skinListsConstraint(const spSkin* skin, const spConstraintData* constraint) {
    for (int i = 0; skin && i < skin->constraintsCount; ++i) {
        if (skin->constraints[i] == constraint) {
            return true;
        }
    }
    return false;
}

// Sets the active flag of every bone and constraint from the current skin. Borrows boneMarks for
// the skin's bone list and zeroes it again, because updatePose relies on finding it clear.
void updateActive(spSkeleton* skeleton) {
    uint8_t* listed = skeleton->boneMarks;
    memset(listed, 0, size_t(skeleton->boneCount));
    const spSkin* skin = skeleton->skin;
    for (int i = 0; skin && i < skin->bonesCount; ++i) {
        // Walks up to the root, so that skin-required ancestors of a listed bone are enabled too;
        // otherwise the parent test below would switch the listed bone off.
        for (const spBoneData* bone = skin->bones[i]; bone; bone = bone->parent) {
            listed[bone->index] = 1;
        }
    }
    for (int i = 0; i < skeleton->boneCount; ++i) {
        spBone* bone = skeleton->bones[i];
        bool own = !bone->data->skinRequired || listed[i];
        // Reads the parent's flag from this same pass, which works because parents come earlier in
        // the array.
        bone->active = own && (!bone->parent || bone->parent->active);
    }
    memset(listed, 0, size_t(skeleton->boneCount));
    // A skin-required constraint must be listed by the current skin, and with no skin set it stays
    // off. One inactive constrained bone is enough to disable the whole constraint.
    auto bonesActive = [&](const spConstraintData* data) {
        if (data->skinRequired && !skinListsConstraint(skin, data)) {
            return false;
        }
        for (int i = 0; i < data->bonesCount; ++i) {
            if (!skeleton->bones[data->bones[i]->index]->active) {
                return false;
            }
        }
        return true;
    };
    for (int i = 0; i < skeleton->ikConstraintsCount; ++i) {
        spIkConstraint* c = skeleton->ikConstraints[i];
        c->active = bonesActive(&c->data->super) && skeleton->bones[c->data->target->index]->active;
    }
    for (int i = 0; i < skeleton->transformConstraintsCount; ++i) {
        spTransformConstraint* c = skeleton->transformConstraints[i];
        c->active = bonesActive(&c->data->super) && skeleton->bones[c->data->target->index]->active;
    }
    for (int i = 0; i < skeleton->pathConstraintsCount; ++i) {
        spPathConstraint* c = skeleton->pathConstraints[i];
        // A path constraint targets a slot, so it is that slot's bone that has to be active.
        c->active = bonesActive(&c->data->super) && skeleton->slots[c->data->target->index]->bone->active;
    }
}

// ---- IK ----

void ikOne(spBone* bone, double tx, double ty, bool compress, bool stretch, bool uniform, double alpha) {
    float m[6];
    spBone_parentMatrix(bone, m);
    double pa = m[0], pb = m[1], pc = m[2], pd = m[3];
    // rot becomes the change still needed: with no shear, a rotation of 30 and a target at 90
    // degrees give 60, and an alpha of 0.5 then ends at 60.
    double rot = -double(bone->ashearX) - bone->arotation;
    double dx, dy;
    int mode = bone->parent ? bone->data->transformMode : SP_TRANSFORMMODE_NORMAL;
    if (mode == SP_TRANSFORMMODE_ONLYTRANSLATION) {
        dx = tx - bone->worldX, dy = ty - bone->worldY;
    } else {
        if (mode == SP_TRANSFORMMODE_NOROTATIONORREFLECTION) {
            rot += std::atan2(pc, pa) * kRadDeg;
            double ps = std::fabs(pa * pd - pb * pc) / (pa * pa + pc * pc);
            // Replaces the parent's y axis with one perpendicular to its x axis. Its length keeps
            // the area at the absolute determinant, which removes shear and reflection; the
            // parent's rotation was added to rot above instead.
            pb = -pc * ps;
            pd = pa * ps;
        }
        double x = tx - m[4], y = ty - m[5], det = pa * pd - pb * pc;
        // A flattened parent matrix cannot be inverted, so the bone keeps its pose.
        if (det == 0) {
            return;
        }
        dx = (x * pd - y * pb) / det - bone->ax;
        dy = (y * pa - x * pc) / det - bone->ay;
    }
    rot += std::atan2(dy, dx) * kRadDeg;
    // A negative x scale makes the bone point backwards, so it needs half a turn more.
    if (bone->ascaleX < 0) {
        rot += 180;
    }
    if (rot > 180) {
        rot -= 360;
    } else if (rot < -180) {
        rot += 360;
    }
    double sx = bone->ascaleX, sy = bone->ascaleY;
    if (compress || stretch) {
        if (mode == SP_TRANSFORMMODE_NOSCALE || mode == SP_TRANSFORMMODE_NOSCALEORREFLECTION) {
            // These modes measure the distance to the target in world units rather than in parent
            // space.
            dx = tx - bone->worldX, dy = ty - bone->worldY;
        }
        double len = double(bone->data->length) * sx, dist = std::sqrt(dx * dx + dy * dy);
        // The length test also skips bones with a negative x scale, whose len is negative, and
        // avoids dividing by almost zero.
        if (((compress && dist < len) || (stretch && dist > len)) && len > 0.0001) {
            // Scales toward the length that reaches the target: len 100, dist 150 and alpha 0.5
            // give 1.25.
            double s = (dist / len - 1) * alpha + 1;
            sx *= s;
            if (uniform) {
                sy *= s;
            }
        }
    }
    spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, float(bone->arotation + rot * alpha), float(sx),
                                    float(sy), bone->ashearX, bone->ashearY);
}

// Bends a parent and its child so that the child's tip reaches the target. It works in the space
// of the parent's own parent, solves for the parent angle a1 and the child angle a2, then writes
// both bones back blended by alpha. bend multiplies the angles, so its sign picks the side of the
// bend.
void ikTwo(spBone* parent, spBone* child, double targetX, double targetY, int bend, bool stretch, double softness,
           double alpha) {
    double px = parent->ax, py = parent->ay, psx = parent->ascaleX, psy = parent->ascaleY, sx = psx;
    double csx = child->ascaleX;
    double os1, os2, s2;
    // The solver works with positive scales. os1 and os2 hold the half turns that negative x
    // scales stand for, and s2 is -1 when exactly one of the parent's scales is negative, which
    // reverses the child's direction of rotation.
    if (psx < 0) {
        psx = -psx, os1 = 180, s2 = -1;
    } else {
        os1 = 0, s2 = 1;
    }
    if (psy < 0) {
        psy = -psy, s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx, os2 = 180;
    } else {
        os2 = 0;
    }
    double cx = child->ax, cy, cwx, cwy;
    double a = parent->m00, b = parent->m01, c = parent->m10, d = parent->m11;
    // Equal parent scales keep the child's reach a circle, which allows the simpler solution.
    // Otherwise the reach is an ellipse, and the child's y offset is dropped so that the child
    // lies on the parent's x axis.
    bool u = std::fabs(psx - psy) <= 0.0001;
    if (!u) {
        cy = 0;
        cwx = a * cx + parent->worldX;
        cwy = c * cx + parent->worldY;
    } else {
        cy = child->ay;
        cwx = a * cx + b * cy + parent->worldX;
        cwy = c * cx + d * cy + parent->worldY;
    }
    float m[6];
    spBone_parentMatrix(parent, m);
    a = m[0], b = m[1], c = m[2], d = m[3];
    double det = a * d - b * c;
    if (det == 0) {
        return;
    }
    double id = 1 / det;
    double x = cwx - m[4], y = cwy - m[5];
    double dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    double l1 = std::sqrt(dx * dx + dy * dy), l2 = double(child->data->length) * csx;
    // With the child sitting on the parent's origin there is no triangle to solve, so the parent
    // alone aims at the target and the child gets rotation 0.
    if (l1 < 0.0001) {
        ikOne(parent, targetX, targetY, false, stretch, false, alpha);
        spBone_updateWorldTransformWith(child, float(cx), float(cy), 0, child->ascaleX, child->ascaleY,
                                        child->ashearX, child->ashearY);
        return;
    }
    x = targetX - m[4], y = targetY - m[5];
    double tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    double dd = tx * tx + ty * ty;
    // Pulls the target closer near full reach, so the limb straightens gradually instead of
    // snapping. With both lengths 50, scales 1 and softness 10, a target at 90 is unchanged, one
    // at 100 is treated as 97.5, and the full reach of 100 is met at 110.
    if (softness != 0) {
        double sft = softness * psx * (csx + 1) / 2;
        double td = std::sqrt(dd), sd = td - l1 - l2 * psy + sft;
        if (sd > 0 && td > 0) {
            double p = std::min(1.0, sd / (sft * 2)) - 1;
            p = (sd - sft * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    double a1, a2;
    if (u) {
        l2 *= psy;
        // Law of cosines for the child's angle, where 0 means straight: lengths 3 and 4 with a
        // target at distance 5 give cs = 0, a right angle.
        double cs = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        if (cs < -1) {
            cs = -1;
        } else if (cs > 1) {
            // Out of reach, so the limb is straight. Stretching lengthens the parent's x scale: a
            // reach of 100 and a target at 150 with alpha 1 give a factor of 1.5.
            cs = 1;
            if (stretch) {
                sx *= (std::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
            }
        }
        a2 = std::acos(cs) * bend;
        double A = l1 + l2 * cs, B = l2 * std::sin(a2);
        // The target's angle minus the angle of the bent limb's tip (A, B), taken in a single
        // atan2.
        a1 = std::atan2(ty * A - tx * B, tx * A + ty * B);
    } else {
        // The tip travels on an ellipse with half axes A and B centred l1 along the parent's axis.
        // The quadratic below finds the x coordinate where that ellipse meets the circle through
        // the target.
        double A = psx * l2, B = psy * l2;
        double aa = A * A, bb = B * B, ta = std::atan2(ty, tx);
        double c0 = bb * l1 * l1 + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
        double disc = c1 * c1 - 4 * c2 * c0;
        bool solved = false;
        if (disc >= 0) {
            double q = std::sqrt(disc);
            // Giving the root the sign of c1 avoids subtracting nearly equal numbers; the second
            // solution then comes from c0 / q.
            if (c1 < 0) {
                q = -q;
            }
            q = -(c1 + q) / 2;
            double r0 = q / c2, r1 = c0 / q;
            double r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
            // A point on the circle cannot have an x beyond its radius, so other roots are
            // rejected before the square root.
            if (r * r <= dd) {
                double yy = std::sqrt(dd - r * r) * bend;
                a1 = ta - std::atan2(yy, r);
                // Dividing by the parent's scales turns the point on the ellipse back into the
                // child's own angle.
                a2 = std::atan2(yy / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved) {
            // The target cannot be met, so the ellipse's nearest and farthest points from the
            // parent are found. The candidates are its two ends on the x axis and, if it exists,
            // the angle between them where the distance is stationary.
            double minAngle = kPi, minX = l1 - A, minDist = minX * minX, minY = 0;
            double maxAngle = 0, maxX = l1 + A, maxDist = maxX * maxX, maxY = 0;
            double k = -A * l1 / (aa - bb);
            if (k >= -1 && k <= 1) {
                k = std::acos(k);
                double kx = A * std::cos(k) + l1, ky = B * std::sin(k), dk = kx * kx + ky * ky;
                if (dk < minDist) {
                    minAngle = k, minDist = dk, minX = kx, minY = ky;
                }
                if (dk > maxDist) {
                    maxAngle = k, maxDist = dk, maxX = kx, maxY = ky;
                }
            }
            // A target nearer than the midpoint of the two squared distances uses the folded pose,
            // and a farther one the extended pose.
            if (dd <= (minDist + maxDist) / 2) {
                a1 = ta - std::atan2(minY * bend, minX);
                a2 = minAngle * bend;
            } else {
                a1 = ta - std::atan2(maxY * bend, maxX);
                a2 = maxAngle * bend;
            }
        }
    }
    // The child's offset from the parent's x axis as an angle. It is taken off the parent's
    // rotation and given back to the child's, and is 0 when cy is 0.
    double os = std::atan2(cy, cx) * s2;
    double rotation = parent->arotation;
    a1 = (a1 - os) * kRadDeg + os1 - rotation;
    if (a1 > 180) {
        a1 -= 360;
    } else if (a1 < -180) {
        a1 += 360;
    }
    double childRotation = child->arotation, childShearX = child->ashearX;
    // The parent is written before the child, whose world transform builds on it. Both shears are
    // passed as 0, so the parent's own shear is dropped even for a small alpha.
    spBone_updateWorldTransformWith(parent, float(px), float(py), float(rotation + a1 * alpha), float(sx),
                                    parent->ascaleY, 0, 0);
    a2 = ((a2 + os) * kRadDeg - childShearX) * s2 + os2 - childRotation;
    if (a2 > 180) {
        a2 -= 360;
    } else if (a2 < -180) {
        a2 += 360;
    }
    spBone_updateWorldTransformWith(child, float(cx), float(cy), float(childRotation + a2 * alpha), child->ascaleX,
                                    child->ascaleY, child->ashearX, child->ashearY);
}

// Returns false for a zero mix, which spares the caller from updating the bones below. With two
// bones, the first listed must be the parent of the second.
bool applyIk(spSkeleton* skeleton, const spIkConstraint* c) {
    if (c->mix == 0) {
        return false;
    }
    const spIkConstraintData* data = c->data;
    const spBone* target = skeleton->bones[data->target->index];
    if (data->super.bonesCount == 1) {
        ikOne(skeleton->bones[data->super.bones[0]->index], target->worldX, target->worldY, c->compress, c->stretch,
              data->uniform, c->mix);
    } else {
        ikTwo(skeleton->bones[data->super.bones[0]->index], skeleton->bones[data->super.bones[1]->index],
              target->worldX, target->worldY, c->bendDirection, c->stretch, c->softness, c->mix);
    }
    return true;
}

// ---- transform ----

bool applyTransform(spSkeleton* skeleton, const spTransformConstraint* c) {
    if (c->rotateMix == 0 && c->translateMix == 0 && c->scaleMix == 0 && c->shearMix == 0) {
        return false;
    }
    const spTransformConstraintData* data = c->data;
    const spBone* t = skeleton->bones[data->target->index];
    const double rotateMix = c->rotateMix, translateMix = c->translateMix, scaleMix = c->scaleMix,
                 shearMix = c->shearMix;
    if (!data->local) {
        const double ta = t->m00, tb = t->m01, tc = t->m10, td = t->m11;
        // Converts the offsets to radians and reverses them when the target is mirrored, so that
        // they turn the same way relative to its axes.
        const double k = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
        const double ro = data->offsetRotation * k, rs = data->offsetShearY * k;
        for (int i = 0; i < data->super.bonesCount; ++i) {
            spBone* bone = skeleton->bones[data->super.bones[i]->index];
            if (rotateMix != 0) {
                // Relative mode adds the target's rotation to the bone's, while absolute mode
                // turns by the difference between the two.
                double r = data->relative ? wrapPi(std::atan2(tc, ta) + ro)
                                          : wrapPi(std::atan2(tc, ta) - std::atan2(double(bone->m10), bone->m00) + ro);
                rotateMatrix(bone, r * rotateMix);
            }
            if (translateMix != 0) {
                // The offset is given in the target's own axes, so this is a world point that
                // moves and turns with the target.
                double wx = ta * data->offsetX + tb * data->offsetY + t->worldX;
                double wy = tc * data->offsetX + td * data->offsetY + t->worldY;
                if (data->relative) {
                    bone->worldX = float(bone->worldX + wx * translateMix);
                    bone->worldY = float(bone->worldY + wy * translateMix);
                } else {
                    bone->worldX = float(bone->worldX + (wx - bone->worldX) * translateMix);
                    bone->worldY = float(bone->worldY + (wy - bone->worldY) * translateMix);
                }
            }
            if (scaleMix > 0) {
                double a = bone->m00, b = bone->m01, cc = bone->m10, d = bone->m11;
                if (data->relative) {
                    // A target scale of 2 with no offset and a mix of 0.5 multiplies the bone's
                    // axis by 1.5.
                    double s = (std::sqrt(ta * ta + tc * tc) - 1 + data->offsetScaleX) * scaleMix + 1;
                    a *= s, cc *= s;
                    s = (std::sqrt(tb * tb + td * td) - 1 + data->offsetScaleY) * scaleMix + 1;
                    b *= s, d *= s;
                } else {
                    double s = std::sqrt(a * a + cc * cc);
                    // An axis of almost no length is skipped, as the factor is found by dividing
                    // by that length.
                    if (s > 0.00001) {
                        s = (s + (std::sqrt(ta * ta + tc * tc) - s + data->offsetScaleX) * scaleMix) / s;
                        a *= s, cc *= s;
                    }
                    s = std::sqrt(b * b + d * d);
                    if (s > 0.00001) {
                        s = (s + (std::sqrt(tb * tb + td * td) - s + data->offsetScaleY) * scaleMix) / s;
                        b *= s, d *= s;
                    }
                }
                bone->m00 = float(a), bone->m01 = float(b), bone->m10 = float(cc), bone->m11 = float(d);
            }
            if (shearMix > 0) {
                // Shear turns the y axis alone and keeps its length. If the target's axes are 60
                // degrees apart and the bone's 90, an absolute mix of 1 turns the y axis 30
                // degrees toward the x axis.
                double b = bone->m01, d = bone->m11;
                double by = std::atan2(d, b);
                double r;
                if (data->relative) {
                    r = wrapPi(std::atan2(td, tb) - std::atan2(tc, ta));
                    r = by + (r - kPi / 2 + rs) * shearMix;
                } else {
                    r = wrapPi(std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(double(bone->m10), bone->m00)));
                    r = by + (r + rs) * shearMix;
                }
                double s = std::sqrt(b * b + d * d);
                bone->m01 = float(std::cos(r) * s);
                bone->m11 = float(std::sin(r) * s);
            }
            // The matrix was changed directly, so the applied values are brought back in line with
            // it for later constraints that read them.
            spBone_updateAppliedTransform(bone);
        }
        return true;
    }
    for (int i = 0; i < data->super.bonesCount; ++i) {
        spBone* bone = skeleton->bones[data->super.bones[i]->index];
        double rotation, x, y, sx, sy, hy;
        if (data->relative) {
            rotation = bone->arotation + (double(t->arotation) + data->offsetRotation) * rotateMix;
            x = bone->ax + (double(t->ax) + data->offsetX) * translateMix;
            y = bone->ay + (double(t->ay) + data->offsetY) * translateMix;
            // Scale is relative by multiplication, so a target scale of 1 with no offset leaves
            // the bone as it is.
            sx = bone->ascaleX * ((double(t->ascaleX) - 1 + data->offsetScaleX) * scaleMix + 1);
            sy = bone->ascaleY * ((double(t->ascaleY) - 1 + data->offsetScaleY) * scaleMix + 1);
            hy = bone->ashearY + (double(t->ashearY) + data->offsetShearY) * shearMix;
        } else {
            rotation = bone->arotation;
            if (rotateMix != 0) {
                // Wrapping picks the shorter turn: from 170 to -170 the difference is 20, so a mix
                // of 0.5 gives 180 rather than 0.
                rotation += wrap180(t->arotation - rotation + data->offsetRotation) * rotateMix;
            }
            x = bone->ax, y = bone->ay;
            if (translateMix != 0) {
                x += (t->ax - x + data->offsetX) * translateMix;
                y += (t->ay - y + data->offsetY) * translateMix;
            }
            sx = bone->ascaleX, sy = bone->ascaleY;
            if (scaleMix != 0) {
                sx += (t->ascaleX - sx + data->offsetScaleX) * scaleMix;
                sy += (t->ascaleY - sy + data->offsetScaleY) * scaleMix;
            }
            hy = bone->ashearY;
            if (shearMix != 0) {
                hy += wrap180(t->ashearY - hy + data->offsetShearY) * shearMix;
            }
        }
        spBone_updateWorldTransformWith(bone, float(x), float(y), float(rotation), float(sx), float(sy), bone->ashearX,
                                        float(hy));
    }
    return true;
}

// ---- path ----

struct Point {
    double x, y;
};

// One cubic Bezier piece of a path: end points p0 and p1 with handles h1 and h2.
struct Curve {
    Point p0, h1, h2, p1;

    Point at(double t) const {
        double u = 1 - t, uu = u * u * u, ut = 3 * u * u * t, tu = 3 * u * t * t, tt = t * t * t;
        return {uu * p0.x + ut * h1.x + tu * h2.x + tt * p1.x, uu * p0.y + ut * h1.y + tu * h2.y + tt * p1.y};
    }
    double angle(double t) const {
        // At the very start the direction is simply that from the end point to its handle.
        if (t < 0.00001) {
            return std::atan2(h1.y - p0.y, h1.x - p0.x);
        }
        double u = 1 - t;
        double dx = u * u * (h1.x - p0.x) + 2 * u * t * (h2.x - h1.x) + t * t * (p1.x - h2.x);
        double dy = u * u * (h1.y - p0.y) + 2 * u * t * (h2.y - h1.y) + t * t * (p1.y - h2.y);
        return std::atan2(dy, dx);
    }
    // The 10 chords' cumulative lengths.
    void chords(double* e) const {
        Point last = p0;
        double sum = 0;
        for (int k = 1; k <= 10; ++k) {
            Point p = at(k / 10.0);
            sum += std::hypot(p.x - last.x, p.y - last.y);
            e[k - 1] = sum;
            last = p;
        }
    }
};

// Places the bones along a path attachment. It finds the curve lengths, the spacing between bones,
// and a point and angle for each position, then moves and turns the bones in turn. Returns false
// without touching any bone if both mixes are 0 or the slot holds no path.
bool applyPath(spSkeleton* skeleton, spPathConstraint* c) {
    const spPathConstraintData* data = c->data;
    const spSlot* slot = skeleton->slots[data->target->index];
    const spAttachment* attachment = slot->attachment;
    if ((c->rotateMix == 0 && c->translateMix == 0) || !attachment || attachment->type != SP_ATTACHMENT_PATH) {
        return false;
    }
    auto* path = reinterpret_cast<const spPathAttachment*>(attachment);
    const int n = data->super.bonesCount;
    const bool tangents = data->rotateMode == SP_ROTATE_MODE_TANGENT;
    const bool chainScale = data->rotateMode == SP_ROTATE_MODE_CHAIN_SCALE;
    // Tangent mode needs one position per bone; the other modes aim each bone at the next position
    // and so need one more.
    const int m = tangents ? n : n + 1;
    const int vertices = path->super.worldVerticesLength;
    const int points = vertices / 6;
    // Scratch: world vertices, then spaces, lengths and positions (x, y, angle).
    size_t needed = size_t(vertices) + size_t(m) + size_t(n) + size_t(m) * 3;
    // The buffer belongs to the skeleton and grows when too small. Its old contents are not
    // needed, so it is freed rather than copied.
    if (int(needed) > skeleton->pathScratchCapacity) {
        spFree(skeleton->pathScratch);
        skeleton->pathScratch = static_cast<float*>(spCalloc(needed, sizeof(float)));
        skeleton->pathScratchCapacity = int(needed);
    }
    float* world = skeleton->pathScratch;
    float* space = world + vertices;
    float* lengths = space + m;
    float* out = lengths + n;
    spVertexAttachment_computeWorldVertices(&path->super, slot, 0, vertices, world, 0, 2);
    const bool closed = path->closed;
    // Six floats make one path point: incoming handle, anchor, outgoing handle. 24 floats are 4
    // points, giving 3 curves when open and 4 when closed.
    const int curveCount = closed ? points : points - 1;
    auto vertex = [&](int i) {
        // Wrapping the index lets the last curve of a closed path end at the first anchor: with 4
        // points, vertices 12 and 13 become 0 and 1.
        i = ((i % (points * 3)) + points * 3) % (points * 3);
        return Point{world[i * 2], world[i * 2 + 1]};
    };
    auto curveAt = [&](int i) { return Curve{vertex(3 * i + 1), vertex(3 * i + 2), vertex(3 * i + 3), vertex(3 * i + 4)}; };

    // Cumulative curve lengths.
    double total = 0;
    const bool constant = path->constantSpeed;
    auto curveEnd = [&](int i) -> double {
        if (!constant) {
            return path->lengths[i];
        }
        return 0;  // filled below
    };
    double ends[1024];
    std::vector<double> endsBig;
    // Running curve ends are kept on the stack for up to 1024 curves and in a vector beyond that.
    double* cum = ends;
    if (curveCount > 1024) {
        endsBig.resize(size_t(curveCount));
        cum = endsBig.data();
    }
    for (int i = 0; i < curveCount; ++i) {
        if (constant) {
            double e[10];
            curveAt(i).chords(e);
            // Constant speed measures the curves as currently posed; otherwise the path's stored
            // running lengths are used.
            total += e[9];
            cum[i] = total;
        } else {
            cum[i] = curveEnd(i);
        }
    }
    total = curveCount > 0 ? cum[curveCount - 1] : 0;

    space[0] = 0;
    for (int i = 0; i < n; ++i) {
        spBone* bone = skeleton->bones[data->super.bones[i]->index];
        double setup = bone->data->length;
        // Uses the current length of the x axis, so scaling by earlier constraints counts.
        double worldLength = setup * std::hypot(double(bone->m00), double(bone->m10));
        lengths[i] = float(worldLength);
        if (i + 1 < m) {
            double s;
            switch (data->spacingMode) {
            // Setup length 50, spacing 10 and a world length of 100 give 120. The test keeps a
            // bone without length from dividing by zero.
            case SP_SPACING_MODE_LENGTH: s = setup < 0.00001 ? 0 : (setup + c->spacing) * worldLength / setup; break;
            case SP_SPACING_MODE_FIXED: s = c->spacing; break;
            // Here the spacing is a fraction of the path: 0.1 on a length of 500 gives 50.
            default: s = double(c->spacing) * total; break;
            }
            space[i + 1] = float(s);
        }
    }

    double pos = c->position;
    if (data->positionMode == SP_POSITION_MODE_PERCENT) {
        pos *= total;
    }
    for (int k = 0; k < m; ++k) {
        // Spaces add up along the path; space[0] is 0, so the first bone sits at the position
        // itself.
        pos += space[k];
        double p = pos;
        double x, y, angle;
        if (closed) {
            p = total > 0 ? std::fmod(p, total) : 0;
            // fmod keeps the sign of p, so -30 on a closed path of length 100 becomes 70.
            if (p < 0) {
                p += total;
            }
        }
        // Beyond either end, an open path continues in a straight line along its end handle.
        if (!closed && p < 0) {
            Curve first = curveAt(0);
            angle = std::atan2(first.h1.y - first.p0.y, first.h1.x - first.p0.x);
            x = first.p0.x + p * std::cos(angle), y = first.p0.y + p * std::sin(angle);
        } else if (!closed && p > total) {
            Curve last = curveAt(curveCount - 1);
            angle = std::atan2(last.p1.y - last.h2.y, last.p1.x - last.h2.x);
            x = last.p1.x + (p - total) * std::cos(angle), y = last.p1.y + (p - total) * std::sin(angle);
        } else {
            int i = 0;
            while (i < curveCount - 1 && cum[i] < p) {
                ++i;
            }
            double start = i > 0 ? cum[i - 1] : 0;
            double q = p - start, length = cum[i] - start, t;
            Curve curve = curveAt(i);
            if (!constant) {
                // Treats length as proportional to t, so bones may move unevenly along the curve.
                t = length > 0 ? q / length : 0;
            } else {
                double e[10];
                curve.chords(e);
                int j = 0;
                while (j < 9 && q > e[j]) {
                    ++j;
                }
                double e0 = j > 0 ? e[j - 1] : 0, span = e[j] - e0;
                // Interpolates within the chord that holds the distance: halfway through the
                // fourth chord, j is 3 and t is 0.35.
                t = (j + (span > 0 ? (q - e0) / span : 0)) / 10;
            }
            t = std::min(1.0, std::max(0.0, t));
            Point point = curve.at(t);
            x = point.x, y = point.y, angle = curve.angle(t);
        }
        out[k * 3] = float(x), out[k * 3 + 1] = float(y), out[k * 3 + 2] = float(angle);
    }

    double bx = out[0], by = out[1];
    double offset = data->offsetRotation;
    // In chain mode without an offset, each bone starts at the tip of the one before, not at its
    // own path position, so the chain stays joined.
    bool tip = data->rotateMode == SP_ROTATE_MODE_CHAIN && offset == 0;
    if (offset != 0) {
        const spBone* pb = slot->bone;
        offset *= pb->m00 * double(pb->m11) - pb->m01 * double(pb->m10) > 0 ? kDegRad : -kDegRad;
    }
    const double rotateMix = c->rotateMix, translateMix = c->translateMix;
    for (int i = 0; i < n; ++i) {
        spBone* bone = skeleton->bones[data->super.bones[i]->index];
        bone->worldX = float(bone->worldX + (bx - bone->worldX) * translateMix);
        bone->worldY = float(bone->worldY + (by - bone->worldY) * translateMix);
        double x = bx, y = by;
        if (i + 1 < m) {
            x = out[(i + 1) * 3], y = out[(i + 1) * 3 + 1];
        }
        double dx = x - bx, dy = y - by;
        if (chainScale && lengths[i] != 0) {
            // Scales the x axis to span the gap to the next position: length 50, gap 75 and a
            // rotate mix of 1 give 1.5.
            double s = (std::hypot(dx, dy) / lengths[i] - 1) * rotateMix + 1;
            bone->m00 = float(bone->m00 * s);
            bone->m10 = float(bone->m10 * s);
        }
        bx = x, by = y;
        if (rotateMix > 0) {
            double a = bone->m00, cc = bone->m10;
            double r;
            if (tangents) {
                r = out[i * 3 + 2];
            } else if (space[i + 1] == 0) {
                r = out[(i + 1) * 3 + 2];
            } else {
                r = std::atan2(dy, dx);
            }
            r -= std::atan2(cc, a);
            if (tip) {
                double cr = std::cos(r), sr = std::sin(r), length = bone->data->length;
                // bx already holds the next path position. This shifts it toward the rotated
                // bone's tip, reaching the tip when rotateMix is 1.
                bx += (length * (cr * a - sr * cc) - dx) * rotateMix;
                by += (length * (sr * a + cr * cc) - dy) * rotateMix;
            } else {
                r += offset;
            }
            rotateMatrix(bone, wrapPi(r) * rotateMix);
        }
        spBone_updateAppliedTransform(bone);
    }
    return true;
}

} // namespace

namespace spine_runtime {

// Rebuilds the whole pose from local values, then runs the constraints. Activity must be settled
// first, since inactive bones and constraints are skipped in the steps that follow.
void updatePose(spSkeleton* skeleton) {
    updateActive(skeleton);
    for (int i = 0; i < skeleton->boneCount; ++i) {
        spBone* bone = skeleton->bones[i];
        if (bone->active) {
            spBone_updateWorldTransform(bone);
        }
    }
    const spSkeletonData* data = skeleton->data;
    uint8_t* marks = skeleton->boneMarks;
    for (int k = 0; k < data->constraintsCount; ++k) {
        const spConstraintData* constraint = data->constraints[k];
        bool changed = false;
        switch (constraint->type) {
        case SP_CONSTRAINT_IK: {
            // index counts within the constraint's own type, whereas k runs over all types in the
            // order they apply.
            spIkConstraint* c = skeleton->ikConstraints[constraint->index];
            changed = c->active && applyIk(skeleton, c);
            break;
        }
        case SP_CONSTRAINT_TRANSFORM: {
            spTransformConstraint* c = skeleton->transformConstraints[constraint->index];
            changed = c->active && applyTransform(skeleton, c);
            break;
        }
        default: {
            spPathConstraint* c = skeleton->pathConstraints[constraint->index];
            changed = c->active && applyPath(skeleton, c);
            break;
        }
        }
        if (!changed) {
            continue;
        }
        // Descendants of the changed bones follow them again, from their
        // local values.
        for (int i = 0; i < constraint->bonesCount; ++i) {
            marks[constraint->bones[i]->index] = kChanged;
        }
        for (int i = 0; i < skeleton->boneCount; ++i) {
            spBone* bone = skeleton->bones[i];
            // One pass reaches all descendants because parents come first. Bones the constraint
            // moved itself are left alone, as recomputing them would undo its result.
            if (marks[i] == kUntouched && bone->parent && marks[bone->parent->index] != kUntouched) {
                marks[i] = kRecomputed;
                // An inactive bone is still marked but not recomputed.
                if (bone->active) {
                    spBone_updateWorldTransform(bone);
                }
            }
        }
        // The next constraint, and the next updatePose, must start from clear marks.
        memset(marks, 0, size_t(skeleton->boneCount));
    }
}

} // namespace spine_runtime
