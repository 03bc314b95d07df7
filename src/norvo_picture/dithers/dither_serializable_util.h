// The stored form {"type", "config"} of an algorithm, reading it back, deep copies and previews.
#pragma once

#include <memory>

#include "norvo_picture/dithers/dither_alg.h"
#include "norvo_picture/dithers/dither_types.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

namespace DitherAlgTypeExt {
// The catalogue value of the algorithm's exact class; any other class fails with
// "unknown dither type: " + the class name.
DitherTypes ditherType(const DitherAlg& alg);
// The class name of the algorithm, for example "AdaptiveIntegralDither".
QString key(const DitherAlg& alg);
// {"type": value, "config": toJson()}.
nlohmann::ordered_json toModelJson(const DitherAlg& alg);
}  // namespace DitherAlgTypeExt

namespace DitherSerializableUtil {
// A new algorithm from a stored form; fails for an unknown type, a "type" that is not an integer,
// a "config" that is not an object, and any key the class's reader refuses.
std::unique_ptr<DitherAlg> fromModelJson(const nlohmann::ordered_json& map);
// A new algorithm of the type with its default parameters.
std::unique_ptr<DitherAlg> create(DitherTypes type);
}  // namespace DitherSerializableUtil

namespace DitherAlgAlg {
// An independent deep copy through the stored form.
std::unique_ptr<DitherAlg> copyWith(const DitherAlg& alg);
// The picture dithered for `paperSize` millimetres at 12 dots per millimetre, as a PNG preview.
// The algorithm must outlive the task.
QCoro::Task<NpFileImage> ditherToNpFileImage(DitherAlg& alg, QByteArray imageBytes, QSizeF paperSize);
// Whether two algorithms would give the same result as far as their parameter faces tell: the same
// exact class, the same parameter keys in the same order and exactly equal current values (a NaN
// never equals). Stored titles, palettes and other values outside getAlgParams do not count.
bool isSameAs(const DitherAlg& a, const DitherAlg& b);
}  // namespace DitherAlgAlg

}  // namespace qp
