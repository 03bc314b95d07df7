// Canvas geometry and background: sameness, realness, the write-only JSON and what the layer shows.
#include "fluxon_component/models/canvas_geometry.h"

#include <gtest/gtest.h>

#include "fluxon_component/values/json_read.h"

namespace qp {
namespace {

// The type comes first here, unlike in the aggregate's own order (colour, type, image, bytes), so
// a case can name just the parts it needs. Parts left out stay std::nullopt, which the cases below
// treat differently from an empty value only where they say so.
CanvasBackground background(BackgroundType type, std::optional<QString> colour = std::nullopt,
                            std::optional<ImageUrlModel> image = std::nullopt,
                            std::optional<QByteArray> bytes = std::nullopt) {
    return CanvasBackground{colour, type, image, bytes};
}

TEST(CanvasGeometry, SamenessIgnoresBackgroundAndTurns) {
    CanvasGeometry a = CanvasGeometry::rectangle({40, 30});
    // b differs from a in its background alone, so isSame holds while the full comparison tells
    // the two apart.
    CanvasGeometry b = a.copy(background(BackgroundType::color, "FF00FF00"));
    EXPECT_TRUE(a.isSame(b));
    EXPECT_NE(a, b);
    CanvasGeometry circle = a;
    circle.shapeType = CanvasShape::circle;
    EXPECT_FALSE(a.isSame(circle));
    EXPECT_TRUE(circle.isCircle() && a.isRectangle());
    // b is in the list and is not equal to a, so the match has to go through isSame and not
    // through ==. The second list holds a shape of another type and gives no match.
    EXPECT_TRUE(CanvasGeometryListExt::containsGeometry({circle, b}, a));
    EXPECT_FALSE(CanvasGeometryListExt::containsGeometry({circle}, a));
    // copy keeps the background when none is given and always resets the turns.
    CanvasGeometry turned = b;
    // The turns are changed on a geometry that already has a background, so one copy() shows both
    // rules: the background stays, while left goes back to top.
    turned.quarterTurns = CanvasQuarterTurns::left;
    EXPECT_EQ(turned.copy().background, b.background);
    EXPECT_EQ(turned.copy().quarterTurns, CanvasQuarterTurns::top);
}

// The turns are set to right and the text still says 0, so the stored form does not carry the
// rotation. Whole sizes are written as 40.0, and an absent colour is written as null instead of
// being left out.
TEST(CanvasGeometry, JsonIsWrittenWithQuarterTurnsZero) {
    CanvasGeometry g = CanvasGeometry::rectangle({40, 30});
    g.quarterTurns = CanvasQuarterTurns::right;
    // The length is given because the data are raw bytes and not text. Four bytes make one full
    // Base64 group and one group with a single byte, hence the two padding signs in "iVBORw==".
    g.background = background(BackgroundType::bytes, std::nullopt,
                              ImageUrlModel{10, 20, "https://x/bg.png", ImageUrlFormat::svg}, QByteArray("\x89PNG", 4));
    EXPECT_EQ(
        g.toJson().dump(),
        R"({"width":40.0,"height":30.0,"shapeType":2,"quarterTurns":0,"background":{"colorHex":null,"type":-1,)"
        R"("imageUrlModel":{"width":10.0,"height":20.0,"imagePath":"https://x/bg.png","format":1},"bytes":"iVBORw=="}})");
    EXPECT_EQ(CanvasGeometry::rectangle({1, 2}).toJson()["background"], nullptr);
}

// What makes a background real depends on its type. A colour needs readable hex text, with or
// without the number sign, so the five digits of "12345" fail. Bytes need at least one byte, so
// empty and absent both fail. An image needs its model, and a colour set beside it does not help.
TEST(CanvasBackground, RealnessByType) {
    struct Case {
        CanvasBackground bg;
        bool real;
    };
    const Case cases[] = {
        {background(BackgroundType::color, "FF00FF00"), true},
        {background(BackgroundType::color, "#00ff00"), true},
        {background(BackgroundType::color, "12345"), false},
        {background(BackgroundType::color), false},
        {background(BackgroundType::bytes, std::nullopt, std::nullopt, QByteArray()), false},
        {background(BackgroundType::bytes, std::nullopt, std::nullopt, QByteArray("x")), true},
        {background(BackgroundType::bytes), false},
        {background(BackgroundType::image, std::nullopt, ImageUrlModel{}), true},
        {background(BackgroundType::image, "FF000000"), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index is the only label a failing case has, so a new case is best added at the end.
        EXPECT_EQ(cases[i].bg.isRealBg(), cases[i].real) << "case " << i;
    }
    // Equality leaves the bytes out: "a" and "b" still give equal backgrounds. Code that must
    // notice changed bytes cannot rely on == for that.
    EXPECT_EQ(background(BackgroundType::color, "FF00FF00", std::nullopt, QByteArray("a")),
              background(BackgroundType::color, "FF00FF00", std::nullopt, QByteArray("b")));
}

TEST(CanvasBackground, WhatTheLayerShows) {
    using Child = CanvasBackgroundPlan::Child;
    CanvasGeometry g = CanvasGeometry::rectangle({40, 30});
    // The lambda captures g by reference and replaces its background on every call, so no call
    // sees what an earlier one set. The size of 40 by 30 stays the same throughout.
    auto plan = [&](std::optional<CanvasBackground> bg) {
        g.background = bg;
        return CanvasBackgroundPlan::of(g);
    };
    EXPECT_EQ(plan(std::nullopt).color, QColor(Qt::white));
    EXPECT_EQ(plan(std::nullopt).child, Child::none);
    // Colour text that cannot be read ends in the same white as no background at all.
    EXPECT_EQ(plan(background(BackgroundType::color, "12345")).color, QColor(Qt::white));
    // The text is alpha, red, green, blue: FF is the alpha, then 00, FF, 00 give pure green.
    EXPECT_EQ(plan(background(BackgroundType::color, "FF00FF00")).color, QColor(0, 255, 0));
    EXPECT_EQ(plan(background(BackgroundType::bytes, std::nullopt, std::nullopt, QByteArray())).child, Child::none);
    const ImageUrlModel url{1, 1, "https://x/bg.png", ImageUrlFormat::png};
    // This background has both an address and bytes, and the bytes win. The next plan drops the
    // bytes, and only then is the address used.
    const auto withBytes = plan(background(BackgroundType::image, std::nullopt, url, QByteArray("png")));
    EXPECT_EQ(withBytes.child, Child::bytes);
    EXPECT_EQ(withBytes.bytes, QByteArray("png"));
    const auto byUrl = plan(background(BackgroundType::image, std::nullopt, url));
    EXPECT_EQ(byUrl.child, Child::url);
    EXPECT_EQ(byUrl.url, "https://x/bg.png");
    // The size comes from the geometry, 40 by 30, and not from the 1 by 1 stored in the image
    // model.
    EXPECT_EQ(byUrl.size, QSizeF(40, 30));
}

TEST(CanvasBackground, OnlyHttpAndHttpsAreFetched) {
    for (const char* ok : {"https://example.com/a.png", "http://example.com/a.png", "HTTPS://example.com/a"}) {
        EXPECT_TRUE(isFetchableImageUrl(ok)) << ok;
    }
    for (const char* bad : {"file:///etc/passwd", "/home/u/a.png", "ftp://example.com/a.png",
                            "data:image/png;base64,AA", "https://", "", "qrc:/a.png", "javascript:alert(1)"}) {
        EXPECT_FALSE(isFetchableImageUrl(bad)) << bad;
    }
}

TEST(ImageUrlModel, ReadAndFailures) {
    const ImageUrlModel empty = ImageUrlModel::fromJson(ojson::object());
    // Missing keys are no error: sizes become 0, the path becomes empty and the format becomes
    // png.
    EXPECT_EQ(empty, (ImageUrlModel{0, 0, "", ImageUrlFormat::png}));
    EXPECT_EQ(ImageUrlModel::fromJson({{"format", 1}}).format, ImageUrlFormat::svg);
    // A number that is no known format falls back to png instead of raising.
    EXPECT_EQ(ImageUrlModel::fromJson({{"format", 2}}).format, ImageUrlFormat::png);
    const ImageUrlModel m{10, 20.5, "https://x/a.svg", ImageUrlFormat::svg};
    EXPECT_EQ(m.toJson().dump(), R"({"width":10.0,"height":20.5,"imagePath":"https://x/a.svg","format":1})");
    EXPECT_EQ(ImageUrlModel::fromJson(m.toJson()), m);
    // A key that is present with the wrong type raises, unlike a missing one. A number inside
    // quotes is not converted either.
    for (const char* bad : {R"({"width":"1"})", R"({"height":[]})", R"({"imagePath":3})"}) {
        EXPECT_THROW(ImageUrlModel::fromJson(ojson::parse(bad)), JsonTypeError) << bad;
    }
}

}  // namespace
}  // namespace qp
