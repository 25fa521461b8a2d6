#include "platform/thread_owner.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace varek::platform {
namespace {

void checkOn(const threadOwner& owner) {
  owner.check();
}

void checkOnAnotherThread(const threadOwner& owner) {
  std::thread([&owner] { checkOn(owner); }).join();
}

class ThreadOwner : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef NDEBUG
    GTEST_SKIP() << "an owner checks nothing in a release build";
#endif
    // The child the death test starts runs threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  threadOwner owner;
};

// The line names the function whose contract broke.
constexpr const char* broken = "checkOn.*called off the thread it belongs to";

TEST_F(ThreadOwner, TheFirstThreadToCheckOwnsItAndAnyOtherStopsTheProgram) {
  checkOn(owner);
  checkOn(owner);
  EXPECT_DEATH(checkOnAnotherThread(owner), broken);
}

TEST_F(ThreadOwner, AClaimHandsItToTheClaimingThread) {
  checkOn(owner);
  std::thread([this] {
    owner.claim();
    checkOn(owner);
  }).join();
  EXPECT_DEATH(checkOn(owner), broken);
}

}  // namespace
}  // namespace varek::platform
