// The image-edit record of a picture: the picture as chosen, as edited, its dithered preview and the
// algorithm that made the preview.
#pragma once

#include <qcoro/qcorotask.h>

#include <QSizeF>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "norvo_picture/dithers/dither_alg.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

// An immutable value. The algorithm is shared read-only between equal copies of one record; every
// copyWith holds its own deep copy (made through the stored form). Equality compares the three
// pictures and the algorithm's stored form.
struct EditAndFilterModel {
    NpFileImage oriImageModel;                         // the picture as the user chose it
    NpFileImage editedImageModel;                      // the picture after crop and adjust; the one dithered
    std::optional<NpFileImage> afterDitherImageModel;  // the dithered preview (PNG)
    std::shared_ptr<const DitherAlg> ditherAlg;        // may be absent

    // A new record with the same pictures. The preview: the given one, else the old one unless
    // allowNullAfterDitherImageModelCopy. The algorithm: a deep copy of the given one, else of the old one.
    EditAndFilterModel copyWith(std::optional<NpFileImage> afterDitherImageModel = std::nullopt,
                                bool allowNullAfterDitherImageModelCopy = false,
                                const DitherAlg* ditherAlg = nullptr) const;

    // Dithers `editedImage` for `sizeMm` at 12 dots per millimetre and returns a record holding the given
    // algorithm object itself.
    static QCoro::Task<EditAndFilterModel> fastModel(NpFileImage editedImage,
                                                     std::shared_ptr<const DitherAlg> ditherAlg, NpFileImage oriImage,
                                                     QSizeF sizeMm);

    QString toString() const;

    bool operator==(const EditAndFilterModel& other) const;
};

namespace EditAndFilterModelJson {
// {"ditherAlg": stored form or null, "oriImage": the edited picture, "afterDitherImage": preview or null}.
nlohmann::ordered_json json(const EditAndFilterModel& model);
// "oriImage" required (it becomes both pictures); a damaged or absent "afterDitherImage" is dropped;
// "ditherAlg" null or a stored form whose failures fail the read.
EditAndFilterModel fromJson(const nlohmann::ordered_json& map);
}  // namespace EditAndFilterModelJson

namespace EditAndFilterModelArg {
// Re-dithers the edited picture with the record's own algorithm (when it has one) into a new preview.
QCoro::Task<EditAndFilterModel> copyWithToResetDither(EditAndFilterModel model, QSizeF paperSize);
// Re-dithers with the given algorithm (copied) or the record's own; without any the record is returned.
QCoro::Task<EditAndFilterModel> resetDitherArgToModel(EditAndFilterModel model, QSizeF sizeMm,
                                                      std::shared_ptr<const DitherAlg> ditherAlg = nullptr);
}  // namespace EditAndFilterModelArg

}  // namespace qp
