// The `__gl` functions that move data between script memory and GL: buffer
// uploads, texture uploads (plain, compressed, copied from the framebuffer),
// texture parameters, pixel storage modes and framebuffer reads.
// Main thread only, with the GL context current.

#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/bindings/webgl/jsb_opengl_transfer.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/PixelUnpack.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// WebGL's own pixel storage names, which the GLES2 header does not define. webglPixelStorei
// accepts them beside the two alignments that GL itself knows.
constexpr GLenum kUnpackFlipY = 0x9240;
constexpr GLenum kUnpackPremultiplyAlpha = 0x9241;
constexpr GLenum kUnpackColorspaceConversion = 0x9243;

// Pairs with std::calloc in webglBufferData: memory from the C allocator must go back through
// free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The 64-bit parameter takes a signed GLint or an unsigned 32-bit value unchanged, so neither can
// wrap into one of the four accepted values.
bool isAlignment(int64_t value) { return value == 1 || value == 2 || value == 4 || value == 8; }

// The four pixel types of core GLES2. Uploads and webglReadPixels share this list, so a type added
// here is let through in both directions.
bool isUploadType(GLenum type) {
    return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 ||
           type == GL_UNSIGNED_SHORT_5_5_5_1;
}

bool isBufferUsage(GLenum usage) {
    return usage == GL_STREAM_DRAW || usage == GL_STATIC_DRAW || usage == GL_DYNAMIC_DRAW;
}

// webglBoundBuffer treats whatever is not GL_ARRAY_BUFFER as the element array target, so callers
// run this test before asking it for a binding.
bool isBufferTarget(GLenum target) { return target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER; }

// The value starts at 0 because glGetIntegerv writes nothing when it refuses a name; a failed
// query then reads as no binding or as a limit of zero.
GLint glInteger(GLenum pname) {
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return value;
}

// The six cube face enums are consecutive, so a range test finds them. Any other target gets the
// 2D limit, including targets that GL will refuse later.
GLint maxTextureSize(GLenum target) {
    bool cubeFace = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    return glInteger(cubeFace ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE);
}

// Uploads that the unpack flags change go through this copy, so the script's
// array is never modified. Grow-only; a very large one is given back after use.
class UploadScratch {
public:
    // The block may hold bytes of an earlier upload, so the caller has to write all it asked for.
    // When realloc fails the old block is still owned and _capacity still describes it, so a
    // later, smaller request can succeed. A request for 0 bytes on an empty scratch returns null,
    // which the caller would take for lack of memory; unpackUpload therefore asks for positive
    // sizes.
    uint8_t* reserve(size_t bytes) {
        if (bytes > _capacity) {
            void* grown = std::realloc(_bytes, bytes);
            if (!grown) return nullptr;
            _bytes = static_cast<uint8_t*>(grown);
            _capacity = bytes;
        }
        return _bytes;
    }
    // Invalidates the pointer reserve returned, so it may run only once GL has finished reading.
    // The next reserve starts again from a null block, which realloc treats as a plain allocation.
    void trim() {
        if (_capacity <= kKeptBytes) return;
        std::free(_bytes);
        _bytes = nullptr;
        _capacity = 0;
    }

private:
    // 16 MiB, or 16777216 bytes. A 2048x2048 RGBA byte image needs exactly that and is kept; a
    // 4096x4096 one needs 64 MiB and is freed by trim.
    static constexpr size_t kKeptBytes = 16u << 20;
    uint8_t* _bytes = nullptr;
    size_t _capacity = 0;
};

// One scratch serves both texture uploads, so a pointer from it lasts until the next reserve or
// trim. It has no lock and relies on the main thread rule.
UploadScratch& uploadScratch() {
    static UploadScratch scratch;
    return scratch;
}

// The row alignment an upload uses and the bytes it reads.
struct UploadLayout {
    GLint alignment = 4;
    // Signed, because webglUnpackImageSize answers a negative number for a pair it cannot measure;
    // checkUpload turns that into an error before anyone casts the value to an unsigned size.
    int64_t needed = 0;
};

