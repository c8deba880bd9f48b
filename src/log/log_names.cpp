// Folder names, open-file keys and CSV fields of the result log.
#include "log/log_names.h"

#include "log/log_file.h"
#include "platform/utf.h"

namespace morvane {

namespace {

constexpr size_t kHashSuffixSize = 9;  // "~" and eight hex digits

// Bytes of the UTF-8 character that starts with `lead` (the text is well formed:
// it comes out of Utf16ToUtf8).
size_t Utf8CharSize(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

// Length of one character in the units the file system counts.
size_t CharUnits(size_t utf8_size, bool utf16_units) {
    if (!utf16_units) return utf8_size;
    return utf8_size == 4 ? 2 : 1;  // characters beyond the BMP take a surrogate pair
}

size_t NameUnits(std::string_view name, bool utf16_units) {
    size_t units = 0;
    for (size_t i = 0; i < name.size();) {
        const size_t size = Utf8CharSize(static_cast<unsigned char>(name[i]));
        units += CharUnits(size, utf16_units);
        i += size;
    }
    return units;
}

}  // namespace

uint32_t Fnv1a32(std::string_view bytes) {
    uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string FolderNameForLabel(std::string_view sanitized, bool utf16_units, size_t max_units) {
    if (NameUnits(sanitized, utf16_units) <= max_units) return std::string(sanitized);
    const size_t budget = max_units > kHashSuffixSize ? max_units - kHashSuffixSize : 0;
    size_t units = 0;
    size_t cut = 0;
    while (cut < sanitized.size()) {
        const size_t size = Utf8CharSize(static_cast<unsigned char>(sanitized[cut]));
        if (units + CharUnits(size, utf16_units) > budget) break;
        units += CharUnits(size, utf16_units);
        cut += size;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(sanitized.substr(0, cut));
    name.push_back('~');
    const uint32_t hash = Fnv1a32(sanitized);
    for (int shift = 28; shift >= 0; shift -= 4) name.push_back(kHex[(hash >> shift) & 0xF]);
    return name;
}

std::string OpenFileKey(std::string_view folder, bool ignore_case) {
    if (!ignore_case) return std::string(folder);
    std::u16string name = Utf8ToUtf16(folder);
    for (char16_t& c : name) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    UpcaseNonAsciiName(name);
    return Utf16ToUtf8(name);
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"') field.push_back('"');
        field.push_back(c);
    }
    field.push_back('"');
    return field;
}

}  // namespace morvane
