// Installs the WebGL script classes and the functions of `__gl`.

#include "engine/bindings/webgl/jsb_opengl_manual.h"

#include "engine/bindings/core/jsb_global.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <iterator>

using engine::WebGLObject;

namespace {

// Builds the script side of WebGL from two constant tables: one pairs function names with native
// callbacks, the other pairs each object kind with its class name and finalizer.
// JSB_register_opengl walks both, creating the base class before the six kinds that take its
// prototype, and hands the classes to the engine through webglSetBaseScriptClass and
// webglSetScriptClass, where object creation and argument checks find them. The class pointers are
// shared and raw, so forgetClasses clears them once the script engine has cleaned up.
struct GLFunction {
    const char* name;
    JSObjectCallAsFunctionCallback native;
};

// The functions of `__gl` in the order scripts enumerate them. A function
// is listed here once it is built; the commented rows keep each one's place.
constexpr GLFunction kFunctions[] = {
    {"getSupportedExtensions", JSB_glGetSupportedExtensions},
    {"activeTexture", JSB_glActiveTexture},
    {"attachShader", JSB_glAttachShader},
    {"bindAttribLocation", JSB_glBindAttribLocation},
    {"bindBuffer", JSB_glBindBuffer},
    {"bindFramebuffer", JSB_glBindFramebuffer},
    {"bindRenderbuffer", JSB_glBindRenderbuffer},
    {"bindTexture", JSB_glBindTexture},
    {"blendColor", JSB_glBlendColor},
    {"blendEquation", JSB_glBlendEquation},
    {"blendEquationSeparate", JSB_glBlendEquationSeparate},
    {"blendFunc", JSB_glBlendFunc},
    {"blendFuncSeparate", JSB_glBlendFuncSeparate},
    {"bufferData", JSB_glBufferData},
    {"bufferSubData", JSB_glBufferSubData},
    {"checkFramebufferStatus", JSB_glCheckFramebufferStatus},
    {"clear", JSB_glClear},
    {"clearColor", JSB_glClearColor},
    {"clearDepth", JSB_glClearDepthf},
    {"clearStencil", JSB_glClearStencil},
    {"colorMask", JSB_glColorMask},
    {"compileShader", JSB_glCompileShader},
    {"compressedTexImage2D", JSB_glCompressedTexImage2D},
    {"compressedTexSubImage2D", JSB_glCompressedTexSubImage2D},
    {"copyTexImage2D", JSB_glCopyTexImage2D},
    {"copyTexSubImage2D", JSB_glCopyTexSubImage2D},
    {"createProgram", JSB_glCreateProgram},
    {"createShader", JSB_glCreateShader},
    {"cullFace", JSB_glCullFace},
    {"deleteBuffer", JSB_glDeleteBuffer},
    {"deleteFramebuffer", JSB_glDeleteFramebuffer},
    {"deleteProgram", JSB_glDeleteProgram},
    {"deleteRenderbuffer", JSB_glDeleteRenderbuffer},
    {"deleteShader", JSB_glDeleteShader},
    {"deleteTexture", JSB_glDeleteTextures},
    {"depthFunc", JSB_glDepthFunc},
    {"depthMask", JSB_glDepthMask},
    {"depthRange", JSB_glDepthRangef},
    {"detachShader", JSB_glDetachShader},
    {"disable", JSB_glDisable},
    {"disableVertexAttribArray", JSB_glDisableVertexAttribArray},
    {"drawArrays", JSB_glDrawArrays},
    {"drawElements", JSB_glDrawElements},
    {"enable", JSB_glEnable},
    {"enableVertexAttribArray", JSB_glEnableVertexAttribArray},
    {"finish", JSB_glFinish},
    {"flush", JSB_glFlush},
    {"framebufferRenderbuffer", JSB_glFramebufferRenderbuffer},
    {"framebufferTexture2D", JSB_glFramebufferTexture2D},
    {"frontFace", JSB_glFrontFace},
    {"createBuffer", JSB_glCreateBuffer},
    {"createFramebuffer", JSB_glCreateFramebuffer},
    {"createRenderbuffer", JSB_glCreateRenderbuffer},
    {"createTexture", JSB_glCreateTexture},
    {"generateMipmap", JSB_glGenerateMipmap},
    {"getActiveAttrib", JSB_glGetActiveAttrib},
    {"getActiveUniform", JSB_glGetActiveUniform},
    {"getAttachedShaders", JSB_glGetAttachedShaders},
    {"getAttribLocation", JSB_glGetAttribLocation},
    {"getError", JSB_glGetError},
    {"getProgramInfoLog", JSB_glGetProgramInfoLog},
    {"getProgramParameter", JSB_glGetProgramParameter},
    {"getShaderInfoLog", JSB_glGetShaderInfoLog},
    {"getShaderSource", JSB_glGetShaderSource},
    {"getShaderParameter", JSB_glGetShaderParameter},
    {"getTexParameter", JSB_glGetTexParameterfv},
    {"getFramebufferAttachmentParameter", JSB_glGetFramebufferAttachmentParameter},
    {"getUniformLocation", JSB_glGetUniformLocation},
    {"getUniform", JSB_glGetUniformfv},
    {"hint", JSB_glHint},
    {"isBuffer", JSB_glIsBuffer},
    {"isEnabled", JSB_glIsEnabled},
    {"isFramebuffer", JSB_glIsFramebuffer},
    {"isProgram", JSB_glIsProgram},
    {"isRenderbuffer", JSB_glIsRenderbuffer},
    {"isShader", JSB_glIsShader},
    {"isTexture", JSB_glIsTexture},
    {"lineWidth", JSB_glLineWidth},
    {"linkProgram", JSB_glLinkProgram},
    {"pixelStorei", JSB_glPixelStorei},
    {"polygonOffset", JSB_glPolygonOffset},
    {"readPixels", JSB_glReadPixels},
    {"releaseShaderCompiler", JSB_glReleaseShaderCompiler},
    {"renderbufferStorage", JSB_glRenderbufferStorage},
    {"sampleCoverage", JSB_glSampleCoverage},
    {"scissor", JSB_glScissor},
    {"shaderSource", JSB_glShaderSource},
    {"stencilFunc", JSB_glStencilFunc},
    {"stencilFuncSeparate", JSB_glStencilFuncSeparate},
    {"stencilMask", JSB_glStencilMask},
    {"stencilMaskSeparate", JSB_glStencilMaskSeparate},
    {"stencilOp", JSB_glStencilOp},
    {"stencilOpSeparate", JSB_glStencilOpSeparate},
    {"texImage2D", JSB_glTexImage2D},
    {"texParameterf", JSB_glTexParameterf},
    {"texParameteri", JSB_glTexParameteri},
    {"texSubImage2D", JSB_glTexSubImage2D},
    {"uniform1f", JSB_glUniform1f},
    {"uniform1fv", JSB_glUniform1fv},
    {"uniform1i", JSB_glUniform1i},
    {"uniform1iv", JSB_glUniform1iv},
    {"uniform2f", JSB_glUniform2f},
    {"uniform2fv", JSB_glUniform2fv},
    {"uniform2i", JSB_glUniform2i},
    {"uniform2iv", JSB_glUniform2iv},
    {"uniform3f", JSB_glUniform3f},
    {"uniform3fv", JSB_glUniform3fv},
    {"uniform3i", JSB_glUniform3i},
    {"uniform3iv", JSB_glUniform3iv},
    {"uniform4f", JSB_glUniform4f},
    {"uniform4fv", JSB_glUniform4fv},
    {"uniform4i", JSB_glUniform4i},
    {"uniform4iv", JSB_glUniform4iv},
    {"uniformMatrix2fv", JSB_glUniformMatrix2fv},
    {"uniformMatrix3fv", JSB_glUniformMatrix3fv},
    {"uniformMatrix4fv", JSB_glUniformMatrix4fv},
    {"useProgram", JSB_glUseProgram},
    {"validateProgram", JSB_glValidateProgram},
    {"vertexAttrib1f", JSB_glVertexAttrib1f},
    {"vertexAttrib1fv", JSB_glVertexAttrib1fv},
    {"vertexAttrib2f", JSB_glVertexAttrib2f},
    {"vertexAttrib2fv", JSB_glVertexAttrib2fv},
    {"vertexAttrib3f", JSB_glVertexAttrib3f},
    {"vertexAttrib3fv", JSB_glVertexAttrib3fv},
    {"vertexAttrib4f", JSB_glVertexAttrib4f},
    {"vertexAttrib4fv", JSB_glVertexAttrib4fv},
    {"vertexAttribPointer", JSB_glVertexAttribPointer},
    {"getVertexAttrib", JSB_glGetVertexAttrib},
    {"getVertexAttribOffset", JSB_glGetVertexAttribOffset},
    {"viewport", JSB_glViewport},
    {"getParameter", JSB_glGetParameter},
    {"getShaderPrecisionFormat", JSB_glGetShaderPrecisionFormat},
    {"getBufferParameter", JSB_glGetBufferParameter},
    {"getRenderbufferParameter", JSB_glGetRenderbufferParameter},
    {"_flushCommands", JSB_glFlushCommand},
};

// Name, type and finalizer of a row must belong together: `type` is the key under which the class
// is stored and later looked up when an object of that kind is made, so a mixed-up row would give
// objects another kind's class.
struct KindClass {
    const char* name;
    WebGLObject::Type type;
    JSObjectFinalizeCallback finalizer;
};

// Registration and forgetClasses both loop over this table, so a kind added here is installed and
// cleared in step. WebGLActiveInfo stays out: it has no record type or finalizer here and does not
// inherit from WebGLObject.
constexpr KindClass kKindClasses[] = {
    {"WebGLTexture", WebGLObject::Type::TEXTURE, JSB_WebGLTexture_finalize_frame},
    {"WebGLProgram", WebGLObject::Type::PROGRAM, JSB_WebGLProgram_finalize_frame},
    {"WebGLBuffer", WebGLObject::Type::BUFFER, JSB_WebGLBuffer_finalize_frame},
    {"WebGLRenderbuffer", WebGLObject::Type::RENDERBUFFER, JSB_WebGLRenderbuffer_finalize_frame},
    {"WebGLFramebuffer", WebGLObject::Type::FRAMEBUFFER, JSB_WebGLFramebuffer_finalize_frame},
    {"WebGLShader", WebGLObject::Type::SHADER, JSB_WebGLShader_finalize_frame},
};

// Kept apart from the per-kind classes, which live behind webglSetScriptClass; forgetClasses
// therefore has to reset it by hand.
se::Class* s_activeInfoClass = nullptr;

// Runs from the after-cleanup hook and drops the class pointers and the remembered objects, which
// would otherwise dangle until the next registration.
void forgetClasses() {
    jsb::gl::forgetKnownRecords();
    for (const KindClass& kind : kKindClasses) {
        engine::webglSetScriptClass(kind.type, nullptr);
    }
    engine::webglSetBaseScriptClass(nullptr);
    s_activeInfoClass = nullptr;
}

} // namespace

