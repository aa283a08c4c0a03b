#pragma once
// From a native type (its mangled name, as typeid gives it) to the script
// class registered for it, so that a native object handed to a script gets a
// script object of the right class. Main thread only.

#include <string>
#include <typeinfo>
#include <unordered_map>

namespace se {
class Class;
}

class NativeClassRegistry {
public:
    static bool init();
    static void destroy();
    // Forgets every class, keeping the registry usable. The script engine
    // calls it when it deletes its classes, so no entry outlives its class.
    static void clear();

    // An existing key keeps its class.
    static void emplace(const std::string& typeName, se::Class* cls);
    static se::Class* find(const std::string& typeName);

    // The class of the object's dynamic type, else of T; null when neither
    // is registered.
    template <typename T>
    static se::Class* findClass(const T* nativeObj) {
        if (nativeObj) {
            if (se::Class* cls = find(typeid(*nativeObj).name())) {
                return cls;
            }
        }
        return find(typeid(T).name());
    }

private:
    static std::unordered_map<std::string, se::Class*>* s_map;
};
