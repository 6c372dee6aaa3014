/*
 * Returns paths that macros fix at compile time, so moved folders need a rebuild.
 */
#include "tests/support/test_paths.h"

namespace kntest {

const char* SourceData() { return KN_SOURCE_DATA; }

const char* ObjectModulePath() { return KN_OBJECT_MODULE_PATH; }

const char* ClientModulePath() { return KN_CLIENT_MODULE_PATH; }

}  // namespace kntest
