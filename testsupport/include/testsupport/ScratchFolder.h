#pragma once
#include "testsupport/ScratchFolder.h"
