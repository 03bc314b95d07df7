/*
 * Compares two sets of dither settings at two strengths: isSameAs asks the algorithms whether
 * their parameters match, while operator== compares their complete JSON stored forms.
 */
#include "norvo_picture/models/image_edit_module/dither_base_settings.h"

#include "norvo_picture/dithers/dither_serializable_util.h"

namespace qp {

namespace {
bool sameAlg(const std::shared_ptr<const DitherAlg>& a, const std::shared_ptr<const DitherAlg>& b) {
    // Two absent algorithms match, one absent and one present do not; past this line both can be
    // dereferenced.
    if (!a || !b) return !a && !b;
    return DitherAlgAlg::isSameAs(*a, *b);
}
nlohmann::ordered_json storedForm(const std::shared_ptr<const DitherAlg>& alg) {
    return alg ? DitherAlgTypeExt::toModelJson(*alg) : nlohmann::ordered_json(nullptr);
}
}  // namespace

bool DitherBaseSettings::isSameAs(const DitherBaseSettings& other) const {
    return sameAlg(ditherAlg, other.ditherAlg) && dotsPerMM == other.dotsPerMM && geometry.isSame(other.geometry);
}

bool DitherBaseSettings::operator==(const DitherBaseSettings& other) const {
    return storedForm(ditherAlg) == storedForm(other.ditherAlg) && dotsPerMM == other.dotsPerMM &&
           geometry == other.geometry;
}

}  // namespace qp
