// Hit tests against bounding boxes (FORMAT.md "Hit tests"): the point or
// segment is brought into the box's own space through the inverse of the
// slot's matrix, and the shapes are closed and grown by a small tolerance
// so a point on an edge answers the same in float32 as in the rules.

#include <cmath>

#include "engine/dragonbones-runtime/Armature.h"

namespace dragonBones {

namespace {

// Half extents grow by this much, and a polygon edge counts as hit within this distance. It also
// keeps the divisors of an ellipse above zero when its width or height is 0.
constexpr double kEdge = 1e-4;  // box units

struct Vec {
    double x;
    double y;
};

// Twice the signed area of the triangle o, a, b, so the sign tells on which side of o -> a the
// point b lies: o (0,0), a (1,0), b (0,1) gives 1, b (0,-1) gives -1, and points in one line give
// 0.
double cross(Vec o, Vec a, Vec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

double pointSegmentDistance(Vec p, Vec a, Vec b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular, held to 0..1 so that a point beyond an end is measured
    // to that end. A segment of zero length would divide by zero; t 0 then measures to a.
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double segmentDistance(Vec a, Vec b, Vec c, Vec d) {
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    // Strict signs on both sides mean a true crossing. Touching or collinear segments fall
    // through, and the end distances below answer them with 0 as well, since two segments that do
    // not cross are nearest at an end of one of them.
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0))) {
        return 0.0;
    }
    return std::fmin(std::fmin(pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d)),
                     std::fmin(pointSegmentDistance(c, a, b), pointSegmentDistance(d, a, b)));
}

// Whether the segment meets the rectangle |x| <= hw, |y| <= hh (clipping).
bool segmentMeetsRectangle(Vec a, Vec b, double hw, double hh) {
    // t0..t1 is the stretch of a -> b still inside, and each side cuts it further. With hw 1, a.x
    // -3 and b.x 1 the left side has p -4 and q -2, so r is 0.5, the place where x is -1.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x + hw, hw - a.x, a.y + hh, hh - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: the segment is wholly outside it or the side sets no limit, and r
        // would need a division by zero.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::fmax(t0, r);
        } else {
            t1 = std::fmin(t1, r);
        }
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

// Inverse of the slot's matrix; false when it is not invertible.
bool invert(const Matrix& m, double out[6]) {
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    // The negated comparison refuses NaN together with zero; an infinite determinant is caught by
    // isfinite.
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) {
        return false;
    }
    out[0] = m.d / det;
    out[1] = -m.b / det;
    out[2] = -m.c / det;
    out[3] = m.a / det;
    out[4] = (double(m.c) * m.ty - double(m.d) * m.tx) / det;
    out[5] = (double(m.b) * m.tx - double(m.a) * m.ty) / det;
    return true;
}

Vec map(const double m[6], double x, double y) { return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; }

}  // namespace

// The box is centred on its own origin, so half extents are enough; polygon points are taken as
// they are stored.
bool BoundingBoxDisplayData::containsPoint(double x, double y) const {
    switch (boxType) {
    case BoundingBoxType::Rectangle:
        return std::fabs(x) <= width * 0.5 + kEdge && std::fabs(y) <= height * 0.5 + kEdge;
    case BoundingBoxType::Ellipse: {
        const double a = width * 0.5 + kEdge;
        const double b = height * 0.5 + kEdge;
        return (x / a) * (x / a) + (y / b) * (y / b) <= 1.0;
    }
    case BoundingBoxType::Polygon: {
        const std::size_t count = vertices.size() / 2;
        bool inside = false;
        const Vec p{x, y};
        // j trails i by one, so the first edge joins the last point to the first. With no points
        // the loop is not entered, although count - 1 has wrapped.
        for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
            const Vec vi{vertices[2 * i], vertices[2 * i + 1]};
            const Vec vj{vertices[2 * j], vertices[2 * j + 1]};
            if (pointSegmentDistance(p, vi, vj) <= kEdge) {
                return true;
            }
            // Even-odd rule: an edge that crosses the height y to the right of the point flips the
            // answer. The two > tests differ only when the ends' y values differ, so the division
            // is never by zero, and a vertex exactly at height y is counted with the lower side.
            if ((vi.y > y) != (vj.y > y) && x < vj.x + (y - vj.y) * (vi.x - vj.x) / (vi.y - vj.y)) {
                inside = !inside;
            }
        }
        return inside;
    }
    }
    return false;
}

