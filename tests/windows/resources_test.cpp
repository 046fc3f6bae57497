// What Explorer, "Apps and features" and the loader see in the programs.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the version block and the manifest of each program listed in ZX_PROGRAMS by reading the
// files, without starting them. The list holds paths relative to the folder of the running test,
// which is kept here with its trailing backslash so that a name can be appended directly. Both
// tests walk the same list, and SCOPED_TRACE adds the path to a failure.
std::string ExeFolder() {
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// "a/b.exe|c.exe" gives <folder>\a\b.exe and <folder>\c.exe; an empty list gives no paths. The
// slashes must be turned, because Name looks for backslashes only.
std::vector<std::string> Programs() {
    std::vector<std::string> paths;
    std::istringstream list(ZX_PROGRAMS);
    for (std::string relative; std::getline(list, relative, '|');) {
        for (char& c : relative)
            if (c == '/') c = '\\';
        paths.push_back(ExeFolder() + relative);
    }
    return paths;
}

// Without a backslash, npos + 1 wraps to 0 and the whole string is returned.
std::string Name(const std::string& path) {
    return path.substr(path.find_last_of('\\') + 1);
}

// A string of the US English, Unicode block.
std::string VersionString(std::vector<char>& info, const char* name) {
    // VerQueryValueA copies nothing: value points into info, so the text is copied into the
    // returned string.
    void* value = nullptr;
    UINT size = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), &value, &size) || size == 0) return "<none>";
    return static_cast<const char*>(value);
}

TEST(Resources, VersionIsThePackages) {
    for (const std::string& path : Programs()) {
        SCOPED_TRACE(path);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedSize = 0;
        ASSERT_TRUE(
            VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        std::ostringstream fixedVersion;
        // Each DWORD packs two parts: 0x00010002 and 0x00030000 give "1.2.3". The fourth part, the
        // low word of the second, is left out.
        fixedVersion << HIWORD(fixed->dwFileVersionMS) << '.' << LOWORD(fixed->dwFileVersionMS)
                     << '.' << HIWORD(fixed->dwFileVersionLS);
        EXPECT_EQ(fixedVersion.str(), ZX_EXPECTED_VERSION);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        EXPECT_EQ(VersionString(info, "ProductName"), "Zandorex");
        EXPECT_EQ(VersionString(info, "FileVersion"), ZX_EXPECTED_VERSION);
        EXPECT_EQ(VersionString(info, "ProductVersion"), ZX_EXPECTED_VERSION);
        EXPECT_EQ(VersionString(info, "OriginalFilename"), Name(path));
        EXPECT_NE(VersionString(info, "FileDescription"), "<none>");
    }
}

TEST(Resources, ManifestRunsAsInvokerOnWindows7To11) {
    for (const std::string& path : Programs()) {
        SCOPED_TRACE(path);
        // Mapped as data, the program's code does not run.
        const HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << GetLastError();
        // The loader takes the manifest of resource 1 for a program.
        const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
        ASSERT_NE(found, nullptr) << "no manifest";
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // The resource has no terminating NUL, so its size is passed, and it is copied before
        // FreeLibrary unmaps it.
        const std::string manifest(data, SizeofResource(module, found));
        FreeLibrary(module);

        EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
        for (const char* id : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a",   // 7
                               "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",   // 8
                               "1f676c76-80e1-4239-95bb-83d0f6d0da78",   // 8.1
                               "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})  // 10, 11
            EXPECT_NE(manifest.find(id), std::string::npos) << id;
        // The last four characters, the extension, are cut off: tool.exe needs name="Zandorex.tool
        // in the manifest.
        EXPECT_NE(manifest.find("name=\"Zandorex." + Name(path).substr(0, Name(path).size() - 4)),
                  std::string::npos);
    }
}

}  // namespace
