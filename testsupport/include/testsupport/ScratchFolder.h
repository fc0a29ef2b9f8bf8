#pragma once
// The scratch folder moved to the shared test helpers.
#include "testsupport/ScratchFolder.h"
