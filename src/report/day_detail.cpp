// The day's samples for the page's detail view: the shared timeline, one code
// stream per section, deflated by zlib and written as Base64.
#include "report/day_detail.h"

#include <algorithm>
#include <array>
#include <limits>

#include <zlib.h>

namespace morvane {

namespace {

// A distance from the grid within this range keeps the grid: one byte a time
// for a round that is a little late, however late the rounds before it were.
constexpr int64_t kGridSlackLow = -64;
constexpr int64_t kGridSlackHigh = 63;
// Far above a day of samples at the shortest interval: a stream that inflates
// to more is no stream of ours.
constexpr size_t kMaxInflated = size_t{256} << 20;

void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

bool GetVarint(std::string_view& in, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (in.empty()) return false;
        const auto byte = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return shift == 0 || byte != 0;  // the shortest spelling only
    }
    return false;
}

uint64_t Zigzag(int64_t v) { return v >= 0 ? static_cast<uint64_t>(v) * 2 : static_cast<uint64_t>(-v) * 2 - 1; }
int64_t Unzigzag(uint64_t z) { return (z & 1) == 0 ? static_cast<int64_t>(z / 2) : -static_cast<int64_t>(z / 2) - 1; }

// Where the next time is expected, and whether `time` keeps the grid.
struct Grid {
    int64_t point = -1;  // the grid point of the previous time; -1 before the first
    int64_t interval = 1;
    int64_t Expected() const { return point < 0 ? 0 : point + interval; }
    void Step(int64_t time, int64_t distance) {
        point = point >= 0 && distance >= kGridSlackLow && distance <= kGridSlackHigh ? Expected() : time;
    }
};

// The usual gap between consecutive times (the median of those above zero), 1 without any.
int64_t UsualGap(const std::vector<int32_t>& times) {
    std::vector<int32_t> gaps;
    gaps.reserve(times.size());
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1]) gaps.push_back(times[i] - times[i - 1]);
    }
    if (gaps.empty()) return 1;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// Runs of one code (a target without rows for hours) and a skewed alphabet
// are all these streams hold: run-length matches with Huffman codes take
// them as small as full matching does, at a fraction of its time.
std::string Deflate(std::string_view raw, int strategy) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15, 8, strategy) != Z_OK) return {};
    std::string out(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : std::string();
}

bool Inflate(std::string_view packed, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    out.clear();
    std::array<char, 64 * 1024> chunk{};
    int status = Z_OK;
    while (status == Z_OK && out.size() <= kMaxInflated) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

// `times` merged into `timeline`, both sorted: a time that either holds k
// times is held max(k) times after.
void MergeTimes(std::vector<int32_t>& timeline, const std::vector<int32_t>& times) {
    std::vector<int32_t> merged;
    merged.reserve(std::max(timeline.size(), times.size()));
    size_t a = 0;
    size_t b = 0;
    while (a < timeline.size() || b < times.size()) {
        if (b == times.size() || (a < timeline.size() && timeline[a] < times[b])) {
            merged.push_back(timeline[a++]);
        } else if (a == timeline.size() || times[b] < timeline[a]) {
            merged.push_back(times[b++]);
        } else {
            merged.push_back(timeline[a++]);
            ++b;
        }
    }
    timeline.swap(merged);
}

std::string EncodeTimeline(const std::vector<int32_t>& timeline) {
    std::string raw;
    raw.reserve(timeline.size() + 16);
    raw.push_back(static_cast<char>(kDetailFormat));
    PutVarint(raw, timeline.size());
    Grid grid;
    grid.interval = UsualGap(timeline);
    PutVarint(raw, static_cast<uint64_t>(grid.interval));
    for (const int32_t time : timeline) {
        const int64_t distance = time - grid.Expected();
        PutVarint(raw, Zigzag(distance));
        grid.Step(time, distance);
    }
    return Deflate(raw, Z_DEFAULT_STRATEGY);
}

bool DecodeTimeline(std::string_view packed, std::vector<int32_t>& timeline) {
    std::string raw;
    if (!Inflate(packed, raw)) return false;
    std::string_view in = raw;
    uint64_t count = 0;
    uint64_t interval = 0;
    if (in.empty() || static_cast<uint8_t>(in.front()) != kDetailFormat) return false;
    in.remove_prefix(1);
    if (!GetVarint(in, count) || count > in.size() || !GetVarint(in, interval) || interval == 0 ||
        interval > static_cast<uint64_t>(kMsPerDay)) {
        return false;
    }
    Grid grid;
    grid.interval = static_cast<int64_t>(interval);
    timeline.clear();
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t code = 0;
        if (!GetVarint(in, code)) return false;
        const int64_t distance = Unzigzag(code);
        const int64_t time = grid.Expected() + distance;
        if (time < 0 || time >= kMsPerDay || (!timeline.empty() && time < timeline.back())) return false;
        timeline.push_back(static_cast<int32_t>(time));
        grid.Step(time, distance);
    }
    return in.empty();
}

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string ToBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (const int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[v >> shift & 63]);
    }
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool FromBase64(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
                ++pad;
                v <<= 6;
                continue;
            }
            const size_t at = kAlphabet.find(c);
            if (at == std::string_view::npos || pad > 0) return false;
            v = v << 6 | static_cast<uint32_t>(at);
        }
        out.push_back(static_cast<char>(v >> 16 & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>(v >> 8 & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(v & 0xFF));
        // The bits that padding leaves over must be zero: one spelling per stream.
        if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return false;
    }
    return true;
}

