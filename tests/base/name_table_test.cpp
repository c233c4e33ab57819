#include "base/name_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "text/sjis.h"

namespace {

// The names as the table asks for them.
struct Held {
  const std::vector<std::string> *names;
  const char *operator()(uint32_t number, size_t *length) const {
    *length = (*names)[number].size();
    return (*names)[number].data();
  }
};

// The reference: the first name of the list that NamesEqual calls equal.
uint32_t FirstEqual(const std::vector<std::string> &names, size_t before, const std::string &name) {
  for (size_t i = 0; i < before; ++i)
    if (names[i].find('\0') == std::string::npos && name.find('\0') == std::string::npos &&
        NamesEqual(names[i].c_str(), name.c_str()))
      return static_cast<uint32_t>(i);
  return NO_NAME;
}

// Many names that collide on purpose: the same stem in either case, lengths
// around the eight bytes a slot holds, double-byte characters whose trail
// byte is a letter (it folds too), and numbered runs that share their
// beginning. Each added name gets its first holder's number, and a lookup
// of every name and of names never added agrees with a walk over the list.
TEST(NameTable, FirstHolderOfEachNameAsAWalkFindsIt) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "A", "z", "Z", "m", "0", "_", "\x82\x61", "\x82\x81", "@", "\xe0\x7a"};
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    if (i % 3 == 0) {
      name = "topic" + std::to_string(i % 500);
    } else {
      size_t count = random() % 12;
      for (size_t k = 0; k < count; ++k) name += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    }
    if (random() % 2 == 0)
      for (char &c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    names.push_back(name);
  }
  NameTable table;
  ASSERT_TRUE(StartNameTable(&table, names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string &name = names[i];
    NameKey key = NameKeyOf(name.data(), name.size());
    uint32_t first = AddName(&table, name.data(), name.size(), key, static_cast<uint32_t>(i), Held{&names});
    uint32_t expected = FirstEqual(names, i, name);
    ASSERT_EQ(first, expected == NO_NAME ? i : expected) << i << " " << name;
  }
  std::vector<std::string> asked = names;
  for (const std::string &name : names) asked.push_back(name + "x");
  asked.push_back("");
  for (const std::string &name : asked) {
    uint32_t found = FindName(table, name.data(), name.size(), NameKeyOf(name.data(), name.size()), Held{&names});
    EXPECT_EQ(found, FirstEqual(names, names.size(), name)) << name;
  }
  FreeNameTable(&table);
}

// Only a to z fold: the bytes next to them, and the folded range's ends,
// keep their case.
// Only ASCII letters that are characters fold: never a second byte.
TEST(NameTable, OnlyAToZFold) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"abcxyz", "ABCXYZ", true}, {"`", "@", false},         {"{", "[", false},
      {"a\x82\x61", "A\x82\x41", false}, {"a\x82\x41" "b", "A\x82\x41" "B", true},
      {"\x83\x41\x83\x43\x83\x52", "\x83\x41\x83\x43\x83\x72", false},
      {"name \x8e\x64 long enough", "NAME \x8e\x44 LONG ENOUGH", false},
      {"name \x8e\x64 long enough", "NAME \x8e\x64 LONG ENOUGH", true}, {"longer name one", "LONGER NAME ONE", true},
      {"longer name one", "longer name onf", false},        {"", "", true},
  };
  for (const Case &c : cases) {
    size_t la = std::strlen(c.a), lb = std::strlen(c.b);
    EXPECT_EQ(SameName(c.a, la, c.b, lb), c.same) << c.a;
    NameKey ka = NameKeyOf(c.a, la), kb = NameKeyOf(c.b, lb);
    if (c.same) {
      EXPECT_TRUE(ka.hash == kb.hash && ka.prefix == kb.prefix) << c.a;
    }
  }
}

TEST(NameTable, NoMemoryLeavesNoTable) {
  HeapFailAt(1);
  NameTable table;
  EXPECT_FALSE(StartNameTable(&table, 100));
  HeapFailNever();
  EXPECT_EQ(table.slots, nullptr);
  FreeNameTable(&table);
}

}  // namespace
