// The heap-kept optional: copies that are independent of their source, and std::optional's meaning of
// presence, comparison and assignment.
#include "fluxon_component/values/heap_optional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp {
namespace {

// A string and a vector own memory of their own, so a copy that shared anything with its source
// would show up when one side is changed.
struct Payload {
    std::string text;
    std::vector<int> values;
    bool operator==(const Payload&) const = default;
};

TEST(HeapOptional, CopiesAreIndependentOfTheirSource) {
    HeapOptional<Payload> a = Payload{"a", {1, 2}};
    HeapOptional<Payload> copy = a;
    // The copy is changed after it was made, and the source is read to see that nothing reached
    // it.
    copy->text = "changed";
    copy->values.push_back(3);
    EXPECT_EQ(a->text, "a");
    EXPECT_EQ(a->values, (std::vector<int>{1, 2}));

    HeapOptional<Payload> assigned;
    assigned = a;
    assigned.value().text = "again";
    EXPECT_EQ(a->text, "a");

    // Assigning over a present value, from a value, an optional and an empty optional.
    assigned = Payload{"b", {}};
    EXPECT_EQ(assigned->text, "b");
    const std::optional<Payload> source = Payload{"c", {7}};
    // Assigning from a std::optional copies its value, so clearing the vector here leaves the
    // source with its 7.
    assigned = source;
    assigned->values.clear();
    EXPECT_EQ(source->values, std::vector<int>{7});
    assigned = std::optional<Payload>();
    EXPECT_FALSE(assigned.has_value());

    // The reference points into the storage that a owns. An assignment that freed the old value
    // before copying the new one would read freed memory here.
    const Payload& self = *a;
    a = self;  // assigning its own value keeps it
    EXPECT_EQ(a->text, "a");
    // This goes through copy assignment of the whole object, a different operator from the value
    // assignment above.
    const HeapOptional<Payload>& same = a;
    a = same;
    EXPECT_EQ(a->text, "a");
}

TEST(HeapOptional, PresenceComparisonAndConversionAsStdOptional) {
    const HeapOptional<Payload> none;
    const HeapOptional<Payload> x = Payload{"x", {}};
    const HeapOptional<Payload> x2 = std::optional<Payload>(Payload{"x", {}});
    const HeapOptional<Payload> y = Payload{"y", {}};

    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(bool(none));
    // The cast drops the result on purpose, because only the exception matters.
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_EQ(none.value_or(Payload{"fallback", {}}).text, "fallback");
    EXPECT_EQ(x.value_or(Payload{"fallback", {}}).text, "x");

    EXPECT_EQ(none, HeapOptional<Payload>(std::nullopt));
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(x, x2);
    EXPECT_NE(x, y);
    EXPECT_NE(x, none);
    EXPECT_NE(none, x);
    EXPECT_EQ(x, Payload({"x", {}}));
    // Absence is not the same as a default value: an empty optional differs from a Payload with no
    // text and no values. The comparison with a std::optional below follows the same rule.
    EXPECT_NE(none, Payload{});
    EXPECT_EQ(x, std::optional<Payload>(Payload{"x", {}}));
    EXPECT_NE(x, std::optional<Payload>());
    EXPECT_NE(none, std::optional<Payload>(Payload{}));

    // The conversion back to std::optional is implicit and copies, since x is const.
    const std::optional<Payload> back = x;
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->text, "x");
    EXPECT_EQ(none.toOptional(), std::nullopt);

    HeapOptional<Payload> z;
    z.emplace(Payload{"z", {1}});
    EXPECT_EQ(z->values, std::vector<int>{1});
    // After reset, z can be filled and emptied again, so being emptied is not a final state.
    z.reset();
    EXPECT_EQ(z, std::nullopt);
    z = Payload{};
    z = std::nullopt;
    EXPECT_FALSE(z);
}

}  // namespace
}  // namespace qp
