/*
 * Checks the small value types of the component: which dropped files match which kind, how an
 * image is fitted into an area, how rotations are stored as numbers, and how enum tables map codes
 * and names. The table-driven tests keep their cases in a local array and loop over it, so a new
 * case is one more row. The last tests cover value classes compared by class and number, and a
 * field update that can keep, set or clear an optional field. No state is shared between the
 * tests.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <unordered_set>

#include "fluxon_component/drop/drop_item.h"
#include "fluxon_component/enums/image_box_fit.h"
#include "fluxon_component/enums/kw_enum_base_type.h"
#include "fluxon_component/enums/real_paper_type.h"
#include "fluxon_component/enums/rotate_options.h"
#include "fluxon_component/values/kw_field_update.h"

namespace qp {
namespace {

// Only the end of the path counts, after lower-casing. "a.PDF.txt" is therefore no PDF, and
// "a.apng" matches because its last three letters are png. The two image kinds differ: webp and
// svg match on the PC and not on the phone.
TEST(DropItemTypeTest, MatchesPathIsALowerCasedSuffixTest) {
    struct Case {
        DropItemType type;
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {DropItemType::imagePc, "PHOTO.JPG", true},
        {DropItemType::imagePc, "/home/u/a.svg", true},
        {DropItemType::imagePc, "a.pdf", false},
        {DropItemType::imagePc, "scan.TIF", true},
        {DropItemType::imagePc, "anim.webp", true},
        {DropItemType::pdf, "a.PDF.txt", false},
        {DropItemType::pdf, "/x/Report.PDF", true},
        {DropItemType::pdf, "", false},
        {DropItemType::svg, "xsvg", true},  // no point needed
        {DropItemType::svg, "a.svgz", false},
        {DropItemType::imagePhone, "a.apng", true},  // ends with png
        {DropItemType::imagePc, "a.apng", true},
        {DropItemType::imagePhone, "a.webp", false},
        {DropItemType::imagePhone, "IMG_0001.HEIC", true},
        {DropItemType::imagePhone, "a.svg", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchesPath(c.type, QString::fromUtf8(c.path)), c.expected)
            << toString(c.type).toStdString() << " " << c.path;
    }
}

TEST(DropItemTypeTest, ExtensionListsAndTextForms) {
    // The phone list must be the start of the PC list, in the same order. An extension added to
    // the phone list has to go into the PC list at the same index, and the count here has to
    // change with it.
    EXPECT_EQ(kPcImageTypes.size(), 12u);
    for (size_t i = 0; i < kPhoneImageTypes.size(); ++i) {
        EXPECT_EQ(kPcImageTypes[i], kPhoneImageTypes[i]);
    }
    // The text form is the enum's name, a point and the value's name.
    EXPECT_EQ(toString(DropItemType::pdf), "DropItemType.pdf");
    EXPECT_EQ(toString(DropItemType::imagePc), "DropItemType.imagePc");
    EXPECT_EQ(toString(ImageBoxFit::containTopLeft), "ImageBoxFit.containTopLeft");
    EXPECT_EQ(toString(RotateOptions::counterClockwise270), "RotateOptions.counterClockwise270");
    EXPECT_EQ(toString(RealPaperType::continuous), "RealPaperType.continuous");
}

TEST(DropItemExtTest, FiltersKeepDropOrder) {
    // The PDF files stand apart, and one is in upper case, so the results show both that the order
    // is kept and that the paths keep their own spelling.
    const QList<DropItem> items{{"b.PDF"}, {"a.png"}, {"notes.txt"}, {"c.pdf"}, {"d.svg"}};
    EXPECT_EQ(DropItemExt::paths(items), (QStringList{"b.PDF", "a.png", "notes.txt", "c.pdf", "d.svg"}));
    EXPECT_EQ(DropItemExt::wherePdf(items), (QList<DropItem>{{"b.PDF"}, {"c.pdf"}}));
    // An svg counts as a PC image too, so one file can pass more than one filter.
    EXPECT_EQ(DropItemExt::whereImagePc(items), (QList<DropItem>{{"a.png"}, {"d.svg"}}));
    EXPECT_TRUE(DropItemExt::whereType({}, DropItemType::pdf).isEmpty());
    EXPECT_TRUE(DropItemExt::paths({}).isEmpty());
    EXPECT_TRUE(KWPickedFileExt::isSvg("Logo.SVG"));
    EXPECT_FALSE(KWPickedFileExt::isSvg("logo.png"));
    EXPECT_TRUE(KWPickedFileExt::isPcImage("logo.Png"));
    EXPECT_FALSE(KWPickedFileExt::isPcImage("logo.pdf"));
}

// Fill takes the area as it is and ignores the proportions. The contain fits keep them and scale
// up as well as down. For 400 by 300 in 100 by 50, fitting the width gives 100 by 75, which is too
// tall, so both sides shrink by 50/75 to about 66.7 by 50. In the rows shown, containTopLeft gives
// the same sizes as containCenter.
TEST(ImageBoxFitTest, ResolveTargetSize) {
    struct Case {
        ImageBoxFit fit;
        QSizeF image;
        QSizeF area;
        QSizeF expected;
    };
    const Case cases[] = {
        {ImageBoxFit::fill, {200, 100}, {100, 100}, {100, 100}},
        {ImageBoxFit::fill, {1, 1000}, {30, 40}, {30, 40}},
        {ImageBoxFit::containCenter, {200, 100}, {100, 100}, {100, 50}},             // too wide
        {ImageBoxFit::containCenter, {50, 25}, {100, 100}, {100, 50}},               // small: scaled up
        {ImageBoxFit::containCenter, {50, 200}, {100, 100}, {25, 100}},              // too tall
        {ImageBoxFit::containCenter, {400, 300}, {100, 50}, {100.0 * 50 / 75, 50}},  // wide, still too tall
        {ImageBoxFit::containTopLeft, {50, 200}, {100, 100}, {25, 100}},
        {ImageBoxFit::containTopLeft, {50, 25}, {100, 100}, {100, 50}},
    };
    for (const Case& c : cases) {
        const QSizeF got = resolveTargetSize(c.fit, c.image, c.area);
        // The sides are compared with a tolerance because a size such as 100 * 50 / 75 has no
        // exact binary form.
        EXPECT_NEAR(got.width(), c.expected.width(), 1e-9) << toString(c.fit).toStdString();
        EXPECT_NEAR(got.height(), c.expected.height(), 1e-9) << toString(c.fit).toStdString();
    }
    EXPECT_FALSE(isContain(ImageBoxFit::fill));
    EXPECT_TRUE(isContain(ImageBoxFit::containCenter));
    EXPECT_TRUE(isContain(ImageBoxFit::containTopLeft));
}

// The two quarter turns are stored as 1 and 2, the other rotations as signed degrees and no
// rotation as 0. Files already written depend on these numbers, so a changed number would be read
// back as something else.
TEST(RotateOptionsTest, StoredNumbersRoundTrip) {
    struct Case {
        std::optional<RotateOptions> option;
        double stored;
    };
    const Case cases[] = {
        {RotateOptions::clockwise90, 1},
        {RotateOptions::counterClockwise90, 2},
        {RotateOptions::clockwise180, 180},
        {RotateOptions::counterClockwise180, -180},
        {RotateOptions::clockwise270, 270},
        {RotateOptions::counterClockwise270, -270},
        {std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RotateOptionsExt::toJson(c.option), c.stored);
        EXPECT_EQ(RotateOptionsExt::fromJson(c.stored), c.option) << c.stored;
    }
    // 90 and -90 look like valid degrees but are not stored forms, since quarter turns use 1 and
    // 2. Numbers are matched exactly and not rounded: 1.5 gives none and not clockwise90.
    for (double other : {90.0, -90.0, 3.0, 1.5, -1.0, 360.0}) {
        EXPECT_EQ(RotateOptionsExt::fromJson(other), std::nullopt) << other;
    }
    // This is checked while compiling, so toJson has to stay constexpr.
    static_assert(RotateOptionsExt::toJson(RotateOptions::counterClockwise180) == -180.0);
}

TEST(RotateOptionsTest, QuarterTurnNumbersAreDistinct) {
    const double cw = rotateDegrees(RotateOptions::clockwise90);
    const double ccw = rotateDegrees(RotateOptions::counterClockwise90);
    EXPECT_NE(cw, ccw);
    // The loop goes over the table itself, so a rotation added later is checked without changing
    // the test. The two quarter turns are skipped because each would be compared with its own
    // number.
    for (const auto& entry : kRotateOptionsTable.entries) {
        if (entry.value == RotateOptions::clockwise90 || entry.value == RotateOptions::counterClockwise90) {
            continue;
        }
        EXPECT_NE(rotateDegrees(entry.value), cw) << entry.name;
        EXPECT_NE(rotateDegrees(entry.value), ccw) << entry.name;
    }
}

TEST(EnumTableTest, CodesNamesAndFallbacks) {
    // The second argument is used only for an unknown code: 7 gives the fallback black, while 2 is
    // known and gives continuous although the fallback is gap.
    EXPECT_EQ(kRealPaperTypeTable.fromCode(7, RealPaperType::black), RealPaperType::black);
    EXPECT_EQ(kRealPaperTypeTable.fromCode(2, RealPaperType::gap), RealPaperType::continuous);
    EXPECT_EQ(kImageBoxFitTable.fromName("containCenter"), ImageBoxFit::containCenter);
    // Names must match in full. "contain" is only the start of two names and gives none.
    EXPECT_EQ(kImageBoxFitTable.fromName("contain"), std::nullopt);
    EXPECT_EQ(kDropItemTypeTable.codeOf(DropItemType::svg), 3);
    // Codes follow declaration order for the index-coded tables.
    for (size_t i = 0; i < kDropItemTypeTable.size(); ++i) {
        // Position, enum value and code must agree for this table. Reordering the enum or putting
        // a value in the middle would shift codes and fail here.
        EXPECT_EQ(static_cast<size_t>(kDropItemTypeTable.entries[i].value), i);
        EXPECT_EQ(kDropItemTypeTable.entries[i].code, int(i));
    }
}

// This class and the next have the same content on purpose, so that a comparison between them can
// differ by class alone.
class DirectionLike final : public KWEnumBaseType {
  public:
    explicit constexpr DirectionLike(int v) : KWEnumBaseType(v) {}
};
class OtherKind final : public KWEnumBaseType {
  public:
    explicit constexpr OtherKind(int v) : KWEnumBaseType(v) {}
};

TEST(KWEnumBaseTypeTest, EqualityIsPerClassAndValue) {
    const DirectionLike a(1), b(1), c(2);
    const OtherKind other(1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // Through base references both sides have the same static type, so the comparison has to look
    // at the class of the objects at run time.
    const KWEnumBaseType& baseA = a;
    const KWEnumBaseType& baseOther = other;
    EXPECT_FALSE(baseA == baseOther);  // same value, different classes
    EXPECT_EQ(a.toString(), "value:1");
    EXPECT_EQ(DirectionLike(-3).toString(), "value:-3");
    EXPECT_EQ(a.hashCode(), std::hash<int>{}(1));
    // The std set and the QSet find their hash functions in different ways, so both are tried. The
    // values a and b are equal, so three insertions leave two entries, and two insertions leave
    // one in the QSet.
    std::unordered_set<DirectionLike> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
    QSet<DirectionLike> qset{a, b};
    EXPECT_EQ(qset.size(), 1);
}

// A small model with a field that may become absent, copied the way the image models are.
struct ImageModelFixture {
    QString name;
    std::optional<QString> maskPath;

    // For the name, std::nullopt means keep, so a name cannot be removed. The mask path is
    // optional itself, so a plain optional could not tell "keep it" from "remove it".
    // KWFieldUpdate adds that third state, and its default value keeps the field.
    ImageModelFixture copyWith(std::optional<QString> newName = std::nullopt,
                               KWFieldUpdate<QString> newMaskPath = {}) const {
        return {newName.value_or(name), newMaskPath.applyTo(maskPath)};
    }
    friend bool operator==(const ImageModelFixture&, const ImageModelFixture&) = default;
};

TEST(KWFieldUpdateTest, KeepSetAndClear) {
    const ImageModelFixture model{"a", QString("mask.png")};
    EXPECT_EQ(model.copyWith(), model);
    EXPECT_EQ(model.copyWith("b"), (ImageModelFixture{"b", QString("mask.png")}));
    // The empty braces leave the name as it is. A KWSetValue without a value clears the field,
    // just as ClearField does in the next check.
    EXPECT_EQ(model.copyWith({}, KWSetValue<QString>{}), (ImageModelFixture{"a", std::nullopt}));
    EXPECT_EQ(model.copyWith({}, ClearField{}), (ImageModelFixture{"a", std::nullopt}));
    EXPECT_EQ(model.copyWith({}, KWSetValue{QString("other.png")}), (ImageModelFixture{"a", QString("other.png")}));
    EXPECT_EQ(model.copyWith({}, SetField(QString("x.png"))), (ImageModelFixture{"a", QString("x.png")}));
    const ImageModelFixture empty{"a", std::nullopt};
    // Setting must also work on a field that was absent before, not only replace a present value.
    EXPECT_EQ(empty.copyWith({}, SetField(QString("x.png"))).maskPath, QString("x.png"));
    EXPECT_TRUE(KWFieldUpdate<QString>{}.keeps());
    EXPECT_FALSE(KWFieldUpdate<QString>{ClearField{}}.keeps());
}

}  // namespace
}  // namespace qp
