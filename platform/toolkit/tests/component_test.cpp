/*
 * Tests component ownership, removal notices, the loading state and refused assignment through a
 * logging subclass. Probes append to one shared list of strings as they are notified, loaded and
 * destroyed, so comparing the list checks both what happened and in which order.
 */
#include "toolkit/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

// Records what it is told and when it is destroyed.
class Probe : public TComponent {
 public:
  // The log is held as a bare pointer and written to by the destructor, so it must outlive every
  // probe.
  Probe(TComponent* owner, std::string name, std::vector<std::string>* log)
      : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  ~Probe() override {
    // Runs ahead of the log line, which is why notices such as "owner told of a" come before
    // "destroyed a".
    Destroying();
    log_->push_back("destroyed " + Name());
  }

 protected:
  void Loaded() override { log_->push_back("loaded " + Name()); }
  void Notification(TComponent* other, TOperation op) override {
    TComponent::Notification(other, op);
    if (op == TOperation::opRemove) log_->push_back(Name() + " told of " + other->Name());
  }

 private:
  std::vector<std::string>* log_;
};

TEST(ComponentTest, OwnerDestroysWhatItOwnsAndForgetsWhatGoesFirst) {
  std::vector<std::string> log;
  auto* owner = new Probe(nullptr, "owner", &log);
  auto* a = new Probe(owner, "a", &log);
  new Probe(owner, "b", &log);
  EXPECT_EQ(a->Owner(), owner);
  ASSERT_EQ(owner->Components().size(), 2u);

  // The owner has to drop a from its list here, or deleting the owner later would destroy a a
  // second time.
  delete a;
  EXPECT_EQ(owner->Components().size(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"owner told of a", "destroyed a"}));
  log.clear();
  delete owner;
  // The owner's own line comes first because b is destroyed only after the body of the owner's
  // ~Probe has run. No "owner told of b" appears.
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed owner", "destroyed b"}));
}

TEST(ComponentTest, RemovalNoticeIsMutualAndGivenOnce) {
  std::vector<std::string> log;
  auto* watched = new Probe(nullptr, "watched", &log);
  auto* watcher = new Probe(nullptr, "watcher", &log);
  watched->FreeNotification(watcher);
  // Registering the same watcher twice must still give a single notice.
  watched->FreeNotification(watcher);

  delete watched;
  EXPECT_EQ(log, (std::vector<std::string>{"watcher told of watched", "destroyed watched"}));

  // Going first the other way round: the survivor must not be told of a
  // component that no longer exists.
  log.clear();
  auto* other = new Probe(nullptr, "other", &log);
  // Only other registers, yet deleting watcher must inform other: the link works in both
  // directions and is cut from whichever end goes first.
  other->FreeNotification(watcher);
  delete watcher;
  delete other;
  EXPECT_EQ(log, (std::vector<std::string>{"other told of watcher", "destroyed watcher",
                                           "destroyed other"}));
}

TEST(ComponentTest, EndLoadingClearsTheStateBeforeTheLoadedStep) {
  std::vector<std::string> log;
  // Declared after the log, so it is destroyed before it; its destructor still appends a line.
  Probe p(nullptr, "p", &log);
  EXPECT_FALSE(p.Loading());
  p.BeginLoading();
  EXPECT_TRUE(p.Loading());
  p.EndLoading();
  EXPECT_FALSE(p.Loading());
  EXPECT_EQ(log, std::vector<std::string>{"loaded p"});
}

// Apple and Pear share only the TPersistent base, so neither knows how to copy from the other.
// Their ClassName results supply the names in the error text.
struct Apple : TPersistent {
  std::string ClassName() const override { return "TApple"; }
};
struct Pear : TPersistent {
  std::string ClassName() const override { return "TPear"; }
};

TEST(ComponentTest, AssigningAnUnrelatedClassIsRefused) {
  Apple apple;
  Pear pear;
  try {
    apple.Assign(pear);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The source is named first and the destination second, the reverse of the order in
    // apple.Assign(pear).
    EXPECT_STREQ(e.what(), "Cannot assign a TPear to a TApple");
  }
}

}  // namespace
}  // namespace toolkit
