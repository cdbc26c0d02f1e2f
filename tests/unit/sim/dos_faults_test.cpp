/*
 * Injects read, write and close faults into one simulated file and checks the error codes and byte
 * counts that a caller gets. Each fault is set by path before the file is opened and then shows in
 * the calls made through the handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

using platform::DosResult;
using test::Bytes;

constexpr const char* kTarget = "C:\\UTIL\\VOV.EXE";

class DosFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimFile file;
    file.bytes = Bytes("0123456789");
    pc.MakeFile(kTarget, file);
  }
  uint16_t OpenTarget() {
    DosResult open = pc.Open("c:\\util\\vov.exe", platform::kAccessReadWrite);
    // A failed open is reported but does not stop the test, so the handle returned after it would
    // mean nothing.
    EXPECT_TRUE(open.ok());
    return static_cast<uint16_t>(open.value);
  }
  SimPc pc;
};

TEST_F(DosFaultsTest, ReadsFailWithReadFaultAfterTheGoodOnes) {
  for (uint32_t after : {0u, 1u, 3u}) {
    // Each round needs its own machine, so that no fault or file pointer is carried over from the
    // round before.
    SimPc fresh;
    fresh.MakeFile(kTarget, SimFile{Bytes("0123456789"), {}, false, false});
    fresh.FaultRead(kTarget, after);
    uint16_t handle = static_cast<uint16_t>(fresh.Open(kTarget, platform::kAccessRead).value);
    uint8_t buffer[2];
    // Even three good reads take only six of the ten bytes, so the next one fails by the fault and
    // not by the end of the file.
    for (uint32_t i = 0; i < after; ++i) {
      DosResult read = fresh.Read(handle, buffer, 2);
      EXPECT_TRUE(read.ok()) << after;
      EXPECT_EQ(read.value, 2u);
    }
    EXPECT_EQ(fresh.Read(handle, buffer, 2).error, 30) << after;
    // The fault is lasting: a second try fails in the same way.
    EXPECT_EQ(fresh.Read(handle, buffer, 2).error, 30) << after;
  }
}

TEST_F(DosFaultsTest, AFullDiskStoresNothingAndReportsNoError) {
  pc.FaultWrite(kTarget);
  uint16_t handle = OpenTarget();
  std::vector<uint8_t> text = Bytes("abc");
  DosResult write = pc.Write(handle, text.data(), 3);
  // DOS shows a full disk only by a count below the one asked for, here 0 of 3, so callers must
  // compare counts as well as errors.
  EXPECT_TRUE(write.ok());
  EXPECT_EQ(write.value, 0u);
  EXPECT_EQ(pc.File(kTarget)->bytes, Bytes("0123456789"));
}

TEST_F(DosFaultsTest, AFailedCloseStillGivesUpTheHandle) {
  pc.FaultClose(kTarget);
  uint16_t handle = OpenTarget();
  EXPECT_EQ(pc.Close(handle).error, 6);
  uint8_t byte;
  // Error 6 is now the real answer for a handle that is no longer open.
  EXPECT_EQ(pc.Read(handle, &byte, 1).error, 6);
  EXPECT_EQ(pc.Close(handle).error, 6);
  // Getting the same number again proves that the failed close freed the handle.
  EXPECT_EQ(OpenTarget(), handle);
}

TEST_F(DosFaultsTest, FaultsTouchOnlyTheirFile) {
  pc.MakeFile("C:\\OTHER", SimFile{Bytes("xy"), {}, false, false});
  pc.FaultRead(kTarget, 0);
  pc.FaultWrite(kTarget);
  pc.FaultClose(kTarget);
  uint16_t handle = static_cast<uint16_t>(pc.Open("C:\\OTHER", platform::kAccessReadWrite).value);
  uint8_t buffer[2] = {'a', 'b'};
  EXPECT_EQ(pc.Read(handle, buffer, 2).value, 2u);
  EXPECT_EQ(pc.Write(handle, buffer, 2).value, 2u);
  EXPECT_TRUE(pc.Close(handle).ok());
}

}  // namespace
}  // namespace dovoze::sim