// The checks texImage2D and texSubImage2D share.
GLenum checkUpload(const WebGLTexUpload& upload, bool subImage, UploadLayout* layout) {
    // The five base formats, GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE and GL_LUMINANCE_ALPHA, are
    // consecutive enums (0x1906 to 0x190A), so two comparisons cover them.
    if (upload.format < GL_ALPHA || upload.format > GL_LUMINANCE_ALPHA) return GL_INVALID_ENUM;
    if (!isUploadType(upload.type)) return GL_INVALID_ENUM;
    // WebGL 1 converts no formats on upload, so the internal format must equal the format. A
    // sub-image call has no internal format to compare.
    if (!subImage && upload.internalformat != GLint(upload.format)) return GL_INVALID_OPERATION;
    // Sizes are refused before anything touches the pixels.
    GLint maxSize = maxTextureSize(upload.target);
    // The limit is the one for level 0, whatever level is being uploaded; defineLevel applies the
    // smaller limit of higher levels. Bounding both sides here also keeps the byte count below far
    // from 64-bit overflow.
    if (upload.width < 0 || upload.height < 0 || upload.width > maxSize || upload.height > maxSize)
        return GL_INVALID_VALUE;
    // An alignment of 0 means that the caller leaves the choice to the code below.
    if (upload.alignment != 0 && !isAlignment(upload.alignment)) return GL_INVALID_VALUE;

    layout->alignment = upload.alignment != 0
                            ? GLint(upload.alignment)
                            : webglAutoUnpackAlignmentFor(upload.width, upload.format, upload.type);
    // Each row but the last is padded to the alignment. A 3x2 GL_RGB byte image at alignment 4 has
    // 9-byte rows padded to 12, so it needs 12 + 9 = 21 bytes.
    layout->needed = webglUnpackImageSize(upload.format, upload.type, upload.width, upload.height, layout->alignment);
    if (layout->needed < 0) return GL_INVALID_OPERATION; // a format/type pair with no pixel size
    // needed is known not to be negative here, so the cast keeps its value. A view longer than
    // needed passes, and its tail is ignored.
    if (upload.pixels && uint64_t(layout->needed) > upload.byteLength) return GL_INVALID_OPERATION;
    return GL_NO_ERROR;
}

// The unpack step after the checks passed; *data is what GL reads (the
// script's bytes or the scratch copy).
GLenum unpackUpload(const WebGLTexUpload& upload, const UploadLayout& layout, const void** data) {
    // GL must step through the rows with the alignment that needed was measured with, or it would
    // read past the checked bytes. This replaces an unpack alignment that the script set earlier
    // through webglPixelStorei.
    glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, layout.alignment);
    *data = upload.pixels;
    // The copy is made only when there are bytes to read and the current flags alter this format
    // and type; otherwise GL reads the script's memory directly.
    if (upload.pixels && layout.needed > 0 && webglUnpackChangesPixels(upload.format, upload.type)) {
        uint8_t* copy = uploadScratch().reserve(size_t(layout.needed));
        // The callers return this error before their GL upload call, so the texture keeps its old
        // image.
        if (!copy) return GL_OUT_OF_MEMORY;
        // The copy is laid out with the same row alignment as the source, so the alignment already
        // given to GL fits either pointer.
        webglUnpackPixelsInto(upload.format, upload.type, upload.width, upload.height, layout.alignment,
                              upload.pixels, copy);
        *data = copy;
    }
    return GL_NO_ERROR;
}

// ---- Level sizes ---------------------------------------------------------------

bool isImageTarget(GLenum target) { return engine::WebGLTextureLevels::faceOf(target) >= 0; }

// The record of the texture bound (on the active unit) for an image target
// or a bind target; null when none is bound or the name is not the scripts'.
engine::WebGLTexture* boundTexture(GLenum target) {
    // A cube map has one binding for all its faces, so each face target and GL_TEXTURE_CUBE_MAP
    // lead to the same query. Callers must keep other targets out, since they would be read as
    // cube maps.
    const bool flat = target == GL_TEXTURE_2D;
    const GLuint name = GLuint(glInteger(flat ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP));
    if (name == 0) return nullptr;
    engine::WebGLObject* record = engine::webglObjectMapFind(engine::WebGLObject::Type::TEXTURE, name);
    // The cast holds because the lookup asked for the TEXTURE type.
    return static_cast<engine::WebGLTexture*>(record);
}

