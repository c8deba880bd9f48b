// Fuzz target for the config.ini reader: any bytes in the file must give a
// usable record (values in range, at least one well-formed target), the same one
// whether read from disk or from memory. The small helpers the reader is built
// from (Trim, ParseConfigInt, JoinPath, the UTF-8 decoder) get their own checks.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "config/config_text.h"
#include "config/target_address.h"
#include "fuzz_support.h"
#include "platform/utf.h"

namespace morvane::fuzz {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What every record handed to the rest of the program may rely on.
void CheckRecord(const Settings& s) {
    FUZZ_CHECK(s.interval_ms >= 200 && s.interval_ms <= 60000);
    FUZZ_CHECK(s.timeout_ms >= 50 && s.timeout_ms <= 10000);
    FUZZ_CHECK(!s.log_dir.empty());
    FUZZ_CHECK(s.alert.lost >= 1 && s.alert.lost <= 100);
    FUZZ_CHECK(s.alert.slow >= 1 && s.alert.slow <= 100);
    for (const Target& t : s.targets) {
        FUZZ_CHECK(!t.host.empty());
        FUZZ_CHECK(!IsBlank(t.host.front()) && !IsBlank(t.host.back()));
        FUZZ_CHECK(t.host.find('#') == std::string::npos);
        // Every kept host is one the probe can use; a TCP target has its port.
        const std::optional<TargetAddress> address = ParseTargetAddress(t.host);
        FUZZ_CHECK(address.has_value());
        FUZZ_CHECK(!address->name.empty());
        FUZZ_CHECK((address->kind == ProbeKind::kTcp) == (address->port != 0));
        FUZZ_CHECK(t.warn_ms >= 1);
        // The label text was non-empty, and the decoder never makes nothing of something.
        FUZZ_CHECK(!t.label.empty());
        FUZZ_CHECK(t.label.find(u'#') == std::u16string::npos);
    }
}

void CheckTrim(std::string_view text) {
    const std::string t = Trim(text);
    if (t.empty()) {
        for (char c : text) FUZZ_CHECK(IsBlank(c));
        return;
    }
    FUZZ_CHECK(!IsBlank(t.front()) && !IsBlank(t.back()));
    const size_t at = text.find(t);
    FUZZ_CHECK(at != std::string_view::npos);
    for (size_t i = 0; i < at; ++i) FUZZ_CHECK(IsBlank(text[i]));
    for (size_t i = at + t.size(); i < text.size(); ++i) FUZZ_CHECK(IsBlank(text[i]));
}

// A second, plainly different reading of the integer rule to compare with.
int32_t ReferenceInt(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    std::string_view digits = text.substr(first, i - first);
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    const std::string_view max_digits = negative ? "2147483648" : "2147483647";
    if (digits.size() > max_digits.size() || (digits.size() == max_digits.size() && digits > max_digits)) {
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return static_cast<int32_t>(negative ? -value : value);
}

void CheckJoinPath(std::string_view bytes) {
    const size_t cut = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % bytes.size();
    const std::string base(bytes.substr(0, cut));
    const std::string name(bytes.substr(cut));
    const std::string joined = JoinPath(base, name);
    if ((name.size() >= 2 && name[1] == ':') || base.empty()) {
        FUZZ_CHECK(joined == name);
    } else if (base.back() == '/' || base.back() == '\\') {
        FUZZ_CHECK(joined == base + name);
    } else {
        FUZZ_CHECK(joined.size() == base.size() + 1 + name.size());
        FUZZ_CHECK(joined.compare(0, base.size(), base) == 0);
        FUZZ_CHECK(joined[base.size()] == '/' || joined[base.size()] == '\\');
        FUZZ_CHECK(joined.compare(base.size() + 1, std::string::npos, name) == 0);
    }
}

void CheckUtf8(std::string_view bytes) {
    const std::u16string wide = Utf8ToUtf16(bytes);
    FUZZ_CHECK(wide.empty() == bytes.empty());
    // Decoding never leaves an unpaired surrogate behind.
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            FUZZ_CHECK(i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF);
            ++i;
        } else {
            FUZZ_CHECK(c < 0xDC00 || c > 0xDFFF);
        }
    }
    const std::string back = Utf16ToUtf8(wide);
    FUZZ_CHECK(Utf8ToUtf16(back) == wide);
    // No replacement character means every byte was part of a well-formed sequence.
    if (wide.find(u'\xFFFD') == std::u16string::npos) FUZZ_CHECK(back == bytes);
}

}  // namespace
}  // namespace morvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvane;
    using namespace morvane::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string path = ScratchDir() + "/config.ini";
    WriteFile(path, bytes);
    const Settings loaded = LoadSettings(path);
    CheckRecord(loaded);
    FUZZ_CHECK(!loaded.targets.empty());
    FUZZ_CHECK(ReadFile(path) == bytes);  // an existing file is only read

    // From memory the record is the same, except that the fallback targets are
    // the loader's business.
    Settings parsed = ParseSettings(DecodeConfigText(bytes).utf8);
    CheckRecord(parsed);
    if (parsed.targets.empty()) parsed.targets = FallbackTargets();
    FUZZ_CHECK(SameSettings(parsed, loaded));

    CheckTrim(bytes);
    FUZZ_CHECK(ParseConfigInt(bytes) == ReferenceInt(bytes));
    CheckJoinPath(bytes);
    CheckUtf8(bytes);
    return 0;
}