// `global` is where the classes are installed. The order matters: old state is reset first, the
// base class comes before the kinds, and the functions come last. The answer is true in every
// case, even when there is no `__gl` object.
bool JSB_register_opengl(se::Object* global) {
    // Comes before any function is installed, because binding null and deleting the bound
    // framebuffer both read webglDefaultFramebuffer.
    engine::webglRefreshDefaultFramebuffer();
    // A code left by the previous scripts is not theirs to see.
    webglSetEmulatedError(0);
    // Entries are keyed by object address, and a new script object may be given an address that an
    // object of the former run had.
    jsb::gl::forgetKnownRecords();

    // Made first because the loop below takes its prototype as the parent of each kind.
    // claimObject also relies on it: a native pointer counts as a WebGL record only if its
    // object's class is a subclass of this one.
    se::Class* base = se::Class::create("WebGLObject", global, nullptr, nullptr);
    base->install();
    engine::webglSetBaseScriptClass(base);

    for (const KindClass& kind : kKindClasses) {
        se::Class* cls = se::Class::create(kind.name, global, base->getProto(), nullptr);
        // Keep this ahead of install: JavaScriptCore takes a class's callbacks from the definition
        // it is created with. Without the finalizer nothing would drop the creation reference that
        // makeObject gives to the script object.
        cls->defineFinalizeFunction(kind.finalizer);
        cls->install();
        // makeObject asks for the class by this type when it wraps a fresh GL name.
        engine::webglSetScriptClass(kind.type, cls);
    }

    // With no parent prototype this class stands outside the WebGLObject chain, so its instances
    // do not pass for WebGL objects in claimObject.
    s_activeInfoClass = se::Class::create("WebGLActiveInfo", global, nullptr, nullptr);
    s_activeInfoClass->install();

    se::Object* gl = jsb_get_gl_object();
    // Without the object the classes stay installed and only the functions are left out.
    if (gl) {
        for (const GLFunction& function : kFunctions) {
            gl->setFunctionProperty(function.name, function.native);
        }
    }

    // The two hooks stand on either side of the cleanup. During it finalizeRecord releases records
    // at once, so uses held by the GL state cache must be gone before, while the class pointers
    // and the remembered objects are cleared only when the finalizers have run.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Lets go of what GL state holds, so the cleanup deletes all.
    engine->addBeforeCleanupHook([] { glStateCacheDropUses(); });
    // The classes die with the engine.
    engine->addAfterCleanupHook([] { forgetClasses(); });
    return true;
}

// Null before registration and after cleanup. The caller gets a borrowed pointer and must not keep
// it past the script engine's life.
se::Class* jsb_webgl_active_info_class() { return s_activeInfoClass; }