// Returns 0 for no meeting, 1 when only B is inside, 2 when only A is, 3 when both ends are
// outside but the segment passes through, 4 when both are inside.
int BoundingBoxDisplayData::intersectsSegment(double xA, double yA, double xB, double yB) const {
    if (!std::isfinite(xA) || !std::isfinite(yA) || !std::isfinite(xB) || !std::isfinite(yB)) {
        return 0;
    }
    const bool inA = containsPoint(xA, yA);
    const bool inB = containsPoint(xB, yB);
    if (inA || inB) {
        return inA && inB ? 4 : (inA ? 2 : 1);
    }
    const Vec a{xA, yA};
    const Vec b{xB, yB};
    bool meets = false;
    switch (boxType) {
    case BoundingBoxType::Rectangle:
        meets = segmentMeetsRectangle(a, b, width * 0.5 + kEdge, height * 0.5 + kEdge);
        break;
    case BoundingBoxType::Ellipse: {
        // Scaled to the unit circle: the segment comes within 1 of the centre.
        const double sx = width * 0.5 + kEdge;
        const double sy = height * 0.5 + kEdge;
        meets = pointSegmentDistance({0.0, 0.0}, {a.x / sx, a.y / sy}, {b.x / sx, b.y / sy}) <= 1.0;
        break;
    }
    case BoundingBoxType::Polygon: {
        const std::size_t count = vertices.size() / 2;
        for (std::size_t i = 0, j = count - 1; i < count && !meets; j = i++) {
            meets = segmentDistance(a, b, {vertices[2 * j], vertices[2 * j + 1]},
                                    {vertices[2 * i], vertices[2 * i + 1]}) <= kEdge;
        }
        break;
    }
    }
    return meets ? 3 : 0;
}

namespace {

// Keeps the first and the last of the meetings offered, by t.
struct CrossingRange {
    BoundingBoxDisplayData::Crossing first{};
    BoundingBoxDisplayData::Crossing last{};
    bool any = false;

    void offer(double t, double nx, double ny) {
        // The negated form drops a NaN t as well as one off the segment.
        if (!(t >= 0.0 && t <= 1.0)) {
            return;
        }
        // Strict comparisons keep the earlier offer when two have the same t; a single offer is
        // both first and last.
        if (!any || t < first.t) first = {t, nx, ny};
        if (!any || t > last.t) last = {t, nx, ny};
        any = true;
    }
};

// Where A -> B comes nearest the segment C -> D, as t along A -> B: their
// crossing when they cross, else the closest of the four end distances.
double nearestT(Vec a, Vec b, Vec c, Vec d) {
    const double rx = b.x - a.x, ry = b.y - a.y;
    const double sx = d.x - c.x, sy = d.y - c.y;
    const double denominator = rx * sy - ry * sx;
    // Zero means parallel, or a segment of zero length: there is no single crossing then, and the
    // end distances decide.
    if (denominator != 0.0) {
        const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / denominator;
        const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / denominator;
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0) {
            return t;
        }
    }
    const double length2 = rx * rx + ry * ry;
    auto along = [&](Vec p) {
        const double t = length2 > 0.0 ? ((p.x - a.x) * rx + (p.y - a.y) * ry) / length2 : 0.0;
        return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    };
    const double candidates[4][2] = {{0.0, pointSegmentDistance(a, c, d)},
                                     {1.0, pointSegmentDistance(b, c, d)},
                                     {along(c), pointSegmentDistance(c, a, b)},
                                     {along(d), pointSegmentDistance(d, a, b)}};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (candidates[i][1] < candidates[best][1]) best = i;
    }
    return candidates[best][0];
}

}  // namespace

