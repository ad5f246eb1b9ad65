#pragma once
// JUCE's VST2 host includes the SDK's header names; Debian ships the compatible FST headers.
#include "fst_compat.h"
