/*
 * Loads skeleton and atlas data, builds armatures with their displays and slots, and advances them
 * through one DragonBones instance that the factories share. The factory that creates this
 * instance registers itself as a middleware timer, whose update moves the shared clock;
 * buildArmatureDisplay puts its armature on that clock. Atlas loading first records the file's
 * path, from which _buildTextureAtlasData takes the folder for image paths. Teardown waits for a
 * running advance to finish, then clears each factory's pointer to the instance before deleting
 * it.
 */
#include "engine/dragonbones-adaptor/CCFactory.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/files/FileUtils.h"
#include "engine/files/ResizableBuffer.h"

namespace dragonBones {

// The factory getFactory hands out. Others can exist beside it, which is why the live ones are
// tracked in a set.
CCFactory* CCFactory::_factory = nullptr;
// Each factory keeps a copy of this pointer in _dragonBones, so whoever deletes the instance must
// clear those copies too, as destroyNow does.
DragonBones* CCFactory::_dragonBonesInstance = nullptr;

namespace {

// The set is allocated once and not freed, so a factory destroyed during program exit can still
// take itself out of it.
std::set<CCFactory*>& liveFactories() {
    static auto* factories = new std::set<CCFactory*>();
    return *factories;
}

// The event-manager displays keep the reference taken at their creation.
std::vector<CCArmatureDisplay*>& eventManagers() {
    static auto* displays = new std::vector<CCArmatureDisplay*>();
    return *displays;
}

// True from a destroy request made during an advance until the deferred call runs, so that
// repeated requests queue one teardown.
bool destroyPending = false;

// The hooks take untyped pointers, so whatever is set as a replaced texture must really be a
// Texture2D.
void retainTexture(void* texture) { static_cast<engine::middleware::Texture2D*>(texture)->retain(); }
void releaseTexture(void* texture) { static_cast<engine::middleware::Texture2D*>(texture)->release(); }

// Any status other than Success counts as failure, and the caller must then not parse what is in
// the data.
bool readBytes(const std::string& fullPath, engine::Data& data) {
    engine::ResizableBufferAdapter<engine::Data> buffer(&data);
    return engine::FileUtils::getInstance()->readFileIntoBuffer(fullPath, &buffer) ==
           engine::FileUtils::FileReadStatus::Success;
}

}  // namespace

CCFactory* CCFactory::getFactory() {
    if (!_factory) {
        _factory = new CCFactory();
    }
    return _factory;
}

// The first factory, or the first one after destroyNow, creates the shared instance; later ones
// take it over. The event manager display comes autoreleased, so it is retained to outlive the
// pool. If it could not be created, the instance gets null.
CCFactory::CCFactory() {
    Armature::setReplacedTextureHooks(retainTexture, releaseTexture);
    if (!_dragonBonesInstance) {
        CCArmatureDisplay* eventManager = CCArmatureDisplay::create();
        if (eventManager) {
            eventManager->retain();
            eventManagers().push_back(eventManager);
        }
        _dragonBonesInstance = new DragonBones(eventManager);
        // Registered just where the instance is made: were each factory to add a timer, two of
        // them would advance the shared clock twice per tick.
        engine::middleware::MiddlewareManager::getInstance()->addTimer(this);
    }
    _dragonBones = _dragonBonesInstance;
    liveFactories().insert(this);
}

CCFactory::~CCFactory() {
    liveFactories().erase(this);
    clear(false);
    // In destroyNow the static pointer is already null by now. The test serves a factory deleted
    // directly, and leaves the pointer alone when another factory holds it.
    if (_factory == this) {
        _factory = nullptr;
    }
}

WorldClock* CCFactory::getClock() { return _dragonBonesInstance ? _dragonBonesInstance->getClock() : nullptr; }

// During an advance the clock and its armatures are still in use further up the call stack, so the
// teardown is put off until the advances end. The flag is lowered before the work, so a later
// request can be queued again.
void CCFactory::destroyFactory() {
    if (DragonBones::isAdvancing()) {
        if (!destroyPending) {
            destroyPending = true;
            DragonBones::runAfterAdvances([] {
                destroyPending = false;
                destroyNow();
            });
        }
        return;
    }
    destroyNow();
}

void CCFactory::destroyNow() {
    if (DragonBones* instance = _dragonBonesInstance) {
        // Cleared before the delete, so getClock gives null to code that runs during the teardown.
        // Factories that outlive this call keep a null _dragonBones, which turns their update, add
        // and remove into no-ops.
        _dragonBonesInstance = nullptr;
        for (CCFactory* factory : liveFactories()) {
            if (factory->_dragonBones == instance) {
                factory->_dragonBones = nullptr;
            }
        }
        delete instance;
    }
    if (CCFactory* factory = _factory) {
        _factory = nullptr;
        delete factory;
    }
}

void CCFactory::update(float dt) {
    if (_dragonBones) {
        _dragonBones->advanceTime(dt);
    }
}

// With a name that is already loaded, the existing data is returned and neither the path nor the
// scale is looked at. An empty name skips that lookup.
DragonBonesData* CCFactory::loadDragonBonesData(const std::string& filePath, const std::string& name, float scale) {
    if (!name.empty()) {
        if (DragonBonesData* existing = getDragonBonesData(name)) {
            return existing;
        }
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filePath);
    if (!files->isFileExist(filePath)) {
        return nullptr;
    }
    // The parse names the file in a refusal by its load budget.
    struct Source {
        // Refers to _parseSource itself, since the assignment below yields the member. The
        // destructor empties it on each way out, so a later parse does not report this file's
        // name.
        std::string& source;
        ~Source() { source.clear(); }
    } named{_parseSource = fullPath};
    // The text may stand anywhere in the path, so "hero.json.bin" is read as text too. Other files
    // are read as bytes.
    if (fullPath.find(".json") != std::string::npos) {
        const std::string text = files->getStringFromFile(fullPath);
        return parseDragonBonesData(text.data(), text.size(), name, scale);
    }
    // Parsed only when read in full; the parse takes the length.
    engine::Data data;
    if (!readBytes(fullPath, data)) {
        logLine("DragonBones: could not read \"%s\"", fullPath.c_str());
        return nullptr;
    }
    return parseDragonBonesData(reinterpret_cast<const char*>(data.getBytes()), std::size_t(data.getSize()), name,
                                scale);
}

DragonBonesData* CCFactory::parseDragonBonesDataOnly(const std::string& filePathOrText, const std::string& name,
                                                     float scale) {
    // The name serves for this lookup and is not handed to either parse below.
    if (!name.empty()) {
        if (DragonBonesData* existing = getDragonBonesData(name)) {
            return existing;
        }
    }
    // One argument carries either a path or the skeleton text itself: a string with ".dbbin" in it
    // is taken as a path, anything else is parsed as it stands.
    if (filePathOrText.size() >= 6 && filePathOrText.find(".dbbin") != std::string::npos) {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        const std::string fullPath = files->fullPathForFilename(filePathOrText);
        engine::Data data;
        if (!files->isFileExist(filePathOrText) || !readBytes(fullPath, data)) {
            return nullptr;
        }
        return parseSkeleton(reinterpret_cast<const char*>(data.getBytes()), std::size_t(data.getSize()), scale,
                             fullPath);
    }
    return _dataParser.parseDragonBonesData(filePathOrText.data(), filePathOrText.size(), scale);
}

TextureAtlasData* CCFactory::loadTextureAtlasData(const std::string& filePath, const std::string& name, float scale) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Set before the parse, because _buildTextureAtlasData takes the image folder from it. The
    // path stays set after the call.
    _atlasFilePath = files->fullPathForFilename(filePath);
    const std::string text = files->getStringFromFile(_atlasFilePath);
    // An empty text gives null without a parse.
    if (text.empty()) {
        return nullptr;
    }
    return BaseFactory::parseTextureAtlasData(text.data(), text.size(), nullptr, name, scale);
}

