#include "core/CommonValue.h"
#include "core/SysObject.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct TTwoCommons {
    static const std::array<int, 2>& Values() {
        static const std::array<int, 2> values{0, 7};
        return values;
    }
};
using TValue = TCommonValue<int, TTwoCommons>;

// Every way a value is made, copied, moved, assigned and changed in place keeps each holder's own
// value; a fault in whose copy is freed shows as a wrong value here or under the sanitizers.
TEST(CommonValue, EveryHolderKeepsItsOwnValueThroughCopiesMovesAndChanges) {
    for (const int start : {0, 7, 42}) {
        SCOPED_TRACE(start);
        TValue a = start;
        EXPECT_EQ(a.Get(), start);
        TValue copy = a;
        copy.Mutable() += 1;
        EXPECT_EQ(a.Get(), start);
        EXPECT_EQ(copy.Get(), start + 1);

        TValue assigned;
        assigned = a;
        a = 7;
        EXPECT_EQ(assigned.Get(), start);
        EXPECT_EQ(a.Get(), 7);
        a.Mutable() = 9;
        EXPECT_EQ(a.Get(), 9);
        a = 0;
        EXPECT_EQ(a.Get(), 0);

        TValue moved = std::move(copy);
        EXPECT_EQ(moved.Get(), start + 1);
        EXPECT_EQ(copy.Get(), 0); // NOLINT(bugprone-use-after-move): a moved-from holder keeps the default
        copy = std::move(moved);
        EXPECT_EQ(copy.Get(), start + 1);

        std::vector<TValue> many(5, TValue(start));
        many.resize(100, TValue(start + 3));
        EXPECT_EQ(many.front().Get(), start);
        EXPECT_EQ(many.back().Get(), start + 3);
    }
}

class TNamed : public TGenericSysObject {
public:
    using TGenericSysObject::TGenericSysObject;
};

// Past the registry's room every object still names its own type, and names given again are
// read back as given.
TEST(TypeText, EveryObjectNamesItsTypeAlsoPastTheRegistrysRoom) {
    std::vector<std::unique_ptr<TNamed>> objects;
    for (int i = 0; i < 600; ++i)
        objects.push_back(std::make_unique<TNamed>(QStringLiteral("Kind%1").arg(i),
                                                   QStringLiteral("Liik %1").arg(i % 3), quint8(1)));
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(objects[size_t(i)]->ObjectType(), QStringLiteral("Kind%1").arg(i));
        EXPECT_EQ(objects[size_t(i)]->ObjectTypeName(), QStringLiteral("Liik %1").arg(i % 3));
    }
    objects[5]->SetTypeNames(QStringLiteral("Kind599"), QString());
    EXPECT_EQ(objects[5]->ObjectType(), QStringLiteral("Kind599"));
    EXPECT_TRUE(objects[5]->ObjectTypeName().isEmpty());
}

} // namespace
