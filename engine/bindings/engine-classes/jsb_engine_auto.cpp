/*
 * Lets scripts call the engine's file access, device functions and plist parser. A bound function
 * typically checks the argument count, converts the script values to native ones, calls the native
 * object or static function, and writes any answer to s.rval(). Where a path is taken, a U+0000 in
 * it is usually refused between conversion and call. One register function per class ties these
 * functions to their script names, installs the class and then fills the two globals kept for it.
 * register_all_engine drives them and has to run before scripts can use the classes.
 */
#include "engine/bindings/engine-classes/jsb_engine_auto.h"

#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/files/FileUtils.h"
#include "engine/files/SAXParser.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "platform/device/DeviceFunctions.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The class and prototype pointers stay null until the matching register function has created and
// installed its class. The SE_BIND_METHOD lines below name the class pointers, so keep the
// assignments at the end of each register function.
se::Class* jsb_engine_FileUtils_class = nullptr;
se::Object* jsb_engine_FileUtils_proto = nullptr;
se::Class* jsb_engine_Device_class = nullptr;
se::Object* jsb_engine_Device_proto = nullptr;
se::Class* jsb_engine_SAXParser_class = nullptr;
se::Object* jsb_engine_SAXParser_proto = nullptr;

using engine::FileUtils;

namespace {

// The cast checks nothing at run time. Use it just in functions installed as instance functions of
// the FileUtils class, where the native object behind "this" is a FileUtils.
FileUtils* fileUtilsOf(se::State& s) { return static_cast<FileUtils*>(s.nativeThisObject()); }

// The line of a call whose argument count matches none of the accepted ones.
bool wrongArgumentCount(size_t received, int line) {
    // The caller passes its own __LINE__, because __LINE__ written here would name this helper.
    // The returned value serves directly as the result of the bound function.
    return se::frame::printArgumentCountOverloaded(__FILE__, line, received);
}

} // namespace

// A path holding U+0000 is refused (jsb_path_has_nul prints the line): the
// call answers its failure result, set by `failure`, and changes nothing.
#define REFUSE_NUL_PATH(path, failure)               \
    do {                                             \
        if (jsb_path_has_nul((path), __func__)) {    \
            failure;                                 \
            return true;                             \
        }                                            \
    } while (0)

// ---- FileUtils ------------------------------------------------------------