// The same grown shapes as the tests above: the rectangle's entry and exit
// by clipping, the ellipse's two roots on the unit circle, and each polygon
// edge the segment comes within the edge tolerance of.
bool BoundingBoxDisplayData::boundaryCrossings(double xA, double yA, double xB, double yB, Crossing* first,
                                               Crossing* last) const {
    const Vec a{xA, yA};
    const Vec b{xB, yB};
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    CrossingRange range;
    switch (boxType) {
    case BoundingBoxType::Rectangle: {
        const double hw = width * 0.5 + kEdge;
        const double hh = height * 0.5 + kEdge;
        // Sides: left, right, top, bottom, with their outward normals.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x + hw, hw - a.x, a.y + hh, hh - a.y};
        const double normals[4][2] = {{-1.0, 0.0}, {1.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}};
        // Unlike the clipping test above, the range starts unbounded: a side crossed before A or
        // after B gets a t outside 0..1 and is dropped by offer. A segment that starts inside and
        // ends outside thus reports its exit as both first and last.
        double enter = -INFINITY, leave = INFINITY;
        int enterSide = -1, leaveSide = -1;
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0.0) {
                if (q[i] < 0.0) return false;
                continue;
            }
            const double r = q[i] / p[i];
            if (p[i] < 0.0 && r > enter) {
                enter = r;
                enterSide = i;
            } else if (p[i] > 0.0 && r < leave) {
                leave = r;
                leaveSide = i;
            }
        }
        if (enter > leave) {
            return false;
        }
        // Both sides stay -1 for a segment of zero length, which then has no crossing.
        if (enterSide >= 0) range.offer(enter, normals[enterSide][0], normals[enterSide][1]);
        if (leaveSide >= 0) range.offer(leave, normals[leaveSide][0], normals[leaveSide][1]);
        break;
    }
    case BoundingBoxType::Ellipse: {
        const double sx = width * 0.5 + kEdge;
        const double sy = height * 0.5 + kEdge;
        const double ux = a.x / sx, uy = a.y / sy, vx = dx / sx, vy = dy / sy;
        const double qa = vx * vx + vy * vy;
        // The segment has no length, so there is no direction to solve along.
        if (!(qa > 0.0)) {
            return false;
        }
        // In unit circle space |u + t v|^2 = 1 becomes qa t^2 + qb t + qc = 0.
        const double qb = 2.0 * (ux * vx + uy * vy);
        const double qc = ux * ux + uy * uy - 1.0;
        // A touch the test above admits may round to a small negative.
        const double root = std::sqrt(std::fmax(0.0, qb * qb - 4.0 * qa * qc));
        for (const double t : {(-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa)}) {
            // The gradient of (x / sx)^2 + (y / sy)^2, halved.
            range.offer(t, (ux + t * vx) / sx, (uy + t * vy) / sy);
        }
        break;
    }
    case BoundingBoxType::Polygon: {
        const std::size_t count = vertices.size() / 2;
        double area = 0.0;
        for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
            area += double(vertices[2 * j]) * vertices[2 * i + 1] - double(vertices[2 * i]) * vertices[2 * j + 1];
        }
        // Twice the signed area gives the winding, and the winding decides which side of an edge
        // is out. For the square (0,0), (1,0), (1,1), (0,1) the sum is 2, and the edge along the x
        // axis gets the normal (0,-1).
        const double outward = area < 0.0 ? -1.0 : 1.0;
        for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
            const Vec c{vertices[2 * j], vertices[2 * j + 1]};
            const Vec d{vertices[2 * i], vertices[2 * i + 1]};
            if (segmentDistance(a, b, c, d) <= kEdge) {
                range.offer(nearestT(a, b, c, d), outward * (d.y - c.y), -outward * (d.x - c.x));
            }
        }
        break;
    }
    }
    if (!range.any) {
        return false;
    }
    *first = range.first;
    *last = range.last;
    return true;
}

