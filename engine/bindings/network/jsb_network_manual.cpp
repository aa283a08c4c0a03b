// "createDownloadFileTask" of the script class "Downloader".
#include "engine/bindings/network/jsb_network_auto.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/network/Downloader.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <string>

using engine::network::Downloader;

// (url, storagePath[, identifier]): the task object, or null when the
// Downloader refused the task (after its error callback ran).
static bool js_engine_network_Downloader_createDownloadFileTask(se::State& s) {
    auto* downloader = se::nativeThisAs<Downloader>(s);
    const se::ValueArray& args = s.args();
    // Two or three arguments pass, though the printed expectation is 3 in either case. Nothing has
    // been converted yet, so a wrong count never reaches the Downloader.
    if (args.size() != 2 && args.size() != 3) {
        se::frame::printArgumentCount(__FILE__, __LINE__, args.size(), 3);
        return false;
    }
    std::string url;
    std::string storagePath;
    std::string identifier;
    bool ok = jsb_value_to_std_string(args[0], &url);
    // The conversion stands left of `&& ok` so that it runs even after an earlier one failed,
    // while the failure still sticks: a bad url with a good path gives `true && false`, which
    // stays false.
    ok = jsb_value_to_std_string(args[1], &storagePath) && ok;
    if (args.size() == 3) ok = jsb_value_to_std_string(args[2], &identifier) && ok;
    SE_CHECK_ARG(ok);
    // With two arguments the identifier is still the empty string here.
    auto task = downloader->createDownloadFileTask(url, storagePath, identifier);
    // A refused task is a valid outcome for the script, so null goes out with a true return. False
    // is kept for bad arguments and for a task that cannot be converted.
    if (!task) {
        s.rval().assignNull();
        return true;
    }
    if (!jsb_DownloadTask_to_value(*task, &s.rval())) {
        se::frame::printPrecondition(__FILE__, __LINE__, "js_network_Downloader_createDownloadFileTask",
                                     "Error processing arguments");
        return false;
    }
    return true;
}
SE_BIND_METHOD(js_engine_network_Downloader_createDownloadFileTask, jsb_engine_network_Downloader_class)

bool register_all_network_manual(se::Object* /*global*/) {
    // The prototype pointer is filled by register_all_network_auto, which has to run first at each
    // engine start so that this is the prototype of the current class.
    FAIL_IF(!jsb_engine_network_Downloader_proto, false, "the Downloader class is not registered");
    jsb_engine_network_Downloader_proto->setFunctionProperty("createDownloadFileTask",
                                                        SE_FRAME(js_engine_network_Downloader_createDownloadFileTask));
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
