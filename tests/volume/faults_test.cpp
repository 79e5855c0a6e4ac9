#include <gtest/gtest.h>

#include "volume_fixture.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::Keeping;
using testing::VolumeTest;
using Names = std::vector<std::string>;
using testvol::Service;

class FaultTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    testvol::AddFile("C:\\A.ZIP", 300);
    testvol::AddFile("C:\\A.ARJ", 200);
    testvol::AddFile("C:\\A.TXT", 1);
    testvol::AddFile("C:\\B.ZIP", 50);
    testvol::AddFile("C:\\B.ARJ", 60);
  }
  const std::string kGroupA = Erasing("C:\\A.ZIP", "300") + Keeping("C:\\A.ARJ", "200");
  const std::string kGroupB = Erasing("C:\\B.ARJ", "60") + Keeping("C:\\B.ZIP", "50");
};

TEST_F(FaultTest, RefusedDeletionRepeatsItsGroupOnEveryLaterVisit) {
  testvol::RefuseDeletion("C:\\A.ZIP");
  auto r = testvol::Run("*.* .zip .arj");
  // The walk reaches A.ZIP, A.ARJ and A.TXT, and each brings group A back whole.
  EXPECT_EQ(r.Out, "\r\n" + kGroupA + kGroupA + kGroupA + kGroupB);
  EXPECT_EQ(r.ExitCode, 2);
  std::string line = "kelvora: cannot erase C:\\A.ZIP: DOS error 5\r\n";
  EXPECT_EQ(r.Err, line + line + line);
  EXPECT_EQ(testvol::NamesIn("C:\\"), (Names{"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP"}));
  EXPECT_EQ(testvol::AttributesOf("C:\\A.ZIP"), 0);  // cleared before the refusal
}

// A group's own search that fails at its first step, and not for finding nothing
// (DOS takes a pattern made of a name with a space inside, or first byte 05h, for
// an illegal path), is named at each visit of the walk, as any unsearchable thing
// is, and nothing of it goes; the code stays what the rest of the run gives. The
// preview says the same.
TEST_F(FaultTest, AGroupItsOwnSearchCannotReachIsNamedAndLeftWhole) {
  for (const char* preview : {" --dry-run", ""}) {
    SCOPED_TRACE(preview);
    testvol::RefuseSearch("C:\\A.*", 3);
    auto r = testvol::Run(std::string("*.* .zip .arj") + preview);
    EXPECT_EQ(r.Out, "\r\n" + kGroupB);
    std::string line = "kelvora: cannot search C:\\A.*: DOS error 3\r\n";
    EXPECT_EQ(r.Err, line + line + line);  // from A.ZIP, A.ARJ and A.TXT
    EXPECT_EQ(r.ExitCode, 0);
  }
  EXPECT_EQ(testvol::NamesIn("C:\\"), (Names{"A.ZIP", "A.ARJ", "A.TXT", "B.ZIP"}));
}

TEST_F(FaultTest, FailedServiceCallsDuringErasure) {
  const struct {
    const char* name;
    Service service;
    int nth;
    bool fromThenOn;
    uint16_t status;
    Names left;
    int code;
    std::string err;
  } cases[] = {
      // Query 1 is the specification's. Query 2 fails: A.ZIP is left alone and said
      // to be there still; the next visit of group A erases it.
      {"attribute query", Service::Attributes, 2, false, 5, {"A.ARJ", "A.TXT", "B.ZIP"}, 2,
       "kelvora: cannot erase C:\\A.ZIP: DOS error 5\r\n"},
      // The query says the file is not there: nothing to erase, nothing to report.
      {"file gone meanwhile", Service::Attributes, 2, false, 2, {"A.ARJ", "A.TXT", "B.ZIP"}, 0,
       ""},
      // Clearing the attributes fails: the deletion goes ahead all the same.
      {"attribute change", Service::AttributeChange, 1, true, 5, {"A.ARJ", "A.TXT", "B.ZIP"}, 0, ""},
  };
  for (auto& c : cases) {
    testvol::Reset();
    SetUp();
    testvol::FailNth(c.service, c.nth, c.fromThenOn, c.status);
    auto r = testvol::Run("*.* .zip .arj");
    EXPECT_EQ(testvol::NamesIn("C:\\"), c.left) << c.name;
    EXPECT_EQ(r.ExitCode, c.code) << c.name;
    if (!c.err.empty()) EXPECT_EQ(r.Err, c.err) << c.name;
    // Later groups are reported and pruned as usual.
    EXPECT_NE(r.Out.find(kGroupB), std::string::npos) << c.name;
  }
}

