/*
 * Drives a singleton base class through creation, lookup and destruction and checks which instance
 * is alive after each step. Counted derives from the base and keeps static counters, which the
 * parameterized test compares with a table of steps. Because instances and counters are static,
 * they outlast a test, so each one has to start by clearing them. Separate tests cover the base's
 * size and the independence of two singleton types.
 */
#include "foundations/Singleton.h"

#include <gtest/gtest.h>

namespace {

// Counts live objects so that a test can see which instances were destroyed.
class Counted : public CSingleton<Counted> {
public:
    // Serials start at 1, which leaves 0 free to stand for a null instance in the step table.
    Counted() : serial(++s_created) { ++s_live; }
    ~Counted() override { --s_live; }
    const int serial;
    static inline int s_live = 0;
    static inline int s_created = 0;
};

// After two Create steps the row is live 1, serial 2: the first object is gone and the second is
// the one returned.
struct Step {
    enum Op { Get, Create, Destroy } op;
    int expectLive;   // live Counted objects after the step
    int expectSerial; // serial of GetInstance() after the step; 0 = NULL
};

struct LifeCycleCase {
    const char* name;
    std::vector<Step> steps;
};

class SingletonLifeCycle : public ::testing::TestWithParam<LifeCycleCase> {
protected:
    void SetUp() override {
        // Destroying comes before the counters are zeroed; the other way round, the destructor of
        // a leftover instance would take s_live to -1.
        CSingleton<Counted>::DestroyInstance();
        Counted::s_live = 0;
        Counted::s_created = 0;
    }
    void TearDown() override { CSingleton<Counted>::DestroyInstance(); }
};

TEST_P(SingletonLifeCycle, Steps) {
    int index = 0;
    for (const Step& s : GetParam().steps) {
        switch (s.op) {
        // Nothing to do, because every step ends with the GetInstance call below.
        case Step::Get:
            break;
        case Step::Create:
            CSingleton<Counted>::CreateInstance();
            break;
        case Step::Destroy:
            CSingleton<Counted>::DestroyInstance();
            break;
        }
        Counted* p = CSingleton<Counted>::GetInstance();
        EXPECT_EQ(Counted::s_live, s.expectLive) << "step " << index;
        EXPECT_EQ(p ? p->serial : 0, s.expectSerial) << "step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingletonLifeCycle,
    ::testing::Values(
        LifeCycleCase{"GetBeforeCreateIsNull", {{Step::Get, 0, 0}, {Step::Get, 0, 0}}},
        LifeCycleCase{"CreateThenGet", {{Step::Create, 1, 1}, {Step::Get, 1, 1}}},
        LifeCycleCase{"CreateTwiceReplacesFirst", {{Step::Create, 1, 1}, {Step::Create, 1, 2}}},
        LifeCycleCase{"DestroyTwice",
                      {{Step::Create, 1, 1}, {Step::Destroy, 0, 0}, {Step::Destroy, 0, 0}}},
        LifeCycleCase{"DestroyWithoutCreate", {{Step::Destroy, 0, 0}, {Step::Get, 0, 0}}},
        LifeCycleCase{"CreateAgainAfterDestroy",
                      {{Step::Create, 1, 1}, {Step::Destroy, 0, 0}, {Step::Create, 1, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Singleton, BaseHoldsOnlyTheVirtualTablePointer) {
    struct Empty : CSingleton<Empty> {};
    // The instance pointer is static and so adds nothing to the size of an object.
    EXPECT_EQ(sizeof(CSingleton<Empty>), sizeof(void*));
}

// A second singleton type keeps its own instance pointer.
class Other : public CSingleton<Other> {};

TEST(Singleton, EachTypeHasItsOwnInstance) {
    // Clears any earlier instance, so that the null check below shows that creating Counted leaves
    // Other alone.
    CSingleton<Other>::DestroyInstance();
    CSingleton<Counted>::CreateInstance();
    EXPECT_EQ(CSingleton<Other>::GetInstance(), nullptr);
    CSingleton<Other>::CreateInstance();
    EXPECT_NE(CSingleton<Other>::GetInstance(), nullptr);
    CSingleton<Other>::DestroyInstance();
    EXPECT_NE(CSingleton<Counted>::GetInstance(), nullptr);
    CSingleton<Counted>::DestroyInstance();
}

} // namespace
