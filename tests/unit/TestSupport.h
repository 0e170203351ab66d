// Shared set-up for the headless unit tests: an empty in-memory registry, a fresh headless
// window system, and the check that no test leaves a registry key open.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "inventory/FrameworkScan.h"
#include "platform/registry/memory/MemoryRegistry.h"
#include "platform/toolkit/headless/HeadlessWindowSystem.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry().Reset();
    Screen().Reset();
  }
  void TearDown() override { EXPECT_EQ(Registry().OpenHandleCount(), 0) << "a key stayed open"; }

  static memreg::Registry& Registry() { return memreg::Registry::Instance(); }
  static HeadlessWindowSystem& Screen() { return HeadlessWindowSystem::Instance(); }
  // The .NET setup key, created.
  static memreg::KeyBuilder Ndp() { return Registry().Key(inventory::kNdpKeyPath); }
};

// A file of the source tree, whole.
inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VERDALYN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