// After a call that defines an image: its size is recorded when GL takes it,
// as far as GL's checks can be made here. A size GL refused for reasons not
// seen here stays within the largest texture, so GL's own bound checks of a
// later sub-image cannot overflow.
void defineLevel(GLenum target, GLint level, GLsizei width, GLsizei height, GLint border) {
    if (!isImageTarget(target) || border != 0 || level < 0 || level >= engine::WebGLTextureLevels::kMaxLevels)
        return;
    // Each level halves the largest size. With a limit of 4096, level 3 may be at most 512 wide,
    // so a 1024 wide image there is not recorded.
    const int64_t maxSize = int64_t(maxTextureSize(target)) >> level;
    if (width < 0 || height < 0 || width > maxSize || height > maxSize) return;
    if (target != GL_TEXTURE_2D && width != height) return; // cube faces are square
    // A texture without a record is skipped: it has no level table to fill, and checkSubImage
    // later refuses it for the same reason.
    if (engine::WebGLTexture* texture = boundTexture(target)) {
        texture->levels.define(target, level, width, height);
        // bytes() is read after define so that the reported storage takes the new level into
        // account.
        texture->noteStorage(texture->levels.bytes());
    }
}

// WebGL's checks of a sub-image rectangle, made before GL sees it: GL adds
// offset and size in 32 bits, so a sum past INT_MAX wraps and passes its
// bound check. Here the sums are 64-bit and compared with the level's size
// as the uploads recorded it; a level never defined has no image to change.
GLenum checkSubImage(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height) {
    if (!isImageTarget(target)) return GL_INVALID_ENUM;
    // With negative values gone, the far edge tests below are enough to keep the rectangle inside
    // the level.
    if (level < 0 || xoffset < 0 || yoffset < 0 || width < 0 || height < 0) return GL_INVALID_VALUE;
    const engine::WebGLTexture* texture = boundTexture(target);
    if (!texture) return GL_INVALID_OPERATION;
    int32_t levelWidth = 0, levelHeight = 0;
    // Fails for a level that was not recorded, and the two sizes are then not used.
    if (!texture->levels.size(target, level, &levelWidth, &levelHeight)) return GL_INVALID_OPERATION;
    // On a 256 wide level, xoffset 2147483647 with width 1 gives 2147483648 here and is refused;
    // in 32 bits the sum would be negative and pass. A rectangle that ends exactly at the edge,
    // such as 200 + 56, is accepted.
    if (int64_t(xoffset) + width > levelWidth || int64_t(yoffset) + height > levelHeight) return GL_INVALID_VALUE;
    return GL_NO_ERROR;
}

// A framebuffer rectangle GL clips with 32-bit sums: its far edges must be
// GLint values.
bool fitsGLint(GLint x, GLint y, GLsizei width, GLsizei height) {
    // Widening the first operand makes the whole sum 64-bit. x = 2147483647 with width 1 fails,
    // while x = -10 with width 20 passes, since a rectangle may start outside the framebuffer.
    // Negative sizes are not caught here.
    return int64_t(x) + width <= INT_MAX && int64_t(y) + height <= INT_MAX;
}

} // namespace

// ---- Shared work -------------------------------------------------------------

GLuint webglBoundBuffer(GLenum target) {
    uint32_t cached = target == GL_ARRAY_BUFFER ? glStateCacheArrayBuffer() : glStateCacheElementArrayBuffer();
    // The cached binding saves a round trip to GL. When the cache does not know it, GL is asked,
    // and the answer is not stored back.
    if (cached != kGLStateCacheUnknown) return cached;
    return GLuint(glInteger(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING));
}

