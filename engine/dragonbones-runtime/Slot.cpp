/*
 * Computes the transforms of a running armature's bones and slots and keeps each slot's display in
 * step with its data. A bone joins its armature in init; _computeGlobal then combines its pose
 * with the parent's matrix, so a parent has to be computed before its children. Slot setters
 * mostly store a value and raise a dirty flag, which updateChanged later consumes in a fixed order
 * while it calls the drawing hooks. Slots read their bone's matrix and its changed state, so bones
 * come first in an update. Both kinds are pooled: init refuses an object that still holds data,
 * and _onClear makes it usable again.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/dragonbones-runtime/Armature.h"

namespace dragonBones {

namespace {

// The getName methods return a reference, so an object without data needs a string that outlives
// the call.
const std::string kEmptyName;

// Bitwise equality of two transforms, inline (a memcmp call per changed
// changed slot and frame showed in profiles).
bool sameBits(const Transform& a, const Transform& b) {
    // Six floats fill the three words without padding, so only field bits are compared. A field
    // added to Transform stops the build here instead of being left out of the comparison.
    static_assert(sizeof(Transform) == 24, "three 64-bit words");
    uint64_t x[3], y[3];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    // Equal words xor to 0, and the or keeps any bit that differs. +0 and -0 count as different,
    // which costs updateChanged a needless matrix rebuild but never leaves a stale one.
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2])) == 0;
}

// NaN fails both comparisons and becomes 0; 1.5 becomes 1 and -0.2 becomes 0.
float clamp01(float value) { return value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f); }

}  // namespace

// TransformObject

void TransformObject::updateGlobalTransform() {
    // Splits the matrix into its two columns: the direction of (a, b) is the rotation and its
    // length scaleX, and (c, d) gives skew and scaleY. For a = 0, b = 2 the rotation is a quarter
    // turn and scaleX is 2. Both scales come from square roots and are not negative, so a mirrored
    // matrix shows up as half a turn of skew.
    const Matrix& m = globalTransformMatrix;
    global.x = m.tx;
    global.y = m.ty;
    global.rotation = std::atan2(m.b, m.a);
    global.scaleX = std::sqrt(m.a * m.a + m.b * m.b);
    // Without skew and with equal scales (the usual pose) the second column
    // is the first turned by 90 degrees to the bit: the second atan2 would
    // take the same arguments, so the skew is exactly 0 without it. Bits,
    // not values, are compared (atan2 tells +0 from -0), and a NaN angle
    // takes the full path.
    const float minusC = -m.c;
    if (std::memcmp(&minusC, &m.b, sizeof(float)) == 0 && std::memcmp(&m.d, &m.a, sizeof(float)) == 0 &&
        global.rotation == global.rotation) {
        global.skew = 0.0f;
    } else {
        // A difference of two angles that is not wrapped, so it can lie outside -π..π.
        global.skew = std::atan2(-m.c, m.d) - global.rotation;
    }
    global.scaleY = std::sqrt(m.c * m.c + m.d * m.d);
}

// The reset shared by bones and slots; their own _onClear calls it. With _globalKept off, a reused
// object skips the decomposition until something asks for it again.
void TransformObject::_onClear() {
    globalTransformMatrix.identity();
    global = Transform();
    offset = Transform();
    origin = nullptr;
    userData = nullptr;
    _armature = nullptr;
    _globalKept = false;
    _globalStale = false;
}

// Bone

bool Bone::init(BoneData* boneData, Armature* armature) {
    // An object that already has data is refused, so a bone must be cleared before it can serve
    // another armature.
    if (_boneData || isInPool() || !boneData || !armature || !armature->getArmatureData() ||
        armature->isInPool()) {
        logLine("DragonBones: bone init refused");
        return false;
    }
    Bone* parent = nullptr;
    if (boneData->parent) {
        // The parent is looked up by name among the bones already added, so bones have to be
        // initialised parents first, the order sortedBones keeps.
        parent = armature->getBone(boneData->parent->name);
        if (!parent) {
            logLine("DragonBones: bone \"%s\" needs its parent first", boneData->name.c_str());
            return false;
        }
    }
    _boneData = boneData;
    _parent = parent;
    _armature = armature;
    // Points into the BoneData and is no copy: the data must outlive this use, and an edit to its
    // transform counts from the next computation on.
    origin = &boneData->transform;
    _transformDirty = true;
    // The fields are set beforehand so that the armature is handed a complete bone. On refusal
    // they are undone, because a leftover _boneData would make the next init fail.
    if (!armature->_addBone(this)) {
        _boneData = nullptr;
        _parent = nullptr;
        _armature = nullptr;
        origin = nullptr;
        return false;
    }
    return true;
}

const std::string& Bone::getName() const { return _boneData ? _boneData->name : kEmptyName; }

// Only slots sitting directly on this bone are flagged, not those of its child bones. The slot's
// own _visible stays as it was; updateChanged applies the result later.
void Bone::setVisible(bool value) {
    if (value == _visible) {
        return;
    }
    _visible = value;
    if (_armature) {
        for (Slot* slot : _armature->getSlots()) {
            if (slot->getParent() == this) {
                slot->_visibleDirty = true;
            }
        }
    }
}

// True only for a strict descendant: the walk starts at the value's parent, and a bone does not
// contain itself.
bool Bone::contains(const Bone* value) const {
    if (!value || value == this) {
        return false;
    }
    for (const Bone* at = value->_parent; at; at = at->_parent) {
        if (at == this) {
            return true;
        }
    }
    return false;
}

// Local transform: the data's, plus the offset unless its mode is None.
// Without a parent the armature's flips apply. With a parent that passes
// everything on, global = parent × local. Otherwise the parent's matrix is
// split into rotation θ and an upper-triangular rest U (scale, skew and
// reflection): the bone takes the parent's position mapping only with
// inheritTranslation, θ only with inheritRotation, U only with inheritScale
// (without it, U's reflection only with inheritReflection).
void Bone::_computeGlobal() {
    _computeGlobalMatrix();
    // `global` is the matrix decomposed, as a slot's; filled only once
    // something asked for it (getGlobal).
    if (_globalKept) {
        updateGlobalTransform();
    } else {
        _globalStale = true;
    }
}

void Bone::_computeGlobalMatrix() {
    // Works on a copy, since the data's transform must stay as loaded. Positions and angles add up
    // while scales multiply, so a default Transform changes nothing: scaleX 2 in the data, 0.5
    // from the animation and 3 as offset give 3.
    Transform local = *origin;
    local.x += animationPose.x;
    local.y += animationPose.y;
    local.rotation += animationPose.rotation;
    local.skew += animationPose.skew;
    local.scaleX *= animationPose.scaleX;
    local.scaleY *= animationPose.scaleY;
    if (offsetMode != OffsetMode::None) {
        local.x += offset.x;
        local.y += offset.y;
        local.rotation += offset.rotation;
        local.skew += offset.skew;
        local.scaleX *= offset.scaleX;
        local.scaleY *= offset.scaleY;
    }
    Matrix localMatrix;
    localMatrix.fromTransform(local);
    if (!_parent) {
        Matrix flip;
        // Flips multiply from the left, so they mirror the position as well: x = 10 becomes -10
        // under flipX. They are applied at a root bone only and reach its descendants through the
        // parent matrix.
        flip.a = _armature->getFlipX() ? -1.0f : 1.0f;
        flip.d = _armature->getFlipY() ? -1.0f : 1.0f;
        globalTransformMatrix.multiply(flip, localMatrix);
        return;
    }
    const Matrix& parent = _parent->globalTransformMatrix;
    // The usual case needs no split. inheritReflection is not consulted here, because the parent's
    // scale already carries its reflection.
    if (_boneData->inheritTranslation && _boneData->inheritRotation && _boneData->inheritScale) {
        globalTransformMatrix.multiply(parent, localMatrix);
        return;
    }
    const float theta = std::atan2(parent.b, parent.a);
    const float cosT = std::cos(theta);
    const float sinT = std::sin(theta);
    // U = R(-θ) × parent's linear part.
    Matrix rest;
    // θ is the angle of the parent's first column, so turning back by it leaves that column on the
    // x axis; b is written as an exact 0 to drop rounding noise. A parent with a = 0, b = 2, c =
    // -3, d = 0 has θ = 90° and leaves scales of 2 and 3.
    rest.a = cosT * parent.a + sinT * parent.b;
    rest.b = 0.0f;
    rest.c = cosT * parent.c + sinT * parent.d;
    rest.d = -sinT * parent.c + cosT * parent.d;
    if (!_boneData->inheritScale) {
        // A negative determinant means the parent mirrors. As rest.a is a length, the mirroring
        // sits in d, and so it is restored there: a = 2, d = -3 has determinant -6 and leaves d =
        // -1.
        const bool reflected = parent.a * parent.d - parent.b * parent.c < 0.0f;
        rest = Matrix();
        if (_boneData->inheritReflection && reflected) {
            rest.d = -1.0f;
        }
    }
    Matrix turn;
    if (_boneData->inheritRotation) {
        turn.a = cosT;
        turn.b = sinT;
        turn.c = -sinT;
        turn.d = cosT;
    }
    Matrix linear;
    linear.multiply(turn, rest);
    Matrix local2 = localMatrix;
    // The translation is taken out of the product because it follows its own flag below.
    local2.tx = 0.0f;
    local2.ty = 0.0f;
    globalTransformMatrix.multiply(linear, local2);
    if (_boneData->inheritTranslation) {
        // The position goes through the parent's full matrix even when rotation or scale is not
        // inherited: the bone stays attached to its place on the parent and only its own axes
        // differ.
        globalTransformMatrix.tx = parent.a * local.x + parent.c * local.y + parent.tx;
        globalTransformMatrix.ty = parent.b * local.x + parent.d * local.y + parent.ty;
    } else {
        globalTransformMatrix.tx = local.x;
        globalTransformMatrix.ty = local.y;
    }
}

void Bone::_onClear() {
    TransformObject::_onClear();
    offsetMode = OffsetMode::Additive;
    animationPose = Transform();
    _boneData = nullptr;
    _parent = nullptr;
    _visible = true;
    _transformDirty = true;
    _changed = false;
}

// DeformVertices

bool DeformVertices::isBonesUpdate() const {
    // Null entries stand for bones the armature did not have when the list was built. An empty
    // list reports no change.
    for (const Bone* bone : bones) {
        if (bone && bone->changedThisUpdate()) {
            return true;
        }
    }
    return false;
}

// Slot

bool Slot::init(SlotData* slotData, Armature* armature, void* rawDisplay, void* meshDisplay) {
    if (_slotData || isInPool() || !slotData || !slotData->parent || !armature || !armature->getArmatureData() ||
        armature->isInPool()) {
        logLine("DragonBones: slot init refused");
        return false;
    }
    // Found by name in this armature, so the bones must have been added before the slots.
    Bone* parent = armature->getBone(slotData->parent->name);
    if (!parent) {
        logLine("DragonBones: slot \"%s\" needs its bone first", slotData->name.c_str());
        return false;
    }
    _slotData = slotData;
    _armature = armature;
    _parent = parent;
    // As with a bone, a refusal undoes the fields so that init can be tried again. The displays
    // are stored only after success, so a refused slot holds none.
    if (!armature->_addSlot(this)) {
        _slotData = nullptr;
        _armature = nullptr;
        _parent = nullptr;
        return false;
    }
    _rawDisplay = rawDisplay;
    _meshDisplay = meshDisplay;
    _blendMode = slotData->getBlendMode();
    _zOrder = slotData->zOrder;
    if (slotData->color) {
        setColorTransform(*slotData->color);
    }
    _initDisplay(_rawDisplay, false);
    // Both pointers may name the same display, which must be initialised once only; _onClear makes
    // the same test before disposing of them.
    if (_meshDisplay && _meshDisplay != _rawDisplay) {
        _initDisplay(_meshDisplay, false);
    }
    _onUpdateDisplay();
    _addDisplay();
    // Stored directly, with each flag raised below, so that the first updateChanged runs the hooks
    // even for values equal to the defaults.
    _displayIndex = slotData->displayIndex;
    _displayDirty = true;
    _zOrderDirty = true;
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
    _transformDirty = true;
    return true;
}

const std::string& Slot::getName() const { return _slotData ? _slotData->name : kEmptyName; }

void Slot::setVisible(bool value) {
    if (value != _visible) {
        _visible = value;
        _visibleDirty = true;
    }
}

void Slot::setDisplayIndex(int value) {
    // Anything below -1 becomes -1, which shows nothing. An index past the end of the list is kept
    // and also shows nothing until the list is long enough.
    if (value < -1) {
        value = -1;
    }
    if (value == _displayIndex) {
        return;
    }
    _displayIndex = value;
    // A changed index ends the hiding that setDisplay(nullptr) started; setting the same index
    // again returns earlier and does not.
    _displayHidden = false;
    _displayDirty = true;
}

void Slot::setBlendMode(int value) {
    if (value != _blendMode) {
        _blendMode = value;
        _blendModeDirty = true;
    }
}

void Slot::setColorTransform(const ColorTransform& value) {
    // Copies the offsets as given; only the multipliers are limited to 0..1. The flag is raised
    // even if the colour is unchanged.
    _colorTransform = value;
    _colorTransform.alphaMultiplier = clamp01(value.alphaMultiplier);
    _colorTransform.redMultiplier = clamp01(value.redMultiplier);
    _colorTransform.greenMultiplier = clamp01(value.greenMultiplier);
    _colorTransform.blueMultiplier = clamp01(value.blueMultiplier);
    _colorDirty = true;
}

// The slot owns the child armatures in its list: those of the old list go back to the pool before
// the new entries are taken in.
void Slot::_setDisplayList(const std::vector<DisplayEntry>& value) {
    for (DisplayEntry& entry : _displayList) {
        if (entry.armature) {
            _releaseChild(entry.armature, true);
        }
    }
    _displayList.clear();
    for (const DisplayEntry& entry : value) {
        DisplayEntry kept = entry;
        if (kept.armature) {
            Armature* child = kept.armature;
            if (child->getParent() || child == _armature || child->isDisposed()) {
                logLine("DragonBones: a child armature is already shown elsewhere");
                // Only the armature is dropped. The entry still goes into the list, so the display
                // indices of later entries do not shift.
                kept.armature = nullptr;
            } else {
                if (child->getClock()) {
                    child->getClock()->remove(child);
                }
                // Marks the child as shown, so a second entry naming the same armature is refused
                // by the check above. It leaves its clock first, so that the clock no longer
                // drives it.
                child->_parent = this;
            }
        }
        _displayList.push_back(kept);
    }
    _displayDirty = true;
}

bool Slot::setDisplay(IArmatureProxy* value, DisplayType type) {
    if (!_slotData) {
        return false;
    }
    if (!value) {
        // Null hides the display without touching the list, so its entries and child armatures
        // stay for later.
        _displayHidden = true;
        _displayDirty = true;
        return true;
    }
    Armature* armature = value->getArmature();
    if (type != DisplayType::Armature || !armature || !armature->getArmatureData() || armature->isDisposed()) {
        logLine("DragonBones: setDisplay needs a display bound to an armature, with the armature type");
        return false;
    }
    if (armature->getParent() == this && _childArmature == armature) {
        return true;
    }
    // Not itself, not an armature this one is shown in, not shown elsewhere.
    for (Armature* at = _armature; at; at = at->getParent() ? at->getParent()->getArmature() : nullptr) {
        if (at == armature) {
            logLine("DragonBones: setDisplay refused, the armature would show itself");
            return false;
        }
    }
    if (armature->getParent()) {
        logLine("DragonBones: setDisplay refused, the armature is shown in another slot");
        return false;
    }
    // With no index chosen, the first entry is used. A short list grows with blank entries: index
    // 2 in a list of one entry makes it three long.
    const std::size_t index = _displayIndex >= 0 ? std::size_t(_displayIndex) : 0;
    if (_displayList.size() <= index) {
        _displayList.resize(index + 1);
    }
    DisplayEntry& entry = _displayList[index];
    Armature* replaced = entry.armature;
    // The entry's data is left alone, so a transform it has still places the new child.
    entry.type = DisplayType::Armature;
    entry.texture = nullptr;
    entry.armature = armature;
    if (armature->getClock()) {
        armature->getClock()->remove(armature);
    }
    armature->_parent = this;
    // Done after the entry points at the new armature, so the list no longer names the old one
    // when it is pooled.
    if (replaced) {
        _releaseChild(replaced, true);
    }
    _displayIndex = int(index);
    _displayHidden = false;
    _displayDirty = true;
    return true;
}

// Cuts the links in both directions before the child can be pooled, so neither side keeps a
// pointer to the other. Entries in _displayList are not touched; that is up to the caller.
void Slot::_releaseChild(Armature* child, bool dispose) {
    if (child->_parent == this) {
        child->_parent = nullptr;
    }
    if (_childArmature == child) {
        _childArmature = nullptr;
        _displayDirty = true;
    }
    if (dispose && !child->isInPool()) {
        child->returnToPoolUnchecked();
    }
}

// Drops a child without pooling it. Its entries stay in the list with a null armature, so indices
// hold and such an entry shows nothing.
void Slot::_forgetChild(Armature* child) {
    for (DisplayEntry& entry : _displayList) {
        if (entry.armature == child) {
            entry.armature = nullptr;
        }
    }
    _releaseChild(child, false);
}

void Slot::_updatePivot() {
    _pivotX = 0.0f;
    _pivotY = 0.0f;
    if (!_displayData || _displayData->type != DisplayType::Image || !_textureData) {
        return;
    }
    const auto* image = static_cast<const ImageDisplayData*>(_displayData);
    const Rectangle& region = _textureData->region;
    // A rotated region is stored on its side, so the sides are swapped back: a 30 × 50 region is a
    // 50 × 30 picture.
    const float width = _textureData->rotated ? region.height : region.width;
    const float height = _textureData->rotated ? region.width : region.height;
    Rectangle frame{0.0f, 0.0f, width, height};
    if (_textureData->frame) {
        frame = *_textureData->frame;
    }
    // The point of the picture (y up, origin at its bottom left) that sits
    // on the display's origin.
    _pivotX = frame.x + image->pivot.x * frame.width;
    // For a 60 × 40 picture with frame (-5, -10, 100, 80) and pivot (0.5, 0.5), x is -5 + 50 = 45
    // and y is 40 - (-10 + 40) = 10. Subtracting from the height turns y from down to up.
    _pivotY = height - (frame.y + image->pivot.y * frame.height);
}

// Picks what the current entry shows, then compares it with the last state to call only the hooks
// that are needed. A hidden slot or an index outside the list leaves the picks null, which clears
// the display.
void Slot::_updateDisplay() {
    void* previous = _display;
    DisplayData* data = nullptr;
    TextureData* texture = nullptr;
    void* display = nullptr;
    Armature* child = nullptr;
    if (!_displayHidden && _displayIndex >= 0 && std::size_t(_displayIndex) < _displayList.size()) {
        const DisplayEntry& entry = _displayList[std::size_t(_displayIndex)];
        data = entry.data;
        switch (entry.type) {
        case DisplayType::Image:
            texture = entry.texture;
            display = _rawDisplay;
            break;
        case DisplayType::Mesh:
            texture = entry.texture;
            display = _meshDisplay;
            break;
        case DisplayType::Armature:
            child = entry.armature;
            display = child ? child->getDisplay() : nullptr;
            break;
        default:
            break;
        }
    }
    // The entry's type chooses the display and the data's type describes the content. Only when
    // both mean a mesh is there a mesh to deform.
    MeshDisplayData* mesh = data && data->type == DisplayType::Mesh && display == _meshDisplay
                                ? static_cast<MeshDisplayData*>(data)
                                : nullptr;
    // Compared before the fields are overwritten. Two image entries share _rawDisplay, so a switch
    // between them changes data or texture but not the display: the frame is updated and nothing
    // is replaced.
    const bool frameChanged = data != _displayData || texture != _textureData || display != previous;
    _displayData = data;
    _textureData = display ? texture : nullptr;
    if (mesh != _meshData) {
        _meshData = mesh;
        // Offsets the animation wrote for this mesh in this advance stay.
        if (!mesh || _deformVertices.offsetsFor != mesh) {
            _deformVertices.vertices.clear();
            _deformVertices.offsetsFor = nullptr;
        }
        _deformVertices.verticesData = nullptr;
        _deformVertices.bones.clear();
        _deformVertices.verticesDirty = false;
        if (mesh) {
            _deformVertices.verticesData = mesh;
            if (mesh->weighted) {
                for (BoneData* boneData : mesh->weight.bones) {
                    // Mesh data names bones of the armature data, so each is resolved to this
                    // armature's own bone. A missing one stays as null to keep the positions in
                    // line with weight.bones.
                    _deformVertices.bones.push_back(boneData ? _armature->getBone(boneData->name) : nullptr);
                }
            }
            _deformVertices.verticesDirty = true;
        }
    }
    Armature* previousChild = _childArmature;
    _childArmature = child;
    if (display != previous) {
        _display = display;
        _onUpdateDisplay();
        _replaceDisplay(previous, previousChild != nullptr);
    }
    if (child && child != previousChild) {
        // A child that has just come into view is marked for a full refresh. The blend mode flag
        // raised next is consumed later in the same updateChanged.
        child->invalidUpdate("", true);
        _blendModeDirty = true;
    }
    if (frameChanged) {
        _updatePivot();
        _updateFrame();
        if (_meshData) {
            _deformVertices.verticesDirty = true;
        }
    }
    _transformDirty = true;
}

// The display goes first because _updateDisplay raises the blend mode, vertex and transform flags
// that are handled further down. Each flag is lowered before its hook runs, so a request raised
// inside the hook is not lost.
void Slot::updateChanged() {
    if (!_slotData) {
        return;
    }
    if (_displayDirty) {
        _displayDirty = false;
        _updateDisplay();
    }
    if (_zOrderDirty) {
        _zOrderDirty = false;
        _updateZOrder();
    }
    if (_visibleDirty) {
        _visibleDirty = false;
        _updateVisible();
    }
    if (_blendModeDirty) {
        _blendModeDirty = false;
        _updateBlendMode();
    }
    if (_colorDirty) {
        _colorDirty = false;
        _updateColor();
    }
    // A plain mesh is rebuilt only when its vertices were marked dirty; a weighted one also when
    // one of its bones moved.
    if (_meshData && _display == _meshDisplay &&
        (_deformVertices.verticesDirty || (_meshData->weighted && _deformVertices.isBonesUpdate()))) {
        _deformVertices.verticesDirty = false;
        _updateMesh();
    }
    if (_transformDirty || _parent->changedThisUpdate()) {
        _transformDirty = false;
        if (_displayData) {
            // The display's matrix is kept while its transform stays: a
            // moving bone leaves it alone.
            const Transform& transform = _displayData->transform;
            // The cache is keyed by the transform's value, so displays with equal transforms share
            // the matrix. The valid flag is needed because _onClear leaves the old matrix and its
            // key in place.
            if (!_displayMatrixValid || !sameBits(transform, _displayMatrixFrom)) {
                _displayMatrix.fromTransform(transform);
                _displayMatrixFrom = transform;
                _displayMatrixValid = true;
            }
            globalTransformMatrix.multiply(_parent->globalTransformMatrix, _displayMatrix);
        } else {
            globalTransformMatrix = _parent->globalTransformMatrix;
        }
        if (_globalKept) {
            updateGlobalTransform();
        } else {
            _globalStale = true;
        }
        // A weighted mesh's vertices are already in armature space: its
        // drawing matrix stays the identity that _updateFrame set.
        if (!_meshData || !_meshData->weighted) {
            _updateTransform();
        }
    }
}

bool Slot::_setZorder(int value) {
    if (!_slotData || !_armature) {
        return false;
    }
    const std::vector<Slot*>& order = _armature->getSlots();
    const std::vector<Slot*>& setup = _armature->getSetupSlots();
    // The value is a place in the current draw order. Outside the list, or already there, nothing
    // is done and the result is false.
    if (value < 0 || std::size_t(value) >= order.size() || order[std::size_t(value)] == this) {
        return false;
    }
    // The draw order as setup indices, this slot taken out and put back at
    // its new place.
    std::vector<int> indices;
    int mine = -1;
    for (Slot* slot : order) {
        const int index = int(std::find(setup.begin(), setup.end(), slot) - setup.begin());
        if (slot == this) {
            mine = index;
        } else {
            indices.push_back(index);
        }
    }
    // Refuses a slot that is not in the draw order (-1) or not in the setup list, where find
    // yields the list's size.
    if (mine < 0 || std::size_t(mine) >= setup.size()) {
        return false;
    }
    // With setup and order A, B, C, D, moving A to 2 leaves 1, 2, 3 and inserts 0 to give 1, 2, 0,
    // 3. One entry was taken out, so the highest allowed value appends at the end.
    indices.insert(indices.begin() + value, mine);
    _armature->_setDrawOrder(indices);
    return true;
}

void Slot::updateTransformAndMatrix() {
    if (!_slotData || !_parent) {
        return;
    }
    // Forces the matrix to be recomputed even if the bone did not move. The call also applies any
    // other change still pending.
    _transformDirty = true;
    updateChanged();
}

void Slot::_onClear() {
    displayController.clear();
    std::vector<DisplayEntry> list;
    // The list is emptied first, so code that walks _displayList while a child is being released
    // finds no half-released entries.
    list.swap(_displayList);
    for (DisplayEntry& entry : list) {
        if (entry.armature) {
            _releaseChild(entry.armature, true);
        }
    }
    if (_rawDisplay) {
        _disposeDisplay(_rawDisplay, false);
    }
    if (_meshDisplay && _meshDisplay != _rawDisplay) {
        _disposeDisplay(_meshDisplay, false);
    }
    // Comes after the disposal because it clears _armature, which is thus still set while
    // _disposeDisplay runs.
    TransformObject::_onClear();
    _displayDirty = _zOrderDirty = _visibleDirty = _blendModeDirty = _colorDirty = _transformDirty = false;
    _visible = true;
    _displayHidden = false;
    _blendMode = 0;
    _displayIndex = -1;
    _zOrder = 0;
    _pivotX = _pivotY = 0.0f;
    _colorTransform = ColorTransform();
    // Without data the slot passes init's first check again, and updateChanged returns at once
    // until then.
    _slotData = nullptr;
    _parent = nullptr;
    _displayData = nullptr;
    _textureData = nullptr;
    _meshData = nullptr;
    _deformVertices.clear();
    _displayMatrixValid = false;
    _rawDisplay = _meshDisplay = _display = nullptr;
    _childArmature = nullptr;
}

}  // namespace dragonBones
