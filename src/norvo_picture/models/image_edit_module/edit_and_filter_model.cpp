/*
 * Builds, copies, compares and stores image-edit records and makes their dithered previews. A
 * dither run takes the edited picture and a private copy of the algorithm, and its result goes
 * into a new record. The re-dither functions build that record through copyWith. The JSON form
 * carries one picture besides the preview, so reading it fills both picture fields from the same
 * data.
 */
#include "norvo_picture/models/image_edit_module/edit_and_filter_model.h"

#include "norvo_picture/dithers/dither_serializable_util.h"

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

Json storedFormOrNull(const std::shared_ptr<const DitherAlg>& alg) {
    return alg ? DitherAlgTypeExt::toModelJson(*alg) : Json(nullptr);
}

std::shared_ptr<const DitherAlg> deepCopy(const DitherAlg* alg) {
    if (!alg) {
        return nullptr;
    }
    return std::shared_ptr<const DitherAlg>(DitherAlgAlg::copyWith(*alg));
}

}  // namespace

EditAndFilterModel EditAndFilterModel::copyWith(std::optional<NpFileImage> afterDither, bool allowNullCopy,
                                                const DitherAlg* alg) const {
    EditAndFilterModel copy;
    copy.oriImageModel = oriImageModel;
    copy.editedImageModel = editedImageModel;
    // With no preview given and allowNullCopy true, neither branch runs and the copy has no
    // preview; a given preview is stored whatever the flag says.
    if (afterDither) {
        copy.afterDitherImageModel = std::move(afterDither);
    } else if (!allowNullCopy) {
        copy.afterDitherImageModel = afterDitherImageModel;
    }
    // A null alg means keep the record's own, so this call cannot remove an algorithm.
    copy.ditherAlg = deepCopy(alg ? alg : ditherAlg.get());
    return copy;
}

// Stored forms are compared rather than pointers, so separate algorithm objects can still be
// equal; they are built only once all three pictures match.
bool EditAndFilterModel::operator==(const EditAndFilterModel& other) const {
    return oriImageModel == other.oriImageModel && editedImageModel == other.editedImageModel &&
           afterDitherImageModel == other.afterDitherImageModel &&
           storedFormOrNull(ditherAlg) == storedFormOrNull(other.ditherAlg);
}