// Allocates the store of the bound buffer and brings the size cache, the storage record and the
// index shadow in line with it. The result covers the checks made here; an error that GL raises
// itself is not read and stays in GL.
GLenum webglBufferData(GLenum target, int64_t size, const void* data, GLenum usage) {
    if (!isBufferTarget(target) || !isBufferUsage(usage)) return GL_INVALID_ENUM;
    if (size < 0) return GL_INVALID_VALUE;
    GLuint buffer = webglBoundBuffer(target);
    // Name 0 means no buffer is bound, so there is no store to allocate and no shadow to update.
    if (buffer == 0) return GL_INVALID_OPERATION;
    // GL leaves a new store undefined; indices must be known to be drawn safely.
    std::unique_ptr<void, FreeDeleter> zeros;
    if (!data && size > 0 && target == GL_ELEMENT_ARRAY_BUFFER) {
        // The owner is declared outside this block because the zeros are read twice further down,
        // by glBufferData and by the index shadow.
        zeros.reset(std::calloc(size_t(size), 1));
        if (!zeros) return GL_OUT_OF_MEMORY;
        data = zeros.get();
    }
    glBufferData(target, GLsizeiptr(size), data, usage);
    // The draw checks ask GL for the new size (it stays old if GL refused this one).
    glStateCacheForgetBufferSize(buffer);
    // A buffer without a record has its storage left uncounted, but the upload itself still counts
    // as done.
    if (engine::WebGLObject* record = engine::webglObjectMapFind(engine::WebGLObject::Type::BUFFER, buffer))
        record->noteStorage(uint64_t(size));
    // data is the pointer GL was given, with zeros in place of null for an index buffer, so the
    // shadow starts from the same contents as the GL store.
    webglIndexShadowBufferData(target, buffer, data, size);
    return GL_NO_ERROR;
}

// Writes the range to GL first and then to the index shadow, which has to follow each change or
// index checks would look at old values. The shadow is found by buffer name, without the target.
GLenum webglBufferSubData(GLenum target, int64_t offset, const void* data, int64_t size) {
    // Other targets of an ES 3 context would write past the index copies.
    if (!isBufferTarget(target)) return GL_INVALID_ENUM;
    // Both values must be non-negative before they are cast to GL's pointer-sized types. Whether
    // the range fits the store is not tested in this function.
    if (offset < 0 || size < 0) return GL_INVALID_VALUE;
    GLuint buffer = webglBoundBuffer(target);
    if (buffer == 0) return GL_INVALID_OPERATION;
    glBufferSubData(target, GLintptr(offset), GLsizeiptr(size), data);
    webglIndexShadowBufferSubData(buffer, offset, data, size);
    return GL_NO_ERROR;
}

// Runs in a fixed order: check, unpack, upload, trim, record. A failure in the first two steps
// returns before glTexImage2D, so the texture and its recorded level stay as they were.
GLenum webglTexImage2D(const WebGLTexUpload& upload) {
    UploadLayout layout;
    GLenum error = checkUpload(upload, false, &layout);
    if (error != GL_NO_ERROR) return error;
    const void* data = nullptr;
    error = unpackUpload(upload, layout, &data);
    if (error != GL_NO_ERROR) return error;
    glTexImage2D(upload.target, upload.level, upload.internalformat, upload.width, upload.height, upload.border,
                 upload.format, upload.type, data);
    // glTexImage2D has copied client memory by the time it returns, so the scratch may shrink now.
    // Any earlier, and data could point to freed memory.
    uploadScratch().trim();
    defineLevel(upload.target, upload.level, upload.width, upload.height, upload.border);
    return GL_NO_ERROR;
}

// Follows the path of webglTexImage2D with the rectangle check added, and records nothing because
// a sub-image leaves the level's size unchanged.
GLenum webglTexSubImage2D(const WebGLTexUpload& upload) {
    UploadLayout layout;
    GLenum error = checkUpload(upload, true, &layout);
    if (error != GL_NO_ERROR) return error;
    // Done before the unpack step, so that a rectangle outside the level costs no pixel copy and
    // no change of alignment.
    error = checkSubImage(upload.target, upload.level, upload.xoffset, upload.yoffset, upload.width, upload.height);
    if (error != GL_NO_ERROR) return error;
    const void* data = nullptr;
    error = unpackUpload(upload, layout, &data);
    if (error != GL_NO_ERROR) return error;
    glTexSubImage2D(upload.target, upload.level, upload.xoffset, upload.yoffset, upload.width, upload.height,
                    upload.format, upload.type, data);
    uploadScratch().trim();
    return GL_NO_ERROR;
}

