#pragma once
// The pose update: world matrices of the bones, then the IK, transform and
// path constraints in their order (FORMAT.md, "Pose"). Internal to the
// runtime; main thread only.

struct spSkeleton;
struct spBone;

// The parent's world matrix (a, b, c, d, worldX, worldY) of a bone; the
// root's is the skeleton's flips and position.
void spBone_parentMatrix(const spBone* self, float* m);

namespace spine_runtime {

void updatePose(spSkeleton* skeleton);

} // namespace spine_runtime
