#pragma once
// The concrete FileUtils. Relative names are looked up in the bundle
// directory, which stands for the application bundle: ".." may move within
// the bundle but a name that would leave it is refused (the check is on the
// text of the path; links inside the bundle are the bundle's own business).
// Property lists are read (XML or binary) and written (XML) through libplist.
//
// Roots: the bundle directory defaults to the working directory at
// construction and the writable path to defaultWritablePath(); the
// application sets both at start. Threads: any thread, as FileUtils.

#include <shared_mutex>
#include <string>

#include "engine/files/FileUtils.h"

namespace engine {

class FileUtilsLinux : public FileUtils {
public:
    FileUtilsLinux();
    ~FileUtilsLinux() override;

    // A relative directory is taken from the working directory. Empties the
    // full-path cache.
    void setBundleRoot(const std::string& directory);
    // Absolute, with a final '/'.
    std::string getBundleRoot() const;

    // "$HOME/.local/share/game-runtime/Documents/", the stand-in for the
    // user's Documents directory; "" when no home directory is known.
    static std::string defaultWritablePath();

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    // A list that does not parse, or whose root is not a dictionary, gives an
    // empty map.
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    bool writeToFile(ValueMap& dict, const std::string& fullPath) override;
    // Drops none values from the caller's map first, then writes XML.
    bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) override;
    // Not stripped: a none element makes the write fail.
    bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    // Logs "Fail to remove: %s " for the entry that could not be removed.
    bool removeDirectory(const std::string& path) override;

protected:
    Look lookAtFullPath(const std::string& fullPath) const override;
    std::string fullPathInDirectory(const std::string& directory, const std::string& filename, Look* look) override;
    void stripNoneValuesFromMap(ValueMap& dict) override;
    void stripNoneValuesFromVector(ValueVector& vector) override;

private:
    // The bundle path of directory + name when it exists inside the bundle
    // (*look Present); a name that would leave the bundle is Absent.
    std::string findInBundle(const std::string& directory, const std::string& filename, Look* look) const;

    mutable std::shared_mutex _bundleMutex;
    std::string _bundleRoot;
};

} // namespace engine