// Checks the name, and for alignments the value, then passes all five names on through the state
// cache. The three WebGL names take any value here; unpackUpload sees their effect through
// webglUnpackChangesPixels.
GLenum webglPixelStorei(GLenum pname, GLint param) {
    switch (pname) {
    case kUnpackFlipY:
    case kUnpackPremultiplyAlpha:
    case kUnpackColorspaceConversion: break;
    case GL_UNPACK_ALIGNMENT:
    case GL_PACK_ALIGNMENT:
        // GL would refuse it and keep its value, leaving the cache wrong.
        if (!isAlignment(param)) return GL_INVALID_VALUE;
        break;
    default: return GL_INVALID_ENUM;
    }
    glStateCachePixelStorei(pname, param);
    return GL_NO_ERROR;
}

// Checks formats, view and rectangle before GL writes straight into the script's memory. GL is
// never told the view's length, so the comparison with byteLength is what keeps the write inside
// it.
GLenum webglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       uint8_t* pixels, size_t byteLength) {
    // Narrower than for uploads: the two luminance formats can be uploaded but not read back.
    if (format != GL_ALPHA && format != GL_RGB && format != GL_RGBA) return GL_INVALID_ENUM;
    if (!isUploadType(type)) return GL_INVALID_ENUM;
    if (!pixels) return GL_INVALID_VALUE;
    if (width < 0 || height < 0) return GL_INVALID_VALUE;
    // GL writes (height - 1) padded rows and one unpadded row into the view.
    int64_t needed = webglUnpackImageSize(format, type, width, height, glInteger(GL_PACK_ALIGNMENT));
    // The negative case is tested first, because the cast would turn it into a huge size.
    if (needed < 0 || uint64_t(needed) > byteLength) return GL_INVALID_OPERATION;
    // GL clips the rectangle with 32-bit sums: one past INT_MAX reads outside the framebuffer.
    if (!fitsGLint(x, y, width, height)) return GL_INVALID_VALUE;
    glReadPixels(x, y, width, height, format, type, pixels);
    return GL_NO_ERROR;
}

// Takes the length from the view, since the script passes none. Whether it suits the format and
// size is left to GL.
GLenum webglCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                                 GLint border, const void* data, size_t byteLength) {
    // GL reads at most the length it is told.
    GLsizei imageSize = GLsizei(std::min<size_t>(byteLength, INT_MAX));
    glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
    defineLevel(target, level, width, height, border);
    return GL_NO_ERROR;
}

// Here the script names a length of its own, which may be shorter than the view but not longer.
// The rectangle is then checked against the recorded level, as for an uncompressed sub-image.
GLenum webglCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                    GLsizei height, GLenum format, GLsizei imageSize, const void* data,
                                    size_t byteLength) {
    // GL would read imageSize bytes whatever the view holds.
    if (imageSize < 0 || uint64_t(imageSize) > byteLength) return GL_INVALID_VALUE;
    GLenum error = checkSubImage(target, level, xoffset, yoffset, width, height);
    if (error != GL_NO_ERROR) return error;
    glCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data);
    return GL_NO_ERROR;
}

// Negative sizes pass fitsGLint and are left for GL to refuse; defineLevel ignores them too, so no
// false level is recorded.
GLenum webglCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                           GLsizei height, GLint border) {
    if (internalformat < GL_ALPHA || internalformat > GL_LUMINANCE_ALPHA) return GL_INVALID_ENUM;
    if (!fitsGLint(x, y, width, height)) return GL_INVALID_VALUE;
    glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
    defineLevel(target, level, width, height, border);
    return GL_NO_ERROR;
}

// Two rectangles of one size are involved. The destination at xoffset, yoffset must lie within the
// recorded level, while the source at x, y may reach outside the framebuffer and need only have
// far edges that fit a GLint.
GLenum webglCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                              GLsizei width, GLsizei height) {
    GLenum error = checkSubImage(target, level, xoffset, yoffset, width, height);
    if (error != GL_NO_ERROR) return error;
    if (!fitsGLint(x, y, width, height)) return GL_INVALID_VALUE;
    glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
    return GL_NO_ERROR;
}

