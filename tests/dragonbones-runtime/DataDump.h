/*
 * Walks a parsed skeleton from its top object down and turns it into indented lines of text.
 * dumpData drives the walk and hands displays, timelines and actions to the helpers in
 * dump_detail, which return strings and keep no state. The helpers for optional parts answer null
 * themselves, while bones, slots and animations are dereferenced as they come, so the data must be
 * fully linked first. Objects refer to each other by name in the text, since addresses say nothing
 * across two parses.
 */
#pragma once
// A canonical text dump of parsed skeleton data: every field the parsers
// set, in a fixed order, so two parses compare as one string.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/SkeletonData.h"

namespace dragonBones {

namespace dump_detail {

// Nine significant digits are enough to tell any two different 32-bit floats apart, so a change in
// the last bit shows. 0.1f prints as 0.100000001, while 24 stays 24.
inline std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A vector or a shared list of the data.
template <class List>
std::string list(const List& values) {
    // Spaces go between values only: {1, 2.5} gives "[1 2.5]" and an empty list gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i ? " " : "") + num(double(values[i]));
    }
    return out + "]";
}

inline std::string transform(const Transform& t) {
    return " transform " + list(std::vector<float>{t.x, t.y, t.skew, t.rotation, t.scaleX, t.scaleY});
}

inline std::string userData(const UserData* data) {
    // A missing object adds nothing, while one that is present but empty still prints its three
    // empty lists, so the two cases differ in the dump.
    if (!data) {
        return "";
    }
    std::string out = " userData ints " + list(data->ints) + " floats " + list(data->floats) + " strings [";
    for (const std::string& s : data->strings) {
        out += "\"" + s + "\"";
    }
    return out + "]";
}

// Needs a non-null action. The text starts with three spaces to sit under a frame line; for the
// armature's own lists dumpData puts a word in front.
inline std::string action(const ActionData* a) {
    return "   action " + std::to_string(int(a->type)) + " \"" + a->name + "\" bone \"" + a->boneName + "\"" +
           userData(a->data) + "\n";
}

inline std::string display(const DisplayData* d) {
    // An empty place in a slot's list keeps a line of its own, so the displays after it still
    // stand at their index.
    if (!d) {
        return "   none\n";
    }
    std::string out = "   display " + std::to_string(int(d->type)) + " \"" + d->name + "\" path \"" + d->path +
                      "\"" + transform(d->transform);
    // The casts are unchecked: type must agree with the object's real class. An armature display
    // prints just the common part above.
    switch (d->type) {
    case DisplayType::Image: {
        auto* image = static_cast<const ImageDisplayData*>(d);
        out += " pivot " + num(image->pivot.x) + " " + num(image->pivot.y);
        break;
    }
    case DisplayType::Mesh: {
        auto* mesh = static_cast<const MeshDisplayData*>(d);
        out += " vertices " + std::to_string(mesh->vertexCount) + " size " + num(mesh->width) + " " +
               num(mesh->height) + " ints " + list(mesh->ints) + " floats " + list(mesh->floats);
        // The weight part is left out altogether for an unweighted mesh, so its presence in the
        // text also records the flag.
        if (mesh->weighted) {
            out += " weight " + std::to_string(mesh->weight.count) + " ints " + list(mesh->weight.ints) + " floats " +
                   list(mesh->weight.floats) + " bones";
            for (const BoneData* bone : mesh->weight.bones) {
                out += " " + bone->name;
            }
        }
        break;
    }
    case DisplayType::BoundingBox: {
        auto* box = static_cast<const BoundingBoxDisplayData*>(d);
        out += " box " + std::to_string(int(box->boxType)) + " colour " + std::to_string(box->color) + " size " +
               num(box->width) + " " + num(box->height) + " " + list(box->vertices);
        break;
    }
    case DisplayType::Armature: break;
    }
    return out + "\n";
}

inline std::string timeline(const char* label, const TimelineData* t) {
    // Lets dumpData pass an animation's z-order and action timelines without testing whether it
    // has them.
    if (!t) {
        return "";
    }
    std::string out = "  " + std::string(label) + " " + std::to_string(int(t->type)) + " \"" + t->target + "\" \"" +
                      t->display + "\" \"" + t->skin + "\"\n";
    // A frame reads as position+duration: one that starts at 12 and lasts 12 prints "frame 12+12".
    // Its actions follow directly at the same indent, so they belong to the nearest frame line
    // above.
    for (const FrameData& f : t->frames) {
        out += "   frame " + std::to_string(f.position) + "+" + std::to_string(f.duration) + " tween " +
               std::to_string(int(f.tweenType)) + " " + num(f.tweenEasing) + " curve " + list(f.curve) + " values " +
               list(f.values) + "\n";
        for (const ActionData* a : f.actions) {
            out += action(a);
        }
    }
    return out;
}

}  // namespace dump_detail

