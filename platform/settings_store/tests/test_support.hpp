#pragma once

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace settings_store::testing {

using vesk::testing::ScopedEnv;
using vesk::testing::TempDir;

} // namespace settings_store::testing
