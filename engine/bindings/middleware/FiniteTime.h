#pragma once
// The time argument of the skeletal updates and advances (the manager's
// update, the DragonBones factory, clock, armature, animation and state
// advances, a Spine node's update). Main thread only.

// The time when it is finite; otherwise 0, with one log line naming the
// binding (Infinity, or a number beyond the float range, would stall or
// spoil the animations it reaches).
float jsb_finite_time(float time, const char* function);
