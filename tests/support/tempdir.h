// A scratch folder for one test, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes bytes to name inside the folder and returns the full path.
    std::string Write(std::string_view name, std::string_view bytes, int mode = 0644) const;

private:
    std::string path_;
};
