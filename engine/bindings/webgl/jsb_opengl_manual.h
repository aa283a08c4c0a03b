#pragma once
// The WebGL functions of the `__gl` object: one native per script function,
// named JSB_gl + the GL name, and the frame they share. Every wrapper takes
// one script call, checks the argument count, converts all arguments, applies
// its WebGL checks and then makes its GL call at once. A failed check makes
// no GL call: it stores the WebGL error code as the emulated error, which
// getError reports (and clears) before GL's own errors.
// Main thread only, with the GL context current.
//
// A wrapper is written as a body:
//
//   JSB_GL_FUNC(JSB_glDepthRangef) {
//       JSB_GL_CHECK_ARGC(s, 2);
//       const se::ValueArray& args = s.args();
//       float zNear = 0, zFar = 0;
//       bool ok = jsb_value_to_float(args[0], &zNear);
//       ok &= jsb_value_to_float(args[1], &zFar);   // every converter runs
//       JSB_GL_CHECK_ARGS(ok);
//       JSB_GL_CHECK(zNear <= zFar, GL_INVALID_OPERATION);
//       glDepthRangef(zNear, zFar);
//       return true;
//   }
//
// Failure lines (standard error, flushed), then the frame's
// "[ERROR] Failed to invoke JSB_glDepthRangef, location: <file>:<line>\n":
//   count:       "jsb: ERROR: File <file>: Line: <n>, Function: <native>\n" "Invalid number of arguments"
//   conversion:  the same location line, then "Error processing arguments"
//   WebGL check: the location line alone; the code becomes the emulated error
// The script always receives s.rval() (undefined unless the body set it).
//
// Argument kinds and their converters:
//   u32 jsb_value_to_uint32, i32 jsb_value_to_int32, f32 jsb_value_to_float
//   (booleans and NaN refused), bool jsb_webgl_value_to_boolean (truthiness),
//   string jsb_value_to_std_string, WebGL objects jsb::gl::objectArg (kind
//   checked; the wrapper is declared with JSB_GL_FUNC_OBJECTS), views
//   jsb::gl::viewArg, uniform data jsb::gl::floatArrayArg / intArrayArg (the
//   wrapper is declared with JSB_GL_FUNC_VIEWS; jsb_opengl_args.h has the
//   converters they fall back on).

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/webgl/jsb_opengl_args.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/State.h"
#include "engine/script-engine/Value.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/WebGLObjects.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace se {
class Class;
class Object;
} // namespace se

// ---- The emulated error ----------------------------------------------------

// One pending WebGL error code (0: none); a new code replaces the old one.
void webglSetEmulatedError(uint32_t code);
uint32_t webglGetEmulatedError();
// Returns the pending code and clears it.
uint32_t webglTakeEmulatedError();

// ---- The frame ---------------------------------------------------------------

namespace jsb::gl {

// Runs body for a call on `__gl`. A call whose `this` is a bound class's
// prototype returns undefined at once, silently. objectArgs has bit i set
// when argument i takes a WebGL object: the frame reads such an argument's
// record straight from the script object, and the body takes it with
// objectArg (never through s.args()[i]). viewArgs has bit i set when
// argument i may take a typed array: the frame reads a typed array's bytes
// straight from it when it can (no handle, no call into JavaScriptCore), and
// the body takes it with viewArg or floatArrayArg/intArrayArg.
JSValueRef callWrapper(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                       uint32_t objectArgs, uint32_t viewArgs, se::BindingBody body, const se::BindingSite& site);

// Argument index of the running body as a WebGL object of the expected kind,
// with jsb_webgl_value_to_object's answers, refusals and emulated error.
// Only for an argument named in the wrapper's objectArgs.
bool objectArg(const se::State& s, size_t index, engine::WebGLObject::Type expected, engine::WebGLObject** out);
template <typename T>
bool objectArg(const se::State& s, size_t index, T** out) {
    engine::WebGLObject* record = nullptr;
    bool ok = objectArg(s, index, T::kType, &record);
    *out = static_cast<T*>(record);
    return ok;
}
// The same for any of the six kinds (jsb_webgl_value_to_any_object).
bool anyObjectArg(const se::State& s, size_t index, engine::WebGLObject** out);

// Argument index as bytes, with JSB_get_arraybufferview_bytes's answers and
// failure lines; as 32-bit elements, with JSB_get_float_array_data's and
// JSB_get_int_array_data's. Only for an argument named in the wrapper's
// viewArgs; the same pointer rules hold.
bool viewArg(const se::State& s, size_t index, size_t* length, uint8_t** data);
bool floatArrayArg(const se::State& s, size_t index, WebGLArrayData* out);
bool intArrayArg(const se::State& s, size_t index, WebGLArrayData* out);

// The frame remembers which records belong to live WebGL script objects: a
// finalized object's record is forgotten, and all of them when the classes go.
void forgetKnownRecord(const engine::WebGLObject* record);
void forgetKnownRecords();

// The location line; bodyName is the body's __func__ (its "_body" suffix is
// not printed).
void printLocation(const char* file, int line, const char* bodyName);
// The location line, then text without a line end.
void printFailure(const char* file, int line, const char* bodyName, const char* text);
// Records code as the emulated error and prints the location line.
void failCheck(const char* file, int line, const char* bodyName, uint32_t code);

} // namespace jsb::gl

