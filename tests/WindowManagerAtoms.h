#pragma once

#include "X11WindowManagerAtoms.h"

#include <gtest/gtest.h>

namespace
{
// Include in one file of a test program whose tests open windows: the atoms exist before
// the first test runs.
struct WindowManagerAtoms : ::testing::Environment
{
    void SetUp() override { defineWindowManagerAtoms(); }
};

[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms());
} // namespace
