// Groups the findings of one check after downs into one notice.
#include "notice/route_notice.h"

#include <string>
#include <utility>

namespace morvane {

AlertNotice BuildRouteNotice(const std::vector<DownTraceFinding>& findings, Language language) {
    // Places in the order they first come, each with its labels.
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> places;
    for (const DownTraceFinding& finding : findings) {
        auto it = places.begin();
        while (it != places.end() && it->first != finding.detail) ++it;
        if (it == places.end()) it = places.insert(places.end(), {finding.detail, {}});
        it->second.push_back(CutWithEllipsis(finding.label, kNoticeLabelMaxUnits));
    }
    AlertNotice notice;
    notice.title = Text(language, TextId::kRouteNoticeTitle);
    notice.any_down = true;
    for (const auto& [detail, labels] : places) {
        if (!notice.text.empty()) notice.text += u'\n';
        notice.text += FormatText(language, TextId::kRouteNoticeLine, {LabelList(labels, language), detail});
    }
    notice.text = CutWithEllipsis(std::move(notice.text), kNoticeTextMaxUnits);
    return notice;
}

}  // namespace morvane