void CCFactory::handleTextureAtlasData(bool, const std::string& name, float scale) {
    // While the flag is up, _buildTextureAtlasData leaves image paths as they are. The loop
    // repeats the parse without text until it yields nothing; the flag is then lowered so that
    // later file loads get their folder again.
    _noImagePrefix = true;
    while (BaseFactory::parseTextureAtlasData(nullptr, 0, nullptr, name, scale)) {
    }
    _noImagePrefix = false;
}

// Has two uses: without data it supplies an empty object from the pool, with data it completes it.
// For an atlas file "res/hero/tex.json" the image "tex.png" becomes "res/hero/tex.png". A path
// without a slash adds nothing. The prefix is put on at each such call, so data must not pass
// through twice.
TextureAtlasData* CCFactory::_buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const {
    if (!textureAtlasData) {
        return BaseObject::borrowObject<CCTextureAtlasData>();
    }
    const std::size_t slash = _atlasFilePath.find_last_of('/');
    if (!_noImagePrefix && slash != std::string::npos) {
        textureAtlasData->imagePath = _atlasFilePath.substr(0, slash + 1) + textureAtlasData->imagePath;
    }
    if (textureAtlas) {
        if (auto* atlas = dynamic_cast<CCTextureAtlasData*>(textureAtlasData)) {
            atlas->setRenderTexture(static_cast<engine::middleware::Texture2D*>(textureAtlas));
        }
    }
    return textureAtlasData;
}

