#pragma once
// Kept for the sources of this library; the helpers are public for recognizers.
#include "fileinf/Bytes.h"
