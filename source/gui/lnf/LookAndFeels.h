#pragma once

// Every look of the editor, by family: the base look and the menus', the captions', the knobs'
// and the buttons'.
#include "ButtonLNFs.h"
#include "GlobalLNF.h"
#include "KnobLNFs.h"
#include "LabelLNFs.h"