Armature* CCFactory::_buildArmature(const BuildArmaturePackage& dataPackage) const {
    Armature* armature = BaseObject::borrowObject<Armature>();
    CCArmatureDisplay* display = CCArmatureDisplay::create();
    // If just the display is missing, the armature goes back to the pool. If just the armature is
    // missing, the display needs no release, as its one reference belongs to the autorelease pool.
    if (!armature || !display) {
        if (armature) {
            armature->returnToPoolUnchecked();
        }
        return nullptr;
    }
    // The proxy's reference, given back by dbClear.
    display->retain();
    // On failure both steps above are undone: the proxy's reference is released and the armature
    // returns to the pool.
    if (!armature->init(dataPackage.armature, display, display, _dragonBones)) {
        display->release();
        armature->returnToPoolUnchecked();
        return nullptr;
    }
    return armature;
}

Slot* CCFactory::_buildSlot(const BuildArmaturePackage&, SlotData* slotData, Armature* armature) const {
    CCSlot* slot = BaseObject::borrowObject<CCSlot>();
    // The slot itself is passed for both of the last two arguments. A null from the pool skips
    // init and is returned as it is.
    if (slot && !slot->init(slotData, armature, slot, slot)) {
        slot->returnToPoolUnchecked();
        return nullptr;
    }
    return slot;
}

CCArmatureDisplay* CCFactory::buildArmatureDisplay(const std::string& armatureName, const std::string& dragonBonesName,
                                                   const std::string& skinName,
                                                   const std::string& textureAtlasName) {
    Armature* armature = buildArmature(armatureName, dragonBonesName, skinName, textureAtlasName);
    if (!armature) {
        return nullptr;
    }
    // Puts the armature on the shared clock. One built through buildArmature alone is not added
    // here and needs a call to add.
    _dragonBones->getClock()->add(armature);
    // The cast holds because _buildArmature gives its armatures a CCArmatureDisplay as proxy.
    return static_cast<CCArmatureDisplay*>(armature->getProxy());
}

TextureAtlasData* CCFactory::getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const {
    auto found = _textureAtlasDataMap.find(name);
    if (found == _textureAtlasDataMap.end()) {
        return nullptr;
    }
    // The first atlas whose texture has this index wins; atlases that have no render texture yet
    // are passed over.
    for (TextureAtlasData* data : found->second) {
        auto* atlas = dynamic_cast<CCTextureAtlasData*>(data);
        if (atlas && atlas->getRenderTexture() && atlas->getRenderTexture()->getRealTextureIndex() == textureIndex) {
            return atlas;
        }
    }
    return nullptr;
}

void CCFactory::removeTextureAtlasDataByIndex(const std::string& name, int textureIndex) {
    TextureAtlasData* atlas = getTextureAtlasDataByIndex(name, textureIndex);
    if (!atlas) {
        return;
    }
    // The lookup above found the atlas under this name, so the subscript creates no new entry and
    // the find cannot miss.
    auto& list = _textureAtlasDataMap[name];
    list.erase(std::find(list.begin(), list.end(), atlas));
    // Left unpooled, but no longer held: scripts may pool it.
    atlas->releaseHolder();
    // The name is dropped with its last atlas, so no empty list stays behind. The reference to the
    // list is dead after this.
    if (list.empty()) {
        _textureAtlasDataMap.erase(name);
    }
}

void CCFactory::add(Armature* armature) {
    if (armature && _dragonBones) {
        _dragonBones->getClock()->add(armature);
    }
}

void CCFactory::remove(Armature* armature) {
    if (armature && _dragonBones) {
        _dragonBones->getClock()->remove(armature);
    }
}

// Once the timer is gone, the middleware no longer calls update on this factory, though update can
// still be called directly.
void CCFactory::stopSchedule() { engine::middleware::MiddlewareManager::getInstance()->removeTimer(this); }

// Null once destroyNow has run, or when the event manager display could not be created.
CCArmatureDisplay* CCFactory::getSoundEventManager() const {
    return _dragonBones ? dynamic_cast<CCArmatureDisplay*>(_dragonBones->getEventManager()) : nullptr;
}

}  // namespace dragonBones