// A deletion answered "not found" is looked at again; only a second "not found"
// means the file is gone. Query 1 is the specification's, 2 the erasure's own.
TEST_F(FaultTest, DeletionAnsweredNotFoundIsGoneOnlyIfASecondLookAgrees) {
  const struct {
    const char* name;
    uint16_t secondLook;  // 0: the volume's own answer (the file is there)
    int code;
    std::string err;
  } cases[] = {
      {"file still there", 0, 2, "kelvora: cannot erase C:\\A.ZIP: DOS error 2\r\n"},
      {"second look not found", 2, 0, ""},
      {"second look drive not ready", 21, 2, "kelvora: cannot erase C:\\A.ZIP: DOS error 21\r\n"},
  };
  for (auto& c : cases) {
    testvol::Reset();
    SetUp();
    testvol::FailNth(Service::Removal, 1, false, 2);
    if (c.secondLook) testvol::FailNth(Service::Attributes, 3, false, c.secondLook);
    auto r = testvol::Run("*.* .zip .arj");
    EXPECT_EQ(r.ExitCode, c.code) << c.name;
    EXPECT_EQ(r.Err, c.err) << c.name;
    // The walk's next visit of group A erases A.ZIP.
    EXPECT_EQ(testvol::NamesIn("C:\\"), (Names{"A.ARJ", "A.TXT", "B.ZIP"})) << c.name;
  }
}

// A path or drive that cannot be searched is named with DOS's own number.
TEST_F(FaultTest, ADirectoryThatCannotBeSearchedIsNamed) {
  const struct {
    const char* tail;
    std::string err;
  } cases[] = {
      {"C:\\NOTHERE\\*.* .zip", "kelvora: cannot search C:\\NOTHERE\\: DOS error 3\r\n"},
      {"Q:\\*.* .zip", "kelvora: cannot search Q:\\: DOS error 15\r\n"},
      // A file named as a directory is no directory, with or without a pattern.
      {"C:\\A.ZIP\\*.* .zip .arj", "kelvora: cannot search C:\\A.ZIP\\: DOS error 3\r\n"},
      {"A.ZIP\\ .zip .arj", "kelvora: cannot search C:\\A.ZIP\\: DOS error 3\r\n"},
  };
  for (auto& c : cases) {
    auto r = testvol::Run(c.tail);
    EXPECT_EQ(r.Out, "\r\n") << c.tail;
    EXPECT_EQ(r.ExitCode, 0) << c.tail;
    EXPECT_EQ(r.Err, c.err) << c.tail;
  }
}

TEST_F(FaultTest, BreakStopsBeforeTheNextErasure) {
  // Calls: the empty line (1), current drive (2) and directory (3), the spec's
  // attributes (4), the outer search (5), the group search (6 to 9), A.ZIP's line
  // (10), its attributes (11, 12) and its removal (13).
  testvol::BreakAtCall(13);
  auto r = testvol::Run("*.* .zip .arj");
  EXPECT_EQ(r.ExitCode, 255);
  EXPECT_EQ(r.Out, "\r\n" + Erasing("C:\\A.ZIP", "300"));
  EXPECT_TRUE(testvol::Exists("C:\\A.ZIP"));
  EXPECT_TRUE(testvol::Removed().empty());
}

}  // namespace
}  // namespace kelvora