#define JSB_GL_NATIVE(name) \
    JSValueRef name(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argc, \
                    const JSValueRef argv[], JSValueRef* exception)

// Defines the native `name` and opens its body `bool name##_body(se::State& s)`.
#define JSB_GL_FUNC(name) JSB_GL_FUNC_ARGS(name, 0u, 0u)

// The same for a wrapper whose arguments at the bit positions of
// objectArgs take WebGL objects (read with objectArg).
#define JSB_GL_FUNC_OBJECTS(name, objectArgs) JSB_GL_FUNC_ARGS(name, objectArgs, 0u)

// The same for a wrapper whose arguments at the bit positions of viewArgs
// may take typed arrays (read with viewArg, floatArrayArg or intArrayArg).
#define JSB_GL_FUNC_VIEWS(name, viewArgs) JSB_GL_FUNC_ARGS(name, 0u, viewArgs)

#define JSB_GL_FUNC_ARGS(name, objectArgs, viewArgs)                                             \
    static bool name##_body(se::State& s);                                                       \
    JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,          \
                    const JSValueRef argv[], JSValueRef*) {                                      \
        static constexpr se::BindingSite site{#name, __FILE__, __LINE__};                       \
        return ::jsb::gl::callWrapper(ctx, thisObject, argc, argv, (objectArgs), (viewArgs), name##_body, site); \
    }                                                                                            \
    static bool name##_body([[maybe_unused]] se::State& s)

// Bit of argument i in objectArgs.
#define JSB_GL_ARG(i) (1u << (i))

// In a body: the argument count must be exactly n.
#define JSB_GL_CHECK_ARGC(state, n)                                                                    \
    do {                                                                                               \
        if ((state).args().size() != size_t(n)) {                                                     \
            ::jsb::gl::printFailure(__FILE__, __LINE__, __func__, "Invalid number of arguments");      \
            return false;                                                                              \
        }                                                                                              \
    } while (0)

// In a body: ok is false when any conversion failed.
#define JSB_GL_CHECK_ARGS(ok)                                                                          \
    do {                                                                                               \
        if (!(ok)) {                                                                                   \
            ::jsb::gl::printFailure(__FILE__, __LINE__, __func__, "Error processing arguments");       \
            return false;                                                                              \
        }                                                                                              \
    } while (0)

// In a body: a WebGL check; on failure code becomes the emulated error and
// no GL call follows.
#define JSB_GL_CHECK(cond, code)                                            \
    do {                                                                    \
        if (!(cond)) {                                                      \
            ::jsb::gl::failCheck(__FILE__, __LINE__, __func__, (code));     \
            return false;                                                   \
        }                                                                   \
    } while (0)

// ---- Registration ------------------------------------------------------------

// Reads the default framebuffer, installs the WebGL script classes, puts the
// built functions on `__gl` in their fixed order, clears the emulated error
// and adds the before-cleanup hook that lets shader objects go. Always true.
bool JSB_register_opengl(se::Object* global);
// The class of getActiveAttrib/getActiveUniform results; null outside an
// engine's life.
se::Class* jsb_webgl_active_info_class();

// ---- Finalizers of the six kind classes (installed by the registration) ----

void JSB_WebGLTexture_finalize_frame(JSObjectRef obj);
void JSB_WebGLBuffer_finalize_frame(JSObjectRef obj);
void JSB_WebGLRenderbuffer_finalize_frame(JSObjectRef obj);
void JSB_WebGLFramebuffer_finalize_frame(JSObjectRef obj);
void JSB_WebGLProgram_finalize_frame(JSObjectRef obj);
void JSB_WebGLShader_finalize_frame(JSObjectRef obj);

// ---- The natives, in `__gl`'s order (script name after each) -----------------

JSB_GL_NATIVE(JSB_glGetSupportedExtensions); // getSupportedExtensions
JSB_GL_NATIVE(JSB_glActiveTexture); // activeTexture
JSB_GL_NATIVE(JSB_glAttachShader); // attachShader
JSB_GL_NATIVE(JSB_glBindAttribLocation); // bindAttribLocation
JSB_GL_NATIVE(JSB_glBindBuffer); // bindBuffer
JSB_GL_NATIVE(JSB_glBindFramebuffer); // bindFramebuffer
JSB_GL_NATIVE(JSB_glBindRenderbuffer); // bindRenderbuffer
JSB_GL_NATIVE(JSB_glBindTexture); // bindTexture
JSB_GL_NATIVE(JSB_glBlendColor); // blendColor
JSB_GL_NATIVE(JSB_glBlendEquation); // blendEquation
JSB_GL_NATIVE(JSB_glBlendEquationSeparate); // blendEquationSeparate
JSB_GL_NATIVE(JSB_glBlendFunc); // blendFunc
JSB_GL_NATIVE(JSB_glBlendFuncSeparate); // blendFuncSeparate
JSB_GL_NATIVE(JSB_glBufferData); // bufferData
JSB_GL_NATIVE(JSB_glBufferSubData); // bufferSubData
JSB_GL_NATIVE(JSB_glCheckFramebufferStatus); // checkFramebufferStatus
JSB_GL_NATIVE(JSB_glClear); // clear
JSB_GL_NATIVE(JSB_glClearColor); // clearColor
JSB_GL_NATIVE(JSB_glClearDepthf); // clearDepth
JSB_GL_NATIVE(JSB_glClearStencil); // clearStencil
JSB_GL_NATIVE(JSB_glColorMask); // colorMask
JSB_GL_NATIVE(JSB_glCompileShader); // compileShader
JSB_GL_NATIVE(JSB_glCompressedTexImage2D); // compressedTexImage2D
JSB_GL_NATIVE(JSB_glCompressedTexSubImage2D); // compressedTexSubImage2D
JSB_GL_NATIVE(JSB_glCopyTexImage2D); // copyTexImage2D
JSB_GL_NATIVE(JSB_glCopyTexSubImage2D); // copyTexSubImage2D
JSB_GL_NATIVE(JSB_glCreateProgram); // createProgram
JSB_GL_NATIVE(JSB_glCreateShader); // createShader
JSB_GL_NATIVE(JSB_glCullFace); // cullFace
JSB_GL_NATIVE(JSB_glDeleteBuffer); // deleteBuffer
JSB_GL_NATIVE(JSB_glDeleteFramebuffer); // deleteFramebuffer
JSB_GL_NATIVE(JSB_glDeleteProgram); // deleteProgram
JSB_GL_NATIVE(JSB_glDeleteRenderbuffer); // deleteRenderbuffer
JSB_GL_NATIVE(JSB_glDeleteShader); // deleteShader
JSB_GL_NATIVE(JSB_glDeleteTextures); // deleteTexture
JSB_GL_NATIVE(JSB_glDepthFunc); // depthFunc
JSB_GL_NATIVE(JSB_glDepthMask); // depthMask
JSB_GL_NATIVE(JSB_glDepthRangef); // depthRange
JSB_GL_NATIVE(JSB_glDetachShader); // detachShader
JSB_GL_NATIVE(JSB_glDisable); // disable
JSB_GL_NATIVE(JSB_glDisableVertexAttribArray); // disableVertexAttribArray
JSB_GL_NATIVE(JSB_glDrawArrays); // drawArrays
JSB_GL_NATIVE(JSB_glDrawElements); // drawElements
JSB_GL_NATIVE(JSB_glEnable); // enable
JSB_GL_NATIVE(JSB_glEnableVertexAttribArray); // enableVertexAttribArray
JSB_GL_NATIVE(JSB_glFinish); // finish
JSB_GL_NATIVE(JSB_glFlush); // flush
JSB_GL_NATIVE(JSB_glFramebufferRenderbuffer); // framebufferRenderbuffer
JSB_GL_NATIVE(JSB_glFramebufferTexture2D); // framebufferTexture2D
JSB_GL_NATIVE(JSB_glFrontFace); // frontFace
JSB_GL_NATIVE(JSB_glCreateBuffer); // createBuffer
JSB_GL_NATIVE(JSB_glCreateFramebuffer); // createFramebuffer
JSB_GL_NATIVE(JSB_glCreateRenderbuffer); // createRenderbuffer
JSB_GL_NATIVE(JSB_glCreateTexture); // createTexture
JSB_GL_NATIVE(JSB_glGenerateMipmap); // generateMipmap
JSB_GL_NATIVE(JSB_glGetActiveAttrib); // getActiveAttrib
JSB_GL_NATIVE(JSB_glGetActiveUniform); // getActiveUniform
JSB_GL_NATIVE(JSB_glGetAttachedShaders); // getAttachedShaders
JSB_GL_NATIVE(JSB_glGetAttribLocation); // getAttribLocation
JSB_GL_NATIVE(JSB_glGetError); // getError
JSB_GL_NATIVE(JSB_glGetProgramInfoLog); // getProgramInfoLog
JSB_GL_NATIVE(JSB_glGetProgramParameter); // getProgramParameter
JSB_GL_NATIVE(JSB_glGetShaderInfoLog); // getShaderInfoLog
JSB_GL_NATIVE(JSB_glGetShaderSource); // getShaderSource
JSB_GL_NATIVE(JSB_glGetShaderParameter); // getShaderParameter
JSB_GL_NATIVE(JSB_glGetTexParameterfv); // getTexParameter
JSB_GL_NATIVE(JSB_glGetFramebufferAttachmentParameter); // getFramebufferAttachmentParameter
JSB_GL_NATIVE(JSB_glGetUniformLocation); // getUniformLocation
JSB_GL_NATIVE(JSB_glGetUniformfv); // getUniform
JSB_GL_NATIVE(JSB_glHint); // hint
JSB_GL_NATIVE(JSB_glIsBuffer); // isBuffer
JSB_GL_NATIVE(JSB_glIsEnabled); // isEnabled
JSB_GL_NATIVE(JSB_glIsFramebuffer); // isFramebuffer
JSB_GL_NATIVE(JSB_glIsProgram); // isProgram
JSB_GL_NATIVE(JSB_glIsRenderbuffer); // isRenderbuffer
JSB_GL_NATIVE(JSB_glIsShader); // isShader
JSB_GL_NATIVE(JSB_glIsTexture); // isTexture
JSB_GL_NATIVE(JSB_glLineWidth); // lineWidth
JSB_GL_NATIVE(JSB_glLinkProgram); // linkProgram
JSB_GL_NATIVE(JSB_glPixelStorei); // pixelStorei
JSB_GL_NATIVE(JSB_glPolygonOffset); // polygonOffset
JSB_GL_NATIVE(JSB_glReadPixels); // readPixels
JSB_GL_NATIVE(JSB_glReleaseShaderCompiler); // releaseShaderCompiler
JSB_GL_NATIVE(JSB_glRenderbufferStorage); // renderbufferStorage
JSB_GL_NATIVE(JSB_glSampleCoverage); // sampleCoverage
JSB_GL_NATIVE(JSB_glScissor); // scissor
JSB_GL_NATIVE(JSB_glShaderSource); // shaderSource
JSB_GL_NATIVE(JSB_glStencilFunc); // stencilFunc
JSB_GL_NATIVE(JSB_glStencilFuncSeparate); // stencilFuncSeparate
JSB_GL_NATIVE(JSB_glStencilMask); // stencilMask
JSB_GL_NATIVE(JSB_glStencilMaskSeparate); // stencilMaskSeparate
JSB_GL_NATIVE(JSB_glStencilOp); // stencilOp
JSB_GL_NATIVE(JSB_glStencilOpSeparate); // stencilOpSeparate
JSB_GL_NATIVE(JSB_glTexImage2D); // texImage2D
JSB_GL_NATIVE(JSB_glTexParameterf); // texParameterf
JSB_GL_NATIVE(JSB_glTexParameteri); // texParameteri
JSB_GL_NATIVE(JSB_glTexSubImage2D); // texSubImage2D
JSB_GL_NATIVE(JSB_glUniform1f); // uniform1f
JSB_GL_NATIVE(JSB_glUniform1fv); // uniform1fv
JSB_GL_NATIVE(JSB_glUniform1i); // uniform1i
JSB_GL_NATIVE(JSB_glUniform1iv); // uniform1iv
JSB_GL_NATIVE(JSB_glUniform2f); // uniform2f
JSB_GL_NATIVE(JSB_glUniform2fv); // uniform2fv
JSB_GL_NATIVE(JSB_glUniform2i); // uniform2i
JSB_GL_NATIVE(JSB_glUniform2iv); // uniform2iv
JSB_GL_NATIVE(JSB_glUniform3f); // uniform3f
JSB_GL_NATIVE(JSB_glUniform3fv); // uniform3fv
JSB_GL_NATIVE(JSB_glUniform3i); // uniform3i
JSB_GL_NATIVE(JSB_glUniform3iv); // uniform3iv
JSB_GL_NATIVE(JSB_glUniform4f); // uniform4f
JSB_GL_NATIVE(JSB_glUniform4fv); // uniform4fv
JSB_GL_NATIVE(JSB_glUniform4i); // uniform4i
JSB_GL_NATIVE(JSB_glUniform4iv); // uniform4iv
JSB_GL_NATIVE(JSB_glUniformMatrix2fv); // uniformMatrix2fv
JSB_GL_NATIVE(JSB_glUniformMatrix3fv); // uniformMatrix3fv
JSB_GL_NATIVE(JSB_glUniformMatrix4fv); // uniformMatrix4fv
JSB_GL_NATIVE(JSB_glUseProgram); // useProgram
JSB_GL_NATIVE(JSB_glValidateProgram); // validateProgram
JSB_GL_NATIVE(JSB_glVertexAttrib1f); // vertexAttrib1f
JSB_GL_NATIVE(JSB_glVertexAttrib1fv); // vertexAttrib1fv
JSB_GL_NATIVE(JSB_glVertexAttrib2f); // vertexAttrib2f
JSB_GL_NATIVE(JSB_glVertexAttrib2fv); // vertexAttrib2fv
JSB_GL_NATIVE(JSB_glVertexAttrib3f); // vertexAttrib3f
JSB_GL_NATIVE(JSB_glVertexAttrib3fv); // vertexAttrib3fv
JSB_GL_NATIVE(JSB_glVertexAttrib4f); // vertexAttrib4f
JSB_GL_NATIVE(JSB_glVertexAttrib4fv); // vertexAttrib4fv
JSB_GL_NATIVE(JSB_glVertexAttribPointer); // vertexAttribPointer
JSB_GL_NATIVE(JSB_glGetVertexAttrib); // getVertexAttrib
JSB_GL_NATIVE(JSB_glGetVertexAttribOffset); // getVertexAttribOffset
JSB_GL_NATIVE(JSB_glViewport); // viewport
JSB_GL_NATIVE(JSB_glGetParameter); // getParameter
JSB_GL_NATIVE(JSB_glGetShaderPrecisionFormat); // getShaderPrecisionFormat
JSB_GL_NATIVE(JSB_glGetBufferParameter); // getBufferParameter
JSB_GL_NATIVE(JSB_glGetRenderbufferParameter); // getRenderbufferParameter
JSB_GL_NATIVE(JSB_glFlushCommand); // _flushCommands
