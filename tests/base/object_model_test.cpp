/*
 * Exercises the object model: queries for interfaces by class name, counted references,
 * configuration levels and tables that keep insertion order. The three small classes give the
 * dictionary a base, a class derived from it and an unrelated target.
 */
#include <gmock/gmock.h>
#include <vek/base/configuration.h>
#include <vek/base/dictionary.h>
#include <vek/base/levels.h>
#include <vek/base/ordered_map.h>

#include <thread>

namespace {

class Shape : public VekBaseUnknown {
 public:
  VEK_META_CLASS(Shape, VekBaseUnknown);
};

class Square : public Shape {
 public:
  VEK_META_CLASS(Square, Shape);
};

class Printer : public VekBaseUnknown {
 public:
  VEK_META_CLASS(Printer, VekBaseUnknown);
};

TEST(DictionaryTest, AnEntryServesDerivedClassesForAsLongAsItLives) {
  const VekRef<Square> square = VekMakeRef<Square>();
  EXPECT_EQ(square->QueryInterface<Shape>().Get(), square.Get());
  {
    // The entry names Shape, yet a Square finds it through its base class. Leaving the block
    // removes the entry, so the same query then fails.
    const VekFillDictionary entry("Shape", "Printer",
                                  [](VekBaseUnknown*) -> VekRef<VekBaseUnknown> { return new Printer; });
    EXPECT_TRUE(square->QueryInterface<Printer>());
    EXPECT_EQ(VekInstantiate<Printer>("Shape")->GetRefCount(), 1);
  }
  EXPECT_FALSE(square->QueryInterface<Printer>());
}

TEST(CountedTest, ThreadsShareAnObjectAndTheLastHolderFreesIt) {
  const int before = VekSoftwareConfiguration::CountOpen();
  {
    std::vector<std::jthread> threads;
    // Declared after the threads, this reference is released before they are joined, so the last
    // holder may be one of the threads.
    const VekRef<VekSoftwareConfiguration> shared = VekCreateSoftwareConfiguration();
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([shared] { const std::vector<VekRef<VekSoftwareConfiguration>> holds(1000, shared); });
    }
  }
  EXPECT_EQ(VekSoftwareConfiguration::CountOpen(), before);
}

TEST(ConfigurationTest, IsAtTheNewestLevelUnlessGivenAnother) {
  EXPECT_EQ(GetNoxLevel(nullptr), kVekNewestLevel);
  EXPECT_EQ(GetNoxLevel(VekCreateSoftwareConfiguration()), kVekNewestLevel);
  EXPECT_EQ(GetNoxLevel(GetNoxSoftwareConfiguration(7)), 7);
}

TEST(OrderedTablesTest, KeepTheOrderOfInsertion) {
  VekOrderedSet<int> set;
  // The second 30 is dropped and the first keeps its place, giving 30, 10, 20, 40. Without 10, the
  // key 40 stands at index 2, counted from 0.
  set.InsertAll(std::vector{30, 10, 30, 20, 40});
  set.RemoveIf([](int key) { return key == 10; });
  EXPECT_THAT(set, testing::ElementsAre(30, 20, 40));
  EXPECT_EQ(set.IndexOf(40), 2);

  VekOrderedMap<int, char> map;
  map[9] = 'a';
  map[2] = 'b';
  // Inserting an existing key fails and leaves 'a' in place. Key 9 also stays ahead of the smaller
  // 2.
  EXPECT_FALSE(map.Insert(9, 'c'));
  EXPECT_EQ(*map.begin(), (std::pair<const int, char>{9, 'a'}));
}

}  // namespace
