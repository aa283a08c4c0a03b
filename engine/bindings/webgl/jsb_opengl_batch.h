#pragma once
// The batched command buffer behind `__gl._flushCommands`: scripts queue the
// WebGL calls that return nothing as float records ([id, args...]) and hand
// the queue over in one call. The decoder runs each record through the same
// state-cache operations and shared checks as the immediate wrappers.
//
// A record is refused before anything reads it when its id has no command,
// its fixed part or its count of values runs past the batch, or its count is
// negative: the batch ends there with one log line and INVALID_VALUE as the
// emulated error; the call then fails, so the frame prints its "Failed to
// invoke" line. A record whose WebGL check fails (a name no map knows, a
// draw outside the bound buffers) records its error and is skipped; the rest
// of the batch runs, as later immediate calls would.
//
// Integers ride in single floats, so names, enums, locations and offsets are
// exact only up to 2^24.
//
// Main thread only, with the GL context current.

#include <GLES2/gl2.h>

#include <cstddef>

// Runs the records of commands[0, length). Returns false when the batch was
// ended early (a malformed record, or bindFramebuffer with a target other
// than GL_FRAMEBUFFER); the records before it have run.
bool webglRunCommandBuffer(const float* commands, size_t length);

// Raw buffer names (native code's buffers that batches may bind) live in
// engine/webgl/RawBuffers.h.
#include "engine/webgl/RawBuffers.h"
