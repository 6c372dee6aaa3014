// A stand-in engine of the build's kind, bound as the module's engine for the
// length of one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/engine_binding.h"
#include "platform/standin/standin.h"
#include "tests/support/temp_dir.h"

namespace kntest {

#if defined(KN_SERVER_BUILD)
using StandinEngine = standin::ServerEngine;
#else
using StandinEngine = standin::ClientEngine;
#endif

class BoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override { BindEngineInterfaces(&engine); }
    void TearDown() override { BindEngineInterfaces(nullptr); }

    standin::Core& core() { return engine.GetCore(); }

    StandinEngine engine;
};

}  // namespace kntest