static bool js_engine_FileUtils_writeDataToFile(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    engine::Data data;
    std::string path;
    bool ok = jsb_value_to_Data(s.args()[0], &data);
    // &= does not short-circuit, so both conversions run even when the first one fails, and the
    // one check below covers them together. data and path may be used only after that check.
    ok &= jsb_value_to_std_string(s.args()[1], &path);
    SE_CHECK_ARG(ok);
    // Just the path is tested; the data may hold any bytes. The macro returns true after setting
    // false, so the script sees a call that answered false and not a call that failed.
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->writeDataToFile(data, path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_writeDataToFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_fullPathForFilename(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    // The refused name is answered with a string, the same type as a normal answer, so a script
    // needs no extra type check.
    REFUSE_NUL_PATH(name, s.rval().assignString(std::string()));
    return jsb_std_string_to_value(fileUtilsOf(s)->fullPathForFilename(name), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_fullPathForFilename, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getStringFromFile(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    REFUSE_NUL_PATH(name, s.rval().assignString(std::string()));
    return jsb_std_string_to_value(fileUtilsOf(s)->getStringFromFile(name), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getStringFromFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_removeFile(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    // The test has to come before the native call. File functions that take C strings stop at the
    // first NUL, so a path "a", NUL, "b" could otherwise act on a file named "a".
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->removeFile(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_removeFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getDataFromFile(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    // Null is the failure answer here, where the string reader above answers with a string: data
    // has its own conversion and its own way to say that there is none.
    REFUSE_NUL_PATH(name, s.rval().assignNull());
    return jsb_Data_to_value(fileUtilsOf(s)->getDataFromFile(name), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getDataFromFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_isAbsolutePath(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->isAbsolutePath(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_isAbsolutePath, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_renameFile(se::State& s) {
    const se::ValueArray& args = s.args();
    // The argument count picks the form: three arguments are a directory, an old name and a new
    // name, two are an old and a new path. The native method is overloaded in the same way.
    if (args.size() == 3) {
        std::string dir, oldName, newName;
        bool ok = jsb_value_to_std_string(args[0], &dir);
        ok &= jsb_value_to_std_string(args[1], &oldName);
        ok &= jsb_value_to_std_string(args[2], &newName);
        if (ok) {
            // Joining the three parts lets one test cover them, since a NUL in any part is also in
            // the joined string. The joined text is used for nothing else; the native call gets
            // the parts separately.
            REFUSE_NUL_PATH(dir + oldName + newName, s.rval().assignBool(false));
            return jsb_boolean_to_value(fileUtilsOf(s)->renameFile(dir, oldName, newName), &s.rval());
        }
    } else if (args.size() == 2) {
        std::string oldPath, newPath;
        bool ok = jsb_value_to_std_string(args[0], &oldPath);
        ok &= jsb_value_to_std_string(args[1], &newPath);
        if (ok) {
            REFUSE_NUL_PATH(oldPath + newPath, s.rval().assignBool(false));
            return jsb_boolean_to_value(fileUtilsOf(s)->renameFile(oldPath, newPath), &s.rval());
        }
    }
    // Reached with a count other than two or three, and also when the count fits but a conversion
    // failed, because the ok branches are the ones that return.
    return wrongArgumentCount(args.size(), __LINE__);
}
SE_BIND_METHOD(js_engine_FileUtils_renameFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_normalizePath(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    REFUSE_NUL_PATH(path, s.rval().assignString(std::string()));
    // normalizePath is a static function, so this call does not touch the native object, although
    // scripts reach it through an instance like the others.
    return jsb_std_string_to_value(FileUtils::normalizePath(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_normalizePath, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getDefaultResourceRootPath(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(fileUtilsOf(s)->getDefaultResourceRootPath(), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getDefaultResourceRootPath, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_loadFilenameLookupDictionaryFromFile(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    // The call has no result to set, so the failure action is an empty statement: on refusal the
    // lookup dictionary stays as it was and the script sees an ordinary return.
    REFUSE_NUL_PATH(name, (void)0);
    fileUtilsOf(s)->loadFilenameLookupDictionaryFromFile(name);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_loadFilenameLookupDictionaryFromFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_isPopupNotify(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_boolean_to_value(fileUtilsOf(s)->isPopupNotify(), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_isPopupNotify, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getValueVectorFromFile(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    // Converts an empty vector, so that a refused name yields the same kind of script value as a
    // successful read. The conversion's own result is not used here, as the macro returns true.
    REFUSE_NUL_PATH(name, jsb_ccvaluevector_to_value(engine::ValueVector(), &s.rval()));
    return jsb_ccvaluevector_to_value(fileUtilsOf(s)->getValueVectorFromFile(name), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getValueVectorFromFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getSearchPaths(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // Functions without path arguments need no NUL test and go straight from the count check to
    // the native getter.
    return jsb_std_vector_string_to_value(fileUtilsOf(s)->getSearchPaths(), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getSearchPaths, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getFileDir(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    REFUSE_NUL_PATH(path, s.rval().assignString(std::string()));
    return jsb_std_string_to_value(fileUtilsOf(s)->getFileDir(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getFileDir, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_writeToFile(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    engine::ValueMap map;
    std::string path;
    // The map comes first and the path second, the order that the other write functions here use
    // too. Script callers depend on it, so it must not be swapped to match some native signature.
    bool ok = jsb_value_to_ccvaluemap(s.args()[0], &map);
    ok &= jsb_value_to_std_string(s.args()[1], &path);
    SE_CHECK_ARG(ok);
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->writeToFile(map, path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_writeToFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getOriginalSearchPaths(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_std_vector_string_to_value(fileUtilsOf(s)->getOriginalSearchPaths(), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getOriginalSearchPaths, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_listFiles(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string dir;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &dir));
    // A refused directory gives an empty list, so script code that loops over the answer runs zero
    // times instead of meeting another type.
    REFUSE_NUL_PATH(dir, jsb_std_vector_string_to_value(std::vector<std::string>(), &s.rval()));
    return jsb_std_vector_string_to_value(fileUtilsOf(s)->listFiles(dir), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_listFiles, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getValueMapFromFile(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    // As with the vector reader, the failure answer is an empty container built by the usual
    // conversion, here a map.
    REFUSE_NUL_PATH(name, jsb_ccvaluemap_to_value(engine::ValueMap(), &s.rval()));
    return jsb_ccvaluemap_to_value(fileUtilsOf(s)->getValueMapFromFile(name), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getValueMapFromFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getFileSize(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    // -1 cannot be mistaken for the size of an empty file, which is 0.
    REFUSE_NUL_PATH(path, s.rval().assignInt32(-1));
    return jsb_long_to_value(long(fileUtilsOf(s)->getFileSize(path)), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getFileSize, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getValueMapFromData(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    std::string data;
    int32_t size = 0;
    bool ok = jsb_value_to_std_string(s.args()[0], &data);
    // size is a separate argument chosen by the script and need not agree with the length of the
    // string; it is limited below before the native parser sees it.
    ok &= jsb_value_to_int32(s.args()[1], &size);
    SE_CHECK_ARG(ok);
    // Never past the string's own bytes.
    int length = int(std::min<size_t>(data.size(), size_t(std::max(size, 0))));
    // The pointer refers to the local string, so the bytes are valid only until this function
    // returns. No NUL test is made, since this is content and not a path.
    return jsb_ccvaluemap_to_value(fileUtilsOf(s)->getValueMapFromData(data.data(), length), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getValueMapFromData, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_removeDirectory(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->removeDirectory(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_removeDirectory, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_setSearchPaths(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::vector<std::string> paths;
    SE_CHECK_ARG(jsb_value_to_std_vector_string(s.args()[0], &paths));
    // The entries are all tested before the setter is called, so one bad entry leaves the whole
    // search list unchanged instead of half replaced. The macro's return leaves the function, not
    // just the loop.
    for (const std::string& entry : paths) {
        REFUSE_NUL_PATH(entry, (void)0);
    }
    fileUtilsOf(s)->setSearchPaths(paths);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_setSearchPaths, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_writeStringToFile(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    std::string data, path;
    // The text may contain U+0000, as it is passed on as a std::string with its own length; just
    // the path is tested below.
    bool ok = jsb_value_to_std_string(s.args()[0], &data);
    ok &= jsb_value_to_std_string(s.args()[1], &path);
    SE_CHECK_ARG(ok);
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->writeStringToFile(data, path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_writeStringToFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_setSearchResolutionsOrder(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::vector<std::string> order;
    SE_CHECK_ARG(jsb_value_to_std_vector_string(s.args()[0], &order));
    // Works like setSearchPaths: the order is replaced as a whole or not at all. The entries are
    // tested because they are strings that take part in finding files.
    for (const std::string& entry : order) {
        REFUSE_NUL_PATH(entry, (void)0);
    }
    fileUtilsOf(s)->setSearchResolutionsOrder(order);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_setSearchResolutionsOrder, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_addSearchResolutionsOrder(se::State& s) {
    const se::ValueArray& args = s.args();
    // One or two arguments are accepted. A count of one skips the check; any other count has to be
    // two, so a call with none is reported as expecting two.
    if (args.size() != 1) {
        SE_CHECK_ARGC(s, 2);
    }
    std::string order;
    bool front = false;
    bool ok = jsb_value_to_std_string(args[0], &order);
    // Without the second argument front keeps its default of false, and args[1] is not read, since
    // it would lie past the end of the array.
    if (args.size() == 2) {
        ok &= jsb_value_to_boolean(args[1], &front);
    }
    SE_CHECK_ARG(ok);
    REFUSE_NUL_PATH(order, (void)0);
    fileUtilsOf(s)->addSearchResolutionsOrder(order, front);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_addSearchResolutionsOrder, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_addSearchPath(se::State& s) {
    const se::ValueArray& args = s.args();
    // The same count rule as in addSearchResolutionsOrder: one argument passes directly, any other
    // count must be two.
    if (args.size() != 1) {
        SE_CHECK_ARGC(s, 2);
    }
    std::string path;
    bool front = false;
    bool ok = jsb_value_to_std_string(args[0], &path);
    if (args.size() == 2) {
        ok &= jsb_value_to_boolean(args[1], &front);
    }
    SE_CHECK_ARG(ok);
    // Tested before the path joins the list, as a stored search path would take part in later
    // lookups and not just in this call.
    REFUSE_NUL_PATH(path, (void)0);
    fileUtilsOf(s)->addSearchPath(path, front);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_addSearchPath, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_writeValueVectorToFile(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    engine::ValueVector vector;
    std::string path;
    // A vector that cannot be converted stops the call before the file is touched, so existing
    // content is not replaced by a partly converted value.
    bool ok = jsb_value_to_ccvaluevector(s.args()[0], &vector);
    ok &= jsb_value_to_std_string(s.args()[1], &path);
    SE_CHECK_ARG(ok);
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->writeValueVectorToFile(vector, path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_writeValueVectorToFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_isFileExist(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    // A name with a NUL is answered as not existing, without asking the file system.
    REFUSE_NUL_PATH(name, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->isFileExist(name), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_isFileExist, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_purgeCachedEntries(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // Nothing is returned to the script; the return value is left untouched.
    fileUtilsOf(s)->purgeCachedEntries();
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_purgeCachedEntries, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_fullPathFromRelativeFile(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    std::string name, relativeFile;
    bool ok = jsb_value_to_std_string(s.args()[0], &name);
    ok &= jsb_value_to_std_string(s.args()[1], &relativeFile);
    SE_CHECK_ARG(ok);
    // The two strings are tested one after the other, and either one ends the call with the same
    // answer. The native call is reached only when both are free of NUL.
    REFUSE_NUL_PATH(name, s.rval().assignString(std::string()));
    REFUSE_NUL_PATH(relativeFile, s.rval().assignString(std::string()));
    return jsb_std_string_to_value(fileUtilsOf(s)->fullPathFromRelativeFile(name, relativeFile), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_fullPathFromRelativeFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getSuitableFOpen(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    REFUSE_NUL_PATH(name, s.rval().assignString(std::string()));
    return jsb_std_string_to_value(fileUtilsOf(s)->getSuitableFOpen(name), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getSuitableFOpen, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_writeValueMapToFile(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    engine::ValueMap map;
    std::string path;
    // The same conversions as in writeToFile, but the native call is writeValueMapToFile; the two
    // script functions remain separate entries in the class.
    bool ok = jsb_value_to_ccvaluemap(s.args()[0], &map);
    ok &= jsb_value_to_std_string(s.args()[1], &path);
    SE_CHECK_ARG(ok);
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->writeValueMapToFile(map, path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_writeValueMapToFile, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getFileExtension(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    REFUSE_NUL_PATH(path, s.rval().assignString(std::string()));
    return jsb_std_string_to_value(fileUtilsOf(s)->getFileExtension(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getFileExtension, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_setWritablePath(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    // On refusal the writable path in use stays in force, and the script gets no result that would
    // tell it so.
    REFUSE_NUL_PATH(path, (void)0);
    fileUtilsOf(s)->setWritablePath(path);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_setWritablePath, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_setPopupNotify(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    bool notify = false;
    // The flag is converted into a local first, so a value that cannot be converted does not
    // change the current setting.
    SE_CHECK_ARG(jsb_value_to_boolean(s.args()[0], &notify));
    fileUtilsOf(s)->setPopupNotify(notify);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_setPopupNotify, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_isDirectoryExist(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->isDirectoryExist(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_isDirectoryExist, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_setDefaultResourceRootPath(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    REFUSE_NUL_PATH(path, (void)0);
    fileUtilsOf(s)->setDefaultResourceRootPath(path);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_setDefaultResourceRootPath, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getSearchResolutionsOrder(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_std_vector_string_to_value(fileUtilsOf(s)->getSearchResolutionsOrder(), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getSearchResolutionsOrder, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_createDirectory(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    // A refused path reports false, just as a directory that could not be made does, so a script
    // handles both in one branch.
    REFUSE_NUL_PATH(path, s.rval().assignBool(false));
    return jsb_boolean_to_value(fileUtilsOf(s)->createDirectory(path), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_createDirectory, jsb_engine_FileUtils_class)

// No script class carries a native list of strings, so every second
// argument is refused: a pointer from any other object must not be written to.
static bool js_engine_FileUtils_listFilesRecursively(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    std::string dir;
    std::vector<std::string>* files = nullptr;
    bool ok = jsb_value_to_std_string(s.args()[0], &dir);
    ok &= jsb_value_to_native_ptr(s.args()[1], &files);
    // Both a failed conversion and a null pointer are refused, because the native function
    // receives the pointer as the place to put its results.
    SE_CHECK_ARG(ok && files);
    fileUtilsOf(s)->listFilesRecursively(dir, files);
    return true;
}
SE_BIND_METHOD(js_engine_FileUtils_listFilesRecursively, jsb_engine_FileUtils_class)

static bool js_engine_FileUtils_getWritablePath(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(fileUtilsOf(s)->getWritablePath(), &s.rval());
}
SE_BIND_METHOD(js_engine_FileUtils_getWritablePath, jsb_engine_FileUtils_class)

// Scripts only ever hold the wrapper of the file-access object in use, so
// the only delegates they can name are that object or none. Replacing it
// would delete an object that the wrapper, native callers and worker
// threads still use: the object in use is kept.
static bool js_engine_FileUtils_setDelegate(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    FileUtils* delegate = nullptr;
    // A null delegate that converts successfully passes this check; it is dealt with by the
    // comparison that follows.
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &delegate));
    // Passing the object in use is a silent no-op; anything else, null included, adds a log line.
    // Both return true, so scripts that set a delegate keep running.
    if (delegate != FileUtils::getInstance()) {
        engine::log("FileUtils.setDelegate: the file-access object in use is kept");
    }
    return true;
}
SE_BIND_FUNC(js_engine_FileUtils_setDelegate)

static bool js_engine_FileUtils_getInstance(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // Here the check guards the conversion of the result, not an argument: without a script value
    // for the singleton the call is reported as failed.
    SE_CHECK_ARG(jsb_native_ptr_to_value(FileUtils::getInstance(), &s.rval()));
    return true;
}
SE_BIND_FUNC(js_engine_FileUtils_getInstance)

// Deletes only what a bound constructor made; the singleton never is.
static bool js_engine_FileUtils_finalize(se::State& s) {
    void* native = s.nativeThisObject();
    // The map tells who owns the object. A pointer found in it belongs to the script side and is
    // deleted; one not found, such as the singleton from getInstance, is left alone.
    auto it = se::NonRefNativePtrMap::find(native);
    if (it != se::NonRefNativePtrMap::end()) {
        // The entry goes before the object. If it stayed, a later object allocated at the same
        // address would be taken for one that the script side owns.
        se::NonRefNativePtrMap::erase(it);
        // The cast back to FileUtils is needed for the destructor to run, as native is a plain
        // void pointer.
        delete static_cast<FileUtils*>(native);
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_FileUtils_finalize)

bool js_register_engine_FileUtils(se::Object* ns) {
    // No constructor is passed, unlike for the bridge class, so scripts obtain the object through
    // the static getInstance.
    se::Class* cls = se::Class::create("FileUtils", ns, nullptr, nullptr);
    if (!cls) {
        return false;
    }
    // Script names are the first argument and are what scripts depend on; the C++ function names
    // may change freely. A new bound function stays out of reach until it has a line here.
    cls->addInstanceFunction("writeDataToFile", SE_FRAME(js_engine_FileUtils_writeDataToFile));
    cls->addInstanceFunction("fullPathForFilename", SE_FRAME(js_engine_FileUtils_fullPathForFilename));
    cls->addInstanceFunction("getStringFromFile", SE_FRAME(js_engine_FileUtils_getStringFromFile));
    cls->addInstanceFunction("removeFile", SE_FRAME(js_engine_FileUtils_removeFile));
    cls->addInstanceFunction("getDataFromFile", SE_FRAME(js_engine_FileUtils_getDataFromFile));
    cls->addInstanceFunction("isAbsolutePath", SE_FRAME(js_engine_FileUtils_isAbsolutePath));
    cls->addInstanceFunction("renameFile", SE_FRAME(js_engine_FileUtils_renameFile));
    cls->addInstanceFunction("normalizePath", SE_FRAME(js_engine_FileUtils_normalizePath));
    cls->addInstanceFunction("getDefaultResourceRootPath", SE_FRAME(js_engine_FileUtils_getDefaultResourceRootPath));
    // The script name is shorter than the native one here, so a search for the full native name in
    // script code finds no caller.
    cls->addInstanceFunction("loadFilenameLookup", SE_FRAME(js_engine_FileUtils_loadFilenameLookupDictionaryFromFile));
    cls->addInstanceFunction("isPopupNotify", SE_FRAME(js_engine_FileUtils_isPopupNotify));
    cls->addInstanceFunction("getValueVectorFromFile", SE_FRAME(js_engine_FileUtils_getValueVectorFromFile));
    cls->addInstanceFunction("getSearchPaths", SE_FRAME(js_engine_FileUtils_getSearchPaths));
    cls->addInstanceFunction("getFileDir", SE_FRAME(js_engine_FileUtils_getFileDir));
    cls->addInstanceFunction("writeToFile", SE_FRAME(js_engine_FileUtils_writeToFile));
    cls->addInstanceFunction("getOriginalSearchPaths", SE_FRAME(js_engine_FileUtils_getOriginalSearchPaths));
    cls->addInstanceFunction("listFiles", SE_FRAME(js_engine_FileUtils_listFiles));
    cls->addInstanceFunction("getValueMapFromFile", SE_FRAME(js_engine_FileUtils_getValueMapFromFile));
    cls->addInstanceFunction("getFileSize", SE_FRAME(js_engine_FileUtils_getFileSize));
    cls->addInstanceFunction("getValueMapFromData", SE_FRAME(js_engine_FileUtils_getValueMapFromData));
    cls->addInstanceFunction("removeDirectory", SE_FRAME(js_engine_FileUtils_removeDirectory));
    cls->addInstanceFunction("setSearchPaths", SE_FRAME(js_engine_FileUtils_setSearchPaths));
    cls->addInstanceFunction("writeStringToFile", SE_FRAME(js_engine_FileUtils_writeStringToFile));
    cls->addInstanceFunction("setSearchResolutionsOrder", SE_FRAME(js_engine_FileUtils_setSearchResolutionsOrder));
    cls->addInstanceFunction("addSearchResolutionsOrder", SE_FRAME(js_engine_FileUtils_addSearchResolutionsOrder));
    cls->addInstanceFunction("addSearchPath", SE_FRAME(js_engine_FileUtils_addSearchPath));
    cls->addInstanceFunction("writeValueVectorToFile", SE_FRAME(js_engine_FileUtils_writeValueVectorToFile));
    cls->addInstanceFunction("isFileExist", SE_FRAME(js_engine_FileUtils_isFileExist));
    cls->addInstanceFunction("purgeCachedEntries", SE_FRAME(js_engine_FileUtils_purgeCachedEntries));
    cls->addInstanceFunction("fullPathFromRelativeFile", SE_FRAME(js_engine_FileUtils_fullPathFromRelativeFile));
    cls->addInstanceFunction("getSuitableFOpen", SE_FRAME(js_engine_FileUtils_getSuitableFOpen));
    cls->addInstanceFunction("writeValueMapToFile", SE_FRAME(js_engine_FileUtils_writeValueMapToFile));
    cls->addInstanceFunction("getFileExtension", SE_FRAME(js_engine_FileUtils_getFileExtension));
    cls->addInstanceFunction("setWritablePath", SE_FRAME(js_engine_FileUtils_setWritablePath));
    cls->addInstanceFunction("setPopupNotify", SE_FRAME(js_engine_FileUtils_setPopupNotify));
    cls->addInstanceFunction("isDirectoryExist", SE_FRAME(js_engine_FileUtils_isDirectoryExist));
    cls->addInstanceFunction("setDefaultResourceRootPath", SE_FRAME(js_engine_FileUtils_setDefaultResourceRootPath));
    cls->addInstanceFunction("getSearchResolutionsOrder", SE_FRAME(js_engine_FileUtils_getSearchResolutionsOrder));
    cls->addInstanceFunction("createDirectory", SE_FRAME(js_engine_FileUtils_createDirectory));
    cls->addInstanceFunction("listFilesRecursively", SE_FRAME(js_engine_FileUtils_listFilesRecursively));
    cls->addInstanceFunction("getWritablePath", SE_FRAME(js_engine_FileUtils_getWritablePath));
    // Static functions are called on the class itself and have no native object behind "this";
    // their bodies must not use fileUtilsOf.
    cls->defineStaticFunction("setDelegate", SE_FRAME(js_engine_FileUtils_setDelegate));
    cls->defineStaticFunction("getInstance", SE_FRAME(js_engine_FileUtils_getInstance));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_FileUtils_finalize));
    // Install comes after the functions and the finalizer have been added, and the registry entry
    // and the globals follow it, so that just an installed class is published.
    cls->install();
    // The key is the name typeid gives for the native type, so any lookup has to form it from
    // typeid in the same way and not from the script name "FileUtils".
    NativeClassRegistry::emplace(typeid(FileUtils).name(), cls);
    jsb_engine_FileUtils_proto = cls->getProto();
    jsb_engine_FileUtils_class = cls;
    // An exception left pending by the setup is dropped here so that it does not show up in
    // unrelated script code later.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- Device -----------------------------------------------------------------

static bool js_engine_Device_getNetworkType(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // The Device functions are static on both sides: no native object is fetched, and the native
    // result is converted directly.
    return jsb_int32_to_value(engine::Device::getNetworkType(), &s.rval());
}
SE_BIND_FUNC(js_engine_Device_getNetworkType)

static bool js_engine_Device_setAccelerometerEnabled(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    bool enabled = false;
    // The device setting is changed only after the argument has been converted, so a bad value
    // leaves the accelerometer as it was.
    SE_CHECK_ARG(jsb_value_to_boolean(s.args()[0], &enabled));
    engine::Device::setAccelerometerEnabled(enabled);
    return true;
}
SE_BIND_FUNC(js_engine_Device_setAccelerometerEnabled)

static bool js_engine_Device_setAccelerometerInterval(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    float interval = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &interval));
    // The number is narrowed to float and passed on as it is; no range is enforced here, so zero
    // and negative values reach the device function too.
    engine::Device::setAccelerometerInterval(interval);
    return true;
}
SE_BIND_FUNC(js_engine_Device_setAccelerometerInterval)

static bool js_engine_Device_vibrate(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    float duration = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &duration));
    // As with the interval, this binding sets no limits on the duration; the device function gets
    // what the script gave, as a float.
    engine::Device::vibrate(duration);
    return true;
}
SE_BIND_FUNC(js_engine_Device_vibrate)

static bool js_engine_Device_setKeepScreenOn(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    bool on = false;
    SE_CHECK_ARG(jsb_value_to_boolean(s.args()[0], &on));
    engine::Device::setKeepScreenOn(on);
    return true;
}
SE_BIND_FUNC(js_engine_Device_setKeepScreenOn)

static bool js_engine_Device_getBatteryLevel(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_float_to_value(engine::Device::getBatteryLevel(), &s.rval());
}
SE_BIND_FUNC(js_engine_Device_getBatteryLevel)

static bool js_engine_Device_getDeviceRotation(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(engine::Device::getDeviceRotation(), &s.rval());
}
SE_BIND_FUNC(js_engine_Device_getDeviceRotation)

static bool js_engine_Device_getDPI(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_int32_to_value(engine::Device::getDPI(), &s.rval());
}
SE_BIND_FUNC(js_engine_Device_getDPI)

static bool js_engine_Device_getSafeAreaEdge(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    // The four edges travel as one vector and become one script value. The check reports a failed
    // conversion, and the script then gets an error instead of an incomplete value.
    SE_CHECK_ARG(jsb_Vec4_to_value(engine::Device::getSafeAreaEdge(), &s.rval()));
    return true;
}
SE_BIND_FUNC(js_engine_Device_getSafeAreaEdge)

static bool js_engine_Device_getDeviceModel(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    return jsb_std_string_to_value(engine::Device::getDeviceModel(), &s.rval());
}
SE_BIND_FUNC(js_engine_Device_getDeviceModel)

bool js_register_engine_Device(se::Object* ns) {
    // Neither a constructor nor a finalizer is given: the class is just a holder for static
    // functions, with no native instance to make or free.
    se::Class* cls = se::Class::create("Device", ns, nullptr, nullptr);
    if (!cls) {
        return false;
    }
    cls->defineStaticFunction("getNetworkType", SE_FRAME(js_engine_Device_getNetworkType));
    cls->defineStaticFunction("setAccelerometerEnabled", SE_FRAME(js_engine_Device_setAccelerometerEnabled));
    cls->defineStaticFunction("setAccelerometerInterval", SE_FRAME(js_engine_Device_setAccelerometerInterval));
    cls->defineStaticFunction("vibrate", SE_FRAME(js_engine_Device_vibrate));
    cls->defineStaticFunction("setKeepScreenOn", SE_FRAME(js_engine_Device_setKeepScreenOn));
    cls->defineStaticFunction("getBatteryLevel", SE_FRAME(js_engine_Device_getBatteryLevel));
    cls->defineStaticFunction("getDeviceRotation", SE_FRAME(js_engine_Device_getDeviceRotation));
    cls->defineStaticFunction("getDPI", SE_FRAME(js_engine_Device_getDPI));
    cls->defineStaticFunction("getSafeAreaEdge", SE_FRAME(js_engine_Device_getSafeAreaEdge));
    cls->defineStaticFunction("getDeviceModel", SE_FRAME(js_engine_Device_getDeviceModel));
    cls->install();
    // Registered by native type in the same way as FileUtils, although the functions above need no
    // instance.
    NativeClassRegistry::emplace(typeid(engine::Device).name(), cls);
    jsb_engine_Device_proto = cls->getProto();
    jsb_engine_Device_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- PlistParser (engine::SAXParser) ---------------------------------------

static bool js_engine_SAXParser_init(se::State& s) {
    // The pointer is fetched before the count check but used only after the argument has been
    // converted.
    auto* parser = static_cast<engine::SAXParser*>(s.nativeThisObject());
    SE_CHECK_ARGC(s, 1);
    std::string encoding;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &encoding));
    // c_str() ends at the first NUL and points into the local string, so the parser may use the
    // pointer during this call but must not keep it.
    return jsb_boolean_to_value(parser->init(encoding.c_str()), &s.rval());
}
SE_BIND_METHOD(js_engine_SAXParser_init, jsb_engine_SAXParser_class)

bool js_register_engine_SAXParser(se::Object* ns) {
    // Scripts see the name "PlistParser", while the native type and the globals say SAXParser; the
    // registry entry below uses the native type.
    se::Class* cls = se::Class::create("PlistParser", ns, nullptr, nullptr);
    if (!cls) {
        return false;
    }
    // init is the one function scripts can call on this class. With no constructor or finalizer
    // bound, this code neither makes nor deletes the native parser.
    cls->addInstanceFunction("init", SE_FRAME(js_engine_SAXParser_init));
    cls->install();
    NativeClassRegistry::emplace(typeid(engine::SAXParser).name(), cls);
    jsb_engine_SAXParser_proto = cls->getProto();
    jsb_engine_SAXParser_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- Module ------------------------------------------------------------------

// The canvas classes live in the canvas bindings, which sit beside this
// module rather than below it; linked in, they define these.
bool js_register_engine_CanvasGradient(se::Object* ns) __attribute__((weak));
bool js_register_engine_CanvasRenderingContext2D(se::Object* ns) __attribute__((weak));

// Entry point for the module. False means that the "jsb" namespace could not be had and no class
// was registered. The results of the single register calls are not looked at, so one class that
// fails does not keep the next from being tried.
bool register_all_engine(se::Object* global) {
    se::Value jsbValue;
    if (!jsb::namespaceObject(global, "jsb", jsbValue)) return false;
    // ns is taken out of jsbValue, which stays in scope until the end, so the value is still there
    // while the classes are being added.
    se::Object* ns = jsbValue.asObject();
    js_register_engine_FileUtils(ns);
    js_register_engine_Device(ns);
    // A weak function that was not linked in has a null address. Testing it first lets the module
    // start without the canvas bindings; calling it untested would jump to address zero.
    if (js_register_engine_CanvasGradient) js_register_engine_CanvasGradient(ns);
    if (js_register_engine_CanvasRenderingContext2D) js_register_engine_CanvasRenderingContext2D(ns);
    js_register_engine_SAXParser(ns);
    return true;
}
