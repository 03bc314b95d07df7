// The encoded-picture record and the image-edit record with their JSON forms.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/models/image_edit_module/edit_and_filter_model.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using Json = nlohmann::ordered_json;
using test::await;

// Encodes a uniform single-channel picture as a real PNG, so the record holds bytes that a decoder
// accepts and its width and height agree with them. Pictures of different sizes let a test tell by
// width which one it got back.
NpFileImage pngOf(int w, int h, int value) {
    cv::Mat m(h, w, CV_8UC1, cv::Scalar(value));
    std::vector<uchar> buf;
    cv::imencode(".png", m, buf);
    // The QByteArray constructor with a length copies the bytes, so the record does not depend on
    // buf after the return.
    return NpFileImage{QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size())), w, h,
                       NpFileImageType::png};
}

TEST(NpFileImageJson, WritesTextsInKeyOrder) {
    const NpFileImage image{QByteArray("\x01\x02\x03", 3), 300, 200, NpFileImageType::jpeg};
    // The bytes 01 02 03 regroup into the six-bit values 0, 16, 8 and 3, which base64 writes as
    // AQID. Sizes are written as texts, not as JSON numbers.
    EXPECT_EQ(NpFileImageJson::json(image).dump(),
              R"({"imageData":"AQID","height":"200","width":"300","type":"jpeg"})");
    EXPECT_EQ(NpFileImageJson::fromJson(NpFileImageJson::json(image)), image);
    EXPECT_EQ(NpFileImageTypeExt::toString(NpFileImageType::bmp), "NpFileImageType.bmp");
    // At 12 dots per millimetre, 600 dots make 50 mm and 240 dots make 20 mm.
    EXPECT_EQ(NpFileImageArg::dot12ToSizeMm(NpFileImage{{}, 600, 240, NpFileImageType::png}), QSizeF(50, 20));
}

TEST(NpFileImageJson, EveryKeyIsRequiredAndStrict) {
    // Each text departs from a valid record in one point, so a text that is accepted shows which
    // rule was lost. The second gives the width as a JSON number, and "PNG" shows that type names
    // are case-sensitive.
    const char* bad[] = {
        R"({"height":"2","width":"3","type":"png"})",
        R"({"imageData":"AQID","height":"2","width":3,"type":"png"})",
        R"({"imageData":"AQID","height":"2","width":"3.5","type":"png"})",
        R"({"imageData":"AQID","height":"2","width":"3","type":"PNG"})",
        R"({"imageData":"AQID","height":"2","width":"3"})",
        R"({"imageData":"not base64!","height":"2","width":"3","type":"png"})",
        R"({"imageData":"AQID","height":"","width":"3","type":"png"})",
        R"("text")",
    };
    for (const char* text : bad) {
        // The texts must stay well-formed JSON, because an exception from the parser would satisfy
        // this check too.
        EXPECT_ANY_THROW(NpFileImageJson::fromJson(Json::parse(text))) << text;
    }
}

TEST(EditAndFilterModelJson, WritesNullsAndReadsBothPicturesFromOriImage) {
    EditAndFilterModel model{pngOf(2, 2, 0), pngOf(3, 3, 9), std::nullopt, nullptr};
    const Json j = EditAndFilterModelJson::json(model);
    // ordered_json keeps insertion order, so the first key is the first one written.
    EXPECT_EQ(j.begin().key(), "ditherAlg");
    EXPECT_TRUE(j["ditherAlg"].is_null());
    EXPECT_TRUE(j["afterDitherImage"].is_null());
    EXPECT_EQ(j["oriImage"]["width"], "3");  // the edited picture is the one stored

    const EditAndFilterModel back = EditAndFilterModelJson::fromJson(j);
    // The JSON holds a single picture, so the 2 x 2 original is not restored: both fields come
    // back as the 3 x 3 edited one.
    EXPECT_EQ(back.oriImageModel, model.editedImageModel);
    EXPECT_EQ(back.editedImageModel, model.editedImageModel);
    EXPECT_FALSE(back.afterDitherImageModel);
    EXPECT_FALSE(back.ditherAlg);
}