DayDetail EncodeDayDetail(const std::vector<const std::vector<DaySample>*>& sections) {
    DayDetail detail;
    detail.sections.resize(sections.size());
    // Each section in time order; rows of one time keep their file order.
    std::vector<std::vector<DaySample>> sorted(sections.size());
    std::vector<int32_t> timeline;
    std::vector<int32_t> times;
    for (size_t s = 0; s < sections.size(); ++s) {
        sorted[s] = *sections[s];
        const auto by_time = [](const DaySample& a, const DaySample& b) { return a.ms_of_day < b.ms_of_day; };
        if (!std::is_sorted(sorted[s].begin(), sorted[s].end(), by_time)) {
            std::stable_sort(sorted[s].begin(), sorted[s].end(), by_time);
        }
        times.clear();
        for (const DaySample& sample : sorted[s]) times.push_back(sample.ms_of_day);
        MergeTimes(timeline, times);
    }
    if (timeline.empty()) return detail;
    detail.timeline = ToBase64(EncodeTimeline(timeline));

    std::string raw;
    for (size_t s = 0; s < sections.size(); ++s) {
        if (sorted[s].empty()) continue;
        raw.clear();
        raw.reserve(timeline.size() + 16);
        raw.push_back(static_cast<char>(kDetailFormat));
        PutVarint(raw, timeline.size());
        size_t next = 0;
        for (const int32_t time : timeline) {
            if (next < sorted[s].size() && sorted[s][next].ms_of_day == time) {
                const int32_t rtt = sorted[s][next++].rtt_ms;
                PutVarint(raw, rtt < 0 ? 1 : static_cast<uint64_t>(rtt) + 2);
            } else {
                PutVarint(raw, 0);
            }
        }
        detail.sections[s] = ToBase64(Deflate(raw, Z_RLE));
    }
    return detail;
}

bool DecodeDayDetail(std::string_view timeline_text, std::string_view section_text, std::vector<DaySample>& out) {
    out.clear();
    std::string packed;
    std::vector<int32_t> timeline;
    if (!FromBase64(timeline_text, packed) || !DecodeTimeline(packed, timeline)) return false;
    std::string raw;
    if (!FromBase64(section_text, packed) || !Inflate(packed, raw)) return false;
    std::string_view in = raw;
    uint64_t count = 0;
    if (in.empty() || static_cast<uint8_t>(in.front()) != kDetailFormat) return false;
    in.remove_prefix(1);
    if (!GetVarint(in, count) || count != timeline.size()) return false;
    for (const int32_t time : timeline) {
        uint64_t code = 0;
        if (!GetVarint(in, code) || code > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
        if (code > 0) out.push_back(DaySample{time, code == 1 ? -1 : static_cast<int32_t>(code - 2)});
    }
    return in.empty();
}

}  // namespace morvane