void webglGenerateMipmap(GLenum target) {
    glGenerateMipmap(target);
    // boundTexture would take any other target for a cube map and change the wrong record. GL has
    // already been called, so it reports a bad target itself.
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) return;
    if (engine::WebGLTexture* texture = boundTexture(target)) {
        // Records the generated levels, without which checkSubImage would refuse a later sub-image
        // on them as never defined.
        texture->levels.generateMipmaps(target);
        texture->noteStorage(texture->levels.bytes());
    }
}

// ---- Wrappers ----------------------------------------------------------------

JSB_GL_FUNC_VIEWS(JSB_glBufferData, JSB_GL_ARG(1)) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    uint32_t target = 0, usage = 0;
    int32_t size = 0;
    size_t length = 0;
    uint8_t* data = nullptr;
    bool ok = jsb_value_to_uint32(args[0], &target);
    // The conversions are joined with &= rather than &&, so each one runs and a single check below
    // covers them. The usage is converted before the view in the middle argument, since a view's
    // pointer does not outlast the next script call.
    ok &= jsb_value_to_uint32(args[2], &usage);
    // The second argument is a byte count or a view. For a number, data stays null and a new store
    // of that size is requested; a negative count goes on to webglBufferData, which answers
    // GL_INVALID_VALUE.
    const bool sized = args[1].isNumber();
    if (sized) ok &= jsb_value_to_int32(args[1], &size);
    else ok &= jsb::gl::viewArg(s, 1, &length, &data);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglBufferData(target, sized ? int64_t(size) : int64_t(length), data, usage);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC_VIEWS(JSB_glBufferSubData, JSB_GL_ARG(2)) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    uint32_t target = 0;
    int32_t offset = 0;
    size_t length = 0;
    uint8_t* data = nullptr;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_int32(args[1], &offset);
    ok &= jsb::gl::viewArg(s, 2, &length, &data);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglBufferSubData(target, offset, data, int64_t(length));
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC_VIEWS(JSB_glCompressedTexImage2D, JSB_GL_ARG(6)) {
    JSB_GL_CHECK_ARGC(s, 7);
    const se::ValueArray& args = s.args();
    uint32_t target = 0, internalformat = 0;
    int32_t level = 0, width = 0, height = 0, border = 0;
    size_t length = 0;
    uint8_t* data = nullptr;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_int32(args[1], &level);
    ok &= jsb_value_to_uint32(args[2], &internalformat);
    ok &= jsb_value_to_int32(args[3], &width);
    ok &= jsb_value_to_int32(args[4], &height);
    ok &= jsb_value_to_int32(args[5], &border);
    // The view's length stands in for GL's imageSize, which is why this call has seven arguments
    // and the sub-image call nine.
    ok &= jsb::gl::viewArg(s, 6, &length, &data);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglCompressedTexImage2D(target, level, internalformat, width, height, border, data, length);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC_VIEWS(JSB_glCompressedTexSubImage2D, JSB_GL_ARG(8)) {
    JSB_GL_CHECK_ARGC(s, 9);
    const se::ValueArray& args = s.args();
    uint32_t target = 0, format = 0;
    int32_t level = 0, xoffset = 0, yoffset = 0, width = 0, height = 0, imageSize = 0;
    size_t length = 0;
    uint8_t* data = nullptr;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_int32(args[1], &level);
    ok &= jsb_value_to_int32(args[2], &xoffset);
    ok &= jsb_value_to_int32(args[3], &yoffset);
    ok &= jsb_value_to_int32(args[4], &width);
    ok &= jsb_value_to_int32(args[5], &height);
    ok &= jsb_value_to_uint32(args[6], &format);
    // The script's own byte count; it is passed on beside the real view length so that
    // webglCompressedTexSubImage2D can compare the two.
    ok &= jsb_value_to_int32(args[7], &imageSize);
    ok &= jsb::gl::viewArg(s, 8, &length, &data);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize,
                                                data, length);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC(JSB_glCopyTexImage2D) {
    JSB_GL_CHECK_ARGC(s, 8);
    const se::ValueArray& args = s.args();
    uint32_t target = 0, internalformat = 0;
    int32_t level = 0, x = 0, y = 0, width = 0, height = 0, border = 0;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_int32(args[1], &level);
    ok &= jsb_value_to_uint32(args[2], &internalformat);
    ok &= jsb_value_to_int32(args[3], &x);
    ok &= jsb_value_to_int32(args[4], &y);
    ok &= jsb_value_to_int32(args[5], &width);
    ok &= jsb_value_to_int32(args[6], &height);
    ok &= jsb_value_to_int32(args[7], &border);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC(JSB_glCopyTexSubImage2D) {
    JSB_GL_CHECK_ARGC(s, 8);
    const se::ValueArray& args = s.args();
    uint32_t target = 0;
    int32_t level = 0, xoffset = 0, yoffset = 0, x = 0, y = 0, width = 0, height = 0;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_int32(args[1], &level);
    ok &= jsb_value_to_int32(args[2], &xoffset);
    ok &= jsb_value_to_int32(args[3], &yoffset);
    ok &= jsb_value_to_int32(args[4], &x);
    ok &= jsb_value_to_int32(args[5], &y);
    ok &= jsb_value_to_int32(args[6], &width);
    ok &= jsb_value_to_int32(args[7], &height);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC(JSB_glGenerateMipmap) {
    JSB_GL_CHECK_ARGC(s, 1);
    uint32_t target = 0;
    JSB_GL_CHECK_ARGS(jsb_value_to_uint32(s.args()[0], &target));
    // There is no code to hand on: webglGenerateMipmap returns nothing, and errors stay with GL.
    webglGenerateMipmap(target);
    return true;
}

JSB_GL_FUNC(JSB_glPixelStorei) {
    JSB_GL_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    // A missing name is answered as an unknown enum before any conversion is tried.
    JSB_GL_CHECK(!args[0].isNullOrUndefined(), GL_INVALID_ENUM);
    uint32_t pname = 0;
    int32_t param = 0;
    bool ok = jsb_value_to_uint32(args[0], &pname);
    ok &= jsb_value_to_int32(args[1], &param);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglPixelStorei(pname, param);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC_VIEWS(JSB_glReadPixels, JSB_GL_ARG(6)) {
    JSB_GL_CHECK_ARGC(s, 7);
    const se::ValueArray& args = s.args();
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t format = 0, type = 0;
    size_t length = 0;
    uint8_t* pixels = nullptr;
    bool ok = jsb_value_to_int32(args[0], &x);
    ok &= jsb_value_to_int32(args[1], &y);
    ok &= jsb_value_to_int32(args[2], &width);
    ok &= jsb_value_to_int32(args[3], &height);
    ok &= jsb_value_to_uint32(args[4], &format);
    ok &= jsb_value_to_uint32(args[5], &type);
    // This view is the destination: GL writes the pixels into the script's array in place, with no
    // copy back afterwards.
    ok &= jsb::gl::viewArg(s, 6, &length, &pixels);
    JSB_GL_CHECK_ARGS(ok);
    GLenum error = webglReadPixels(x, y, width, height, format, type, pixels, length);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

namespace {

// Both uploads take their pixels as the ninth argument.
constexpr uint32_t kUploadPixelsArg = JSB_GL_ARG(8);

// The ten arguments of texImage2D (subImage false) or texSubImage2D, the
// pixels converted last since their pointer is valid only until the next script call.
bool convertUpload(const se::State& s, bool subImage, WebGLTexUpload* upload) {
    const se::ValueArray& args = s.args();
    uint32_t target = 0, format = 0, type = 0, alignment = 0;
    // a and b hold what differs between the two calls: xoffset and yoffset for a sub-image, or the
    // internal format in a alone.
    int32_t level = 0, a = 0, b = 0, width = 0, height = 0, border = 0;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_int32(args[1], &level);
    if (subImage) {
        ok &= jsb_value_to_int32(args[2], &a);
        ok &= jsb_value_to_int32(args[3], &b);
    } else {
        ok &= jsb_value_to_int32(args[2], &a);
    }
    // texImage2D reads width, height, border, format and type from 3 to 7; texSubImage2D has no
    // border and reads its four from 4 to 7. Both arrive at 8 for the pixels and 9 for the
    // alignment, which is why one kUploadPixelsArg serves both.
    int i = subImage ? 4 : 3;
    ok &= jsb_value_to_int32(args[i++], &width);
    ok &= jsb_value_to_int32(args[i++], &height);
    if (!subImage) ok &= jsb_value_to_int32(args[i++], &border);
    ok &= jsb_value_to_uint32(args[i++], &format);
    ok &= jsb_value_to_uint32(args[i++], &type);
    // The position is kept and the pixels are passed over, so that the alignment can be converted
    // before the view's pointer is taken.
    const size_t pixels = size_t(i++);
    ok &= jsb_value_to_uint32(args[i], &alignment);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    ok &= jsb::gl::viewArg(s, pixels, &length, &bytes);

    // The fields are filled even when a conversion failed, so the caller must test the result
    // before using them.
    upload->target = target;
    upload->level = level;
    if (subImage) {
        upload->xoffset = a;
        upload->yoffset = b;
    } else {
        upload->internalformat = a;
    }
    upload->width = width;
    upload->height = height;
    upload->border = border;
    upload->format = format;
    upload->type = type;
    upload->pixels = bytes;
    upload->byteLength = length;
    upload->alignment = alignment;
    return ok;
}

} // namespace

JSB_GL_FUNC_VIEWS(JSB_glTexImage2D, kUploadPixelsArg) {
    JSB_GL_CHECK_ARGC(s, 10);
    WebGLTexUpload upload;
    JSB_GL_CHECK_ARGS(convertUpload(s, false, &upload));
    GLenum error = webglTexImage2D(upload);
    // upload.pixels is a borrowed pointer into the script's array; the struct lives on the stack
    // and is used at once, before script can run again.
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

JSB_GL_FUNC_VIEWS(JSB_glTexSubImage2D, kUploadPixelsArg) {
    JSB_GL_CHECK_ARGC(s, 10);
    WebGLTexUpload upload;
    JSB_GL_CHECK_ARGS(convertUpload(s, true, &upload));
    GLenum error = webglTexSubImage2D(upload);
    JSB_GL_CHECK(error == GL_NO_ERROR, error);
    return true;
}

namespace {

// Parameters belong to the whole texture, so the bind targets are accepted and single cube faces
// are not.
bool isTexParameterTarget(GLenum target) { return target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP; }

// The four parameters WebGL 1 lets scripts set. Both setters below use this list, so an extra name
// has to be allowed here to reach GL.
bool isTexParameterName(GLenum pname) {
    return pname == GL_TEXTURE_MAG_FILTER || pname == GL_TEXTURE_MIN_FILTER || pname == GL_TEXTURE_WRAP_S ||
           pname == GL_TEXTURE_WRAP_T;
}

} // namespace

JSB_GL_FUNC(JSB_glTexParameterf) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    uint32_t target = 0, pname = 0;
    float param = 0;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_uint32(args[1], &pname);
    ok &= jsb_value_to_float(args[2], &param);
    JSB_GL_CHECK_ARGS(ok);
    JSB_GL_CHECK(isTexParameterTarget(target), GL_INVALID_ENUM);
    JSB_GL_CHECK(isTexParameterName(pname), GL_INVALID_ENUM);
    // Filters and wrap modes are enums, so a float is converted by GL: 9729.0 selects GL_LINEAR.
    // Values outside the allowed ones are left for GL to refuse.
    glTexParameterf(target, pname, param);
    return true;
}

JSB_GL_FUNC(JSB_glTexParameteri) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    uint32_t target = 0, pname = 0;
    int32_t param = 0;
    bool ok = jsb_value_to_uint32(args[0], &target);
    ok &= jsb_value_to_uint32(args[1], &pname);
    ok &= jsb_value_to_int32(args[2], &param);
    JSB_GL_CHECK_ARGS(ok);
    // Target and name are checked in the wrapper, after the argument check, because these two
    // setters have no shared function that would do it.
    JSB_GL_CHECK(isTexParameterTarget(target), GL_INVALID_ENUM);
    JSB_GL_CHECK(isTexParameterName(pname), GL_INVALID_ENUM);
    glTexParameteri(target, pname, param);
    return true;
}