// Armatures and animations are reached through their name lists, so the text follows the order of
// those lists and an object absent from them is not printed. Each listed name must resolve, as the
// lookup results are used without a null test.
inline std::string dumpData(const DragonBonesData* data) {
    using namespace dump_detail;
    if (!data) {
        return "null";
    }
    std::string out = "data \"" + data->name + "\" version " + data->version + " rate " +
                      std::to_string(data->frameRate) + userData(data->userData) + "\n";
    for (const std::string& atlas : data->embeddedAtlases) {
        out += "atlas " + atlas + "\n";
    }
    for (const std::string& name : data->armatureNames) {
        const ArmatureData* a = data->getArmature(name);
        out += "armature \"" + name + "\" type " + std::to_string(int(a->type)) + " rate " +
               std::to_string(a->frameRate) + " aabb " +
               list(std::vector<float>{a->aabb.x, a->aabb.y, a->aabb.width, a->aabb.height}) + " constraints " +
               std::to_string(a->constraints.size()) + " default skin \"" +
               (a->defaultSkin ? a->defaultSkin->name : "") + "\" animation \"" +
               (a->defaultAnimation ? a->defaultAnimation->name : "") + "\"" + userData(a->userData) + "\n";
        // A bone without a parent prints an empty parent name. The inherit flags run together as
        // translation, rotation, scale, reflection: 1101 means all but scale.
        for (const BoneData* b : a->sortedBones) {
            out += " bone \"" + b->name + "\" parent \"" + (b->parent ? b->parent->name : "") + "\" length " +
                   num(b->length) + transform(b->transform) + " inherit " + std::to_string(b->inheritTranslation) +
                   std::to_string(b->inheritRotation) + std::to_string(b->inheritScale) +
                   std::to_string(b->inheritReflection) + userData(b->userData) + "\n";
        }
        for (const SlotData* s : a->sortedSlots) {
            // Both the colour and the parent of a slot must be set; unlike a bone's parent,
            // neither is tested.
            const ColorTransform& c = *s->color;
            out += " slot \"" + s->name + "\" parent \"" + s->parent->name + "\" blend " +
                   std::to_string(s->getBlendMode()) + " display " + std::to_string(s->displayIndex) + " z " +
                   std::to_string(s->zOrder) + " colour " +
                   (s->color == SlotData::getDefaultColor() ? std::string("default ") : std::string()) +
                   list(std::vector<float>{c.alphaMultiplier, c.redMultiplier, c.greenMultiplier, c.blueMultiplier,
                                           float(c.alphaOffset), float(c.redOffset), float(c.greenOffset),
                                           float(c.blueOffset)}) +
                   userData(s->userData) + "\n";
        }
        // Skins and their slots come in the iteration order of their containers, not from a name
        // list.
        for (const auto& skin : a->skins) {
            out += " skin \"" + skin.first + "\"\n";
            for (const auto& slot : skin.second->displays) {
                out += "  skin slot \"" + slot.first + "\"\n";
                for (const DisplayData* d : slot.second) {
                    out += display(d);
                }
            }
        }
        for (const std::string& animationName : a->animationNames) {
            const AnimationData* anim = a->getAnimation(animationName);
            out += " animation \"" + animationName + "\" frames " + std::to_string(anim->frameCount) + " plays " +
                   std::to_string(anim->playTimes) + " duration " + num(anim->duration) + " fade " +
                   num(anim->fadeInTime) + " scale " + num(anim->scale) + "\n";
            for (const TimelineData* t : anim->timelines) {
                out += timeline("timeline", t);
            }
            // These two are held apart from the list above and get their own labels, so a timeline
            // that moved from one place to another would change the text.
            out += timeline("z-order", anim->getZOrderTimeline());
            out += timeline("actions", anim->getActionTimeline());
        }
        // The prefixes keep the two lists apart: the same action in the other list gives a
        // different line.
        for (const ActionData* act : a->defaultActions) {
            out += " default" + action(act);
        }
        for (const ActionData* act : a->actions) {
            out += " other" + action(act);
        }
    }
    return out;
}

}  // namespace dragonBones