// Gives picture sizes and byte counts instead of the bytes; an absent preview or algorithm leaves
// its label with nothing after it.
QString EditAndFilterModel::toString() const {
    auto describe = [](const NpFileImage& image) {
        return QStringLiteral("%1 x %2, %3 bytes").arg(image.width).arg(image.height).arg(image.fileBytes.size());
    };
    QString text = QStringLiteral("EditAndFilterModel{\n  oriImageModel: ") + describe(oriImageModel) +
                   QStringLiteral(",\n  editedImageModel: ") + describe(editedImageModel) +
                   QStringLiteral(",\n  afterDitherImageModel: ") +
                   (afterDitherImageModel ? describe(*afterDitherImageModel) : QString()) +
                   QStringLiteral(",\n  ditherAlg: ");
    if (ditherAlg) {
        QStringList params;
        for (const auto& p : ditherAlg->getAlgParams()) {
            params << p.toString();
        }
        text += QStringLiteral("[") + params.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    return text + QStringLiteral("\n}");
}

// ditherAlg must not be null here. The pictures are moved into the record only after the await, so
// the bytes handed to the dither stay in place while it runs.
QCoro::Task<EditAndFilterModel> EditAndFilterModel::fastModel(NpFileImage editedImage,
                                                              std::shared_ptr<const DitherAlg> ditherAlg,
                                                              NpFileImage oriImage, QSizeF sizeMm) {
    // Line-art filters note the paper size in themselves while running, so the run uses a private copy.
    auto runner = DitherAlgAlg::copyWith(*ditherAlg);
    auto task1 = DitherAlgAlg::ditherToNpFileImage(*runner, editedImage.fileBytes, sizeMm);
    NpFileImage preview = co_await std::move(task1);
    EditAndFilterModel model;
    model.oriImageModel = std::move(oriImage);
    model.editedImageModel = std::move(editedImage);
    model.afterDitherImageModel = std::move(preview);
    model.ditherAlg = std::move(ditherAlg);
    co_return model;
}

namespace EditAndFilterModelJson {

Json json(const EditAndFilterModel& model) {
    Json j;
    j["ditherAlg"] = storedFormOrNull(model.ditherAlg);
    // The picture as first chosen is not written, so a record whose two pictures differ reads back
    // unequal to itself, with the edited picture in both fields.
    j["oriImage"] = NpFileImageJson::json(model.editedImageModel);
    j["afterDitherImage"] =
        model.afterDitherImageModel ? NpFileImageJson::json(*model.afterDitherImageModel) : Json(nullptr);
    return j;
}

EditAndFilterModel fromJson(const Json& map) {
    if (!map.is_object()) {
        throw ImageRecordFormatError("image-edit record must be a JSON object");
    }
    auto ori = map.find("oriImage");
    if (ori == map.end() || !ori->is_object()) {
        throw ImageRecordFormatError("image-edit record key \"oriImage\" must be an object");
    }
    NpFileImage image = NpFileImageJson::fromJson(*ori);
    std::optional<NpFileImage> preview;
    // A null or other non-object value counts as no preview, without an error.
    if (auto after = map.find("afterDitherImage"); after != map.end() && after->is_object()) {
        try {
            preview = NpFileImageJson::fromJson(*after);
        } catch (const std::exception&) {
            preview.reset();  // a damaged preview is dropped; it is made again from the picture
        }
    }
    std::shared_ptr<const DitherAlg> alg;
    // A missing key or null means no algorithm; any other non-object, or a failure inside
    // fromModelJson, ends the whole read.
    if (auto d = map.find("ditherAlg"); d != map.end() && !d->is_null()) {
        if (!d->is_object()) {
            throw ImageRecordFormatError("image-edit record key \"ditherAlg\" must be an object");
        }
        alg = std::shared_ptr<const DitherAlg>(DitherSerializableUtil::fromModelJson(*d));
    }
    EditAndFilterModel model;
    model.oriImageModel = image;
    model.editedImageModel = image;
    model.afterDitherImageModel = std::move(preview);
    model.ditherAlg = std::move(alg);
    return model;
}

}  // namespace EditAndFilterModelJson

namespace EditAndFilterModelArg {

QCoro::Task<EditAndFilterModel> copyWithToResetDither(EditAndFilterModel model, QSizeF paperSize) {
    if (!model.ditherAlg) {
        // Without an algorithm the old preview is carried over.
        co_return model.copyWith();
    }
    auto runner = DitherAlgAlg::copyWith(*model.ditherAlg);
    auto task2 = DitherAlgAlg::ditherToNpFileImage(*runner, model.editedImageModel.fileBytes, paperSize);
    NpFileImage preview = co_await std::move(task2);
    co_return model.copyWith(std::move(preview));
}

QCoro::Task<EditAndFilterModel> resetDitherArgToModel(EditAndFilterModel model, QSizeF sizeMm,
                                                      std::shared_ptr<const DitherAlg> ditherAlg) {
    // Settles which algorithm applies before dithering: the given one, else the record's own. The
    // run below works on a further copy, so what a filter notes in itself while running does not
    // reach the returned record.
    EditAndFilterModel copy = model.copyWith(std::nullopt, false, ditherAlg.get());
    if (!copy.ditherAlg) {
        co_return model;
    }
    auto runner = DitherAlgAlg::copyWith(*copy.ditherAlg);
    auto task3 = DitherAlgAlg::ditherToNpFileImage(*runner, model.editedImageModel.fileBytes, sizeMm);
    NpFileImage preview = co_await std::move(task3);
    co_return copy.copyWith(std::move(preview));
}

}  // namespace EditAndFilterModelArg

}  // namespace qp