BoundingBoxDisplayData* Slot::getBoundingBoxData() const {
    return _displayData && _displayData->type == DisplayType::BoundingBox
               ? static_cast<BoundingBoxDisplayData*>(_displayData)
               : nullptr;
}

// Judges by the slot's current display data: a slot that holds no bounding box, or whose matrix
// has no inverse, is never hit.
bool Slot::containsPoint(float x, float y) const {
    const BoundingBoxDisplayData* box = getBoundingBoxData();
    double inverse[6];
    if (!box || !invert(globalTransformMatrix, inverse)) {
        return false;
    }
    const Vec p = map(inverse, x, y);
    return box->containsPoint(p.x, p.y);
}

int Slot::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                            Point* intersectionPointB, Point* normalRadians) const {
    const BoundingBoxDisplayData* box = getBoundingBoxData();
    double inverse[6];
    if (!box || !invert(globalTransformMatrix, inverse)) {
        return 0;
    }
    const Vec a = map(inverse, xA, yA);
    const Vec b = map(inverse, xB, yB);
    const int result = box->intersectsSegment(a.x, a.y, b.x, b.y);
    if (result == 0 || (!intersectionPointA && !intersectionPointB && !normalRadians)) {
        return result;
    }
    BoundingBoxDisplayData::Crossing first{}, last{};
    // A segment wholly inside (code 4) can meet no boundary: the result stands and the outputs
    // keep their values.
    if (!box->boundaryCrossings(a.x, a.y, b.x, b.y, &first, &last)) {
        return result;
    }
    // Points go back through the slot's matrix; normals through the
    // transpose of its inverse, so they stay normal under scale and skew.
    const Matrix& m = globalTransformMatrix;
    auto place = [&](const BoundingBoxDisplayData::Crossing& c, Point* out) {
        if (!out) return;
        const double x = a.x + c.t * (b.x - a.x);
        const double y = a.y + c.t * (b.y - a.y);
        out->x = float(double(m.a) * x + double(m.c) * y + m.tx);
        out->y = float(double(m.b) * x + double(m.d) * y + m.ty);
    };
    auto angle = [&](const BoundingBoxDisplayData::Crossing& c) {
        // atan2 ignores length, so the normal need not be scaled to 1.
        return float(std::atan2(inverse[2] * c.nx + inverse[3] * c.ny, inverse[0] * c.nx + inverse[1] * c.ny));
    };
    place(first, intersectionPointA);
    place(last, intersectionPointB);
    if (normalRadians) {
        // x and y carry two angles in radians, for the first and the last crossing, not a point.
        normalRadians->x = angle(first);
        normalRadians->y = angle(last);
    }
    return result;
}

Slot* Armature::containsPoint(float x, float y) const {
    // Counts down from the end of the list, so the last slot hit wins; testing i-- > 0 ends the
    // loop before the unsigned index is used below zero.
    for (std::size_t i = _slots.size(); i-- > 0;) {
        if (_slots[i]->containsPoint(x, y)) {
            return _slots[i];
        }
    }
    return nullptr;
}

Slot* Armature::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                  Point* intersectionPointB, Point* normalRadians) const {
    for (std::size_t i = _slots.size(); i-- > 0;) {
        // A slot that misses returns before it writes, so the outputs belong to the slot returned.
        // The result code itself is not passed on.
        if (_slots[i]->intersectsSegment(xA, yA, xB, yB, intersectionPointA, intersectionPointB, normalRadians) != 0) {
            return _slots[i];
        }
    }
    return nullptr;
}

}  // namespace dragonBones
