// Pointer lists: growth and shrink by the growth step, head insertion, find
// and remove, duplicate refusal, and a failed growth that keeps the list.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/plm_list.h"
#include "kernel/tsk_except.h"
#include "platform/plat_fault.h"
#include "support/kernel_sandbox.h"

namespace {

int items[16];
void* item(int i) { return &items[i]; }

std::vector<void*> contents(const PLM_PtrList& list) {
  std::vector<void*> out;
  for (uint16_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i));
  return out;
}

TEST(PlmPtrList, GrowsAndShrinksByItsStep) {
  PLM_PtrList list(4);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(list.Add(item(i)), 1);
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetCapacity(), 8u);
  // Removing one leaves a whole step free: the array shrinks.
  EXPECT_EQ(list.RemoveAt(4), 1);
  EXPECT_EQ(list.GetCapacity(), 4u);
  // Emptying it one by one keeps the last step.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.RemoveAt(0), 1);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 4u);
  EXPECT_EQ(list.RemoveAt(0), 0);
}

TEST(PlmPtrList, StepZeroMeansFour) {
  PLM_PtrList list(0);
  list.Add(item(0));
  EXPECT_EQ(list.GetCapacity(), 4u);
}

TEST(PlmPtrList, AddHeadRemoveAndFind) {
  PLM_PtrList list;
  EXPECT_EQ(list.Find(item(0)), 0xFFFF);  // empty
  EXPECT_EQ(list.Remove(item(0)), 0);
  list.Add(item(1));
  list.Add(item(2));
  ASSERT_EQ(list.AddHead(item(0)), 1);
  EXPECT_EQ(contents(list), (std::vector<void*>{item(0), item(1), item(2)}));
  EXPECT_EQ(list.GetFirst(), item(0));
  EXPECT_EQ(list.GetLast(), item(2));
  EXPECT_EQ(*list.GetItemAddress(1), item(1));
  EXPECT_EQ(list.Find(item(2)), 2);
  EXPECT_EQ(list.Find(item(9)), 0xFFFF);  // absent
  EXPECT_EQ(list.Remove(item(9)), 0);
  EXPECT_EQ(list.RemoveAt(3), 0);
  // Remove takes the first equal item and moves the later ones down.
  list.Add(item(1));
  EXPECT_EQ(list.Remove(item(1)), 1);
  EXPECT_EQ(contents(list), (std::vector<void*>{item(0), item(2), item(1)}));
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 0u);
  EXPECT_EQ(list.Add(item(3)), 1);  // usable again
}

TEST(PlmUniquePtrList, DuplicatesFollowTheFlag) {
  struct Case {
    bool allow;
    uint16_t count;
  } cases[] = {{false, 1}, {true, 2}};
  for (const Case& c : cases) {
    PLM_UniquePtrList list(c.allow);
    EXPECT_EQ(list.Add(item(0)), 1);
    EXPECT_EQ(list.Add(item(0)), c.allow ? 1 : 0);
    EXPECT_EQ(list.GetCount(), c.count) << "allow " << c.allow;
    EXPECT_EQ(list.GetCapacity(), 8u);  // the unique list grows by 8
  }
}

TEST(PlmPtrList, DeletingThroughTheBaseFreesTheArray) {
  PLM_PtrList* list = new PLM_UniquePtrList(false);
  list->Add(item(0));
  delete list;  // the sanitizer build reports a leak if the array stays
}

using PlmPtrListFault = vektest::KernelSandbox;

// A growth that cannot get memory is a fatal assertion; the items held
// before stay in the list.
TEST_F(PlmPtrListFault, FailedGrowthKeepsTheList) {
  PLM_PtrList list(4);
  for (int i = 0; i < 4; ++i) list.Add(item(i));
  plat::fault_plan(plat::Fault::Alloc, 1);
  EXPECT_THROW(list.Add(item(4)), TSK_assertion);
  plat::fault_clear_all();
  EXPECT_EQ(contents(list), (std::vector<void*>{item(0), item(1), item(2), item(3)}));
  EXPECT_EQ(list.GetCapacity(), 4u);
  EXPECT_NE(error_log().find("ERROR: Assert failed at PLM_PtrList : 211"), std::string::npos);
  EXPECT_EQ(list.Add(item(4)), 1);
}

// A shrink that cannot get its smaller array is a fatal assertion; the
// removal stands and the remaining items stay in the old array.
TEST_F(PlmPtrListFault, FailedShrinkKeepsTheItems) {
  PLM_PtrList list(4);
  for (int i = 0; i < 5; ++i) list.Add(item(i));
  plat::fault_plan(plat::Fault::Alloc, 1);
  EXPECT_THROW(list.RemoveAt(1), TSK_assertion);
  plat::fault_clear_all();
  EXPECT_EQ(contents(list), (std::vector<void*>{item(0), item(2), item(3), item(4)}));
  EXPECT_EQ(list.GetCapacity(), 8u);
  EXPECT_NE(error_log().find("ERROR: Assert failed at PLM_PtrList : 313"), std::string::npos);
  EXPECT_EQ(list.Add(item(5)), 1);
  EXPECT_EQ(list.GetLast(), item(5));
}

}  // namespace
