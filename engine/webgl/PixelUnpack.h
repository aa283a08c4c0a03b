#pragma once
// The unpack step texture uploads pass through before GL: row flip (flip-Y
// flag), alpha premultiplication (premultiply flag) and the unpack alignment.
// Main thread only: reads the unpack flags of the GL state cache and sets
// GL_UNPACK_ALIGNMENT through it.

#include <GLES2/gl2.h>

#include <cstdint>

// Bytes per pixel of a client pixel rectangle: 1, 2, 3 or 4 for
// GL_UNSIGNED_BYTE with ALPHA/LUMINANCE, LUMINANCE_ALPHA, RGB, RGBA; 2 for the
// packed 16-bit types; 0 for a pair the uploads refuse.
uint32_t webglBytesPerPixel(GLenum format, GLenum type);

// Bytes GL reads for a width x height upload at the given unpack alignment:
// (height - 1) rows padded to the alignment plus one unpadded row, in 64 bits.
// -1 for a negative size, an unknown format/type or an alignment other than
// 1, 2, 4, 8.
int64_t webglUnpackImageSize(GLenum format, GLenum type, GLsizei width, GLsizei height, GLint alignment);

// The largest of 8, 4, 2, 1 dividing the row length, so tightly packed rows
// are read without gaps.
GLint webglAutoUnpackAlignmentFor(GLsizei width, GLenum format, GLenum type);
// Sets that alignment through glStateCachePixelStorei (no GL call when unchanged).
void webglAutoUnpackAlignment(GLsizei width, GLenum format, GLenum type);

// Premultiplies tightly packed GL_UNSIGNED_BYTE RGBA or LUMINANCE_ALPHA pixels
// from source into destination (the same buffer is allowed), rounding up:
// c' = ceil(c x a / 255). Other formats: nothing.
void webglPremultiplyPixels(const void* source, void* destination, GLenum format, GLsizei width,
                            GLsizei height);

// True when the unpack flags would change these pixels, so the upload must
// go through a copy: the script's array is never changed.
bool webglUnpackChangesPixels(GLenum format, GLenum type);

// Applies the flip-Y and premultiply flags while moving the pixels from source
// to destination, rows placed alignment apart as GL will read them. destination
// holds webglUnpackImageSize bytes; source == destination works in place.
// Formats other than RGB, RGBA, LUMINANCE and LUMINANCE_ALPHA are copied
// unchanged; packed 16-bit pixels are flipped but never premultiplied.
void webglUnpackPixelsInto(GLenum format, GLenum type, GLsizei width, GLsizei height, GLint alignment,
                           const void* source, void* destination);

// The same in place on tightly packed rows.
void webglFlipAndPremultiplyPixels(GLenum format, GLenum type, GLsizei width, GLsizei height, void* pixels);
