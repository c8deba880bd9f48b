// The resources built into morvane.exe: the manifest that makes it DPI-aware
// per monitor and names the Windows versions it was made for, the version
// record, and the application icon at every size the shell asks for.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace {

// The executable's resources, without running it.
struct Module {
    // Mapping the file as data and image resource resolves no imports and runs no entry point. A
    // failed load leaves the handle null, so the tests assert on it before they look anything up.
    HMODULE handle = LoadLibraryExA(MORVANE_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Module() = default;
    // A copy would hold the same handle and free it a second time.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() {
        if (handle != nullptr) FreeLibrary(handle);
    }
};

// The view points into the mapped module and copies nothing, so it may be used only while the
// Module it came from is alive. A resource that is not found or cannot be loaded gives an empty
// view.
std::string_view Resource(HMODULE module, WORD id, LPCWSTR type) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return {};
    return std::string_view(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
}

TEST(Resources, TheManifestDeclaresPerMonitorDpiAndEveryWindowsFromSeven) {
    Module exe;
    ASSERT_NE(exe.handle, nullptr) << MORVANE_EXE;
    // The type is given through MAKEINTRESOURCEW because Resource takes a wide pointer whatever
    // the UNICODE setting is.
    const std::string manifest(Resource(exe.handle, 1, MAKEINTRESOURCEW(24)));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    // These are plain substrings, not parsed XML, so a change of spacing or quoting in the
    // manifest also fails here. The assembly version has four parts: a project version of 1.2.3
    // must appear as 1.2.3.0.
    const char* expected[] = {
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        ">true/pm</dpiAware>",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
        "version=\"" MORVANE_VERSION ".0\"",
        "level=\"asInvoker\"",
    };
    for (const char* text : expected) EXPECT_NE(manifest.find(text), std::string::npos) << text;
}

TEST(Resources, TheVersionRecordCarriesTheProjectVersion) {
    const DWORD size = GetFileVersionInfoSizeA(MORVANE_EXE, nullptr);
    ASSERT_GT(size, 0u);
    // VerQueryValueA returns pointers into this block, so it has to outlive both fixed and the
    // text pointers below.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(MORVANE_EXE, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(MORVANE_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000 in the
    // next line, where the low word is the unused fourth part.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Field {
        const char* name;
        const char* value;
    };
    const Field fields[] = {
        {"ProductName", "Morvane"},
        {"FileDescription", "Morvane network latency monitor"},
        {"FileVersion", MORVANE_VERSION},
        {"ProductVersion", MORVANE_VERSION},
        {"OriginalFilename", "morvane.exe"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        char* text = nullptr;
        // The path names one string table, so strings stored under another language and code page
        // are not found.
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + f.name;
        ASSERT_TRUE(VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length));
        EXPECT_STREQ(text, f.value);
    }
}

#pragma pack(push, 2)
// Packed to 2 bytes the entry takes 14 bytes, as in the resource. Default alignment would pad it
// to 16 and every entry after the first would be read from the wrong offset.
struct GroupEntry {  // one image of an icon group (GRPICONDIRENTRY)
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(Resources, TheIconGroupHasEverySizeAndEachImageLoads) {
    Module exe;
    ASSERT_NE(exe.handle, nullptr) << MORVANE_EXE;
    const std::string_view group = Resource(exe.handle, 1, MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6u);
    WORD count = 0;
    // The group starts with three WORDs, the last of which is the image count. With seven images
    // the whole resource is 6 + 7 * 14 = 104 bytes.
    std::memcpy(&count, group.data() + 4, sizeof count);
    ASSERT_EQ(group.size(), 6u + count * sizeof(GroupEntry));

    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        // The width is a single byte, so 256 does not fit and is stored as 0.
        const int size = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE(size);
        sizes.insert(size);
        EXPECT_EQ(entry.bit_count, 32);
        // The image itself is decoded as the shell would.
        const std::string_view image = Resource(exe.handle, entry.id, MAKEINTRESOURCEW(3));  // RT_ICON
        // A missing image comes back as an empty view and stops the test here, before the decoder
        // gets a null pointer.
        ASSERT_EQ(image.size(), entry.bytes);
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                              static_cast<DWORD>(image.size()), TRUE, 0x00030000, size, size, 0);
        EXPECT_NE(icon, nullptr);
        if (icon != nullptr) DestroyIcon(icon);
    }
    // Comparing whole sets fails on a missing size and on an extra one, whatever the order of the
    // entries.
    EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 48, 64, 256}));
}

}  // namespace
