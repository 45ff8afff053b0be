#pragma once

// The window's form record, for the tests that drive its widgets.
#include "ui_pelcastwindow.h"
