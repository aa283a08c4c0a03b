#pragma once
// Classes by name: a class registers a factory for itself under its name at
// static-init time, and callers create it from a name found in data (service
// and channel classes named in configuration files).
//
//     PLATFORM_REGISTER_CLASS(SDKWrapperService, Service);   // at namespace scope in a .cpp
//     if (auto create = ClassRegistry::lookup<Service>("SDKWrapperService")) service = create();
//
// A factory is registered with the base class it creates; looking it up with a
// different base gives null, so a name from data can never yield an object of
// an unexpected type. Registrations live in object files that nothing else
// refers to, so executables link their libraries whole-archive.
//
// Threads: any thread (registration normally happens before main).

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ClassRegistry {
public:
    template <class Base>
    using Factory = std::unique_ptr<Base> (*)();

    // The first registration of a name wins; a second one is refused and logged.
    template <class Base>
    static bool registerClass(const std::string& name, Factory<Base> factory) {
        if (!factory) return registerFactory(name, std::any());
        return registerFactory(name, std::any(factory));
    }

    // Null for an unknown name or a class registered with another base.
    template <class Base>
    static Factory<Base> lookup(const std::string& name) {
        std::any factory = findFactory(name);
        if (!factory.has_value()) return nullptr;
        if (const Factory<Base>* typed = std::any_cast<Factory<Base>>(&factory)) return *typed;
        reportWrongBase(name);
        return nullptr;
    }

    static std::vector<std::string> names(); // sorted

private:
    static bool registerFactory(const std::string& name, std::any factory);
    static std::any findFactory(const std::string& name);
    static void reportWrongBase(const std::string& name);
};

template <class Class, class Base>
struct ClassRegistrar {
    explicit ClassRegistrar(const char* name) {
        ClassRegistry::registerClass<Base>(name, +[]() -> std::unique_ptr<Base> { return std::make_unique<Class>(); });
    }
};

} // namespace platform

// Registers Class (an unqualified name, used at namespace scope in the class's
// own .cpp) under its name, created through its default constructor as a Base.
#define PLATFORM_REGISTER_CLASS(Class, Base) \
    static const ::platform::ClassRegistrar<Class, Base> platformClassRegistrar_##Class(#Class)
