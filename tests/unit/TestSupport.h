// Shared set-up for the headless unit tests: an empty in-memory registry, a fresh headless
// window system, and the check that no test leaves a registry key open.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "inventory/FrameworkScan.h"
#include "platform/registry/memory/MemoryRegistry.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/headless/HeadlessWindowSystem.h"
#include "ui/Unit1.h"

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
  static memreg::KeyBuilder Ndp() { return Registry().Key(survey::kNdpKeyPath); }
};

// A fresh application object stands in for the program's own during each test; afterwards its
// forms are destroyed and Form1 is null again.
class ApplicationTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    application_ = std::make_unique<TApplication>();
    saved_ = Application;
    Application = application_.get();
  }
  void TearDown() override {
    Application->DestroyComponents();
    Form1 = nullptr;
    Application = saved_;
    HeadlessTest::TearDown();
  }

 private:
  std::unique_ptr<TApplication> application_;
  TApplication* saved_ = nullptr;
};

// A file of the source tree, whole.
inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VERDALYN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