TEST(EditAndFilterModelJson, DamagedPreviewIsDroppedButDamagedPictureOrAlgorithmFails) {
    Json j = EditAndFilterModelJson::json(EditAndFilterModel{pngOf(2, 2, 0), pngOf(2, 2, 0), pngOf(1, 1, 0), nullptr});
    j["ditherAlg"] = Json::parse(R"({"type":0,"config":{"threshold":100}})");
    // This undamaged reading is the baseline: a preview or algorithm missing further down is then
    // due to the damage done there.
    EditAndFilterModel read = EditAndFilterModelJson::fromJson(j);
    ASSERT_TRUE(read.afterDitherImageModel);
    ASSERT_TRUE(read.ditherAlg);
    EXPECT_EQ(DitherAlgTypeExt::toModelJson(*read.ditherAlg).dump(), R"({"type":0,"config":{"threshold":100}})");

    for (const Json& preview : {Json("text"), Json::parse(R"({"imageData":"###"})"), Json(nullptr)}) {
        // Damage goes into a fresh copy, so one bad preview cannot influence the next round.
        Json k = j;
        k["afterDitherImage"] = preview;
        EXPECT_FALSE(EditAndFilterModelJson::fromJson(k).afterDitherImageModel) << preview.dump();
    }
    Json noType = j;
    noType["oriImage"].erase("type");
    EXPECT_ANY_THROW(EditAndFilterModelJson::fromJson(noType));
    Json noOri = j;
    noOri.erase("oriImage");
    EXPECT_ANY_THROW(EditAndFilterModelJson::fromJson(noOri));
    Json badAlg = j;
    badAlg["ditherAlg"] = Json::parse(R"({"type":1,"config":{}})");
    EXPECT_ANY_THROW(EditAndFilterModelJson::fromJson(badAlg));
    badAlg["ditherAlg"] = 5;
    EXPECT_ANY_THROW(EditAndFilterModelJson::fromJson(badAlg));
}

TEST(EditAndFilterModel, CopyWithRules) {
    auto alg = std::make_shared<const AdaptiveIntegralDither>(20, 0.5);
    const EditAndFilterModel model{pngOf(2, 2, 0), pngOf(3, 3, 0), pngOf(1, 1, 0), alg};
    const EditAndFilterModel same = model.copyWith();
    EXPECT_EQ(same, model);
    EXPECT_TRUE(same.afterDitherImageModel);
    // The copy has its own algorithm object and still compares equal, so equality cannot rest on
    // the algorithm's address.
    EXPECT_NE(same.ditherAlg.get(), model.ditherAlg.get());
    EXPECT_FALSE(model.copyWith(std::nullopt, true).afterDitherImageModel);
    const StandardDither standard(5);
    const EditAndFilterModel other = model.copyWith(pngOf(4, 4, 0), false, &standard);
    EXPECT_EQ(other.afterDitherImageModel->width, 4);
    EXPECT_EQ(DitherAlgTypeExt::ditherType(*other.ditherAlg), DitherTypes::standard);
    EXPECT_NE(other, model);
    const EditAndFilterModel none{pngOf(2, 2, 0), pngOf(2, 2, 0), std::nullopt, nullptr};
    // A model without an algorithm must be copied without following the null pointer.
    EXPECT_FALSE(none.copyWith().ditherAlg);
}

TEST(EditAndFilterModel, RedithersTheEditedPicture) {
    const NpFileImage edited = pngOf(24, 12, 200);
    auto alg = std::make_shared<const FloydSteinbergDither>();
    // The target size is in millimetres: 2 x 1 mm at 12 dots per millimetre gives the 24 x 12
    // preview checked below.
    const EditAndFilterModel model = await(EditAndFilterModel::fastModel(edited, alg, pngOf(5, 5, 0), QSizeF(2, 1)));
    ASSERT_TRUE(model.afterDitherImageModel);
    EXPECT_EQ(model.afterDitherImageModel->width, 24);
    EXPECT_EQ(model.afterDitherImageModel->height, 12);
    // Here the caller's algorithm object itself is kept, unlike in copyWith, which makes another.
    EXPECT_EQ(model.ditherAlg.get(), alg.get());
    EXPECT_EQ(model.oriImageModel.width, 5);

    const EditAndFilterModel wider = await(EditAndFilterModelArg::copyWithToResetDither(model, QSizeF(3, 1)));
    EXPECT_EQ(wider.afterDitherImageModel->width, 36);
    const EditAndFilterModel other =
        await(EditAndFilterModelArg::resetDitherArgToModel(model, QSizeF(1, 1), std::make_shared<StandardDither>()));
    EXPECT_EQ(DitherAlgTypeExt::ditherType(*other.ditherAlg), DitherTypes::standard);
    EXPECT_EQ(other.afterDitherImageModel->width, 12);

    // Without an algorithm there is nothing to dither with, so the model comes back as it was, its
    // old 1 x 1 preview included.
    const EditAndFilterModel bare{pngOf(2, 2, 0), pngOf(2, 2, 0), pngOf(1, 1, 0), nullptr};
    EXPECT_EQ(await(EditAndFilterModelArg::resetDitherArgToModel(bare, QSizeF(1, 1))), bare);
    // These bytes cannot be decoded as a picture, and the failure of the asynchronous work has to
    // reach the caller as an exception through await.
    const EditAndFilterModel broken{pngOf(2, 2, 0), NpFileImage{QByteArray("junk"), 1, 1, NpFileImageType::png},
                                    std::nullopt, alg};
    EXPECT_ANY_THROW(await(EditAndFilterModelArg::copyWithToResetDither(broken, QSizeF(1, 1))));
}

}  // namespace
}  // namespace qp
