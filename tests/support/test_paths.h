// Where the tests find the project's sample data and the built server module.
// Only test_paths.cpp is compiled with these folders, so every other test
// file's compile command is the same in any checkout and the compiler cache
// can share it.
#pragma once

namespace kntest {

// The source tree's data folder.
const char* SourceData();
// The built server module.
const char* ObjectModulePath();
// The built client module.
const char* ClientModulePath();

}  // namespace kntest
